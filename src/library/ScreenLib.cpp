/*
 * Holds the library's records in memory, fills them from the folder's data on a worker and writes
 * changes back. loadRecords() replaces the list, drops repeats, sorts by time and reports to the
 * object's own thread. addOrUpdate() appends one line for a new name, while a merge asks for a
 * full save(), which beginRun() and endRun() put off until a batch is over. recLock_ guards the
 * records, the name index and the run state; the index stores positions, so reordering or removing
 * records calls for a rebuild. Locks are taken in the order loadLock_, saveLock_, recLock_.
 */
#include "library/ScreenLib.h"

#include "core/Settings.h"
#include "core/Telemetry.h"
#include "core/TimingProbes.h"
#include "platform/Dispatch.h"

#include <QDateTime>
#include <QDir>
#include <QMetaObject>

#include <algorithm>

namespace {

QString urlTextOf(const QString& folder) {
    return QUrl::fromLocalFile(QDir(folder).absolutePath() + u'/').toString(QUrl::FullyEncoded);
}

} // namespace

ScreenLib::ScreenLib(const QString& folder, Settings& settings, QObject* parent)
    : QObject(parent), settings_(settings), data_(folder, settings.libKeyString(), settings.libKeySalt()),
      folder_(folder) {}

ScreenLib::~ScreenLib() {
    // Background work uses this object's members, so destruction waits until the last piece has
    // finished.
    std::unique_lock lock(busyLock_);
    idle_.wait(lock, [this] { return busy_ == 0; });
}

bool ScreenLib::enabled() const {
    return settings_.libEnabled();
}

qint64 ScreenLib::limit() const {
    // A setting of 0 or less counts as 1.
    return std::max<qint64>(1, settings_.libLimit());
}

qint64 ScreenLib::nowSeconds() {
    // Rounds to the nearest second: 1499 ms gives 1, 1500 ms gives 2.
    return (QDateTime::currentMSecsSinceEpoch() + 500) / 1000;
}

QString ScreenLib::folder() const {
    std::lock_guard lock(folderLock_);
    return folder_;
}

QString ScreenLib::folderURLString() const {
    return urlTextOf(folder());
}

void ScreenLib::inBackground(std::function<void()> work) {
    {
        // Counted before the work is handed over. Otherwise the destructor could see 0 while a
        // piece is still queued.
        std::lock_guard lock(busyLock_);
        ++busy_;
    }
    Dispatch::background(
        [this, work = std::move(work)] {
            work();
            // The lock is held through the notification, so the destructor cannot go on and
            // destroy idle_ while it is still being used here.
            std::lock_guard lock(busyLock_);
            --busy_;
            idle_.notify_all();
        },
        Dispatch::Priority::UserInitiated);
}

// --- Loading ----------------------------------------------------------------------------------------------

void ScreenLib::load() {
    if (!enabled()) return;
    loaded_ = false;
    Q_EMIT loadStarted();
    // Makes loads already queued or running outdated; loadRecords() compares its number with this
    // one.
    const quint64 generation = ++loadGeneration_;
    inBackground([this, generation] { loadRecords(generation); });
}

void ScreenLib::reload(const QString& folder) {
    {
        std::lock_guard lock(folderLock_);
        folder_ = folder;
    }
    // Must come before load(), whose worker reads from whatever folder data_ has then. With the
    // library disabled the folder changes but nothing is read.
    data_.setFolder(folder);
    load();
}

void ScreenLib::loadRecords(quint64 generation) {
    std::lock_guard serial(loadLock_);
    // A later load is on its way and reads the file itself.
    if (generation != loadGeneration_) return;
    timerStart(QStringLiteral("Load Data"));
    Q_EMIT loadingRecords();
    data_.read();
    QList<GrabPtr> grabs;
    {
        const QList<LibraryRecord> stored = data_.records();
        grabs.reserve(stored.size());
        for (const LibraryRecord& record : stored) {
            auto grab = std::make_shared<GrabData>(record);
            // A name that is not one entry of the folder could lead a path out of it.
            if (GrabData::isSafeFilename(grab->filename())) grabs.append(std::move(grab));
        }
    }
    {
        std::lock_guard lock(recLock_);
        records_ = std::move(grabs);
        // The old positions do not fit the new list. Until the rebuild, a lookup misses instead of
        // reaching another record.
        filenames_.clear();
    }
    // Done before sorting, so among records of the same name the first one in stored order stays.
    dedup();
    {
        std::lock_guard lock(recLock_);
        // Stable, so records with the same time keep their stored order.
        std::stable_sort(records_.begin(), records_.end(),
                         [](const GrabPtr& a, const GrabPtr& b) { return a->ts() < b->ts(); });
    }
    rebuildFilenameIndex();
    recalcTopColors();
    timerEnd(QStringLiteral("Load Data"));
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            // Checked again because a newer load may have started while this call was queued; that
            // one will report instead. Qt drops the queued call if the object is destroyed first.
            if (generation != loadGeneration_) return;
            loaded_ = true;
            Q_EMIT loadFinished();
        },
        Qt::QueuedConnection);
}

