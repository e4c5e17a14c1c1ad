// The library window over a real library and indexer in a folder of its own: the offer to add the files
// already there, an indexing run from the offer's button to the tiles, searches (an older one never
// replaces what a newer request shows), the status texts and which pieces of the window show.
#include "library/GalleryCollectionView.h"
#include "library/GalleryDelegate.h"
#include "library/IndexMachine.h"
#include "library/LibViewController.h"
#include "library/LibraryShell.h"
#include "library/ScreenLib.h"
#include "library/ThumbnailCache.h"

#include "LibraryFixture.h"
#include "LibraryShellStandIn.h"
#include "core/Telemetry.h"
#include "support/WaitFor.h"
#include "ui/CtrlButton.h"

#include <QComboBox>
#include <QDateTime>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <future>

namespace {

// Each test fills the folder first and then calls openWindow, so the load and its rescan see those
// files. Tests that need no library leave the shell's pointers empty.
class LibViewControllerTest : public LibraryTest {
protected:
    // The settings are shared by the whole process, so the folder, layout and popover size are
    // remembered here and put back in TearDown.
    void SetUp() override {
        LibraryTest::SetUp();
        wasFolder_ = Settings::shared().defaultFolderURL();
        wasLayout_ = Settings::shared().libLayout();
        wasSize_ = Settings::shared().libPopoveerSize();
        Settings::shared().setDefaultFolderURL(QUrl::fromLocalFile(dir.path()));
    }
    void TearDown() override {
        // Tests that never call openWindow have no indexer to wait for.
        if (shell.indexer) {
            EXPECT_TRUE(WaitFor::condition(
                [&] { return !shell.indexer->scanInProgress() && !shell.indexer->indexInProgress(); },
                "the indexer to come to rest", 60000));
        }
        EXPECT_TRUE(WaitFor::backgroundWorkDone());
        // The window goes before the indexer and the indexer before the library it refers to. The
        // settings are restored only afterwards, when none of the three is left to react to the
        // change.
        window.reset();
        shell.indexer.reset();
        shell.lib.reset();
        Settings::shared().setDefaultFolderURL(wasFolder_);
        Settings::shared().setLibLayout(wasLayout_);
        Settings::shared().setLibPopoveerSize(wasSize_);
        LibraryTest::TearDown();
    }
    // Screenshots in the folder, count of them, each a small picture.
    void writeShots(int count) {
        for (int i = 0; i < count; ++i) {
            QImage img(64, 40, QImage::Format_ARGB32_Premultiplied);
            // The remainder keeps the hue in the range 0 to 359 that fromHsv accepts: picture 10
            // gets 370 % 360 = 10. As 37 and 360 share no factor, hues repeat only after 360
            // pictures.
            img.fill(QColor::fromHsv((i * 37) % 360, 160, 200));
            ASSERT_TRUE(img.save(dir.filePath(shotName(i))));
        }
    }
    // The number is padded to two digits, so shotName(3) is "Screenshot 2024-03-05 at
    // 10.03.00.png" and the names sort in the order of their index.
    static QString shotName(int i) {
        return QStringLiteral("Screenshot 2024-03-05 at 10.%1.00.png").arg(i, 2, 10, QChar('0'));
    }
    // The records of those screenshots with the given recognised texts, already indexed.
    void writeIndexed(const QStringList& texts) {
        writeShots(int(texts.size()));
        QList<LibraryRecord> records;
        for (int i = 0; i < texts.size(); ++i)
            records << rec(shotName(i), 1709629200 + i,
                           {{"ocr", texts.at(i)}, {"colors", "#3366AA"}, {"width", "64"}, {"height", "40"}, {"bytes", "1200"}});
        writeRecords(records);
    }
    // The window over the folder's library, loaded.
    void openWindow() {
        shell.lib = std::make_unique<ScreenLib>(dir.path(), Settings::shared());
        shell.indexer = std::make_unique<IndexMachine>(*shell.lib, Settings::shared());
        window = std::make_unique<LibViewController>(shell);
        ASSERT_TRUE(WaitFor::condition([&] { return shell.lib->loaded() && !window->isLoading; },
                                       "the library to load"));
        // The load's rescan has looked at the folder: files a test writes from here on are new to it.
        ASSERT_TRUE(WaitFor::condition(
            [&] { return !shell.indexer->scanInProgress() && !shell.indexer->indexInProgress(); },
            "the load's rescan to end"));
        ASSERT_TRUE(WaitFor::backgroundWorkDone());
    }
    int shownCount() const { return int(window->gallery->records().size()); }
    // Asks only whether the widget itself was put away. isVisible would also depend on the
    // parents, and no test here calls show on the window.
    bool shows(QWidget* w) const { return !w->isHidden(); }

