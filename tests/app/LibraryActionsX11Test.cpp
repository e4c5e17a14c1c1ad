// The library window's file actions, keys and capture tools under the real X server, driven as a user
// does: the tray icon clicked, keys typed and menu entries clicked with xdotool; what they did read back
// from the editor, the clipboard (xclip), the file manager's bus name, the Trash and the pins.
#include "HubFixture.h"
#include "ToolX11Fixture.h"

#include "app/HotkeyManager.h"
#include "app/HubParts.h"
#include "app/StatusMenu.h"
#include "export/PinCommands.h"
#include "library/DataLayer.h"
#include "library/GalleryCollectionView.h"
#include "library/GalleryDelegate.h"
#include "library/GalleryItemView.h"
#include "library/IndexMachine.h"
#include "library/LibViewController.h"
#include "library/QuickLookWinController.h"
#include "library/ScreenLib.h"
#include "platform/Hotkeys.h"
#include "platform/WindowServer.h"
#include "platform/Workspace.h"
#include "ui/CtrlToolbar.h"

#include "support/FakeOpener.h"
#include "support/FileManagerStandIn.h"
#include "support/WaitFor.h"
#include "support/XClip.h"

#include <QBuffer>
#include <QClipboard>
#include <QMimeData>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

using tooltest::at;
using tooltest::moveTo;
using tooltest::xdotool;

// Newest first in the grid: d, c, b, a; "broken.png" is the oldest and no picture.
struct Shot {
    const char* name;
    QColor color;
};
// Listed oldest first, since SetUp gives each entry the next timestamp; the grid turns the order
// round, so d.png is tile 0, c.png 1, b.png 2, a.png 3 and broken.png 4. Each colour differs, so a
// single pixel tells which file an action worked on.
const Shot kShots[] = {{"a.png", Qt::red}, {"b.png", Qt::green}, {"c.png", Qt::blue}, {"d.png", Qt::yellow}};

class LibraryActionsX11 : public hubtest::HubTest {
protected:
    // The record file and the settings are in place before HubTest::SetUp runs, and the library
    // window is built only after it. A skip leaves this method before app is set up, which is why
    // TearDown checks app first.
    void SetUp() override {
        if (!WindowServer::available()) GTEST_SKIP() << "no X server";
        ASSERT_TRUE(folder.isValid());
        // The records are encoded with the key and salt held in the shared Settings, the same ones
        // the program under test works with.
        DataLayer store(folder.path(), Settings::shared().libKeyString(), Settings::shared().libKeySalt());
        QString text;
        {
            // The inner scope closes the file, and so flushes it, before the library looks at it.
            // This record carries no "ocr" text, so a search for "shot" leaves it out.
            QFile broken(path("broken.png"));
            ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
            broken.write("no picture here");
            text += *store.encodeRec({{"filename", "broken.png"}, {"ts", "1700000000"}});
        }
        // Starts one above the broken file's 1700000000 and grows by one for each shot: a.png gets
        // 1700000001 and d.png 1700000004, which fixes the tile numbers the tests rely on.
        qint64 ts = 1700000001;
        for (const Shot& s : kShots) {
            QImage image(160, 100, QImage::Format_ARGB32_Premultiplied);
            image.fill(s.color);
            ASSERT_TRUE(image.save(path(s.name)));
            text += *store.encodeRec({{"filename", s.name}, {"ts", QString::number(ts++)}, {"ocr", "shot"}});
        }
        ASSERT_TRUE(store.write(text, false));
        Settings::shared().setDefaultFolderURL(QUrl::fromLocalFile(folder.path()));
        Settings::shared().setLibEnabled(true);
        Settings::shared().setNotificationType(Choice::NotificationType::Custom);
        HubTest::SetUp();

        StatusMenu& tray = app->statusMenu();
        tray.setupStatusItem();
        tray.setupLibraryMode();
        tray.connectLibrary();
        // Borrowed from the tray's menu object, not owned by the fixture; it is fetched after
        // connectLibrary and the tests use it without further null checks.
        lib = tray.libController();
        ASSERT_TRUE(lib);
        // Five is the four pictures plus broken.png. The gallery pointer is tested first because
        // it may still be null while the window is being built.
        ASSERT_TRUE(WaitFor::condition([&] { return lib->gallery && lib->gallery->records().size() == 5; },
                                       "the library window to show the five screenshots", 20000));
        // The rescan the library's load starts has ended and its reload, if any, has landed: a reload
        // after the test's first keys would take their selection away.
        ASSERT_TRUE(WaitFor::condition(
            [&] {
                // No indexer counts as finished. Otherwise both flags must be down, as a scan can
                // be over while indexing still goes on.
                const IndexMachine* ix = app->parts().indexer();
                return !ix || (!ix->scanInProgress() && !ix->indexInProgress());
            },
            "the library's rescan to end", 20000));
        ASSERT_TRUE(WaitFor::backgroundWorkDone());
    }
    // Also runs after a skip or a failed SetUp. What a test left open, the popover and its pins,
    // is closed while app still exists, before the base class takes the hub down.
    void TearDown() override {
        if (app) {
            StatusMenu& tray = app->statusMenu();
            if (tray.popover()) tray.popover()->hide();
            app->parts().pins().closeAll();
            tray.buildMenu();
        }
        HubTest::TearDown();
    }

