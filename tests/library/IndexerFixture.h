/*
 * Gives the indexer tests a temporary folder, a library over it and an indexer working on that
 * library. A test writes its pictures, opens the library, which waits until the records are
 * loaded, then starts a scan or indexes single files and reads the records back. The indexer's
 * reports collect in one list, which is also how the end of a run is recognised. The shared
 * settings are changed for the test and put back afterwards, once the indexer has come to rest.
 */
#pragma once
// A library over a temporary folder with its indexer, the library switched on and the folder set for the
// test; the indexer's reports are kept in statuses. Files are generated into the folder.
#include "library/GrabData.h"
#include "library/IndexMachine.h"
#include "library/ScreenLib.h"

#include "core/Settings.h"
#include "support/WaitFor.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

namespace indexertest {


using Status = std::tuple<qint64, qint64, QString, bool>;

// A fixed zone keeps times read from file names the same on every machine: 2024-01-15 10:30 in
// Berlin is 1705311000.
inline QTimeZone berlin() { return QTimeZone("Europe/Berlin"); }

class IndexMachineTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        wasEnabled_ = Settings::shared().libEnabled();
        wasLimit_ = Settings::shared().libLimit();
        wasFolder_ = Settings::shared().defaultFolderURL();
        Settings::shared().setLibEnabled(true);
        Settings::shared().setLibLimit(10000);
        Settings::shared().setDefaultFolderURL(QUrl::fromLocalFile(dir.path()));
    }
    void TearDown() override {
        // A test that opened no library has nothing to wait for. Otherwise the indexer and the
        // background work must finish first, as they may still use the objects destroyed next.
        if (lib) {
            ASSERT_TRUE(WaitFor::condition([&] { return idle(); }, "the indexer to come to rest", 60000));
            ASSERT_TRUE(WaitFor::backgroundWorkDone());
            closeLibrary();
        }
        Settings::shared().setLibEnabled(wasEnabled_);
        Settings::shared().setLibLimit(wasLimit_);
        Settings::shared().setDefaultFolderURL(wasFolder_);
    }

    // The library over the folder, loaded; the indexer reports into statuses.
    void makeLibrary() {
        lib = std::make_unique<ScreenLib>(dir.path(), Settings::shared());
        indexer = std::make_unique<IndexMachine>(*lib, Settings::shared());
    }
    void closeLibrary() {
        // The indexer was built on a reference to the library, so it goes first.
        indexer.reset();
        lib.reset();
    }
    void openLibrary() {
        makeLibrary();
        machine().setTimeZone(berlin());
        // With no creation time given, a file's date does not depend on when the test wrote it.
        machine().setCreationTimeSource([](const QString&) { return std::nullopt; });
        machine().setStatusUpdate([this](qint64 p, qint64 t, const QString& eta, bool canceled) {
            statuses.emplace_back(p, t, eta, canceled);
        });
        lib->load();
        ASSERT_TRUE(WaitFor::condition([&] { return lib->loaded(); }, "the library to load"));
    }
    IndexMachine& machine() { return *indexer; }
    // A run that is asked for but not yet started counts as busy too.
    bool idle() {
        return !machine().scanInProgress() && !machine().indexInProgress() && !machine().indexInitiated();
    }
    // The run's last report (total 0).
    testing::AssertionResult runEnded(int timeoutMs = 60000) {
        // Progress reports carry the number of queued files as their total, the closing one 0: a
        // run stopped after five files ends with 5, 0.
        return WaitFor::condition(
            [&] { return !statuses.empty() && std::get<1>(statuses.back()) == 0 && idle(); },
            "the run to end", timeoutMs);
    }
    // The picture format follows the name's extension, and writing a name again replaces the file.
    QString write(const QString& name, const QImage& image) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path)) << name.toStdString();
        return path;
    }
    static QImage plain(const QColor& c, int w = 48, int h = 32) {
        QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
        img.fill(c);
        return img;
    }
    QStringList recordNames() {
        QStringList names;
        const auto lock = lib->lockRecords();
        for (const GrabPtr& rec : lib->recordsLocked())
            names << rec->filename();
        names.sort();
        return names;
    }
    // The content is copied while the records are locked, so the caller can read it freely while
    // indexing goes on.
    std::optional<LibraryRecord> recordOf(const QString& name) {
        const GrabPtr rec = lib->record(name);
        if (!rec) return std::nullopt;
        const auto lock = lib->lockRecords();
        return rec->content;
    }

    QTemporaryDir dir;
    // Declared before the indexer, so that it also outlives it when the fixture is destroyed.
    std::unique_ptr<ScreenLib> lib;
    std::unique_ptr<IndexMachine> indexer;
    // Closing the library does not empty this list; reports after a reopening are added to the
    // earlier ones.
    std::vector<Status> statuses;

private:
    bool wasEnabled_ = false;
    qint64 wasLimit_ = 10000;
    std::optional<QUrl> wasFolder_;
};

} // namespace indexertest
