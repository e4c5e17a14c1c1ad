#pragma once
// The screenshot library over one folder: its records (GrabData) in capture-time order, a lookup from the
// lower-cased file name to the record's position, the record file store and the library's dominant colours.
// It loads the record file in the background, drops duplicate names, keeps the records in step with the
// folder, merges the indexer's analyses, moves files to the Trash and saves. One for the program, made by
// the hub when a screenshot folder is known; a new folder reuses it (reload).
//
// While the setting libEnabled is off, loading, adding and saving do nothing.
//
// Threads: the records and the name lookup are guarded by one non-recursive lock (lockRecords()), taken
// before the store's own lock, never after. Every operation here takes it itself, except getIndByFilename()
// and recordsLocked(), whose callers hold it. Loading runs on a background thread; loadFinished() comes on
// the GUI thread. Signals may be emitted on any thread; connect with a context object.
//
// An indexing run opens with beginRun() and closes with endRun(): the whole-file saves its merges and
// synchronisation ask for are made once, at the end, after the records are put back in time order.
#include "library/DataLayer.h"
#include "library/GrabData.h"
#include "library/LibraryFilters.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class Settings;

class ScreenLib : public QObject {
    Q_OBJECT
public:
    // folder: the library folder's path. settings: libEnabled, libLimit and the record key come from it.
    ScreenLib(const QString& folder, Settings& settings, QObject* parent = nullptr);
    // Waits for a load still running.
    ~ScreenLib() override;
    ScreenLib(const ScreenLib&) = delete;
    ScreenLib& operator=(const ScreenLib&) = delete;

    // Reads the record file on a background thread (loadStarted() first, on the calling thread;
    // loadFinished() on the GUI thread). A later load replaces an earlier one still running.
    void load();
    // The library over another folder: the store follows it at once, the records when the load that this
    // starts has ended.
    void reload(const QString& folder);
    bool loaded() const { return loaded_; }

    // Present records, at most libLimit of them.
    qint64 activeCount();

    // Moves each file the library knows to the Trash and drops its record; a file the library does not
    // know stays. A file that does not go says so through deleteFailed() once the records are unlocked.
    // The record file is saved in the background when records went.
    void deleteFiles(const QList<QUrl>& urls);

    void rebuildFilenameIndex();
    // Position of the record of that name (letter case ignored); the caller holds lockRecords().
    std::optional<qsizetype> getIndByFilename(const QString& name);
    // The record of that name, or none.
    GrabPtr record(const QString& filename);

    // A new analysis: an unknown name joins at the end and costs one appended line; a known one is merged
    // into its record (GrabData::mergeFrom) and the file saved whole. Not kept (false) while the library is
    // off or when the record's file name is not one entry of the folder.
    bool addOrUpdate(const GrabPtr& grab);
    // Drops every later record whose lower-cased file name came before; saves when one went.
    void dedup();
    // files: the exact names of the folder's entries. Marks records whose file went with the time, brings
    // back those whose file is there again, drops those gone for more than 30 days (2592000 s); saves when
    // anything changed. True when a record was marked or brought back.
    bool sync(const QSet<QString>& files);
    bool sync(const QSet<QString>& files, qint64 now);
    // Writes every record as the whole file.
    void save();

    // An indexing run: saves asked for in between are made once, by endRun(), which also puts the records
    // back in capture-time order. Runs may nest; the outermost end saves.
    void beginRun();
    void endRun();

    // --- Queries ----------------------------------------------------------------------------------------
    // Gallery objects of the present records that have a file URL, newest first (equal times keep order).
    QList<LibObject> convertToLibObjects(QList<GrabPtr> grabs);
    // The newest libLimit records whose recognised text holds the query, letter case ignored; newest
    // first. The empty query finds nothing; "~" finds the records in which no text was found.
    QList<LibObject> search(const QString& query);
    // The newest libLimit records, oldest first (what the gallery shows).
    QList<GrabPtr> latestRecords();
    // The library's dominant colours (8 clusters over every record's colours); made at the end of a load.
    void recalcTopColors();
    QList<QColor> topColors();
    // Months (newest first, as "March 2024"), drawings, domains, capture modes and applications, each
    // with the number of records.
    LibraryFilters calcFilters();

    // --- For the indexer --------------------------------------------------------------------------------
    std::unique_lock<std::mutex> lockRecords() { return std::unique_lock(recLock_); }
    // The records in their order; the caller holds lockRecords().
    const QList<GrabPtr>& recordsLocked() const { return records_; }
    // The folder's path, its absolute URL text (ending in "/") and the record file's path.
    QString folder() const;
    QString folderURLString() const;
    QString recordFilePath() const { return data_.path(); }

Q_SIGNALS:
    // A load begins (on the thread that called load()).
    void loadStarted();
    // On the loading thread, before the record file is read: the indexer empties its queue here (connect
    // it directly).
    void loadingRecords();
    // On the GUI thread, when the records of a load are in place.
    void loadFinished();
    // The record file was written whole, with that many records.
    void saved(qsizetype count);
    // The file could not be moved to the Trash; its record stays.
    void deleteFailed(const QString& fileName);

private:
    // Runs work on a background thread; the destructor waits for it.
    void inBackground(std::function<void()> work);
    void loadRecords(quint64 generation);
    void rebuildFilenamesLocked();
    // The index's own save requests: made now, or at the end of the open run.
    void requestSave();
    std::optional<qsizetype> findIndexLinear(const QString& lowerName) const;
    void dropMarkedLocked();
    bool enabled() const;
    qint64 limit() const;
    static qint64 nowSeconds();

    Settings& settings_;
    DataLayer data_;
    std::mutex saveLock_; // one save at a time; taken before recLock_
    std::mutex recLock_;  // guards every member down to runChanged_
    QList<GrabPtr> records_;
    QHash<QString, qsizetype> filenames_;
    QList<QColor> topColors_;
    quint64 appendSeq_ = 0; // lines appended so far
    int runDepth_ = 0;
    bool savePending_ = false;
    bool runChanged_ = false;

    mutable std::mutex folderLock_; // guards folder_
    QString folder_;

    std::atomic<bool> loaded_ = false;
    std::atomic<quint64> loadGeneration_ = 0;
    std::mutex loadLock_; // one load reads at a time
    // Background work still running (loads, deferred saves); the destructor waits for it.
    std::mutex busyLock_;
    std::condition_variable idle_;
    int busy_ = 0;
};
