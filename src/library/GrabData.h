#pragma once
// One record of the library in memory: the stored dictionary, a removal mark and the values the index reads
// again and again. Held by the index through a shared pointer; the indexer fills a new one before handing it
// over. content, deleteMePlease, ts and gone change only under the index's record lock; the lazy caches
// (file URL, gallery object, folded text) have a lock of their own, so a reader outside the record lock may
// fill them.
#include "library/LibObject.h"
#include "library/LibraryRecord.h"

#include <QStringList>
#include <QUrl>

#include <memory>
#include <mutex>
#include <optional>

class GrabData {
public:
    GrabData() = default;
    explicit GrabData(LibraryRecord content);
    GrabData(const GrabData&) = delete;
    GrabData& operator=(const GrabData&) = delete;

    // The stored record.
    LibraryRecord content;
    // To be dropped by the index operation that set it.
    bool deleteMePlease = false;

    // A whole text read as a signed 64-bit decimal: one optional "+" or "-", then digits only. Anything
    // else, the empty text and an overflow give 0.
    static qint64 parseInteger(const QString& text);
    // The key's value through parseInteger; a missing key is 0.
    qint64 intValue(const QString& key) const;
    // The "filename" value, empty when missing.
    QString filename() const { return content.value(LibraryKey::filename); }
    // Whether a name is one entry of the folder: not empty, not "." or "..", no "/" and no NUL. A record
    // named otherwise is never kept, so no path made from it leaves the folder.
    static bool isSafeFilename(const QString& name);

    // The capture time, read from "ts" when the record is made; setting it writes "ts" too.
    qint64 ts() const { return ts_; }
    void setTs(qint64 value);
    // The moment the file was found missing; 0 while present. Setting it writes "gone" too.
    qint64 gone() const { return gone_; }
    void setGone(qint64 value);

    // The file inside the folder whose absolute URL text is given (ending in "/"); kept after the first
    // success. None when that text is no valid URL or the file name is unsafe.
    std::optional<QUrl> fileURL(const QString& folderURLString);
    // The colour texts of "colors"; none for an empty value.
    QStringList colors() const;

    // Fills the gallery object from the current content, when there is a file URL.
    void computeLibObject(const QString& folderURLString);
    std::optional<LibObject> libObject() const;

    // The recognised text in case-folded form, for searches; made on first use, dropped when "ocr" changes.
    QString foldedOcr();

    // A newer analysis of the same file: every key it has replaces the old value, keys only here stay. The
    // gone time stays too (only the folder synchronisation sets it); the capture time and the gallery
    // object follow the new content.
    void mergeFrom(const LibraryRecord& newer);

private:
    qint64 ts_ = 0;
    qint64 gone_ = 0;
    mutable std::mutex cacheLock_;
    std::optional<QUrl> fileURL_;
    std::optional<LibObject> libObject_;
    std::optional<QString> foldedOcr_;
};

using GrabPtr = std::shared_ptr<GrabData>;
