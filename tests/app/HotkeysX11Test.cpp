// Global hotkeys under a real X server: a key press from another client starts the command, a key
// another client holds is reported, and the grabs go at quit.
#include "app/AppLogic.h"
#include "app/CaptureCommands.h"
#include "app/HotkeyManager.h"

#include "HubFixture.h"

#include "core/Telemetry.h"
#include "document/Document.h"
#include "platform/Defaults.h"
#include "platform/Hotkeys.h"
#include "platform/WindowServer.h"
#include "platform/XDisplay.h"
#include "ui/NotificationView.h"
#include "ui/Notifier.h"

#include "support/SpinUntil.h"
#include "support/WaitFor.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

#include <X11/Xlib.h>

namespace {

void xdotool(const QStringList& args) {
    QProcess::execute("xdotool", args);
}

// A second X client, as another program would be.
class OtherClient {
public:
    OtherClient() : d_(XOpenDisplay(nullptr)) {}
    ~OtherClient() {
        if (d_) XCloseDisplay(d_);
    }
    // Grabs the key with every lock variant; false when the server refused.
    bool grab(KeyCode code, unsigned int mods) {
        failed = false;
        XErrorHandler old = XSetErrorHandler([](Display*, XErrorEvent* e) {
            if (e->error_code == BadAccess) failed = true;
            return 0;
        });
        for (unsigned int v : {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)})
            XGrabKey(d_, code, mods | v, DefaultRootWindow(d_), True, GrabModeAsync, GrabModeAsync);
        XSync(d_, False);
        XSetErrorHandler(old);
        return !failed;
    }
    static inline bool failed = false;

private:
    Display* d_;
};

// The hub's own editor window, and hotkeys of the test's own over the program's user defaults and X
// connection: they grab afresh in every test and let go when it ends.
class HotkeysX11 : public hubtest::HubTest {
protected:
    void SetUp() override {
        if (!WindowServer::available()) GTEST_SKIP() << "no X server";
        HubTest::SetUp();
        hotkeys = std::make_unique<Hotkeys>(Defaults::standard());
    }
    void TearDown() override {
        if (!appl) return;
        app->hotkeys().releaseAll();
        hotkeys.reset();
        HubTest::TearDown();
    }
    std::unique_ptr<Hotkeys> hotkeys;
};

TEST_F(HotkeysX11, DefaultFullScreenHotkeyFromAnotherClientOpensTheCaptureInTheEditor) {
    app->hotkeys().registerAll(*hotkeys);
    ASSERT_TRUE(hotkeys->isGrabbed("fullscreen"));
    ASSERT_TRUE(hotkeys->isGrabbed("area"));
    ASSERT_TRUE(hotkeys->isGrabbed("ocr"));
    EXPECT_FALSE(hotkeys->isGrabbed("window")); // no default
    ASSERT_TRUE(WaitFor::xEventsHandled()); // the grabs have reached the server
    xdotool({"key", "ctrl+shift+1"});
    ASSERT_TRUE(spinUntil([&] { return window->isVisible() && doc().imgSource; }, 8000));
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    EXPECT_EQ(doc().imgSource->size(), screen);
    const auto grabs = events("grab:fullscreen");
    ASSERT_EQ(grabs.size(), 1);
    EXPECT_EQ(grabs[0].value("method").toString(), "hotkey:Ctrl+Shift+1");
    // The editor was hidden: the key-to-editor probe ran, and the editor reported it when it showed.
    ASSERT_TRUE(spinUntil([&] { return !events("timer").isEmpty(); }));
    EXPECT_EQ(events("timer").last().value("timername").toString(), "grab:fullscreen");
    EXPECT_GT(events("timer").last().value("timer").toDouble(), 0);
}