    QString path(const QString& name) const { return QDir(folder.path()).filePath(name); }
    QString url(const QString& name) const { return QUrl::fromLocalFile(path(name)).toString(); }
    QWidget* popover() const { return app->statusMenu().popover(); }
    // The position in the records as the gallery shows them now, so it has to be asked for again
    // after a search or a deletion: b.png is 2 at first and 1 once c.png is gone. Gives -1 when
    // the name isn't shown.
    int indexOf(const QString& name) const {
        const QList<LibObject>& records = lib->gallery->records();
        for (int i = 0; i < records.size(); ++i)
            if (records[i].url.fileName() == name) return i;
        return -1;
    }

    // Returns at once when the popover is already up, so rightClick can call it every time,
    // whether or not the previous action closed the library. Otherwise it waits in three steps:
    // visible to Qt, exposed by the X server, and the resulting events handled. Real input sent
    // earlier could miss the window.
    testing::AssertionResult openPopover() {
        if (popover() && popover()->isVisible()) return testing::AssertionSuccess();
        app->statusMenu().showPopover();
        if (auto shown = WaitFor::condition([&] { return popover() && popover()->isVisible(); },
                                            "the library popover to show");
            !shown)
            return shown;
        if (!QTest::qWaitForWindowExposed(popover())) return testing::AssertionFailure() << "popover not exposed";
        return WaitFor::xEventsHandled();
    }
    // A right click on the tile of the file, as the user gives it; the menu is up afterwards.
    testing::AssertionResult rightClick(const QString& name) {
        if (auto open = openPopover(); !open) return open;
        const int item = indexOf(name);
        GalleryCollectionView* grid = lib->gallery->collection();
        // Scrolling comes before the tile is asked for and its position read, and the events are
        // handled in between, so that the pointer goes to where the tile ends up and not to where
        // it was.
        grid->scrollToItem(item, GalleryCollectionView::ScrollPosition::NearestEdge);
        if (auto handled = WaitFor::xEventsHandled(); !handled) return handled;
        QWidget* tile = grid->tile(item);
        if (!tile) return testing::AssertionFailure() << "no tile for " << name.toStdString();
        if (!moveTo(tile->mapToGlobal(tile->rect().center())) || !xdotool({"click", "3"}))
            return testing::AssertionFailure() << "xdotool failed";
        return WaitFor::condition([&] { return lib->contextMenu && lib->contextMenu->isVisible(); },
                                  "the tile's context menu to open");
    }
    // Clicks the context menu's entry of that label.
    testing::AssertionResult choose(const QString& label) {
        // Guarded because the menu may be deleted when it closes. The wait at the end takes either
        // a null pointer or a hidden menu as closed.
        QPointer<QMenu> menu = lib->contextMenu;
        if (!menu) return testing::AssertionFailure() << "no context menu";
        QStringList labels;
        for (QAction* a : menu->actions()) {
            // Only the part before a tab is compared, as the text after it is the shortcut column
            // of a Qt menu. The match is exact, so a label with a count, such as "Delete (1)",
            // must be given in full. The labels passed on the way are kept for the failure
            // message.
            labels << a->text().section('\t', 0, 0);
            if (labels.last() != label) continue;
            // The click goes through the X server to a screen position, so the menu must really be
            // on screen before the entry's rectangle is aimed at.
            if (!QTest::qWaitForWindowExposed(menu)) return testing::AssertionFailure() << "menu not exposed";
            const QPoint p = menu->mapToGlobal(menu->actionGeometry(a).center());
            if (!moveTo(p) || !xdotool({"click", "1"})) return testing::AssertionFailure() << "xdotool failed";
            return WaitFor::condition([&] { return !menu || !menu->isVisible(); }, "the menu to close");
        }
        return testing::AssertionFailure() << "no entry " << label.toStdString() << " in "
                                           << labels.join(", ").toStdString();
    }

