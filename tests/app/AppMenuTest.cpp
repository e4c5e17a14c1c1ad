// The application menu: which items are enabled when, the snapping pair, and the presets of its commands.
#include "app/AppMenu.h"
#include "app/AppDelegate.h"
#include "app/AppLogic.h"

#include "HubFixture.h"

#include "core/Settings.h"
#include "core/Telemetry.h"

#include "ui/NotificationView.h"
#include "ui/Notifier.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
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
    const QList<QMenu*> menus = AppMenu::buildMenus();
    for (const Case& c : cases) {
        QMenu* parent = nullptr;
        QAction* item = find(menus, c.action, &parent);
        ASSERT_TRUE(item && parent) << c.action.toStdString();
        EXPECT_EQ(parent->title(), c.parent) << c.action.toStdString();
        EXPECT_EQ(item->text(), c.title) << c.action.toStdString();
        EXPECT_EQ(AppMenu::isEnabled(item->objectName(), parent->title(), item->text(), c.state), c.enabled)
            << c.action.toStdString();
    }
    qDeleteAll(menus);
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

TEST_F(AppMenuRules, SettingsItemSaysThePreferencesAreNotThereYet) {
    // No preferences window exists in this build: choosing Settings… tells the user so and makes none.
    const QList<QMenu*> menus = AppMenu::buildMenus();
    QAction* settingsItem = find(menus, "showPreferences:");
    ASSERT_TRUE(settingsItem);
    settingsItem->trigger();
    ASSERT_NE(Notifier::shared().state(), "hidden");
    EXPECT_EQ(Notifier::shared().view()->header()->text(), "Not available");
    EXPECT_FALSE(AppDelegate::shared().wcPreferences);
    EXPECT_FALSE(appl->winPreferences);
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible() && !w->inherits("WinNotifier")) << w->metaObject()->className();
    EXPECT_TRUE(telemetry.oopsed("Command is not available in this build"));
    qDeleteAll(menus);
}

} // namespace
