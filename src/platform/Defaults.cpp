/*
 * Keeps settings in a map in memory and mirrors them to one tagged JSON file. The constructor
 * reads the file into entries_ through decode, then starts a writer thread. Setters bring values
 * to one of seven stored types, change the map under mutex_ and wake that thread, which writes a
 * copy of the whole map through encode. The thread and sync() share writeSnapshot, where
 * fileMutex_ admits one of them at a time and is taken before mutex_. dirty_ marks unsaved
 * changes, while changes_ tells the writer that something new came in.
 */
#include "platform/Defaults.h"

#include "platform/VariantTree.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSaveFile>
#include <QStandardPaths>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>

// File form: {"format": "glimra-defaults", "version": 1, "entries": {key: tagged value}}, where a tagged
// value is a one-member object naming its type: {"bool": true}, {"int": 5}, {"real": 1.5}, {"text": "…"},
// {"data": "<base64>"}, {"array": [tagged…]}, {"dict": {key: tagged}}. Tagging keeps integers, doubles and
// data apart, which plain JSON does not.

namespace {

const QString kFormat = QStringLiteral("glimra-defaults");
constexpr int kVersion = 1;

// Recurses through lists and dictionaries, wrapping each element in its own tag, so the list [5,
// 1.5] becomes {"array": [{"int": 5}, {"real": 1.5}]}. A value of any other type gives an empty
// object, which decode rejects, so callers must hand in stored types.
QJsonValue encode(const QVariant& v) {
    QJsonObject o;
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        o.insert(QStringLiteral("bool"), v.toBool());
        break;
    case QMetaType::LongLong:
        o.insert(QStringLiteral("int"), QJsonValue(v.toLongLong()));
        break;
    case QMetaType::Double: {
        const double d = v.toDouble();
        if (std::isfinite(d))
            o.insert(QStringLiteral("real"), d);
        else
            o.insert(QStringLiteral("real"), std::isnan(d)
                                                 ? QStringLiteral("nan")
                                                 : (d > 0 ? QStringLiteral("inf") : QStringLiteral("-inf")));
        break;
    }
    case QMetaType::QString:
        o.insert(QStringLiteral("text"), v.toString());
        break;
    case QMetaType::QByteArray:
        o.insert(QStringLiteral("data"), QString::fromLatin1(v.toByteArray().toBase64()));
        break;
    case QMetaType::QVariantList: {
        QJsonArray a;
        for (const QVariant& e : v.toList())
            a.append(encode(e));
        o.insert(QStringLiteral("array"), a);
        break;
    }
    case QMetaType::QVariantMap: {
        QJsonObject m;
        const QVariantMap map = v.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            m.insert(it.key(), encode(it.value()));
        o.insert(QStringLiteral("dict"), m);
        break;
    }
    default:
        break; // storable() lets nothing else in
    }
    return o;
}

// Reverses encode strictly: the object must hold exactly one member, and its value must have the
// JSON type the tag calls for. A failure at any depth comes back as nullopt for the whole entry,
// which load takes as a damaged file.
std::optional<QVariant> decode(const QJsonValue& j) {
    if (!j.isObject()) return std::nullopt;
    const QJsonObject o = j.toObject();
    if (o.size() != 1) return std::nullopt;
    const QString tag = o.begin().key();
    const QJsonValue v = o.begin().value();
    if (tag == u"bool" && v.isBool()) return QVariant(v.toBool());
    if (tag == u"int" && v.isDouble()) {
        const QVariant n = v.toVariant();
        // A number Qt parsed as an integer arrives as LongLong and keeps all 64 bits. One held as
        // a double passes only if it is whole and within 9.2e18, just under 2^63, because
        // converting a larger double to qlonglong is undefined.
        if (n.metaType().id() == QMetaType::LongLong) return QVariant(n.toLongLong());
        const double d = v.toDouble();
        if (d != std::trunc(d) || std::abs(d) > 9.2e18) return std::nullopt;
        return QVariant(qlonglong(d));
    }
    if (tag == u"real") {
        if (v.isDouble()) return QVariant(v.toDouble());
        const QString s = v.toString();
        if (s == u"nan") return QVariant(std::numeric_limits<double>::quiet_NaN());
        if (s == u"inf") return QVariant(std::numeric_limits<double>::infinity());
        if (s == u"-inf") return QVariant(-std::numeric_limits<double>::infinity());
        return std::nullopt;
    }
    if (tag == u"text" && v.isString()) return QVariant(v.toString());
    if (tag == u"data" && v.isString()) {
        // The abort option makes a stray character an error; by default the Base64 decoder skips
        // such characters and would return altered bytes.
        auto r =
            QByteArray::fromBase64Encoding(v.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!r) return std::nullopt;
        return QVariant(*r);
    }
    if (tag == u"array" && v.isArray()) {
        QVariantList list;
        for (const QJsonValue& e : v.toArray()) {
            auto d = decode(e);
            if (!d) return std::nullopt;
            list.append(*d);
        }
        return QVariant(list);
    }
    if (tag == u"dict" && v.isObject()) {
        QVariantMap map;
        const QJsonObject m = v.toObject();
        for (auto it = m.begin(); it != m.end(); ++it) {
            auto d = decode(it.value());
            if (!d) return std::nullopt;
            map.insert(it.key(), *d);
        }
        return QVariant(map);
    }
    return std::nullopt;
}