    LibraryShellStandIn shell;
    std::unique_ptr<LibViewController> window;

private:
    // Optional because a default folder need not be set, a state that NoFolderAsksForOne uses.
    std::optional<QUrl> wasFolder_;
    Choice::LibLayout wasLayout_{};
    Choice::LibPopoveerSize wasSize_{};
};

// Follows the first use of a folder: the offer in the big message, the run started by its button,
// then the grid. The search field is locked while the run lasts and usable again at its end.
TEST_F(LibViewControllerTest, EmptyLibraryOffersTheScreenshotsThereAndIndexesThemAll) {
    writeShots(30);
    openWindow();
    // The rescan after the load finds them.
    ASSERT_TRUE(WaitFor::condition([&] { return window->isBigMsgOn && shows(window->btnMessageAction); },
                                   "the offer of the screenshots already there"));
    EXPECT_EQ(window->txMessageLabel->text(),
              "30 pre-existing screenshots found.\nDo you want to add them to the library?");
    EXPECT_EQ(window->btnMessageAction->text(), "Add Screenshots");
    EXPECT_TRUE(window->vProgressHolder->isHidden()) << "the strip offers only for a library with records";

    window->btnMessageAction->click();
    // The click changes the texts before it returns, so they are read without waiting. The same
    // button that offered the files now stops the run.
    EXPECT_EQ(window->txMessageLabel->text(), "Preparing to index your files...");
    EXPECT_EQ(window->btnMessageAction->text(), "Stop");
    EXPECT_FALSE(window->tbSearch->isEnabled());

    // Tiles and message are waited for separately, since the tiles may be complete a moment before
    // the message is taken down.
    ASSERT_TRUE(WaitFor::condition([&] { return shownCount() == 30; }, "30 tiles", 60000));
    ASSERT_TRUE(WaitFor::condition([&] { return !window->isBigMsgOn; }, "the message to give way to the grid"));
    EXPECT_EQ(window->txStatus->text(), "30 images");
    EXPECT_TRUE(window->tbSearch->isEnabled());
    EXPECT_TRUE(shows(window->cvGallery));
    EXPECT_TRUE(shows(window->vSearchHolder));
}

// The button is clicked twice with no event loop turn asked for in between, so the stop normally
// meets a run that is still preparing. The window must react at once: final text, no bar in the
// message, search usable.
TEST_F(LibViewControllerTest, StopDuringPreparationEndsTheRunAndOffersTheFilesAgain) {
    writeShots(12);
    openWindow();
    ASSERT_TRUE(WaitFor::condition([&] { return shows(window->btnMessageAction); }, "the offer"));
    window->btnMessageAction->click();
    ASSERT_EQ(window->btnMessageAction->text(), "Stop");
    window->btnMessageAction->click();
    EXPECT_EQ(window->txMessageLabel->text(), "Finishing indexing");
    EXPECT_TRUE(window->vProgressInMsg->isHidden());
    EXPECT_TRUE(window->tbSearch->isEnabled());
    // The run ends having indexed nothing, and the rescan after it offers the files again. If the preparing
    // scan was already done when the stop came (the GUI thread may be put aside between the two clicks on
    // a loaded machine), the files in hand are indexed and the rest is offered in the strip.
    const auto offeredAgain = [&] {
        const qint64 indexed = shell.lib->activeCount();
        // With nothing indexed the library is still empty and the offer returns in the big
        // message. Otherwise it has records and the offer belongs in the strip, with the smaller
        // count: after 5 indexed files it starts with "7 new images found."
        if (indexed == 0)
            return window->txMessageLabel->text().startsWith("12 pre-existing screenshots found.") &&
                   shows(window->btnMessageAction);
        return shows(window->vProgressHolder) &&
               window->txProgressLabel->text().startsWith(QString("%1 new images found.").arg(12 - indexed));
    };
    ASSERT_TRUE(WaitFor::condition(offeredAgain, "the offer again after the stop", 30000))
        << window->txMessageLabel->text().toStdString() << " / " << window->txProgressLabel->text().toStdString();
    // Either way some files must be left over; a count of 12 would mean that the run went on to
    // its end in spite of the stop.
    EXPECT_LT(shell.lib->activeCount(), 12) << "the stop ended nothing";
}

// Calls the window's report methods directly, with no run behind them, so that the texts and bars
// can be checked for exact numbers.
TEST_F(LibViewControllerTest, ProgressLooksFollowTheReports) {
    openWindow();
    window->showIndexingPrep();
    window->showIndexingProgress(50, 200, "2 min", false);
    EXPECT_EQ(window->txProgressLabel->text(), "Indexing: 50 of 200");
    EXPECT_EQ(window->txProgressLeft->text(), "2 min");
    // 50 of 200 is 25 percent; the strip's bar and the bar in the message must agree.
    EXPECT_EQ(window->vProgressBar->value(), 25);
    EXPECT_EQ(window->txMessageLabel->text(), "\n\nIndexing: 50 of 200\n2 min left");
    EXPECT_EQ(window->vProgressInMsg->value(), 25);
    // With no time estimate the message loses its whole "left" line instead of ending in a bare
    // word. Counts from a thousand up are grouped.
    window->showIndexingProgress(1500, 2000, "", false);
    EXPECT_EQ(window->txMessageLabel->text(), "\n\nIndexing: 1,500 of 2,000");
    // After a stop only the run's final report counts.
    window->showIndexingStopping();
    // The numbers went on to 1600 of 2000, yet the label keeps the text the stop gave it.
    window->showIndexingProgress(1600, 2000, "1 min", true);
    EXPECT_EQ(window->txProgressLabel->text(), "Finishing indexing");
    // The final report has no total: no division by it; the bars end full.
    window->showIndexingProgress(0, 0, "", true);
    EXPECT_EQ(window->vProgressBar->value(), 100);
    EXPECT_EQ(window->vProgressInMsg->value(), 100);
    EXPECT_TRUE(window->tbSearch->isEnabled());
}

// The counterpart of the empty library: once there are records, the offer must not cover the grid,
// so it goes to the strip and the big message stays off.
TEST_F(LibViewControllerTest, LibraryWithRecordsOffersNewFilesInTheStrip) {
    writeIndexed({"one", "two", "three"});
    openWindow();
    ASSERT_EQ(shownCount(), 3);
    // Starts at 3 because pictures 0 to 2 are the indexed ones; 3 to 9 make the seven new files of
    // the offer. writeShots would begin at 0 and write over the indexed ones.
    for (int i = 3; i < 10; ++i) {
        QImage img(64, 40, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::darkCyan);
        ASSERT_TRUE(img.save(dir.filePath(shotName(i))));
    }
    // The rescan that followed the load is already over when openWindow returns, so the new files
    // are noticed only by asking again.
    window->rescan();
    ASSERT_TRUE(WaitFor::condition([&] { return shows(window->vProgressHolder); }, "the strip's offer"));
    EXPECT_EQ(window->txProgressLabel->text(), "7 new images found. Do you want\nto add them to the library?");
    EXPECT_EQ(window->btnProgressAction->text(), "Add Files");
    EXPECT_TRUE(window->vProgressBar->isHidden());
    EXPECT_FALSE(window->isBigMsgOn);
}

TEST_F(LibViewControllerTest, SearchFindsByTextAndSaysHowMany) {
    writeIndexed({"Invoice March", "holiday photo", "invoice April", "settings page"});
    openWindow();
    ASSERT_EQ(shownCount(), 4);
    EXPECT_EQ(window->txStatus->text(), "4 images");

    window->search("invoice");
    // The search ignores case: "Invoice March" and "invoice April" both match. The April record
    // has index 2 and the later date, so it comes first.
    ASSERT_TRUE(WaitFor::condition([&] { return shownCount() == 2; }, "the two invoices"));
    EXPECT_EQ(window->txStatus->text(), "2 images found");
    EXPECT_EQ(window->gallery->records().at(0).url.fileName(), shotName(2)) << "newest first";

    window->search("nothing like this");
    ASSERT_TRUE(WaitFor::condition([&] { return window->isBigMsgOn; }, "the empty result"));
    EXPECT_EQ(window->txMessageLabel->text(), "Nothing found");
    EXPECT_TRUE(window->btnMessageAction->isHidden());
    EXPECT_TRUE(window->txStatus->isHidden());

    // Blanks only: the whole library again, no search sent.
    const auto searchEvents = [] {
        int n = 0;
        for (const QVariant& v : Telemetry::shared().queueSnapshot())
            if (v.toMap().value("type") == "lib:search") n += v.toMap().value("rep", 1).toInt();
        return n;
    };
    const int searches = searchEvents();
    window->search("   ");
    // Read straight after the call: the whole library comes back without a trip through the
    // background.
    EXPECT_EQ(shownCount(), 4);
    EXPECT_FALSE(window->isBigMsgOn);
    // Gives a search sent by mistake the time to leave its event, which the unchanged count then
    // rules out.
    ASSERT_TRUE(WaitFor::backgroundWorkDone());
    EXPECT_EQ(searchEvents(), searches);
}

TEST_F(LibViewControllerTest, AnOlderSearchNeverReplacesANewerRequest) {
    writeIndexed({"alpha one", "beta", "alpha two", "gamma"});
    openWindow();
    // A search is under way when the field is cleared: the cleared field's whole library stays.
    window->search("alpha");
    window->search("");
    // Clearing the field shows all four at once, while the search for "alpha" may still be
    // running.
    ASSERT_EQ(shownCount(), 4);
    // Only when the older search has finished does the next check mean anything: its two hits
    // would bring the count down from 4 to 2 if they were still accepted.
    ASSERT_TRUE(WaitFor::backgroundWorkDone());
    EXPECT_EQ(shownCount(), 4) << "the older search replaced the whole library";
    EXPECT_EQ(window->txStatus->text(), "4 images");
}

TEST_F(LibViewControllerTest, OneRescanTimerHoweverOftenTheLibraryConnects) {
    writeIndexed({"a"});
    openWindow();
    // Connecting again must replace or keep the running timer and not add a second one, or the
    // folder would be scanned several times in each period.
    window->connectLibrary();
    window->connectLibrary();
    ASSERT_TRUE(WaitFor::condition([&] { return !window->isLoading; }, "the loads to end"));
    int timers = 0;
    // The interval of 1200 * 1000 ms, twenty minutes, tells the rescan timer from other timers
    // below the window. Stopped timers are not counted.
    for (const QTimer* t : window->findChildren<QTimer*>())
        if (t->interval() == 1200 * 1000 && t->isActive()) ++timers;
    EXPECT_EQ(timers, 1);
}

TEST_F(LibViewControllerTest, ABackgroundReloadDoesNotWaitForTheGuiThread) {
    writeIndexed({"a", "b"});
    openWindow();
    // Narrows the gallery to one tile first, so that the reload's return to two can be seen.
    window->search("a");
    ASSERT_TRUE(WaitFor::condition([&] { return shownCount() == 1; }, "the search result"));
    // The GUI thread waits for the worker, as a save on the GUI thread may wait for its indexing.
    auto done = std::async(std::launch::async, [&] { window->reloadGallery(); });
    // While this waits, the GUI thread handles no events. A reload that blocked until the GUI
    // thread answered would therefore run into the five seconds. It is an EXPECT so that a failure
    // still reaches the event loop below, which lets the worker go; the future of std::async waits
    // for its task when destroyed and would otherwise hang.
    EXPECT_EQ(done.wait_for(std::chrono::seconds(5)), std::future_status::ready)
        << "the worker waited for the GUI thread";
    // The GUI thread turns again: the records come (and a waiting worker is let go).
    EXPECT_TRUE(WaitFor::condition([&] { return shownCount() == 2; }, "the records the worker posted"));
    done.wait();
}

// Sets the three inputs by hand and lets updateMessageVisibility work out the pieces from them,
// with no load or run involved.
TEST_F(LibViewControllerTest, PiecesShowAsTheLibraryStateSays) {
    writeIndexed({"a", "b"});
    openWindow();
    // The first three flags are the state, the last four what must show. Loading hides grid and
    // search behind the spinner; a big message takes only the grid's place; a disabled library
    // hides all but a message.
    struct Case {
        const char* what;
        bool enabled, bigMessage, loading;
        bool grid, search, spinner, message;
    };
    const Case cases[] = {
        {"records shown", true, false, false, true, true, false, false},
        {"loading", true, false, true, false, false, true, false},
        {"big message", true, true, false, false, true, false, true},
        {"library off", false, false, false, false, false, false, false},
        {"library off with a message", false, true, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        Settings::shared().setLibEnabled(c.enabled);
        window->isBigMsgOn = c.bigMessage;
        window->isLoading = c.loading;
        window->updateMessageVisibility();
        EXPECT_EQ(shows(window->cvGallery), c.grid) << c.what;
        EXPECT_EQ(shows(window->vSearchHolder), c.search) << c.what;
        EXPECT_EQ(shows(window->vSpinnerHolder), c.spinner) << c.what;
        EXPECT_EQ(shows(window->vMessageHolder), c.message) << c.what;
        EXPECT_TRUE(window->vProgressHolder->isHidden()) << c.what;
        // The status text is checked only where it must be hidden; the row with records shown
        // makes no demand on it.
        if (c.loading || c.bigMessage || !c.enabled) {
            EXPECT_TRUE(window->txStatus->isHidden()) << c.what;
        }
    }
    // The last rows leave the library switched off in the shared settings, and TearDown does not
    // restore this one.
    Settings::shared().setLibEnabled(true);
}

TEST_F(LibViewControllerTest, NoFolderAsksForOne) {
    // Takes back the folder that SetUp chose, before the window is built, as the constructor reads
    // the state. There is no library or indexer in the shell here.
    Settings::shared().setDefaultFolderURL(std::nullopt);
    window = std::make_unique<LibViewController>(shell);
    EXPECT_TRUE(window->isBigMsgOn);
    EXPECT_EQ(window->txMessageLabel->text(), "Pick a folder for your screenshots.\nEvery time you save a "
                                              "screenshot with Glimra, it will appear here.");
    EXPECT_TRUE(window->txStatus->isHidden());
    window->btnMessageAction->click();
    // The button of this message passes the request to the shell, which counts it.
    EXPECT_EQ(shell.folderPicks, 1);
}

TEST_F(LibViewControllerTest, StatusTexts) {
    EXPECT_EQ(LibViewController::formatNumber(12345), "12,345");
    EXPECT_EQ(LibViewController::formatNumber(1), "1");
    // Built from a local date and time, and the text is expected in local time too, so the result
    // does not depend on the machine's time zone.
    const qint64 ts = QDateTime(QDate(2024, 3, 5), QTime(15, 4)).toSecsSinceEpoch();
    const QString date = "Mar 5, 2024 at 3:04pm";
    const struct {
        qint64 bytes;
        QString size;
    } sizes[] = {{0, ""}, {1536, "  ∙  2kb"}, {1048576, "  ∙  1024kb"}, {1048577, "  ∙  1.0mb"},
                 {12 * 1048576, "  ∙  12.0mb"}, {1572864, "  ∙  1.5mb"}};
    for (const auto& s : sizes) EXPECT_EQ(LibViewController::fileText(ts, s.bytes), date + s.size) << s.bytes;
    EXPECT_EQ(LibViewController::fileText(QDateTime(QDate(2024, 3, 5), QTime(9, 30)).toSecsSinceEpoch(), 0),
              "Mar 5, 2024 at 9:30am");
}

// With the flag set the size is 380 by 580 even for 1200. Without it the width is 560 and the
// height follows the number, 1200 giving 1100, but does not fall below 580, which also serves when
// there is no number.
TEST_F(LibViewControllerTest, PopoverSizes) {
    EXPECT_EQ(LibViewController::popoverSize(true, 1200), QSize(380, 580));
    EXPECT_EQ(LibViewController::popoverSize(false, 600), QSize(560, 580));
    EXPECT_EQ(LibViewController::popoverSize(false, 1200), QSize(560, 1100));
    EXPECT_EQ(LibViewController::popoverSize(false, std::nullopt), QSize(560, 580));
}

TEST_F(LibViewControllerTest, LayoutMenuAndTyping) {
    writeIndexed({"a", "b", "c"});
    openWindow();
    const struct {
        int item;
        Choice::LibLayout layout;
    } items[] = {{0, Choice::LibLayout::List}, {1, Choice::LibLayout::Square80},
                 {2, Choice::LibLayout::Medium}, {3, Choice::LibLayout::Large}};
    // Set once before the loop, so each of the four layout changes has to carry the selection
    // over.
    window->gallery->setSelection({1});
    for (const auto& i : items) {
        window->selectLayout(i.item);
        EXPECT_EQ(Settings::shared().libLayout(), i.layout) << i.item;
        EXPECT_EQ(window->gallery->selection(), QSet<int>({1})) << "the selection stays";
    }
    // With the newest first, index 1 of three is the middle record: 1709629200 + 1, with the 1200
    // bytes that writeIndexed gives every record.
    EXPECT_EQ(window->txStatus->text(), LibViewController::fileText(1709629201, 1200)) << "the selected file";
    window->gallery->setSelection({0, 2});
    window->updateStatus();
    EXPECT_EQ(window->txStatus->text(), "2 images selected");

    // The key is unknown and no modifier is held in each event, so the text alone decides. A blank
    // counts as typing; an empty text and the escape character do not.
    const auto typing = [](const QString& text) {
        return LibViewController::isTyping(QKeyEvent(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text));
    };
    EXPECT_TRUE(typing("a"));
    EXPECT_TRUE(typing("7"));
    EXPECT_TRUE(typing("."));
    EXPECT_TRUE(typing(" "));
    EXPECT_FALSE(typing(""));
    EXPECT_FALSE(typing("\x1b"));
}

} // namespace