    QTemporaryDir folder;
    LibViewController* lib = nullptr;
};

// Walks the keyboard path from the tray: Down gives tile 0 (d.png), Right gives tile 1 (c.png),
// and Return must therefore open c.png. Every key is followed by a wait for its effect, because
// xdotool returns without knowing whether the program has handled it.
TEST_F(LibraryActionsX11, TheTrayOpensTheLibraryAndReturnOpensTheChosenScreenshotInTheEditor) {
    StatusMenu& tray = app->statusMenu();
    // The icon has no usable geometry until the tray has placed it, and the click is aimed at its
    // centre.
    ASSERT_TRUE(WaitFor::condition([&] { return !tray.trayIcon()->geometry().isEmpty(); }, "the tray icon"));
    ASSERT_TRUE(moveTo(tray.trayIcon()->geometry().center()));
    ASSERT_TRUE(xdotool({"click", "1"}));
    ASSERT_TRUE(WaitFor::condition([&] { return popover() && popover()->isVisible(); }, "the library popover"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover()));
    ASSERT_TRUE(WaitFor::xEventsHandled());

    // Down selects the newest screenshot; Down again moves on in the grid; Return opens it.
    ASSERT_TRUE(xdotool({"key", "Down"}));
    ASSERT_TRUE(WaitFor::condition([&] { return lib->gallery->selection() == QSet<int>{0}; },
                                   "Down to select the first tile"));
    ASSERT_TRUE(xdotool({"key", "Right"}));
    ASSERT_TRUE(WaitFor::condition([&] { return lib->gallery->selection() == QSet<int>{1}; },
                                   "Right to move to the second tile"));
    // Space previews the focused screenshot beside the library window, and Space again closes it.
    ASSERT_TRUE(xdotool({"key", "space"}));
    ASSERT_TRUE(WaitFor::condition([&] { return lib->previewShown(); }, "Space to open the preview"));
    const QRect panel = lib->panelPreview->window()->frameGeometry();
    // The preview shows the 160 by 100 picture at its own size, and stands to the left of the
    // library with a gap of at least 16 pixels.
    EXPECT_EQ(panel.size(), QSize(160, 100));
    EXPECT_LE(panel.right(), popover()->frameGeometry().left() - 16);
    ASSERT_TRUE(xdotool({"key", "space"}));
    ASSERT_TRUE(WaitFor::condition([&] { return !lib->previewShown(); }, "Space to close the preview"));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_TRUE(WaitFor::condition([&] { return doc().openedURL == path("c.png"); },
                                   "the editor to open c.png", 10000));
    EXPECT_TRUE(WaitFor::condition([&] { return appl->editorShown(); }, "the editor to come forward"));
    EXPECT_FALSE(popover()->isVisible());
    // The telemetry entry tells which way the action was reached; a double click or a menu entry
    // ending in the same open editor would not satisfy this check.
    const auto action = telemetry.last("lib:action-glimra");
    ASSERT_TRUE(action);
    EXPECT_EQ(action->value("method").toString(), "hotkey:Enter");
}