// The editor holding the keyboard focus must not swallow the program's own hotkeys.
TEST_F(HotkeysX11, HotkeyWorksWhileTheEditorHasTheFocus) {
    app->hotkeys().registerAll(*hotkeys);
    QImage small(40, 30, QImage::Format_ARGB32_Premultiplied);
    small.fill(Qt::red);
    ASSERT_TRUE(app->capture().loadImage(small, false));
    appl->activate(true);
    ASSERT_TRUE(spinUntil([&] { return window->isVisible(); }, 5000));
    ASSERT_TRUE(WaitFor::windowSettled(window));
    // A click on the title bar, as the user would give it the focus; else the focus set directly.
    const QPoint title(window->geometry().center().x(), window->frameGeometry().top() + 8);
    xdotool({"mousemove", QString::number(title.x()), QString::number(title.y()), "click", "1"});
    const auto focused = [&] {
        Display* d = XDisplay::get();
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(d, &focus, &revert);
        return focus == Window(window->winId());
    };
    if (!spinUntil(focused, 2000)) xdotool({"windowfocus", "--sync", QString::number(window->winId())});
    ASSERT_TRUE(spinUntil(focused, 5000));
    xdotool({"key", "ctrl+shift+1"});
    ASSERT_TRUE(spinUntil([&] { return doc().imgSource && doc().imgSource->size() != small.size(); }, 8000))
        << "the key went to the editor";
    EXPECT_EQ(doc().imgSource->size(), QGuiApplication::primaryScreen()->geometry().size());
    EXPECT_EQ(events("grab:fullscreen").size(), 1);
}

TEST_F(HotkeysX11, WorksWithNumLockOnAndFollowsARecordedShortcut) {
    app->hotkeys().registerAll(*hotkeys);
    hotkeys->setShortcut(HotkeyName::reopen(), Shortcut{15, Shortcut::command | Shortcut::option}); // R
    ASSERT_TRUE(hotkeys->isGrabbed("reopen"));
    xdotool({"key", "Num_Lock"});
    xdotool({"key", "ctrl+alt+r"});
    const bool fired = spinUntil([&] { return window->isVisible(); }, 5000);
    xdotool({"key", "Num_Lock"});
    ASSERT_TRUE(fired);
    ASSERT_TRUE(spinUntil([&] { return !events("show").isEmpty(); }));
    EXPECT_EQ(events("show").last().value("method").toString(), "hotkey:Ctrl+Alt+R");

    // Removing it lets the key go.
    hotkeys->setShortcut(HotkeyName::reopen(), std::nullopt);
    EXPECT_FALSE(hotkeys->isGrabbed("reopen"));
    EXPECT_EQ(HotkeyManager::triggerText(HotkeyName::reopen(), *hotkeys), "hotkey:");
    // The handlers name the shortcut as the program's hotkeys read it from the same user defaults.
    EXPECT_EQ(HotkeyManager::triggerText(HotkeyName::reopen()), "hotkey:");
    OtherClient other;
    EXPECT_TRUE(other.grab(27 /* R */, ControlMask | Mod1Mask));
}

TEST_F(HotkeysX11, KeyHeldByAnotherProgramShowsANotice) {
    OtherClient other;
    ASSERT_TRUE(other.grab(11 /* 2 */, ControlMask | ShiftMask));
    app->hotkeys().registerAll(*hotkeys);
    EXPECT_FALSE(hotkeys->isGrabbed("area"));
    EXPECT_TRUE(hotkeys->isGrabbed("fullscreen"));
    ASSERT_TRUE(spinUntil([] { return Notifier::shared().state() != "hidden"; }));
    ASSERT_TRUE(Notifier::shared().view());
    EXPECT_EQ(Notifier::shared().view()->header()->text(), "Shortcut is taken");
    EXPECT_TRUE(Notifier::shared().view()->message()->text().contains("Ctrl+Shift+2"));
}

TEST_F(HotkeysX11, GrabsAreReleasedAtQuit) {
    app->hotkeys().registerAll(*hotkeys);
    OtherClient other;
    EXPECT_FALSE(other.grab(10 /* 1 */, ControlMask | ShiftMask));
    app->hotkeys().releaseAll();
    EXPECT_TRUE(other.grab(10, ControlMask | ShiftMask));
}

TEST(HotkeyText, DisplayTextsAndQtKeys) {
    EXPECT_EQ((Shortcut{18, Shortcut::command | Shortcut::shift}.displayText()), "Ctrl+Shift+1");
    EXPECT_EQ((Shortcut{31, Shortcut::control | Shortcut::option | Shortcut::command}.displayText()),
              "Meta+Ctrl+Alt+O");
    const auto s = Shortcut::fromQt(Qt::Key_4, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->keyCode, 21);
    EXPECT_EQ(s->modifiers, Shortcut::command | Shortcut::shift);
    EXPECT_EQ(Shortcut::fromQt(Qt::Key_Shift, Qt::ShiftModifier), std::nullopt);
}

} // namespace