// --- Counting and looking up ------------------------------------------------------------------------------

qint64 ScreenLib::activeCount() {
    const qint64 cap = limit();
    std::lock_guard lock(recLock_);
    qint64 count = 0;
    for (const GrabPtr& grab : records_)
        if (grab->gone() == 0) ++count;
    // With 1200 records not gone and a limit of 1000 the answer is 1000.
    return std::min(count, cap);
}

void ScreenLib::rebuildFilenameIndex() {
    std::lock_guard lock(recLock_);
    rebuildFilenamesLocked();
}

// The caller holds recLock_. Keys are lower case, which makes lookups ignore letter case; of two
// equal names the later position would win.
void ScreenLib::rebuildFilenamesLocked() {
    filenames_.clear();
    filenames_.reserve(records_.size());
    for (qsizetype i = 0; i < records_.size(); ++i)
        filenames_.insert(records_[i]->filename().toLower(), i);
}

// The caller holds recLock_, and the position is good only while it does. A name missing from the
// index is taken as absent at once; the slow search runs only when the index points to a wrong
// place.
std::optional<qsizetype> ScreenLib::getIndByFilename(const QString& name) {
    const QString lower = name.toLower();
    const auto it = filenames_.constFind(lower);
    if (it == filenames_.cend()) return std::nullopt;
    const qsizetype at = *it;
    if (at >= 0 && at < records_.size()) {
        if (records_[at]->filename().toLower() == lower) return at;
        Telemetry::shared().oops(QStringLiteral("getIndByFilename(_:)"),
                                 QStringLiteral("wrong filename is cached"));
    } else {
        Telemetry::shared().oops(QStringLiteral("getIndByFilename(_:)"),
                                 QStringLiteral("Cached file name index is outside of range"));
    }
    return findIndexLinear(lower);
}

std::optional<qsizetype> ScreenLib::findIndexLinear(const QString& lowerName) const {
    for (qsizetype i = 0; i < records_.size(); ++i)
        if (records_[i]->filename().toLower() == lowerName) return i;
    return std::nullopt;
}

GrabPtr ScreenLib::record(const QString& filename) {
    std::lock_guard lock(recLock_);
    const auto at = getIndByFilename(filename);
    // The shared pointer stays valid after the lock is released, even if the record then leaves
    // the list. Null when the name is unknown.
    return at ? records_[*at] : nullptr;
}

void ScreenLib::dropMarkedLocked() {
    const qsizetype before = records_.size();
    records_.removeIf([](const GrabPtr& grab) { return grab->deleteMePlease; });
    // Removal shifts the records behind the gap, so their stored positions are wrong until the
    // rebuild.
    if (records_.size() != before) rebuildFilenamesLocked();
}

// --- Changing
// -----------------------------------------------------------------------------------------------

bool ScreenLib::addOrUpdate(const GrabPtr& grab) {
    if (!grab || !enabled()) return false;
    const QString name = grab->filename();
    if (!GrabData::isSafeFilename(name)) return false;
    {
        std::lock_guard lock(recLock_);
        if (const auto at = getIndByFilename(name)) {
            // The stored object takes over the new values and stays in place, so pointers handed
            // out earlier see the change. The caller's grab is not kept.
            records_[*at]->mergeFrom(grab->content);
            filenames_.insert(name.toLower(), *at);
        } else {
            records_.append(grab);
            filenames_.insert(name.toLower(), records_.size() - 1);
            data_.appendRecord(grab->content);
            // Tells a save() already under way that its copy of the records lacks this one.
            ++appendSeq_;
            // New records land at the end whatever their time. Inside a run this flag makes
            // endRun() write the file again in sorted order.
            if (runDepth_ > 0) runChanged_ = true;
            // The record lock is held on purpose: the line goes in before anyone rewrites the file.
            if (const auto line = data_.encodeRec(grab->content)) data_.write(*line, true);
            return true;
        }
    }
    // Outside the block on purpose: save() takes saveLock_ before recLock_, and calling it with
    // recLock_ held would reverse that order.
    requestSave();
    return true;
}