TEST_F(LibraryActionsX11, AClickOnThePreviewOrItsCurtainClosesThePreviewAndKeepsTheLibrary) {
    Settings::shared().setLibQLCurtain(true);
    ASSERT_TRUE(openPopover());
    // Down makes sure a tile is selected for Space to preview; which one doesn't matter here. It
    // waits until the preview is exposed and the events are handled, so the click that follows
    // lands on a window that is really there.
    const auto preview = [&]() -> testing::AssertionResult {
        if (!xdotool({"key", "Down"}) || !xdotool({"key", "space"})) return testing::AssertionFailure() << "xdotool failed";
        if (auto shown = WaitFor::condition([&] { return lib->previewShown(); }, "Space to open the preview");
            !shown)
            return shown;
        if (!QTest::qWaitForWindowExposed(lib->panelPreview->window()))
            return testing::AssertionFailure() << "preview not exposed";
        return WaitFor::xEventsHandled();
    };
    // The curtain: a point of the screen under neither the library nor the preview.
    ASSERT_TRUE(preview());
    const QRect library = popover()->frameGeometry(), panel = lib->panelPreview->window()->frameGeometry();
    // 20 pixels in from the left and 20 up from the bottom edge: on a screen at the origin and
    // 1080 high, bottom() is 1079 and the point is (20, 1059). The assertion below confirms that
    // neither window covers it, without which the click would test something else.
    QPoint onCurtain(20, popover()->screen()->geometry().bottom() - 20);
    ASSERT_FALSE(library.contains(onCurtain) || panel.contains(onCurtain));
    ASSERT_TRUE(moveTo(onCurtain));
    ASSERT_TRUE(xdotool({"click", "1"}));
    ASSERT_TRUE(WaitFor::condition([&] { return !lib->previewShown(); }, "the click to close the preview"));
    // Pending events are handled before the popover is checked, so that a close set off by the
    // same click would have shown by then.
    ASSERT_TRUE(WaitFor::xEventsHandled());
    EXPECT_TRUE(popover()->isVisible());
    // The preview itself.
    ASSERT_TRUE(preview());
    ASSERT_TRUE(moveTo(lib->panelPreview->window()->frameGeometry().center()));
    ASSERT_TRUE(xdotool({"click", "1"}));
    ASSERT_TRUE(WaitFor::condition([&] { return !lib->previewShown(); }, "the click to close the preview"));
    ASSERT_TRUE(WaitFor::xEventsHandled());
    EXPECT_TRUE(popover()->isVisible());
    // Elsewhere, with no preview, a click closes the library as before.
    ASSERT_TRUE(moveTo(onCurtain));
    ASSERT_TRUE(xdotool({"click", "1"}));
    EXPECT_TRUE(WaitFor::condition([&] { return !popover()->isVisible(); }, "a click outside to close the library"));
}

// The entries run one after another in a single library window. Some of them close the popover,
// and rightClick opens it again. Delete comes last because it changes the records and the tile
// numbers.
TEST_F(LibraryActionsX11, EachContextMenuEntryDoesWhatItSays) {
    // Copy as Image: the picture itself on the clipboard, and the notice says so.
    ASSERT_TRUE(rightClick("c.png"));
    ASSERT_TRUE(choose("Copy as Image"));
    ASSERT_TRUE(WaitFor::clipboardHas("image/png"));
    const QImage copied = tooltest::clipboardImage();
    ASSERT_FALSE(copied.isNull());
    EXPECT_EQ(copied.size(), QSize(160, 100));
    // Blue belongs to c.png alone among the shots, so this also proves that the right tile was
    // copied.
    EXPECT_EQ(copied.pixelColor(5, 5), QColor(Qt::blue));
    EXPECT_TRUE(WaitFor::condition([] { return hubtest::noticeTitle() == "Copied to the clipboard"; },
                                   "the copy's notice"));
    Notifier::shared().hideNow();

    // Copy as File: the file itself, for a file manager to paste.
    ASSERT_TRUE(rightClick("b.png"));
    ASSERT_TRUE(choose("Copy as File"));
    ASSERT_TRUE(WaitFor::clipboardHas("text/uri-list"));
    // Trimmed because each line of a URI list ends in a line break.
    EXPECT_EQ(xclip::text("text/uri-list").trimmed(), url("b.png"));

    // Show in File Manager: the desktop's file manager is asked over the session bus.
    {
        FileManagerStandIn fm;
        ASSERT_FALSE(fm.takenElsewhere());
        ASSERT_TRUE(fm.registered());
        ASSERT_TRUE(rightClick("d.png"));
        ASSERT_TRUE(choose("Show in File Manager"));
        EXPECT_TRUE(WaitFor::condition([&] { return !fm.shown.isEmpty(); }, "the file manager to be asked"));
        EXPECT_EQ(fm.shown, QStringList{url("d.png")});
    }
    EXPECT_FALSE(popover()->isVisible());

    // Pin: a floating pin of the picture.
    ASSERT_TRUE(rightClick("a.png"));
    ASSERT_TRUE(choose("Pin"));
    EXPECT_TRUE(WaitFor::condition([&] { return app->parts().pins().count() == 1; }, "the pin"));
    // Closed here so that no pin stays over the later steps; TearDown does the same if an
    // assertion ends the test early.
    app->parts().pins().closeAll();

    // Quick Look: the preview beside the library window, which stays.
    ASSERT_TRUE(rightClick("d.png"));
    ASSERT_TRUE(choose("Quick Look"));
    ASSERT_TRUE(lib->panelPreview);
    EXPECT_TRUE(WaitFor::condition([&] { return lib->panelPreview->isOn(); }, "the preview to show"));
    lib->hidePreview();

    // Open in Default App: the desktop's opener gets the file.
    {
        FakeOpener opener;
        ASSERT_TRUE(rightClick("b.png"));
        ASSERT_TRUE(choose("Open in Default App"));
        ASSERT_TRUE(opener.waitForLinks(1));
        EXPECT_EQ(opener.links().first(), url("b.png"));
    }

    // Edit in Glimra: the editor opens the file.
    ASSERT_TRUE(rightClick("a.png"));
    ASSERT_TRUE(choose("Edit in Glimra"));
    EXPECT_TRUE(WaitFor::condition([&] { return doc().openedURL == path("a.png"); }, "the editor to open a.png",
                                   10000));

    // Delete (1): to the Trash, and the tile now in its place is selected.
    ASSERT_TRUE(rightClick("c.png"));
    ASSERT_TRUE(choose("Delete (1)"));
    EXPECT_TRUE(WaitFor::condition([&] { return lib->gallery->records().size() == 4; }, "the tile to go"));
    EXPECT_FALSE(QFile::exists(path("c.png")));
    // The home trash of the freedesktop.org layout, where deleted files are kept under Trash/files
    // in the user's data folder.
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash/files";
    EXPECT_TRUE(QFile::exists(trash + "/c.png"));
    // The grid was d, c, b, a, broken. Taking out tile 1 leaves d, b, a, broken, so the selection
    // stays at 1 and now means b.png.
    EXPECT_EQ(lib->gallery->selection(), QSet<int>{1});
    EXPECT_EQ(lib->gallery->records().at(1).url.fileName(), "b.png");
}

