// The application menu: which items are enabled when, the snapping pair, and the presets of its commands.
#include "app/AppMenu.h"
#include "app/AppDelegate.h"
#include "app/AppLogic.h"

#include "HubFixture.h"

#include "core/Settings.h"
#include "core/Telemetry.h"
#include "document/Document.h"
#include "editor/EditCommands.h"
#include "editor/EditorSession.h"
#include "preferences/PrefWindowController.h"

#include "ui/NotificationView.h"
#include "ui/Notifier.h"

#include <QAction>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTabWidget>
#include <QWidget>
#include <QTabBar>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Each test builds the real menus with app->menu().buildMenus(), looks items up by exact object
// name, and then validates or triggers them as a user would. The outcome is read back from
// Settings, the recorded telemetry, the document or the windows. The test owns the built menus and
// deletes them on its last line, so the actions found are usable only until then. The lookup takes
// the first match in menu order, does not descend into submenus, and returns null without touching
// the parent pointer when the name is absent.
QAction* find(const QList<QMenu*>& menus, const QString& selector, QMenu** parent = nullptr) {
    for (QMenu* m : menus)
        for (QAction* a : m->actions())
            if (a->objectName() == selector) {
                if (parent) *parent = m;
                return a;
            }
    return nullptr;
}

class AppMenuRules : public hubtest::HubTest {
protected:
    // An event that was never logged gives an empty map, so a comparison on one of its values
    // fails as an ordinary expectation.
    QVariantMap lastEvent(const QString& type) const { return telemetry.last(type).value_or(QVariantMap()); }
};

TEST_F(AppMenuRules, ItemsFollowTheRulesInOrder) {
    using S = AppMenu::State;
    // One row is one question to the rules. An item has two rows where the state alone flips the
    // answer.
    struct Case {
        QString action, parent, title;
        S state;
        bool enabled;
    };
    // The flags are positional, and these two states differ only in the third. Save As and Arrow
    // turn on with it, while Open from Clipboard is on with just the second flag set and off with
    // just the third.
    const S hidden{false, false, false}, visible{false, false, true};
    const Case cases[] = {
        {"menuOpenFromClipboard:", "File", "Open from Clipboard", {false, true, false}, true},
        {"menuOpenFromClipboard:", "File", "Open from Clipboard", visible, false},
        {"menuSave:", "File", "Save", hidden, false},
        {"menuSaveAs:", "File", "Save As…", visible, true},
        {"menuSaveAs:", "File", "Save As…", hidden, false},
        {"menuCopy:", "Edit", "Copy", hidden, true},
        {"menuArrow:", "Draw", "Arrow", hidden, false},
        {"menuArrow:", "Draw", "Arrow", visible, true},
        {"menuSnap:", "Draw", "Snap to Edges", hidden, true},
        {"menuSnapSimilar:", "Draw", "Snap to Similar Objects", hidden, true},
        {"menuZoomIn:", "Zoom", "Zoom In", hidden, false},
        {"menuZoomToFit:", "Zoom", "Zoom to Fit", visible, true},
        {"showPreferences:", "File", "Settings…", hidden, true},
    };
    // The rules judge the items the menus really have, under their real menu and title.
    const QList<QMenu*> menus = app->menu().buildMenus();
    for (const Case& c : cases) {
        QMenu* parent = nullptr;
        QAction* item = find(menus, c.action, &parent);
        // Fatal, because the lines below dereference both pointers. The streamed action name tells
        // which row failed.
        ASSERT_TRUE(item && parent) << c.action.toStdString();
        EXPECT_EQ(parent->title(), c.parent) << c.action.toStdString();
        EXPECT_EQ(item->text(), c.title) << c.action.toStdString();
        // The state comes from the row and not from the running application, so no window has to
        // be brought into that state first.
        EXPECT_EQ(AppMenu::isEnabled(item->objectName(), parent->title(), item->text(), c.state), c.enabled)
            << c.action.toStdString();
    }
    qDeleteAll(menus);
}

TEST_F(AppMenuRules, BuiltMenusAreValidatedWhenTheyOpen) {
    // The hub's editor window, hidden and then shown.
    MainWindowController& editor = *window;
    const QList<QMenu*> menus = app->menu().buildMenus();
    QMenu* fileMenu = nullptr;
    QAction* save = find(menus, "menuSave:", &fileMenu);
    ASSERT_TRUE(save && fileMenu);
    // Unlike the table test, validate() takes the state from the live application, here with the
    // editor window still hidden.
    app->menu().validate(fileMenu);
    EXPECT_FALSE(save->isEnabled());
    editor.show();
    // Validated again before the check, since the enabled flag holds the answer of the last
    // validation.
    app->menu().validate(fileMenu);
    EXPECT_TRUE(save->isEnabled());
    qDeleteAll(menus);
}

