// The folder scan, the queue and its runs, progress and the time left.
#include "library/IndexMachine.h"

#include "core/Settings.h"
#include "core/Telemetry.h"
#include "core/TimingProbes.h"
#include "library/LibraryAnalysis.h"
#include "library/ScreenLib.h"
#include "platform/Dispatch.h"
#include "platform/Xattr.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <dirent.h>

namespace {

const QString kScan = QStringLiteral("scan(indexToo:onReady:)");
const QString kIndexQueue = QStringLiteral("indexQueue()");
const QString kScreenCapture = QStringLiteral("com.apple.metadata:kMDItemIsScreenCapture");
constexpr int kMaxExamined = 20000;

void oops(const QString& function, const QString& message) { Telemetry::shared().oops(function, message); }

// The folder's entry names in the file system's order, without "." and ".."; the system's reason when it
// cannot be read.
std::optional<QStringList> listFolder(const QString& folder, QString* error) {
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return std::nullopt;
    }
    QStringList names;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        names << QFile::decodeName(entry->d_name);
    }
    ::closedir(dir);
    return names;
}

bool hasImageExtension(const QString& lower) {
    return lower.endsWith(QLatin1String(".jpg")) || lower.endsWith(QLatin1String(".jpeg")) ||
           lower.endsWith(QLatin1String(".png"));
}

QString fileNameOf(const QString& path) { return path.section('/', -1); }

} // namespace

IndexMachine::IndexMachine(ScreenLib& lib, Settings& settings)
    : lib_(lib), settings_(settings), creationTime_(&CaptureDate::creationTime),
      zone_(QTimeZone::systemTimeZone()) {
    if (QCoreApplication::instance() && mainContext_.thread() != QCoreApplication::instance()->thread())
        mainContext_.moveToThread(QCoreApplication::instance()->thread());
    // A load starts over: what was queued belongs to the records it replaces.
    QObject::connect(&lib_, &ScreenLib::loadingRecords, &mainContext_, [this] { clearQueue(); },
                     Qt::DirectConnection);
}

IndexMachine::~IndexMachine() {
    pleaseStop_ = true;
    std::unique_lock lock(workersLock_);
    workersDone_.wait(lock, [this] { return workers_ == 0; });
}

void IndexMachine::onMain(std::function<void()> fn) {
    QMetaObject::invokeMethod(&mainContext_, std::move(fn), Qt::QueuedConnection);
}

void IndexMachine::inBackground(std::function<void()> fn) {
    {
        std::lock_guard lock(workersLock_);
        ++workers_;
    }
    Dispatch::background(
        [this, fn = std::move(fn)] {
            fn();
            std::lock_guard lock(workersLock_);
            if (--workers_ == 0) workersDone_.notify_all();
        },
        Dispatch::Priority::UserInitiated);
}

void IndexMachine::setStatusUpdate(IndexStatusHandler handler) {
    std::lock_guard lock(statusLock_);
    statusUpdate_ = std::move(handler);
}

void IndexMachine::report(qint64 processed, qint64 total, const QString& eta, bool canceled) {
    IndexStatusHandler handler;
    {
        std::lock_guard lock(statusLock_);
        handler = statusUpdate_;
    }
    if (handler) handler(processed, total, eta, canceled);
}

void IndexMachine::clearQueue() {
    std::lock_guard lock(queueLock_);
    filesQueue_.clear();
    queuedFiles_ = 0;
}

QStringList IndexMachine::filesQueue() const {
    std::lock_guard lock(queueLock_);
    return filesQueue_;
}

void IndexMachine::setCreationTimeSource(CaptureDate::CreationTimeSource source) {
    creationTime_ = std::move(source);
}

void IndexMachine::setTimeZone(const QTimeZone& zone) { zone_ = zone; }

// ---- scan ------------------------------------------------------------------------------------------------