TEST_F(LibraryActionsX11, AFailedCopyShowsOnlyItsFailure) {
    ASSERT_TRUE(openPopover());
    // The broken file's tile focused, then Ctrl+C as the user types it.
    ASSERT_TRUE(rightClick("broken.png"));
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    ASSERT_TRUE(WaitFor::condition([&] { return !lib->contextMenu || !lib->contextMenu->isVisible(); },
                                   "the menu to close"));
    // The right click selected the tile, and closing the menu with Escape must leave it selected,
    // since Ctrl+C acts on the selection.
    ASSERT_EQ(lib->gallery->selection(), QSet<int>{indexOf("broken.png")});
    ASSERT_TRUE(xdotool({"key", "ctrl+c"}));
    ASSERT_TRUE(WaitFor::condition([] { return hubtest::noticeTitle() == "Can't copy image"; },
                                   "the copy's failure notice"));
    // The title is read a second time once all background work is over: a success notice arriving
    // late would have replaced the failure by then.
    ASSERT_TRUE(WaitFor::backgroundWorkDone());
    EXPECT_EQ(hubtest::noticeTitle(), "Can't copy image");
    const auto action = telemetry.last("lib:action-copy");
    ASSERT_TRUE(action);
    // Telemetry names the key Cmd+C although Ctrl+C was typed.
    EXPECT_EQ(action->value("method").toString(), "hotkey:Cmd+C");
}

TEST_F(LibraryActionsX11, CtrlBackspaceEditsTheSearchTextAndDeletesOnlyFromTheGrid) {
    ASSERT_TRUE(openPopover());
    ASSERT_TRUE(xdotool({"type", "shot"}));
    // Four, not five: the pictures' records hold "shot" as their recognised text, while broken.png
    // has none. No file name contains the word.
    ASSERT_TRUE(WaitFor::condition([&] { return lib->gallery->records().size() == 4; }, "the search's four tiles"));
    // A tile chosen with a click, then back into the search field to edit the text.
    ASSERT_TRUE(rightClick("b.png"));
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    ASSERT_TRUE(WaitFor::condition([&] { return !lib->contextMenu || !lib->contextMenu->isVisible(); },
                                   "the menu to close"));
    ASSERT_TRUE(moveTo(lib->tbSearch->mapToGlobal(lib->tbSearch->rect().center())));
    ASSERT_TRUE(xdotool({"click", "1"}));
    ASSERT_TRUE(WaitFor::condition([&] { return lib->tbSearch->hasFocus(); }, "the search field's focus"));
    // A selected tile is the point of this step: with the focus in the search field,
    // Ctrl+Backspace must edit the text even though there is a screenshot it could delete.
    ASSERT_FALSE(lib->gallery->selection().isEmpty());
    ASSERT_TRUE(xdotool({"key", "ctrl+BackSpace"}));
    // "shot" is one word, so deleting a word backwards leaves the field empty.
    ASSERT_TRUE(WaitFor::condition([&] { return lib->tbSearch->text().isEmpty(); }, "the word to go"));
    EXPECT_TRUE(QFile::exists(path("b.png")));

    // From the grid the same keys send the focused screenshot to the Trash.
    ASSERT_TRUE(rightClick("d.png"));
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    // The focus is put on the grid explicitly, because it decides what the keys do and was last
    // asked of the search field.
    lib->cvGallery->setFocus();
    ASSERT_TRUE(xdotool({"key", "ctrl+BackSpace"}));
    EXPECT_TRUE(WaitFor::condition([&] { return !QFile::exists(path("d.png")); }, "d.png to go to the Trash"));
    const auto deleted = telemetry.last("lib:delete");
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->value("method").toString(), "hotkey:Cmd+Backspace");
}

