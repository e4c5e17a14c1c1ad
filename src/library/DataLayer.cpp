/*
 * Keeps the library's records in memory and in a file with one record a line, each sealed and
 * written as Base64. encodeRec() makes such a line and write() stores it; neither touches the list
 * in memory, which callers change through setRecords() and appendRecord(). read() goes the other
 * way: it splits the file, decodes the lines, on several threads if there are many, and replaces
 * the list. One lock guards the path and the list, another keeps writes apart.
 */
#include "library/DataLayer.h"

#include "core/Crypti.h"
#include "core/Telemetry.h"
#include "core/TimingProbes.h"
#include "library/RecordLineCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// Lines below this many are decoded on the calling thread alone.
constexpr qsizetype kParallelFrom = 256;

} // namespace

DataLayer::DataLayer(const QString& folder, const QString& key, const QString& salt)
    : key_(Crypti::makeKey(key, salt)), path_(QDir(folder).filePath(fileName)) {}

QString DataLayer::path() const {
    std::lock_guard lock(stateLock_);
    return path_;
}

// The list belongs to the old folder's file, so it is emptied under the same lock that changes the
// path; read() has to be called to fill it again.
void DataLayer::setFolder(const QString& folder) {
    std::lock_guard lock(stateLock_);
    path_ = QDir(folder).filePath(fileName);
    records_.clear();
}

// Returns a copy, so callers can go through it without holding the lock.
QList<LibraryRecord> DataLayer::records() const {
    std::lock_guard lock(stateLock_);
    return records_;
}

void DataLayer::setRecords(QList<LibraryRecord> records) {
    std::lock_guard lock(stateLock_);
    records_ = std::move(records);
}

void DataLayer::appendRecord(const LibraryRecord& record) {
    std::lock_guard lock(stateLock_);
    records_.append(record);
}

// Returns a complete line with its newline, or nothing when there is no key or sealing fails.
// Neither compact JSON in Base64 nor its encoding contains a line break, so one record stays one
// line.
std::optional<QString> DataLayer::encodeRec(const LibraryRecord& record) const {
    QJsonObject object;
    for (auto it = record.cbegin(); it != record.cend(); ++it)
        object.insert(it.key(), it.value());
    const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // A plain line would put the recognised text of the screenshots in the clear: never written.
    const auto box = key_ ? Crypti::seal(json, *key_) : std::nullopt;
    if (!box) {
        Telemetry::shared().oops(QStringLiteral("encodeRec(_:)"), QStringLiteral("Record Sealing Error"));
        return std::nullopt;
    }
    return QString::fromLatin1(box->combined().toBase64()) + u'\n';
}

// Appends only to a file that exists; otherwise the text becomes the whole content. The lock spans
// the existence test and the writing, so two calls cannot both find the file absent. path() takes
// the state lock inside this one, so code holding the state lock must not call write().
bool DataLayer::write(const QString& str, bool append) {
    std::lock_guard lock(lock_);
    const QString file = path();
    const QByteArray bytes = str.toUtf8();
    QString error;
    if (append && QFileInfo::exists(file)) {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Append))
            error = out.errorString();
        else if (out.write(bytes) != bytes.size() || !out.flush())
            error = out.errorString();
    } else {
        // The data goes to a temporary file that replaces the old one on commit, so a failed write
        // leaves the old content in place.
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
            error = out.errorString();
    }
    if (error.isEmpty()) return true;
    Telemetry::shared().oops(QStringLiteral("write(str:append:)"),
                             QStringLiteral("File Writing Error ") + error);
    return false;
}

// Tries the flat parser first and falls back to Qt's for what it does not take. Only a syntax
// error sets corrupt, which may be null; in the fallback a document that is no object, or holds a
// value other than a string, gives no record and no flag.
std::optional<LibraryRecord> DataLayer::parseObject(QByteArrayView json, bool* corrupt) const {
    LibraryRecord flat;
    if (RecordLineCodec::parseFlatObject(json, flat) == RecordLineCodec::Flat::Parsed) return flat;
    QJsonParseError error{};
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray::fromRawData(json.data(), json.size()), &error);
    if (error.error != QJsonParseError::NoError) {
        if (corrupt) *corrupt = true;
        return std::nullopt;
    }
    if (!doc.isObject()) return std::nullopt;
    const QJsonObject object = doc.object();
    LibraryRecord record;
    record.reserve(object.size());
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!it.value().isString()) return std::nullopt;
        record.insert(it.key(), it.value().toString());
    }
    return record;
}

