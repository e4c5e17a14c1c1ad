// What the hotkeys' handlers do, apart from the keys: names and defaults, the library toggle.
#include "app/HotkeyManager.h"
#include "app/StatusMenu.h"

#include "HubFixture.h"

#include "core/Settings.h"
#include "ui/NotificationView.h"
#include "ui/Notifier.h"

#include "support/SpinUntil.h"

#include <QLabel>
#include <gtest/gtest.h>

TEST(HotkeyHandlers, NamesInLaunchOrderWithThreeDefaults) {
    QStringList names, withDefault;
    for (const Hotkeys::Name& n : HotkeyName::all()) {
        names << n.name;
        if (n.defaultShortcut) withDefault << n.name + "=" + n.defaultShortcut->displayText();
    }
    EXPECT_EQ(names, QStringList({"fullscreen", "window", "anyWindow", "area", "repeatArea", "scrolling",
                                  "reopen", "ocr", "loadClipboard", "library"}));
    EXPECT_EQ(withDefault,
              QStringList({"fullscreen=Ctrl+Shift+1", "area=Ctrl+Shift+2", "ocr=Meta+Ctrl+Alt+O"}));
    EXPECT_EQ(HotkeyManager::triggerText(HotkeyName::area()), "hotkey:Ctrl+Shift+2");
    EXPECT_EQ(HotkeyManager::triggerText(HotkeyName::library()), "hotkey:");
}

TEST(HotkeyHandlers, LibraryHotkeyTellsWhenOffAndTogglesThePopoverWhenOn) {
    const hubtest::SettingsRestore settings;
    App app; // the parts the handler reaches: the status menu
    StatusMenu& menu = app.statusMenu();
    ASSERT_FALSE(menu.libraryMode());
    Notifier::shared().hideNow();
    app.hotkeys().onLibraryHotkey();
    ASSERT_TRUE(Notifier::shared().view());
    EXPECT_EQ(Notifier::shared().view()->header()->text(), "Screenshot Library is disabled");

    Settings::shared().setLibEnabled(true);
    menu.setupLibraryMode();
    app.hotkeys().onLibraryHotkey();
    ASSERT_TRUE(menu.popover());
    EXPECT_TRUE(menu.popover()->isVisible());
    app.hotkeys().onLibraryHotkey();
    EXPECT_FALSE(menu.popover()->isVisible());

    // The status item goes back to its menu, as when the library is switched off.
    Settings::shared().setLibEnabled(false);
    menu.buildMenu();
    EXPECT_FALSE(menu.libraryMode());
    Notifier::shared().hideNow();
}