TEST_F(LibraryActionsX11, TheCaptureToolsRunTheirCommandsAndNameTheirHotkeys) {
    // The tooltip expected below, Ctrl+Alt+W, is this shortcut spelled out, with command shown as
    // Ctrl and option as Alt.
    Hotkeys::shared().setShortcut(HotkeyName::anyWindow(), Shortcut{13, Shortcut::command | Shortcut::option});
    ASSERT_TRUE(openPopover());
    // Finds a tool by its exact title and gives null when there is none, so each caller asserts
    // the result before aiming at it.
    const auto button = [&](const QString& title) -> QWidget* {
        for (QAbstractButton* b : lib->toolbarActions->toolButtons())
            if (b->property("toolTitle").toString() == title) return b;
        return nullptr;
    };
    // The pointer resting on a tool names it and its hotkey.
    QWidget* windowTool = button("Window Capture");
    ASSERT_TRUE(windowTool);
    ASSERT_TRUE(moveTo(windowTool->mapToGlobal(windowTool->rect().center())));
    ASSERT_TRUE(WaitFor::condition([&] { return lib->boxTooltip->isVisible(); }, "the tool's tooltip"));
    EXPECT_EQ(lib->txTooltip->text(), "Window Capture");
    EXPECT_EQ(lib->txTooltipHotkey->text(), "Ctrl+Alt+W");

    // Show Glimra: the editor comes forward, to the end of its activation.
    QWidget* showTool = button("Show Glimra");
    ASSERT_TRUE(showTool);
    // Counted before the click, so that an earlier "show" entry can't pass for the one this click
    // causes.
    const qsizetype shows = telemetry.count("show");
    ASSERT_TRUE(moveTo(showTool->mapToGlobal(showTool->rect().center())));
    ASSERT_TRUE(xdotool({"click", "1"}));
    EXPECT_TRUE(WaitFor::condition([&] { return !popover()->isVisible(); }, "the popover to close"));
    ASSERT_TRUE(WaitFor::condition([&] { return appl->editorShown() && telemetry.count("show") > shows; },
                                   "the editor to come forward"));
    // The editor is put away and the library opened again, as the tool has just closed the popover
    // and the next tool is clicked in it.
    window->hide();
    ASSERT_TRUE(WaitFor::xEventsHandled());
    ASSERT_TRUE(openPopover());

    // Load From Clipboard: another program's picture on the clipboard becomes the screenshot.
    QImage pasted(90, 60, QImage::Format_ARGB32_Premultiplied);
    pasted.fill(Qt::magenta);
    ASSERT_TRUE(pasted.save(path("pasted.png")));
    QProcess xclip;
    xclip.start("xclip", {"-selection", "clipboard", "-t", "image/png", "-i", path("pasted.png")});
    // xclip hands the selection to a background process and its first process ends, so this wait
    // returns while the picture is still on offer.
    ASSERT_TRUE(xclip.waitForFinished(5000));
    ASSERT_TRUE(WaitFor::clipboardHas("image/png"));
    // The title ends in a space, and the lookup is exact.
    QWidget* clipboardTool = button("Load From Clipboard ");
    ASSERT_TRUE(clipboardTool);
    ASSERT_TRUE(moveTo(clipboardTool->mapToGlobal(clipboardTool->rect().center())));
    ASSERT_TRUE(xdotool({"click", "1"}));
    EXPECT_TRUE(WaitFor::condition([&] { return !popover()->isVisible(); }, "the popover to close"));
    ASSERT_TRUE(WaitFor::condition([&] { return doc().imgSource && doc().imgSource->width() == 90; },
                                   "the clipboard's picture in the editor", 10000));
    const auto loaded = telemetry.last("loadClipboard");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->value("method").toString(), "menu");
}

} // namespace
