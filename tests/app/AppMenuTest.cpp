// The application menu: which items are enabled when, the snapping pair, and the presets of its commands.
#include "app/AppMenu.h"
#include "app/AppDelegate.h"
#include "app/AppLogic.h"

#include "HubFixture.h"

#include "core/Settings.h"
#include "core/Telemetry.h"

#include <QAction>
#include <QMenu>
#include <QTabWidget>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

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
    QVariantMap lastEvent(const QString& type) const { return telemetry.last(type).value_or(QVariantMap()); }
};

TEST_F(AppMenuRules, ItemsFollowTheRulesInOrder) {
    using S = AppMenu::State;
    struct Case {
        QString action, parent, title;
        S state;
        bool enabled;
    };
    const S hidden{false, false, false}, visible{false, false, true};
    const Case cases[] = {
        {"menuUncrop:", "Edit", "Uncrop", {true, false, false}, true}, // cropped, editor hidden
        {"menuUncrop:", "Edit", "Uncrop", {false, false, true}, false},
        {"menuOpenFromClipboard:", "File", "Open from Clipboard", {false, true, false}, true},
        {"menuOpenFromClipboard:", "File", "Open from Clipboard", visible, false},
        {"menuSave:", "File", "Save", hidden, false},
        {"menuSaveAs:", "File", "Save As", visible, true},
        {"menuUpload:", "File", "Upload", hidden, false},
        {"menuPin:", "Edit", "Pin", hidden, false},
        {"menuArrow:", "Draw", "Arrow", hidden, false},
        {"menuArrow:", "Draw", "Arrow", visible, true},
        {"menuSnap:", "Draw", "Snap to Edges", hidden, true},
        {"menuZoomIn:", "Zoom", "Zoom In", hidden, false},
        {"menuZoomIn:", "Zoom", "Zoom In", visible, true},
        {"showPreferences:", "File", "Settings…", hidden, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppMenu::isEnabled(c.action, c.parent, c.title, c.state), c.enabled)
            << c.action.toStdString();
}

TEST_F(AppMenuRules, BuiltMenusAreValidatedWhenTheyOpen) {
    // The hub's editor window, hidden and then shown.
    MainWindowController& editor = *window;
    const QList<QMenu*> menus = AppMenu::buildMenus();
    QMenu* fileMenu = nullptr;
    QAction* save = find(menus, "menuSave:", &fileMenu);
    ASSERT_TRUE(save && fileMenu);
    AppMenu::validate(fileMenu);
    EXPECT_FALSE(save->isEnabled());
    editor.show();
    AppMenu::validate(fileMenu);
    EXPECT_TRUE(save->isEnabled());
    qDeleteAll(menus);
}

TEST_F(AppMenuRules, SnappingItemsBehaveAsARadioPair) {
    const QList<QMenu*> menus = AppMenu::buildMenus();
    QAction* snap = find(menus, "menuSnap:");
    QAction* similar = find(menus, "menuSnapSimilar:");
    ASSERT_TRUE(snap && similar);
    EXPECT_TRUE(similar->isChecked()); // default mode 2
    snap->trigger();
    EXPECT_TRUE(snap->isChecked());
    EXPECT_FALSE(similar->isChecked());
    EXPECT_EQ(Settings::shared().snappingMode(), 1);
    similar->trigger();
    EXPECT_FALSE(snap->isChecked());
    EXPECT_TRUE(similar->isChecked());
    EXPECT_EQ(Settings::shared().snappingMode(), 2);
    similar->trigger();
    EXPECT_FALSE(snap->isChecked());
    EXPECT_FALSE(similar->isChecked());
    EXPECT_EQ(Settings::shared().snappingMode(), 0);
    qDeleteAll(menus);
}

TEST_F(AppMenuRules, MenuCommandsPresetTheirTrigger) {
    const QList<QMenu*> menus = AppMenu::buildMenus();
    find(menus, "changeAltZoom")->trigger();
    EXPECT_EQ(lastEvent("setting-altZoomDirection").value("method").toString(), "menu");
    EXPECT_TRUE(Settings::shared().altZoomDirection());
    find(menus, "menuHelpFAQ:")->trigger();
    EXPECT_EQ(lastEvent("help:FAQ").value("method").toString(), "menu");
    EXPECT_EQ(AppMenu::triggerText(true), "shortcut:keyEquivalent");
    EXPECT_EQ(AppMenu::triggerText(true, true), "hotkey:keyEquivalent");
    qDeleteAll(menus);
}

TEST_F(AppMenuRules, PreferencesOpenOnTheNamedPane) {
    // Made once, by what the preferences provide; the window goes with the test.
    ASSERT_FALSE(AppDelegate::shared().wcPreferences);
    std::unique_ptr<QWidget> made;
    int makes = 0;
    AppMenu::makePreferencesWindow.set(&hooks, [&] {
        ++makes;
        made = std::make_unique<QWidget>();
        auto* tabs = new QTabWidget(made.get());
        for (const char* t : {"General", "Hotkeys", "Upload", "Advanced"})
            tabs->addTab(new QWidget, t);
        return made.get();
    });
    AppMenu::openPreferences("upload");
    QWidget* prefs = appl->winPreferences;
    ASSERT_TRUE(prefs);
    EXPECT_EQ(prefs, made.get());
    EXPECT_TRUE(prefs->isVisible());
    EXPECT_EQ(prefs->findChild<QTabWidget*>()->currentIndex(), 2);
    AppMenu::openPreferences("nothing");
    EXPECT_EQ(prefs->findChild<QTabWidget*>()->currentIndex(), 2);
    EXPECT_EQ(makes, 1);
    EXPECT_FALSE(lastEvent("preferences").isEmpty());
}

} // namespace