// Tries the line as a sealed record, then as plain JSON if any step up to opening the box fails. A
// line that is neither is dropped without setting corrupt.
std::optional<LibraryRecord> DataLayer::decodeLine(QByteArrayView line, bool* corrupt) const {
    if (line.isEmpty()) return std::nullopt;
    if (key_) {
        if (const auto bytes = RecordLineCodec::decodeBase64(line)) {
            if (const auto box = Crypti::sealedBox(*bytes)) {
                if (const auto opened = Crypti::open(*box, *key_)) return parseObject(*opened, corrupt);
            }
        }
    }
    if (line.startsWith('{') && line.endsWith('}')) return parseObject(line, corrupt);
    return std::nullopt;
}

void DataLayer::read() {
    const QString file = path();
    // A missing or unreadable file leaves the records in memory as they were.
    if (!QFileInfo::exists(file)) return;
    timerStart(QStringLiteral("Read File"));
    QFile in(file);
    const bool opened = in.open(QIODevice::ReadOnly);
    const QByteArray text = opened ? in.readAll() : QByteArray();
    const bool failed = !opened || in.error() != QFileDevice::NoError;
    timerEnd(QStringLiteral("Read File"));
    if (failed) {
        Telemetry::shared().oops(QStringLiteral("read()"), QStringLiteral("JSON Parsing Error"));
        return;
    }

    timerStart(QStringLiteral("Split File"));
    // These views point into text, which must stay alive and unchanged until decoding ends.
    std::vector<QByteArrayView> lines;
    lines.reserve(size_t(text.count('\n') + 1));
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0) end = text.size();
        // Empty lines are skipped and a last line without a newline is kept: "a\n\nb" gives "a"
        // and "b".
        if (end > start) lines.emplace_back(text.constData() + start, end - start);
        start = end + 1;
    }
    timerEnd(QStringLiteral("Split File"));

    // Each line opens and parses on its own, so large files are shared out among threads.
    timerStart(QStringLiteral("Decode JSON"));
    // Each thread writes only its own slots, so no lock is needed and the records keep the file's
    // order.
    std::vector<std::optional<LibraryRecord>> decoded(lines.size());
    std::atomic<bool> corrupt = false;
    const auto decodeRange = [&](size_t from, size_t to) {
        bool seen = false;
        for (size_t i = from; i < to; ++i)
            decoded[i] = decodeLine(lines[i], &seen);
        if (seen) corrupt = true;
    };
    // The thread count may be reported as 0 when unknown; the clamp makes that 1.
    const size_t workers = lines.size() < size_t(kParallelFrom)
                               ? 1
                               : std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
    if (workers == 1) {
        decodeRange(0, lines.size());
    } else {
        std::vector<std::thread> threads;
        // Rounded up so that no line is left over: 257 lines for 8 workers give chunks of 33, the
        // last one holding 26.
        const size_t chunk = (lines.size() + workers - 1) / workers;
        for (size_t from = 0; from < lines.size(); from += chunk)
            threads.emplace_back(decodeRange, from, std::min(lines.size(), from + chunk));
        // The threads use local variables by reference, so all must end before the results are
        // read.
        for (auto& t : threads)
            t.join();
    }
    QList<LibraryRecord> records;
    records.reserve(qsizetype(lines.size()));
    for (auto& record : decoded)
        if (record) records.append(std::move(*record));
    timerEnd(QStringLiteral("Decode JSON"));
    // Reading goes on past a line that does not parse: the records after it stay in the library.
    if (corrupt) Telemetry::shared().oops(QStringLiteral("read()"), QStringLiteral("JSON Parsing Error"));
    // The list is swapped in one step, so other threads see the old records until the new ones are
    // complete.
    setRecords(std::move(records));
}