void ScreenLib::dedup() {
    timerStart(QStringLiteral("Dedup"));
    bool dropped = false;
    {
        std::lock_guard lock(recLock_);
        QSet<QString> seen;
        seen.reserve(records_.size());
        for (const GrabPtr& grab : records_) {
            const QString lower = grab->filename().toLower();
            // Repeats are only marked here, since removing them would disturb the list being
            // walked. "Shot.png" and "shot.PNG" are the same name.
            if (seen.contains(lower))
                grab->deleteMePlease = true;
            else
                seen.insert(lower);
        }
        const qsizetype before = records_.size();
        dropMarkedLocked();
        dropped = records_.size() != before;
    }
    timerEnd(QStringLiteral("Dedup"));
    if (dropped) requestSave();
}

void ScreenLib::requestSave() {
    {
        std::lock_guard lock(recLock_);
        // During a run requests merge into one flag, and endRun() does a single save for all of
        // them.
        if (runDepth_ > 0) {
            savePending_ = true;
            return;
        }
    }
    save();
}

void ScreenLib::save() {
    if (!enabled()) return;
    // One save at a time, so an older picture of the records never lands after a newer one.
    std::lock_guard serial(saveLock_);
    timerStart(QStringLiteral("lib:save"));
    qsizetype count = 0;
    for (;;) {
        QList<LibraryRecord> contents;
        quint64 seq = 0;
        {
            // Only the copying needs the lock. Encoding and writing go on without it, so lookups
            // and additions need not wait for the file.
            std::lock_guard lock(recLock_);
            contents.reserve(records_.size());
            for (const GrabPtr& grab : records_)
                contents.append(grab->content);
            seq = appendSeq_;
        }
        QString text;
        for (const LibraryRecord& record : contents) {
            const auto line = data_.encodeRec(record);
            // Written without it, the file would lose that record: the file stays as it is.
            if (!line) return;
            text += *line;
        }
        count = contents.size();
        data_.setRecords(std::move(contents));
        if (!data_.write(text, false)) return;
        // A line appended while this text was being made is not in it: once more.
        std::lock_guard lock(recLock_);
        // Example: the copy is made at 7 and a record arrives during encoding, making it 8. The
        // rewrite has then replaced the line appended for that record, so another round starts
        // from a fresh copy. Equal numbers mean nothing was missed.
        if (appendSeq_ == seq) break;
    }
    Telemetry::shared().eventDedup(QStringLiteral("lib:save"),
                                   {{QStringLiteral("timer"), timerText(QStringLiteral("lib:save"))},
                                    {QStringLiteral("count"), QString::number(count)}});
    timerEnd(QStringLiteral("lib:save"));
    // saveLock_ is still held, so directly connected slots run before another save can begin.
    Q_EMIT saved(count);
}

void ScreenLib::beginRun() {
    std::lock_guard lock(recLock_);
    // Runs may nest; only the outermost one clears the flags, so an inner run does not lose a
    // request made before it.
    if (runDepth_++ == 0) {
        savePending_ = false;
        runChanged_ = false;
    }
}

void ScreenLib::endRun() {
    bool saveNow = false;
    {
        std::lock_guard lock(recLock_);
        // An endRun() without a beginRun() is ignored, and an inner one only lowers the depth. The
        // work below belongs to the outermost run.
        if (runDepth_ == 0 || --runDepth_ > 0) return;
        std::stable_sort(records_.begin(), records_.end(),
                         [](const GrabPtr& a, const GrabPtr& b) { return a->ts() < b->ts(); });
        rebuildFilenamesLocked();
        // Either reason is enough: a save put off during the run, or a record added in it. A run
        // that changed nothing leaves the file alone.
        saveNow = savePending_ || runChanged_;
        savePending_ = runChanged_ = false;
    }
    if (saveNow) save();
}
