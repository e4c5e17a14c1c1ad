// The library window's capture tools and file actions over a real library in a folder of its own: what
// each tool runs (the overflow menu's items included), a missing file, the action names as callers pass
// them, and the item selected after a deletion.
#include "library/GalleryDelegate.h"
#include "library/IndexMachine.h"
#include "library/LibViewController.h"
#include "library/LibraryHost.h"
#include "library/LibraryShell.h"
#include "library/ScreenLib.h"
#include "library/ThumbnailCache.h"

#include "LibraryFixture.h"
#include "LibraryShellStandIn.h"
#include "core/Telemetry.h"
#include "support/WaitFor.h"
#include "ui/CtrlToolbar.h"
#include "ui/NotificationView.h"
#include "ui/Notifier.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTest>

namespace {

// Notes what the window asks of the program.
class TestHost : public LibraryHost {
public:
    // Returning true tells the window that the editor took the file; the path is kept so a test
    // can check which file was sent.
    bool openInEditor(const QString& path) override {
        opened << path;
        return true;
    }
    void pinFile(const QString& path) override { pinned << path; }
    // Command and trigger are joined with one blank, so a click on the area tool is noted as
    // "interactive menu".
    void runCapture(const QString& command, const QString& method) override {
        commands << command + " " + method;
    }
    // Appending one list to another adds its elements, so revealed stays a flat list of files
    // however many calls are made.
    void revealFiles(const QList<QUrl>& files) override { revealed << files; }
    void copyImageFile(const QString&, std::function<void(bool)> done) override { done(true); }
    QString shortcutText(const QString&) override { return {}; }

    QStringList opened, pinned, commands;
    QList<QUrl> revealed;
};

class LibViewControllerActionsTest : public LibraryTest {
protected:
    // The picture and its record are written before ScreenLib is built on the folder, so the load
    // already finds them. The indexer holds a reference to the library and the window uses both
    // through the shell, which fixes the order of construction.
    void SetUp() override {
        LibraryTest::SetUp();
        QImage img(64, 40, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::darkCyan);
        ASSERT_TRUE(img.save(dir.filePath("shot.png")));
        writeRecords({rec("shot.png", 1709629200, {})});
        shell.lib = std::make_unique<ScreenLib>(dir.path(), Settings::shared());
        shell.indexer = std::make_unique<IndexMachine>(*shell.lib, Settings::shared());
        window = std::make_unique<LibViewController>(shell, &host);
        window->popover = &popover;
        // Both conditions are needed: the library can have finished loading while the window is
        // still busy taking the records over.
        ASSERT_TRUE(WaitFor::condition([&] { return shell.lib->loaded() && !window->isLoading; },
                                       "the library to load"));
        // The popover starts out visible so that a test can tell an action that closes it from one
        // that leaves it open.
        popover.show();
    }
    // The indexer and the background work must be at rest before anything is destroyed, since they
    // may still be using the library. The objects then go in the reverse order of their making:
    // window, indexer, library. The notice is hidden because the notifier is shared and would
    // carry it into the next test.
    void TearDown() override {
        EXPECT_TRUE(WaitFor::condition(
            [&] { return !shell.indexer->scanInProgress() && !shell.indexer->indexInProgress(); },
            "the indexer to come to rest", 60000));
        EXPECT_TRUE(WaitFor::backgroundWorkDone());
        window.reset();
        shell.indexer.reset();
        shell.lib.reset();
        Notifier::shared().hideNow();
        LibraryTest::TearDown();
    }
    QUrl fileUrl(const QString& name) const { return QUrl::fromLocalFile(dir.filePath(name)); }
    // Searches the shared telemetry queue from its end, so the newest event of the type wins; with
    // no such event the result is empty.
    std::optional<QVariantMap> lastEvent(const QString& type) const {
        const QVariantList queue = Telemetry::shared().queueSnapshot();
        for (auto it = queue.crbegin(); it != queue.crend(); ++it)
            if (it->toMap().value("type") == type) return it->toMap();
        return std::nullopt;
    }