void IndexMachine::scan(bool indexToo, ScanReady onReady) {
    auto ready = [this, onReady](qint64 queued, bool changed) {
        if (onReady) onMain([onReady, queued, changed] { onReady(queued, changed); });
    };
    {
        // Marked as scanning before the body is queued, so a second scan asked for meanwhile is refused.
        std::lock_guard state(stateLock_);
        if (indexInProgress_ || scanInProgress_) {
            oops(kScan, QStringLiteral("scan() attempt when scanning or indexing is underway!"));
            ready(0, false);
            return;
        }
        scanInProgress_ = true;
        if (indexToo) {
            indexInitiated_ = true;
            // A stop from here on is for the run this scan prepares.
            pleaseStop_ = false;
        }
    }
    if (!settings_.libEnabled()) {
        refuseScan(indexToo);
        ready(0, false);
        return;
    }
    if (!lib_.loaded()) {
        oops(kScan, QStringLiteral("Scaning before load complete, not cool"));
        refuseScan(indexToo);
        return;
    }
    if (!settings_.defaultFolderURL()) {
        oops(kScan, QStringLiteral("No Valid Folder URL"));
        refuseScan(indexToo);
        return;
    }
    // The folder the records belong to (the hub switches the library when the setting changes).
    inBackground([this, path = lib_.folder(), indexToo, onReady] { scanFolder(path, indexToo, onReady); });
}

void IndexMachine::refuseScan(bool indexToo) {
    {
        std::lock_guard state(stateLock_);
        scanInProgress_ = false;
        if (indexToo) indexInitiated_ = false;
    }
    // The window waiting for the run this scan meant to start learns that none comes (on the GUI thread:
    // the scan body may be the one that gives up).
    if (indexToo) onMain([this] { report(0, 0, QString(), false); });
}

bool IndexMachine::needsWork(const QString& name) const {
    const bool ocrWanted = settings_.libAllowOCR();
    const auto lock = lib_.lockRecords();
    const std::optional<qsizetype> at = lib_.getIndByFilename(name);
    const QList<GrabPtr>& records = lib_.recordsLocked();
    if (!at || *at < 0 || *at >= records.size()) return true;
    const LibraryRecord& content = records[*at]->content;
    if (content.value(LibraryKey::ocr).isEmpty() && ocrWanted) return true;
    return content.value(LibraryKey::colors).isEmpty();
}

bool IndexMachine::isScreenshotFile(const QString& folder, const QString& name, const QString& lower) const {
    if (LibraryAnalysis::isScreenshotName(lower) || settings_.libIndexNonshots()) return true;
    // Any value counts; where the file system keeps no user attributes there is none.
    return Xattr::get(folder + '/' + name, kScreenCapture).has_value();
}

void IndexMachine::scanFolder(const QString& folder, bool indexToo, const ScanReady& onReady) {
    std::lock_guard scanning(scanLock_);
    {
        std::lock_guard lock(queueLock_);
        filesQueue_.clear();
    }
    timerStart("contentsOfDirectory");
    QString error;
    const std::optional<QStringList> names = listFolder(folder, &error);
    if (!names) {
        oops(kScan, QStringLiteral("Error reading directory ") + error);
        refuseScan(indexToo);
        return;
    }
    timerEnd("contentsOfDirectory");
    timerStart("search through records");
    QStringList queue;
    const qsizetype examined = std::min<qsizetype>(names->size(), kMaxExamined);
    for (qsizetype i = 0; i < examined; ++i) {
        const QString& name = names->at(i);
        const QString lower = name.toLower();
        if (!hasImageExtension(lower) || !needsWork(name)) continue;
        if (isScreenshotFile(folder, name, lower)) queue << folder + '/' + name;
    }
    timerEnd("search through records");

    const bool changed = lib_.sync(QSet<QString>(names->cbegin(), names->cend()));
    sortQueueByName(queue);
    const qint64 room = std::max<qint64>(0, settings_.libLimit() - lib_.activeCount());
    if (queue.size() > room) queue.resize(room);
    {
        std::lock_guard lock(queueLock_);
        filesQueue_ = queue;
    }
    queuedFiles_ = queue.size();
    availableFiles_ = names->size();

    if (queuedFiles_ > 0 || changed)
        Telemetry::shared().eventDedup("lib:scan", {{"availableFiles", qint64(availableFiles_)},
                                                    {"queuedFiles", qint64(queuedFiles_)},
                                                    {"nonShots", settings_.libIndexNonshots()},
                                                    {"displayChange", changed}});
    if (indexToo) {
        startRun(true);
        return;
    }
    {
        std::lock_guard state(stateLock_);
        scanInProgress_ = false;
    }
    if (onReady) onMain([this, onReady, changed] { onReady(queuedFiles_, changed); });
}