TEST_F(AppMenuRules, SnappingItemsBehaveAsARadioPair) {
    const QList<QMenu*> menus = app->menu().buildMenus();
    QAction* snap = find(menus, "menuSnap:");
    QAction* similar = find(menus, "menuSnapSimilar:");
    ASSERT_TRUE(snap && similar);
    EXPECT_TRUE(similar->isChecked()); // default mode 2
    // Triggering the unchecked item moves the mode from 2 to 1 and clears its partner.
    snap->trigger();
    EXPECT_TRUE(snap->isChecked());
    EXPECT_FALSE(similar->isChecked());
    EXPECT_EQ(Settings::shared().snappingMode(), 1);
    similar->trigger();
    EXPECT_FALSE(snap->isChecked());
    EXPECT_TRUE(similar->isChecked());
    EXPECT_EQ(Settings::shared().snappingMode(), 2);
    // Triggering the item that is already checked turns it off and leaves neither checked, mode 0.
    // An exclusive QActionGroup would refuse this, so the pair cannot simply be replaced by one.
    similar->trigger();
    EXPECT_FALSE(snap->isChecked());
    EXPECT_FALSE(similar->isChecked());
    EXPECT_EQ(Settings::shared().snappingMode(), 0);
    qDeleteAll(menus);
}

TEST_F(AppMenuRules, MenuCommandsPresetTheirTrigger) {
    const QList<QMenu*> menus = app->menu().buildMenus();
    find(menus, "changeAltZoom")->trigger();
    EXPECT_EQ(lastEvent("setting-altZoomDirection").value("method").toString(), "menu");
    EXPECT_TRUE(Settings::shared().altZoomDirection());
    find(menus, "menuHelpFAQ:")->trigger();
    EXPECT_EQ(lastEvent("help:FAQ").value("method").toString(), "menu");
    // With the first flag alone the prefix is "shortcut"; adding the second changes it to "hotkey"
    // and keeps the rest.
    EXPECT_EQ(AppMenu::triggerText(true), "shortcut:keyEquivalent");
    EXPECT_EQ(AppMenu::triggerText(true, true), "hotkey:keyEquivalent");
    qDeleteAll(menus);
}

TEST_F(AppMenuRules, SettingsItemOpensThePreferencesWindowOnceAndKeepsIt) {
    const QList<QMenu*> menus = app->menu().buildMenus();
    QAction* settingsItem = find(menus, "showPreferences:");
    ASSERT_TRUE(settingsItem);
    settingsItem->trigger();
    // Kept to compare with the window found after the close and the second opening.
    QWidget* prefs = appl->preferencesWindow();
    ASSERT_TRUE(prefs);
    EXPECT_TRUE(prefs->isVisible());
    EXPECT_EQ(prefs, &app->preferences());
    EXPECT_EQ(telemetry.count("preferences"), 1);
    EXPECT_FALSE(telemetry.oopsed("Command is not available in this build"));
    // A close hides it; the next opening shows the same window, on the pane asked for.
    prefs->close();
    EXPECT_FALSE(prefs->isVisible());
    app->delegate().openPreferences("upload");
    EXPECT_EQ(appl->preferencesWindow(), prefs);
    EXPECT_TRUE(prefs->isVisible());
    // The pane is asked for by the lower-case id "upload" but recognised here by its tab title.
    EXPECT_EQ(app->preferences().tabs()->tabText(app->preferences().tabs()->currentIndex()), "Upload");
    prefs->close();
    qDeleteAll(menus);
}