QString decimalText(const QVariant& v) {
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::LongLong:
        return QString::number(v.toLongLong());
    case QMetaType::Double:
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    default:
        return {};
    }
}

bool isNumber(const QVariant& v) {
    const int id = v.metaType().id();
    return id == QMetaType::Bool || id == QMetaType::LongLong || id == QMetaType::Double;
}

void syncStandard() {
    Defaults::standard().sync();
}

// The writer thread ends while the application still exists; what changes after is written at exit.
void endStandardWriter() {
    Defaults::standard().endWriter();
}

} // namespace

Defaults& Defaults::standard() {
    // A function-local static is initialised once even when several threads call first. The object
    // stays on the heap for good, so the exit handler registered below can still use it while
    // statics are being destroyed.
    static Defaults* instance = [] {
        auto* d = new Defaults(standardFilePath());
        // Whatever is still gathered reaches the file when the application ends, however it ends.
        if (auto* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { syncStandard(); });
        // The hooks cover successive stages of shutdown: aboutToQuit when the event loop ends, the
        // post routine when the application object is destroyed, and atexit for changes made after
        // the writer ended. With nothing pending, a hook's sync returns at once because dirty_ is
        // false.
        qAddPostRoutine(endStandardWriter);
        std::atexit(syncStandard);
        return d;
    }();
    return *instance;
}

QString Defaults::standardFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Glimra/settings.json");
}

Defaults::Defaults(QString filePath, int writeDelayMs)
    : path_(std::move(filePath)), writeDelayMs_(writeDelayMs) {
    // load must finish before the thread starts: it fills entries_, writable_ and problems_
    // without taking mutex_.
    load();
    writer_ = std::thread([this] { writerLoop(); });
}

Defaults::~Defaults() {
    endWriter();
}

void Defaults::endWriter() {
    {
        std::lock_guard lock(mutex_);
        // Set under mutex_ so the writer cannot test its wait condition, miss the change and then
        // sleep through the notification. The lock is dropped before join, because the writer
        // needs mutex_ to wake up and leave.
        stopping_ = true;
    }
    wake_.notify_all();
    if (writer_.joinable()) writer_.join();
    sync();
}

