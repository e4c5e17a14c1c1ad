#pragma once
// The library's folder indexer: it scans the library folder for screenshots that have no complete record,
// queues them (greatest names first, capped so the library stays within libLimit), and indexes the queue
// on a worker one file at a time, reporting progress and the time left on the GUI thread. It also indexes
// single files: a capture just saved into the folder (indexFile) and a file saved again in place
// (reindexFile). One indexer belongs to each library index, which it feeds through the index's own
// operations.
//
// Threads: scan() and indexQueue() return at once; the scan body and the run work on pool workers.
// Progress, the end of a run and scan completions arrive on the GUI thread. The flags and counters are
// atomics, read from any thread; one lock guards the queue for scans and runs alike, and a state lock
// makes the busy tests and the flags one step, so two scans asked for at once never both run and a scan
// never refills the queue of a running worker.
#include "library/CaptureDate.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class GrabData;
class ScreenLib;
class Settings;

class IndexMachine {
public:
    // processed, total (0: no run any more: ended, refused or not started), eta ("" without an estimate),
    // canceled.
    using IndexStatusHandler =
        std::function<void(qint64 processed, qint64 total, const QString& eta, bool canceled)>;
    // Files queued, and whether the synchronisation with the folder changed a record.
    using ScanReady = std::function<void(qint64 queued, bool changed)>;

    // settings: libEnabled, libAllowOCR, libIndexNonshots, libLimit, primaryOCRLang and the folder.
    IndexMachine(ScreenLib& lib, Settings& settings);
    // Lets the file in hand finish and waits for the workers; what they still meant to tell the GUI
    // thread is dropped.
    ~IndexMachine();
    IndexMachine(const IndexMachine&) = delete;
    IndexMachine& operator=(const IndexMachine&) = delete;

    // With indexToo the scan goes on into a run and onReady is not called; otherwise onReady(queued,
    // changed) on the GUI thread. A scan with indexToo that cannot start (library not loaded, no folder)
    // reports a total of 0 to the status handler.
    void scan(bool indexToo, ScanReady onReady = {});
    // A run over the queue; refused while a scan or run is under way (status 0, 0 at once).
    void indexQueue();
    // A new record for the file, analysed and handed to the library, on the calling thread (a worker).
    // dict: the capture's metadata ("app", "window", "mode", "dpr", "labels", "objects", "timestamp").
    void indexFile(const QString& path, const QMap<QString, QString>& dict);
    // Runs work on a user-initiated worker that this indexer waits for when it goes (the application's
    // indexing of a file it saved).
    void inBackground(std::function<void()> work);
    // The record of a file written again in place, analysed again in full on a worker.
    void reindexFile(const QString& path);
    // Fills rec from the file and hands it to the library; text and colours only where rec has none, or
    // when forced. Synchronous.
    void analyzeFile(const QString& path, const std::shared_ptr<GrabData>& grab, bool forced);
    // Unix seconds, 0 without any date.
    qint64 captureDate(const QString& path) const;

    // Set by the library window before it asks for indexing; called on the GUI thread, except the
    // immediate answer of a refused run.
    void setStatusUpdate(IndexStatusHandler handler);
    // The stop action: the run ends after the file in hand, the rest of the queue is dropped. A stop asked
    // for while the scan before a run prepares is kept: that run then indexes nothing.
    void requestStop() { pleaseStop_ = true; }
    // The index empties the queue when it loads.
    void clearQueue();

    bool indexInitiated() const { return indexInitiated_; }
    bool indexInProgress() const { return indexInProgress_; }
    bool scanInProgress() const { return scanInProgress_; }
    qint64 queuedFiles() const { return queuedFiles_; }
    qint64 availableFiles() const { return availableFiles_; }
    QStringList filesQueue() const;

    // The estimate of the time left after processed of queued files in elapsed seconds: "" while there is
    // none, else minutes ("2m"), seconds near the end ("10s") or hours ("3h").
    static QString etaText(qint64 processed, qint64 queued, qint64 elapsedSeconds);
    // By file name, greatest first, comparing code points.
    static void sortQueueByName(QStringList& queue);

    // Where capture dates come from: the files' creation times and the zone of dates in names. Set before
    // the indexer starts any work.
    void setCreationTimeSource(CaptureDate::CreationTimeSource source);
    void setTimeZone(const QTimeZone& zone);

private:
    void scanFolder(const QString& folder, bool indexToo, const ScanReady& onReady);
    // Whether the entry needs a record or a better one.
    bool needsWork(const QString& name) const;
    bool isScreenshotFile(const QString& folder, const QString& name, const QString& lower) const;
    void refuseScan(bool indexToo);
    void startRun(bool fromScan);
    void processQueue();
    void reportProgress(qint64 processed);
    void finishIndexing();
    void report(qint64 processed, qint64 total, const QString& eta, bool canceled);
    // Runs fn on the GUI thread unless this indexer is gone by then.
    void onMain(std::function<void()> fn);

    ScreenLib& lib_;
    Settings& settings_;
    CaptureDate::CreationTimeSource creationTime_;
    QTimeZone zone_;

    mutable std::mutex queueLock_; // guards filesQueue_
    QStringList filesQueue_;
    std::mutex scanLock_; // held for the whole body of a scan
    std::mutex stateLock_; // makes each busy test and the flag change that follows one step
    std::atomic<bool> indexInitiated_{false};
    std::atomic<bool> indexInProgress_{false};
    std::atomic<bool> scanInProgress_{false};
    std::atomic<bool> pleaseStop_{false};
    std::atomic<qint64> queuedFiles_{0};
    std::atomic<qint64> availableFiles_{0};
    std::atomic<qint64> processedFiles_{0};
    std::atomic<qint64> indexStarted_{0};

    mutable std::mutex statusLock_;
    IndexStatusHandler statusUpdate_;

    std::mutex workersLock_;
    std::condition_variable workersDone_;
    int workers_ = 0;
    // The receiver of what goes to the GUI thread; its destruction drops calls still pending.
    QObject mainContext_;
};
