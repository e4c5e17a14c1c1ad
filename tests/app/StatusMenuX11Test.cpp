// The status item in a real tray (trayer): its menu offers every command, runs them, shows the shortcuts,
// and its icon shows progress and success.
#include "app/AppLogic.h"
#include "app/HotkeyManager.h"

#include "HubFixture.h"

#include "app/StatusMenu.h"
#include "core/Secrets.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "document/Document.h"
#include "editor/MainWindowController.h"
#include "editor/ViewController.h"
#include "platform/Hotkeys.h"
#include "platform/LaunchAtLogin.h"
#include "platform/WindowServer.h"

#include "support/FullDisk.h"
#include "support/SpinUntil.h"
#include "ui/NotificationView.h"
#include "ui/Notifier.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>

namespace {

QStringList titles(const QMenu* menu) {
    QStringList out;
    for (const QAction* a : menu->actions()) {
        if (a->isSeparator()) {
            out << "-";
            continue;
        }
        if (!a->isVisible()) continue;
        out << a->text().section('\t', 0, 0);
    }
    return out;
}

QAction* find(const QMenu* menu, const QString& title) {
    for (QAction* a : menu->actions()) {
        if (a->text().section('\t', 0, 0) == title) return a;
        if (a->menu())
            if (QAction* sub = find(a->menu(), title)) return sub;
    }
    return nullptr;
}

// The hub's own editor window; the status item back in menu mode at the end.
class StatusMenuX11 : public hubtest::HubTest {
protected:
    void SetUp() override {
        if (!WindowServer::available()) GTEST_SKIP() << "no X server";
        HubTest::SetUp();
        settings.keepToken();
    }
    void TearDown() override {
        if (!appl) return;
        app->hotkeys().releaseAll();
        StatusMenu& menu = app->statusMenu();
        if (menu.popover()) menu.popover()->hide();
        if (menu.libraryMode()) menu.buildMenu();
        if (LaunchAtLogin::isEnabled()) LaunchAtLogin::setEnabled(false);
        HubTest::TearDown();
    }
    int count(const QString& type) const { return int(telemetry.count(type)); }
};

TEST_F(StatusMenuX11, TrayIconAndMenuOfferEveryCommand) {
    ASSERT_TRUE(spinUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 5000));
    // The token lives in the keyring, which outlives each test.
    Settings::shared().setToken(QString());
    StatusMenu& menu = app->statusMenu();
    menu.buildMenu();
    ASSERT_TRUE(menu.trayIcon());
    EXPECT_TRUE(menu.trayIcon()->isVisible());
    // The tray host embeds the icon: it gets a place on the screen.
    EXPECT_TRUE(spinUntil([&] { return !menu.trayIcon()->geometry().isEmpty(); }, 5000));
    ASSERT_TRUE(menu.menu());
    // Token empty, manual scrolling off, past the Report a Bug date.
    EXPECT_EQ(titles(menu.menu()),
              QStringList({"Reopen Glimra", "-", "Capture Screen", "Capture Area", "Scrolling Capture",
                           "Recognize Text/QR", "more", "-", "Glimra on Twitter", "-", "Launch at Startup",
                           "Settings", "Quit"}));
    const QMenu* more = find(menu.menu(), "more")->menu();
    EXPECT_EQ(titles(more), QStringList({"Repeat Area Capture", "Capture Active Window", "Capture Any Window",
                                         "Delayed Screenshot (3s)", "Scrolling (Up)", "-", "Open File",
                                         "Load From Clipboard"}));
    // Items show the hotkeys and follow a changed one.
    app->hotkeys().registerAll();
    EXPECT_EQ(find(menu.menu(), "Capture Screen")->text(), "Capture Screen\tCtrl+Shift+1");
    EXPECT_EQ(find(menu.menu(), "Capture Area")->text(), "Capture Area\tCtrl+Shift+2");
    Hotkeys::shared().setShortcut(HotkeyName::fullscreen(),
                                  Shortcut{23, Shortcut::command | Shortcut::shift});
    EXPECT_EQ(find(menu.menu(), "Capture Screen")->text(), "Capture Screen\tCtrl+Shift+5");
    app->hotkeys().releaseAll();

    // A stored token and manual scrolling show their items in the next menu.
    Settings::shared().setScrollingManualEnabled(true);
    Settings::shared().setToken("abcdefghijk123");
    menu.buildMenu();
    EXPECT_TRUE(titles(menu.menu()).contains("Manage Uploads"));
    EXPECT_TRUE(titles(menu.menu()).contains("Manual Scrolling Capture"));
    // The library's menu keeps Report a Bug.
    QMenu* secondary = menu.makeSecondaryMenu();
    EXPECT_TRUE(titles(secondary).contains("Report a Bug"));
    delete secondary;
    Settings::shared().setToken(QString());
    Secrets::shared().waitForWrites();
}

TEST_F(StatusMenuX11, CaptureScreenItemEndsInTheEditor) {
    StatusMenu& menu = app->statusMenu();
    menu.buildMenu();
    find(menu.menu(), "Capture Screen")->trigger();
    ASSERT_TRUE(spinUntil([&] { return window->isVisible() && doc().imgSource; }, 8000));
    EXPECT_EQ(doc().imgSource->size(), QGuiApplication::primaryScreen()->geometry().size());
    EXPECT_EQ(doc().metadata.value("mode"), "fullscreen");
    EXPECT_EQ(count("grab:fullscreen"), 1);
}

