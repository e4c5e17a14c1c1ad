// The preferences window under the real X server: a shortcut recorded with real key presses takes
// effect at once, and a combination that is already a hotkey is recorded rather than run.
#include "PrefsFixture.h"

#include "platform/Hotkeys.h"
#include "platform/LaunchAtLogin.h"
#include "platform/ShortcutRecorder.h"
#include "platform/WindowServer.h"
#include "preferences/PrefHotkeyViewController.h"
#include "preferences/PrefViewController.h"

#include "support/WaitFor.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <gtest/gtest.h>

namespace {

using prefstest::PrefsTest;

void xdotool(const QStringList& args) {
    QProcess::execute("xdotool", args);
}

class PrefsX11 : public PrefsTest {
protected:
    void SetUp() override {
        if (!WindowServer::available()) GTEST_SKIP() << "no X server";
        PrefsTest::SetUp();
        app->hotkeys().registerAll();
    }
    void TearDown() override {
        if (app) app->hotkeys().releaseAll();
        PrefsTest::TearDown();
    }
    // A click on the recorder through the window system, and the recording started.
    void startRecording(ShortcutRecorder* r) {
        const QPoint at = r->mapToGlobal(r->rect().center());
        xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
        ASSERT_TRUE(WaitFor::condition([&] { return r->isRecording() && Hotkeys::shared().isSuspended(); },
                                       "the recorder did not start recording"));
        ASSERT_TRUE(WaitFor::xEventsHandled()); // the grabs are let go at the server
    }
};

TEST_F(PrefsX11, ARecordedShortcutRunsItsCaptureAndAHotkeyPressedWhileRecordingIsRecorded) {
    // The capture shows no window of its own, so the preferences keep the front.
    Settings::shared().setAfterGrabShow(false);
    Settings::shared().setAfterGrabCopy(true);
    PrefWindowController& prefs = open("hotkeys");
    ASSERT_TRUE(WaitFor::windowSettled(&prefs));
    PrefHotkeyViewController& pane = *prefs.hotkeysPane();
    ShortcutRecorder* fullscreen = pane.recorder("fullscreen");
    ShortcutRecorder* reopen = pane.recorder("reopen");

    startRecording(fullscreen);
    xdotool({"key", "ctrl+alt+5"});
    ASSERT_TRUE(WaitFor::condition([&] { return !fullscreen->isRecording(); }, "nothing was recorded"));
    EXPECT_EQ(fullscreen->text().toStdString(), "Ctrl+Alt+5");
    EXPECT_FALSE(Hotkeys::shared().isSuspended());
    ASSERT_TRUE(Hotkeys::shared().isGrabbed("fullscreen"));
    ASSERT_TRUE(WaitFor::xEventsHandled());

    xdotool({"key", "ctrl+alt+5"});
    ASSERT_TRUE(WaitFor::condition([&] { return !events("grab:fullscreen").isEmpty(); },
                                   "the new shortcut did not start the capture", 8000));
    EXPECT_EQ(events("grab:fullscreen").last().value("method").toString(), "hotkey:Ctrl+Alt+5");
    ASSERT_TRUE(WaitFor::condition([&] { return doc().imgSource.has_value(); }, "no capture arrived", 8000));
    EXPECT_EQ(doc().imgSource->size(), QGuiApplication::primaryScreen()->geometry().size());

    // The same keys pressed in another recorder are recorded there, and the capture does not run.
    ASSERT_TRUE(WaitFor::windowSettled(&prefs));
    startRecording(reopen);
    xdotool({"key", "ctrl+alt+5"});
    ASSERT_TRUE(WaitFor::condition([&] { return !reopen->isRecording(); }, "nothing was recorded"));
    ASSERT_TRUE(WaitFor::xEventsHandled());
    EXPECT_EQ(reopen->text().toStdString(), "Ctrl+Alt+5");
    EXPECT_EQ(events("grab:fullscreen").size(), 1);
    // Backspace in the recorder removes it again.
    startRecording(reopen);
    xdotool({"key", "BackSpace"});
    ASSERT_TRUE(WaitFor::condition([&] { return !reopen->isRecording(); }, "the removal was not taken"));
    EXPECT_EQ(Hotkeys::shared().shortcut("reopen"), std::nullopt);
}

TEST_F(PrefsX11, LaunchAtLoginBoxWritesTheAutostartEntryAndTheTrayItemFollows) {
    const bool before = LaunchAtLogin::isEnabled();
    app->statusMenu().buildMenu();
    PrefViewController& general = *open("general").general();
    EXPECT_EQ(general.cbLunchAtStartup->isChecked(), before);
    click(general.cbLunchAtStartup);
    EXPECT_NE(LaunchAtLogin::isEnabled(), before);
    EXPECT_EQ(QFileInfo::exists(LaunchAtLogin::entryPath()), !before);
    EXPECT_EQ(telemetry.last("setting-autostart")->value("method").toString(), "appmenu");
    click(general.cbLunchAtStartup);
    EXPECT_EQ(LaunchAtLogin::isEnabled(), before);
}

} // namespace