    LibraryShellStandIn shell;
    TestHost host;
    QWidget popover;
    std::unique_ptr<LibViewController> window;
};

TEST_F(LibViewControllerActionsTest, EachCaptureToolRunsItsCommandWithTheMenuTrigger) {
    // The order is that of the strip's buttons, since each pair is compared with the button at the
    // same index. The blank at the end of "Load From Clipboard " is part of the title.
    const QList<std::pair<QString, QString>> expected = {
        {"Show Glimra", "show"},
        {"Fullscreen Screenshot", "fullscreen"},
        {"Area Capture", "interactive"},
        {"Repeat Area Capture", "interactive-repeat"},
        {"Window Capture", "interactive-window"},
        {"Scrolling Capture", "scrolling"},
        {"Scrolling Capture (Up)", "scrolling-up"},
        {"Text/QR Recognition", "ocr"},
        {"Load From Clipboard ", "clipboard"},
    };
    const QList<QAbstractButton*> buttons = window->toolbarActions->toolButtons();
    ASSERT_EQ(buttons.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].first.toStdString());
        EXPECT_EQ(buttons[i]->property("toolTitle").toString(), expected[i].first);
        popover.show();
        host.commands.clear();
        QTest::mouseClick(buttons[i], Qt::LeftButton);
        // The command is waited for and not read straight after the click, so the test holds even
        // if the tool runs it later from the event loop.
        ASSERT_TRUE(WaitFor::condition([&] { return !host.commands.isEmpty(); }, "the tool's command"));
        EXPECT_EQ(host.commands, QStringList{expected[i].second + " menu"});
        EXPECT_FALSE(popover.isVisible()) << "the popover stays open";

        // The same tool from the strip's overflow menu, whose item has lost its parenthesised word.
        popover.show();
        // The click has already left the same command here; without clearing it the wait below
        // would end at once and prove nothing about the menu item.
        host.commands.clear();
        QAction* item = window->toolbarActions->menuItem(i);
        ASSERT_TRUE(item);
        item->trigger();
        ASSERT_TRUE(WaitFor::condition([&] { return !host.commands.isEmpty(); }, "the item's command"));
        EXPECT_EQ(host.commands, QStringList{expected[i].second + " menu"});
    }
    // The key is the title in lower case with the word "capture" taken out, which leaves the two
    // blanks that stood around it.
    EXPECT_EQ(LibViewController::toolbarActionKey("Scrolling Capture (Up)"), "scrolling  (up)");
}

TEST_F(LibViewControllerActionsTest, ActionsOnAFileThatWentShowOnlyTheNotice) {
    const QString type = "lib:action-quicklook";
    // The telemetry queue is shared and may hold an event of this type already, so the test
    // compares the newest one before and after instead of expecting none.
    const auto before = lastEvent(type);
    window->perform("quicklook", fileUrl("gone.png"), "contextMenu", nullptr);
    EXPECT_EQ(Notifier::shared().view()->header()->text(), "File doesn't exist");
    EXPECT_EQ(Notifier::shared().view()->message()->text(), "File gone.png doesn't seem to exist anymore");
    EXPECT_EQ(lastEvent(type), before) << "a missing file is not reported as an action";
    EXPECT_TRUE(popover.isVisible());
    EXPECT_FALSE(window->previewShown());
}

TEST_F(LibViewControllerActionsTest, ActionNamesAreMatchedTrimmedInAnyCaseAndReportedAsPassed) {
    window->perform(" Finder ", fileUrl("shot.png"), "contextMenu", nullptr);
    EXPECT_EQ(host.revealed, QList<QUrl>{fileUrl("shot.png")});
    // Only the matching trims and ignores case. The event type keeps the name exactly as passed,
    // blanks and capital included.
    const auto event = lastEvent("lib:action- Finder ");
    ASSERT_TRUE(event);
    EXPECT_EQ(event->value("method").toString(), "contextMenu");
    EXPECT_FALSE(popover.isVisible());

    // An unknown name opens the file in the editor, as "glimra" does.
    window->perform("nonsense", fileUrl("shot.png"), "dblClick", nullptr);
    EXPECT_EQ(host.opened, QStringList{dir.filePath("shot.png")});
    window->perform("PIN", fileUrl("shot.png"), "hotkey:Cmd+P", nullptr);
    EXPECT_EQ(host.pinned, QStringList{dir.filePath("shot.png")});
}

// Here k is the number of deleted items and m the number left. The expected values fit focused - k
// + 1, held between 0 and m - 1: 5 - 1 + 1 is 5; 9 - 3 + 1 is 7, cut to the last index 6; 2 - 3 +
// 1 is 0. With nothing left there is no index to give.
TEST(LibViewControllerDeletion, TheItemNowInTheFocusedPlaceIsSelected) {
    struct Case {
        const char* what;
        int focused, k, m;
        std::optional<int> next;
    };
    const Case cases[] = {
        {"one of ten deleted at 5: the item now at 5", 5, 1, 9, 5},
        {"the last three of ten: the new last item", 9, 3, 7, 6},
        {"three at the front, focus on the third: the first", 2, 3, 7, 0},
        {"everything: nothing", 3, 4, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LibViewController::itemAfterDeletion(c.focused, c.k, c.m), c.next);
    }
}

} // namespace
