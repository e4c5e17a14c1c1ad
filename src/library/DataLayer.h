#pragma once
// The record file "imagelib.gldb" of a library folder: one line a record, each the Base64 text of an
// AES-256-GCM box (12-byte nonce, ciphertext, 16-byte tag) of the record's compact JSON object of texts,
// with a fresh nonce every line. The key is the SHA-256 of the key string's UTF-8 bytes followed by the salt.
//
// Reading also takes plain JSON lines (older files); the store itself never writes one: a record it cannot
// seal is reported and has no line (the library then keeps the file as it was rather than lose the record).
// A line that opens under another key, is cut, or does not parse is skipped and reading goes on, so the
// records after it survive the next save.
//
// Writes are whole (appends and rewrites never interleave); the caller may hold its record lock while it
// writes, never the other way round.
#include "library/LibraryRecord.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <mutex>
#include <optional>

class DataLayer {
public:
    static inline const QString fileName = QStringLiteral("imagelib.gldb");

    // folder: the library folder's path; key and salt make the sealing key.
    DataLayer(const QString& folder, const QString& key, const QString& salt);
    DataLayer(const DataLayer&) = delete;
    DataLayer& operator=(const DataLayer&) = delete;

    // The record file's path; a new folder empties the records held.
    QString path() const;
    void setFolder(const QString& folder);

    // One sealed line with its final line feed; none (reported) when the record cannot be sealed.
    std::optional<QString> encodeRec(const LibraryRecord& record) const;
    // Appends the text (whole lines) to the file when append is set and the file exists; otherwise writes
    // the text as the whole file, atomically. False (reported) when the file is as it was.
    bool write(const QString& str, bool append);
    // Replaces the records held with those of the file, in file order, when the file exists and reads.
    void read();

    // One line of the file, without its line feed: the record it holds, or none (skipped). corrupt is set
    // for a line that opened, or looked like a JSON object, but did not parse.
    std::optional<LibraryRecord> decodeLine(QByteArrayView line, bool* corrupt = nullptr) const;

    QList<LibraryRecord> records() const;
    void setRecords(QList<LibraryRecord> records);
    void appendRecord(const LibraryRecord& record);

private:
    std::optional<LibraryRecord> parseObject(QByteArrayView json, bool* corrupt) const;

    const std::optional<QByteArray> key_;
    mutable std::mutex lock_;      // held for the whole of a write
    mutable std::mutex stateLock_; // guards path_ and records_; never held around file work
    QString path_;
    QList<LibraryRecord> records_;
};