void Defaults::load() {
    const QFileInfo info(path_);
    if (!info.exists()) return;
    if (!info.isFile()) {
        // A FIFO, a device or a link to one: reading it could wait or run for ever, and replacing it would
        // destroy what the user put there. This run keeps its settings in memory.
        writable_ = false;
        problems_.push_back({QStringLiteral("Defaults.load()"),
                             QStringLiteral("Settings path is not a regular file, settings not saved"),
                             Problem::Kind::SessionOnly, path_, QStringLiteral("it is not a regular file")});
        return;
    }
    QFile file(path_);
    QString error;
    QVariantMap entries;
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read: ") + file.errorString();
    } else if (file.size() > maxFileSize) {
        error = QStringLiteral("larger than ") + QString::number(maxFileSize) + QStringLiteral(" bytes");
    } else {
        // Asking for one byte more than the limit bounds the read and still shows a file that grew
        // after the size check: 4194305 bytes read means too large.
        const QByteArray bytes = file.read(maxFileSize + 1);
        file.close();
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
        const QJsonObject root = doc.object();
        if (bytes.size() > maxFileSize) {
            error = QStringLiteral("larger than ") + QString::number(maxFileSize) + QStringLiteral(" bytes");
        } else if (parseError.error != QJsonParseError::NoError) {
            error =
                parseError.errorString() + QStringLiteral(" at offset ") + QString::number(parseError.offset);
        } else if (!doc.isObject() || root.value(u"format").toString() != kFormat ||
                   !root.value(u"entries").isObject()) {
            error = QStringLiteral("not a settings file");
        } else if (root.value(u"version").toInt() != kVersion) {
            error = QStringLiteral("unknown version ") + QString::number(root.value(u"version").toInt());
        } else {
            const QJsonObject e = root.value(u"entries").toObject();
            for (auto it = e.begin(); it != e.end(); ++it) {
                auto v = decode(it.value());
                if (!v) {
                    error = QStringLiteral("bad entry \"") + it.key() + u'"';
                    break;
                }
                entries.insert(it.key(), *v);
            }
        }
    }
    if (error.isEmpty()) {
        entries_ = entries;
        return;
    }

    // A damaged file is never thrown away: it moves aside and this run starts from the defaults.
    QString aside = path_ + QStringLiteral(".damaged-") +
                    QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // The name resolves only to the second, so when it is taken a counter from 2 is added, giving
    // names that end in -2, -3 and so on.
    for (int n = 2; QFileInfo::exists(aside); ++n) {
        aside = path_ + QStringLiteral(".damaged-") +
                QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss")) + u'-' +
                QString::number(n);
    }
    // QFile::rename does not overwrite, so an earlier damaged copy survives. After the move path_
    // is free, and the next write creates a new file there.
    if (QFile::rename(path_, aside)) {
        damagedCopy_ = aside;
        problems_.push_back({QStringLiteral("Defaults.load()"),
                             QStringLiteral("Damaged settings file kept as ") + QFileInfo(aside).fileName() +
                                 QStringLiteral(" (") + error + u')',
                             Problem::Kind::Reset, aside, error});
    } else {
        // It cannot be moved, so it must not be replaced either: this run keeps its settings in memory only.
        writable_ = false;
        problems_.push_back(
            {QStringLiteral("Defaults.load()"),
             QStringLiteral("Damaged settings file left in place, settings not saved (") + error + u')',
             Problem::Kind::SessionOnly, path_, error});
    }
}

// Narrows the many QVariant types to the seven that encode and entryType know, so entries_ must be
// filled only with its results or with values already of those types. Lists and maps go to
// VariantTree::map with this same function for their elements.
std::optional<QVariant> Defaults::storable(const QVariant& value) {
    if (VariantTree::isList(value) || VariantTree::isMap(value)) return VariantTree::map(value, storable);
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return QVariant(value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return QVariant(value.toLongLong());
    case QMetaType::ULongLong:
        // Values above 2^63 - 1 do not fit qlonglong and become doubles, which keeps the size but
        // not every digit: 18446744073709551615 is stored as about 1.8446744073709552e19.
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            return QVariant(value.toDouble());
        return QVariant(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return QVariant(value.toDouble());
    case QMetaType::QString:
        return QVariant(value.toString());
    case QMetaType::QByteArray:
        return QVariant(value.toByteArray());
    case QMetaType::QJsonValue:
    case QMetaType::QJsonArray:
    case QMetaType::QJsonObject:
        return storable(value.value<QJsonValue>().toVariant());
    default:
        return std::nullopt;
    }
}

bool Defaults::hasEntry(const QString& key) const {
    std::lock_guard lock(mutex_);
    return entries_.contains(key);
}

Defaults::Type Defaults::entryType(const QString& key) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.constFind(key);
    if (it == entries_.cend()) return Type::None;
    switch (it->metaType().id()) {
    case QMetaType::Bool:
        return Type::Bool;
    case QMetaType::LongLong:
        return Type::Integer;
    case QMetaType::Double:
        return Type::Double;
    case QMetaType::QString:
        return Type::String;
    case QMetaType::QByteArray:
        return Type::Data;
    case QMetaType::QVariantList:
        return Type::Array;
    case QMetaType::QVariantMap:
        return Type::Dictionary;
    default:
        return Type::None;
    }
}

QStringList Defaults::keys() const {
    std::lock_guard lock(mutex_);
    return entries_.keys();
}

QVariant Defaults::object(const QString& key) const {
    std::lock_guard lock(mutex_);
    return entries_.value(key);
}