void IndexMachine::sortQueueByName(QStringList& queue) {
    std::stable_sort(queue.begin(), queue.end(), [](const QString& a, const QString& b) {
        return QString::compare(fileNameOf(a).normalized(QString::NormalizationForm_C),
                                fileNameOf(b).normalized(QString::NormalizationForm_C), Qt::CaseSensitive) > 0;
    });
}

// ---- runs ------------------------------------------------------------------------------------------------

void IndexMachine::indexQueue() { startRun(false); }

void IndexMachine::startRun(bool fromScan) {
    std::unique_lock state(stateLock_);
    // The scan that starts a run hands its busy mark straight to the run.
    if (fromScan) scanInProgress_ = false;
    if (!fromScan && (indexInProgress_ || scanInProgress_)) {
        // The flags keep describing the scan or run that is really under way.
        state.unlock();
        report(0, 0, QString(), false);
        oops(kIndexQueue, QStringLiteral("indexQueue() attempt when scanning or indexing is underway!"));
        return;
    }
    if (!settings_.libEnabled()) {
        indexInitiated_ = false;
        indexInProgress_ = false;
        state.unlock();
        // The scan body's thread is no place for the window's handler: it hears it on the GUI thread only.
        if (!fromScan) report(0, 0, QString(), false);
        onMain([this] { report(0, 0, QString(), false); });
        return;
    }
    // A run the user starts by itself forgets an earlier stop; one a scan prepared keeps a stop pressed
    // while it scanned.
    if (!fromScan) pleaseStop_ = false;
    indexInitiated_ = true;
    indexInProgress_ = true;
    state.unlock();
    inBackground([this] { processQueue(); });
}

void IndexMachine::processQueue() {
    timerStart("rescan");
    // The library saves once, at the end, with its records back in capture order.
    lib_.beginRun();
    indexStarted_ = QDateTime::currentSecsSinceEpoch();
    const auto queueEmpty = [this] {
        std::lock_guard lock(queueLock_);
        return filesQueue_.isEmpty();
    };
    if (!queueEmpty()) {
        for (;;) {
            if (pleaseStop_) break;
            std::optional<QString> file;
            {
                std::lock_guard lock(queueLock_);
                if (!filesQueue_.isEmpty()) file = filesQueue_.takeFirst();
            }
            qint64 processed = processedFiles_;
            if (file) {
                indexFile(*file, {{QStringLiteral("mode"), QStringLiteral("file")}});
                processed = ++processedFiles_;
            }
            // Each report counts the files done when it was sent.
            onMain([this, processed] { reportProgress(processed); });
            if (queueEmpty()) break;
        }
    }
    timerEnd("rescan");
    {
        // Files left over after a stop wait for the next scan.
        std::lock_guard lock(queueLock_);
        filesQueue_.clear();
    }
    // The records in capture order, on disk too, before the window hears that the run has ended.
    lib_.endRun();
    onMain([this] { finishIndexing(); });
}

QString IndexMachine::etaText(qint64 processed, qint64 queued, qint64 elapsedSeconds) {
    const double p = double(processed), q = double(queued);
    if (!(processed > 50 && queued > 0 && p / q > 0.01)) return QString();
    double s = double(elapsedSeconds) * (q - p) / p;
    if (s > 600) s = std::round(s / 60 * 0.5) * 2 * 60;
    if (s > 1800) s = std::round(s / 60 / 5) * 5 * 60;
    const qint64 minutes = qint64(std::round(s / 60));
    QString eta = QString::number(minutes < 2 ? 1 : minutes) + 'm';
    if (s < 40 && p / q > 0.7) eta = QString::number(qint64(std::round(s)) % 60) + 's';
    if (s > 3600) eta = QString::number(qint64(std::round(s / 3600))) + 'h';
    if (s <= 0) eta.clear();
    return eta;
}

void IndexMachine::reportProgress(qint64 p) {
    const qint64 q = queuedFiles_;
    report(p, std::max(q, p), etaText(p, q, QDateTime::currentSecsSinceEpoch() - indexStarted_), pleaseStop_);
}

void IndexMachine::finishIndexing() {
    const qint64 processed = processedFiles_;
    const bool canceled = pleaseStop_;
    {
        std::lock_guard state(stateLock_);
        queuedFiles_ = 0;
        processedFiles_ = 0;
        pleaseStop_ = false;
        indexInitiated_ = false;
        indexInProgress_ = false;
    }
    report(processed, 0, QString(), canceled);
}