TEST_F(StatusMenuX11, IconShowsProgressThenSuccessThenNormal) {
    StatusMenu& menu = app->statusMenu();
    menu.setupStatusItem();
    // An earlier success signal has gone out first.
    ASSERT_TRUE(spinUntil([&] { return menu.iconName() == "glimra-22"; }, 3000));
    // The cycle goes on from where an earlier progress of the process left it.
    const int first = menu.progressStep();
    const QString third = "glimra-22-animated-" + QString::number((first + 1) % 5 + 1);
    menu.animateProgress();
    EXPECT_EQ(menu.iconName(), "glimra-22-animated-" + QString::number(first));
    ASSERT_TRUE(spinUntil([&] { return menu.iconName() == third; }, 2000));
    menu.flashSuccess();
    const int next = menu.progressStep();
    EXPECT_EQ(menu.iconName(), "glimra-22-ok");
    spinFor(300); // progress has stopped
    EXPECT_EQ(menu.iconName(), "glimra-22-ok");
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(spinUntil([&] { return menu.iconName() == "glimra-22"; }, 3000));
    EXPECT_GE(t.elapsed(), 1100);
    // The next progress continues the cycle.
    menu.animateProgress();
    EXPECT_EQ(menu.iconName(), "glimra-22-animated-" + QString::number(next));
    menu.flashSuccess();
}

TEST_F(StatusMenuX11, LaunchAtStartupTogglesTheAutostartEntry) {
    StatusMenu& menu = app->statusMenu();
    menu.buildMenu();
    ASSERT_FALSE(LaunchAtLogin::isEnabled());
    menu.launchAtStartup();
    EXPECT_TRUE(LaunchAtLogin::isEnabled());
    EXPECT_TRUE(menu.autostartItem()->isChecked());
    QFile entry(LaunchAtLogin::entryPath());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_TRUE(entry.readAll().contains("Exec="));
    menu.launchAtStartup();
    EXPECT_FALSE(LaunchAtLogin::isEnabled());
    EXPECT_FALSE(menu.autostartItem()->isChecked());
    EXPECT_EQ(count("setting-autostart"), 2);
}

// Launch at login on a full disk, from the tray menu and from the editor's welcome button: the user is
// told why, and the setting stays off.
TEST_F(StatusMenuX11, LaunchAtStartupOnAFullDiskSaysWhyAndStaysOff) {
    StatusMenu& menu = app->statusMenu();
    menu.buildMenu();
    MainWindowController* window = appl->mainWindow();
    ASSERT_TRUE(window && window->viewController && window->viewController->btnStartup);
    const std::pair<const char*, std::function<void()>> triggers[] = {
        {"tray menu item", [&] { menu.autostartItem()->trigger(); }},
        {"welcome button", [&] { window->viewController->btnStartup->click(); }},
    };
    for (const auto& [name, trigger] : triggers) {
        SCOPED_TRACE(name);
        FullDisk disk;
        if (!disk.mounted()) GTEST_SKIP() << disk.why();
        const QByteArray config = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(disk.path()));
        ASSERT_TRUE(QDir().mkpath(disk.filePath("autostart")));
        ASSERT_TRUE(disk.fill());
        Notifier::shared().hideNow();
        trigger();
        const bool written = QFile::exists(LaunchAtLogin::entryPath());
        const bool enabled = LaunchAtLogin::isEnabled();
        qputenv("XDG_CONFIG_HOME", config);
        EXPECT_FALSE(written);
        EXPECT_FALSE(enabled);
        EXPECT_FALSE(menu.autostartItem()->isChecked());
        EXPECT_NE(Notifier::shared().state(), "hidden");
        ASSERT_TRUE(Notifier::shared().view());
        EXPECT_EQ(Notifier::shared().view()->header()->text(), "Launch at Login failed");
        EXPECT_TRUE(Notifier::shared().view()->message()->text().contains("No space left on device"))
            << Notifier::shared().view()->message()->text().toStdString();
    }
}

TEST_F(StatusMenuX11, LibraryModeTogglesThePopoverInsteadOfTheMenu) {
    StatusMenu& menu = app->statusMenu();
    menu.buildMenu();
    Settings::shared().setLibEnabled(true);
    menu.setupLibraryMode();
    EXPECT_TRUE(menu.libraryMode());
    EXPECT_EQ(menu.trayIcon()->contextMenu(), nullptr);
    menu.togglePopover();
    ASSERT_TRUE(menu.popover());
    EXPECT_TRUE(spinUntil([&] { return menu.popover()->isVisible(); }));
    menu.togglePopover();
    EXPECT_FALSE(menu.popover()->isVisible());
    // Asked for with the library off, the item goes back to its menu.
    Settings::shared().setLibEnabled(false);
    menu.showPopover(QString("url"));
    EXPECT_FALSE(menu.libraryMode());
    EXPECT_TRUE(menu.menu());
}

} // namespace