bool Defaults::boolForKey(const QString& key) const {
    const QVariant v = object(key);
    // Text is not parsed, so the string "1" reads as false. NaN compares unequal to 0 and reads as
    // true.
    return isNumber(v) && v.toDouble() != 0;
}

qint64 Defaults::integerForKey(const QString& key) const {
    const QVariant v = object(key);
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    case QMetaType::LongLong:
        return v.toLongLong();
    case QMetaType::Double: {
        const double d = v.toDouble();
        if (std::isnan(d)) return 0;
        // The bounds are 2^63 and -2^63. Casting a double beyond them to qint64 is undefined, so
        // such values are clamped, 1e19 giving the largest qint64. Within them the cast drops the
        // fraction, so -2.9 gives -2.
        if (d >= 9.2233720368547758e18) return std::numeric_limits<qint64>::max();
        if (d <= -9.2233720368547758e18) return std::numeric_limits<qint64>::min();
        return qint64(d);
    }
    default:
        return 0;
    }
}

double Defaults::doubleForKey(const QString& key) const {
    const QVariant v = object(key);
    return isNumber(v) ? v.toDouble() : 0.0;
}

std::optional<QString> Defaults::stringForKey(const QString& key) const {
    const QVariant v = object(key);
    if (v.metaType().id() == QMetaType::QString) return v.toString();
    if (isNumber(v)) return decimalText(v);
    return std::nullopt;
}

std::optional<QByteArray> Defaults::dataForKey(const QString& key) const {
    const QVariant v = object(key);
    if (v.metaType().id() == QMetaType::QByteArray) return v.toByteArray();
    return std::nullopt;
}

std::optional<QVariantList> Defaults::arrayForKey(const QString& key) const {
    const QVariant v = object(key);
    if (v.metaType().id() == QMetaType::QVariantList) return v.toList();
    return std::nullopt;
}

std::optional<QVariantMap> Defaults::dictionaryForKey(const QString& key) const {
    const QVariant v = object(key);
    if (v.metaType().id() == QMetaType::QVariantMap) return v.toMap();
    return std::nullopt;
}

// The inner block ends the lock before scheduleWrite, which takes mutex_ again; the mutex is not
// recursive, so calling it inside would deadlock. Setting a key to the value it already has still
// counts as a change.
void Defaults::put(const QString& key, QVariant value) {
    {
        std::lock_guard lock(mutex_);
        entries_.insert(key, std::move(value));
    }
    scheduleWrite();
}

void Defaults::setBool(bool value, const QString& key) {
    put(key, QVariant(value));
}
void Defaults::setInteger(qint64 value, const QString& key) {
    put(key, QVariant(qlonglong(value)));
}
void Defaults::setDouble(double value, const QString& key) {
    put(key, QVariant(value));
}
void Defaults::setString(const QString& value, const QString& key) {
    put(key, QVariant(value));
}
void Defaults::setData(const QByteArray& value, const QString& key) {
    put(key, QVariant(value));
}

void Defaults::setArray(const QVariantList& value, const QString& key) {
    if (auto s = storable(QVariant(value))) put(key, *s);
}

void Defaults::setDictionary(const QVariantMap& value, const QString& key) {
    if (auto s = storable(QVariant(value))) put(key, *s);
}

bool Defaults::setObject(const QVariant& value, const QString& key) {
    auto s = storable(value);
    if (!s) return false;
    put(key, *s);
    return true;
}

bool Defaults::setIfAbsent(const QVariant& value, const QString& key) {
    auto s = storable(value);
    if (!s) return false;
    {
        // Test and insert share one lock, so of two threads offering a value for the same absent
        // key only one stores. False here means the key was taken; the earlier one means an
        // unstorable value.
        std::lock_guard lock(mutex_);
        if (entries_.contains(key)) return false;
        entries_.insert(key, *s);
    }
    scheduleWrite();
    return true;
}

void Defaults::removeObject(const QString& key) {
    {
        std::lock_guard lock(mutex_);
        if (entries_.remove(key) == 0) return;
    }
    scheduleWrite();
}

void Defaults::removePersistentDomain() {
    {
        std::lock_guard lock(mutex_);
        // Only memory is emptied here; the file goes when writeSnapshot next runs and finds the
        // map empty.
        entries_.clear();
    }
    scheduleWrite();
}