TEST_F(AppMenuRules, UncropIsOfferedWhileCroppedAndBringsTheWholeScreenshotBack) {
    QImage img(400, 300, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    ASSERT_TRUE(appl->loadImage(img, false));
    const QList<QMenu*> menus = app->menu().buildMenus();
    QMenu* edit = nullptr;
    QAction* uncrop = find(menus, "menuUncrop:", &edit);
    ASSERT_TRUE(uncrop && edit);
    app->menu().validate(edit);
    EXPECT_FALSE(uncrop->isEnabled());
    doc().selection.setSelection(Rect(100, 100, 100, 60));
    EditCommands::cropToSelection(*session, false);
    // The selection and the crop count y from opposite edges of the 300-pixel-high image: 300 -
    // 100 - 60 = 140.
    ASSERT_EQ(doc().crop, Rect(100, 140, 100, 60));
    app->menu().validate(edit);
    // Fatal, because a disabled QAction ignores trigger() and the checks below would then fail for
    // the wrong reason.
    ASSERT_TRUE(uncrop->isEnabled());
    uncrop->trigger();
    EXPECT_EQ(doc().crop, Rect(0, 0, 400, 300));
    EXPECT_EQ(doc().imgPrecompiled->size(), QSize(400, 300));
    // The same flip backwards: 300 - 140 - 60 = 100, so the selection returns to where it was
    // first set.
    EXPECT_EQ(doc().selection.selection, Rect(100, 100, 100, 60)) << "the former crop is the selection";
    EXPECT_EQ(lastEvent("uncrop").value("method").toString(), "menu");
    app->menu().validate(edit);
    EXPECT_FALSE(uncrop->isEnabled());
    doc().selection.waitForContrast();
    qDeleteAll(menus);
}

TEST_F(AppMenuRules, RasterizeDrawsTheAnnotationsIntoTheScreenshot) {
    QImage img(400, 300, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    ASSERT_TRUE(appl->loadImage(img, false));
    ASSERT_TRUE(doc().objects.addObject("ObjRectangle", Rect(100, 100, 100, 60)));
    doc().objects.deselectAll();
    const QList<QMenu*> menus = app->menu().buildMenus();
    find(menus, "menuRasterize:")->trigger();
    EXPECT_TRUE(doc().objects.objects.empty());
    ASSERT_TRUE(doc().imgSource);
    // The rectangle's outline is in the pixels now: its bottom-left corner at image (100, 100), y up.
    const QImage flat = *doc().imgSource;
    bool drawn = false;
    // Probes across the left edge, x from 97 to 103, in pixel row 300 - 130 = 170. That is height
    // 130, about halfway up a rectangle spanning 100 to 160. One non-white pixel is enough, so the
    // exact line width and smoothing do not matter.
    for (int d = -3; d <= 3 && !drawn; ++d)
        drawn = flat.pixelColor(100 + d, flat.height() - 130) != QColor(Qt::white);
    EXPECT_TRUE(drawn);
    EXPECT_TRUE(telemetry.last("rasterize"));
    qDeleteAll(menus);
}

} // namespace

TEST_F(AppMenuRules, PrintCompilesTheScreenshotWithItsAnnotationsAndPrintsItThroughTheDialog) {
    QImage img(400, 300, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    ASSERT_TRUE(appl->loadImage(img, false));
    ASSERT_TRUE(doc().objects.addObject("ObjRectangle", Rect(100, 100, 100, 60)));
    doc().objects.deselectAll();
    QTemporaryDir dir;
    const QString pdf = dir.filePath("print.pdf");
    // The user answers the print dialog: to a PDF file.
    int dialogs = 0;
    // Started before the trigger, because a modal dialog run inside trigger() would keep the test
    // from reaching any later line.
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        // Ticks that find no visible print dialog do nothing, and the next one tries again 10 ms
        // later.
        if (!dialog || !dialog->isVisible()) return;
        ++dialogs;
        // The path goes into the dialog's own field as well as its printer, so that accept() ends
        // up with this file whichever of them it reads.
        for (QLineEdit* field : dialog->findChildren<QLineEdit*>())
            if (field->objectName() == "filename") field->setText(pdf);
        dialog->printer()->setOutputFileName(pdf);
        dialog->accept();
    });
    answer.start();
    const QList<QMenu*> menus = app->menu().buildMenus();
    QAction* print = find(menus, "menuPrint:");
    ASSERT_TRUE(print);
    print->trigger();
    ASSERT_TRUE(spinUntil([&] { return QFileInfo(pdf).size() > 0; }, 20000)) << "nothing printed";
    EXPECT_EQ(dialogs, 1);
    QProcess list;
    list.start("pdfimages", {"-list", pdf});
    // Also false when pdfimages cannot be started, so the test needs that tool installed.
    ASSERT_TRUE(list.waitForFinished(10000));
    const QStringList rows = QString::fromUtf8(list.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // The listing has two header lines and then one row per image, so three rows mean one image.
    // Empty parts are skipped because the output ends in a newline.
    ASSERT_EQ(rows.size(), 3) << "one image on the page";
    const QStringList f = rows[2].simplified().split(' ');
    // Columns 3 and 4, counted from 0, are width and height, after page, number and type. 400 by
    // 300 shows that the image was embedded at its own pixel size.
    EXPECT_EQ(QSize(f.value(3).toInt(), f.value(4).toInt()), QSize(400, 300)) << "the compiled screenshot";
    const QVariantMap event = lastEvent("print");
    EXPECT_EQ(event.value("objectsCount").toInt(), 1) << "the image properties: " << event.size();
    qDeleteAll(menus);
}