void Defaults::setProblemHandler(std::function<void(const Problem&)> handler) {
    std::vector<Problem> pending;
    {
        std::lock_guard lock(mutex_);
        onProblem_ = handler;
        // Kept problems are taken out under the lock and delivered after it is released, so the
        // handler can read settings without blocking on mutex_. A null handler leaves them queued
        // for a later one.
        if (handler) pending = std::exchange(problems_, {});
    }
    for (const Problem& p : pending)
        handler(p);
}

void Defaults::report(Problem problem) {
    std::function<void(const Problem&)> handler;
    {
        std::lock_guard lock(mutex_);
        handler = onProblem_;
        if (!handler) {
            problems_.push_back(std::move(problem));
            return;
        }
    }
    handler(problem);
}

QString Defaults::damagedCopyPath() const {
    std::lock_guard lock(mutex_);
    return damagedCopy_;
}

void Defaults::scheduleWrite() {
    {
        std::lock_guard lock(mutex_);
        // The two fields answer different questions: sync() may clear dirty_ from another thread,
        // while the counter lets the writer loop see a change that came while it was writing
        // without the lock.
        dirty_ = true;
        ++changes_;
    }
    wake_.notify_all();
}

void Defaults::writerLoop() {
    std::unique_lock lock(mutex_);
    quint64 seen = 0; // changes made before this thread started count too
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || changes_ != seen; });
        if (stopping_) return; // endWriter() writes what is left
        // Gather the writes that follow closely into one replacement of the file.
        wake_.wait_for(lock, std::chrono::milliseconds(writeDelayMs_), [this] { return stopping_; });
        if (stopping_) return;
        // Taken before unlocking, so a change made during the write leaves changes_ different from
        // seen and the next wait returns at once. The unlock is needed because writeSnapshot locks
        // mutex_ itself.
        seen = changes_;
        lock.unlock();
        writeSnapshot(); // a failed write waits for the next change or sync() rather than retrying in a loop
        lock.lock();
    }
}

bool Defaults::sync() {
    return writeSnapshot();
}

bool Defaults::writeSnapshot() {
    // Held from the copy to the end of the write, so an older snapshot cannot replace a newer one.
    // mutex_ is held just for the copy, so readers and setters do not wait for the disk.
    std::lock_guard fileLock(fileMutex_);
    QVariantMap snapshot;
    {
        std::lock_guard lock(mutex_);
        if (!dirty_) return true;
        if (!writable_) {
            dirty_ = false;
            return false;
        }
        snapshot = entries_;
        // Cleared before the write, not after, so a change that arrives meanwhile sets it again
        // and is not lost.
        dirty_ = false;
    }
    bool ok = true;
    QString error;
    // An empty domain is stored as no file at all; a file that is already missing counts as
    // success.
    if (snapshot.isEmpty()) {
        if (QFile::exists(path_) && !QFile::remove(path_)) {
            ok = false;
            error = QStringLiteral("cannot remove the settings file");
        }
    } else {
        QJsonObject entries;
        for (auto it = snapshot.begin(); it != snapshot.end(); ++it)
            entries.insert(it.key(), encode(it.value()));
        QJsonObject root;
        root.insert(QStringLiteral("format"), kFormat);
        root.insert(QStringLiteral("version"), kVersion);
        root.insert(QStringLiteral("entries"), entries);
        QDir().mkpath(QFileInfo(path_).absolutePath());
        // Every byte must land before the rename: a short file over the good one would reset everything
        // at the next start. On any failure the temporary file goes and the old file stays.
        const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);
        QSaveFile file(path_);
        ok = file.open(QIODevice::WriteOnly);
        if (ok && file.write(bytes) != bytes.size()) ok = false;
        if (ok && !file.flush()) ok = false;
        if (!ok) {
            error = file.errorString();
            file.cancelWriting();
        } else if (!file.commit()) {
            ok = false;
            error = file.errorString();
        }
    }
    bool tell = false;
    {
        std::lock_guard lock(mutex_);
        // Marks the data unsaved again, so the next change or sync() tries once more with the
        // entries as they are by then.
        if (!ok) dirty_ = true;
        // One report per run of failures, not one per attempt.
        tell = !ok && !writeFailing_;
        // Holds the last outcome: for fail, fail, success, fail, the first and the fourth attempt
        // are reported.
        writeFailing_ = !ok;
    }
    if (tell)
        report({QStringLiteral("Defaults.sync()"), QStringLiteral("Failed to write settings: ") + error,
                Problem::Kind::WriteFailed, path_, error});
    return ok;
}
