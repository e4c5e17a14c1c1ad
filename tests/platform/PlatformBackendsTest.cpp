// The desktop backends: which one a session gets, what the null one answers, and the logic above the
// interfaces (Hotkeys, WindowServer) running on a made-up desktop.
#include "platform/PlatformBackends.h"
#include "platform/Defaults.h"
#include "platform/DesktopIntegration.h"
#include "platform/GlobalShortcuts.h"
#include "platform/Hotkeys.h"
#include "platform/LaunchAtLogin.h"
#include "platform/WindowActivation.h"
#include "platform/WindowServer.h"
#include "platform/Workspace.h"

#include "support/FakeDesktop.h"
#include "support/SpinUntil.h"
#include "support/WaitFor.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>

namespace {

using Kind = PlatformBackends::Kind;

const Shortcut ctrlShift1{18, Shortcut::command | Shortcut::shift};
const Shortcut ctrlShift2{19, Shortcut::command | Shortcut::shift};
// Shortcut::command is displayed as Ctrl, as the conflict text "area Ctrl+Shift+2" for ctrlShift2
// shows further down.
const Shortcut ctrlAltR{15, Shortcut::command | Shortcut::option};

TEST(PlatformSelection, OverrideFirstThenQtPlatformThenTheSession) {
    // The four strings of a session are the override, Qt's platform name, the display and the
    // session type. A known override wins, whatever its case or surrounding space, as "X11 "
    // shows. Next comes Qt's platform, where only xcb leads to x11, even in a Wayland session.
    // With both empty, x11 needs a display and a session type other than Wayland; an empty type
    // will do.
    struct Case {
        PlatformBackends::Session session;
        Kind expected;
    };
    const Case cases[] = {
        {{"x11", "offscreen", "", ""}, Kind::x11},
        {{"X11 ", "", "", "wayland"}, Kind::x11},
        {{"null", "xcb", ":0", "x11"}, Kind::null},
        {{"portal", "xcb", ":0", "x11"}, Kind::x11}, // an unknown override goes by the session
        {{"", "xcb", ":0", "x11"}, Kind::x11},
        {{"", "xcb", ":0", "wayland"}, Kind::x11}, // XWayland: our windows are X windows
        {{"", "offscreen", ":99", "x11"}, Kind::null},
        {{"", "wayland", ":0", "wayland"}, Kind::null},
        {{"", "minimal", ":0", "x11"}, Kind::null},
        // Before Qt is up: $DISPLAY and the session type.
        {{"", "", ":0", "x11"}, Kind::x11},
        {{"", "", ":0", ""}, Kind::x11},
        {{"", "", ":0", "Wayland"}, Kind::null},
        {{"", "", "", "x11"}, Kind::null},
        {{"", "", "", ""}, Kind::null},
    };
    for (const Case& c : cases) {
        const auto& s = c.session;
        const QString row = QStringList{s.override, s.qtPlatform, s.display, s.sessionType}.join(" | ");
        EXPECT_EQ(PlatformBackends::choose(s), c.expected) << row.toStdString();
    }
}

TEST(PlatformSelection, OffscreenProcessGetsTheNullBackendsUnlessOverridden) {
    const Kind kind = PlatformBackends::select();
    EXPECT_EQ(kind, PlatformBackends::choose(PlatformBackends::currentSession()));
    // An override may rightly select another backend, so the checks below would not hold. The
    // comparison with choose() above holds either way and has already been made.
    if (!qEnvironmentVariableIsEmpty("GLIMRA_PLATFORM")) GTEST_SKIP() << "GLIMRA_PLATFORM is set";
    ASSERT_EQ(QGuiApplication::platformName(), "offscreen");
    EXPECT_EQ(kind, Kind::null);
    // The shipped forwards reach it: even with an X server on $DISPLAY there is nothing to read.
    EXPECT_FALSE(WindowServer::available());
    EXPECT_TRUE(WindowServer::screens().isEmpty());
    // A second selection keeps the first.
    EXPECT_EQ(PlatformBackends::select(), kind);
}

TEST(NullBackends, EveryCallAnswersEmptyOrNotAvailableAndNothingClaimsSuccess) {
    // The returned handle has to be kept: when it is destroyed the former backends come back, so
    // dropping the result would undo the installation at once.
    auto installed = PlatformBackends::install(PlatformBackends::backendsOf(Kind::null));
    QWidget window;
    window.show();

    QImage drawnInto(20, 20, QImage::Format_ARGB32_Premultiplied);
    drawnInto.fill(Qt::white);
    // The copy shares its pixels with drawnInto until one of them is painted on. Painting detaches
    // the painted image, so before stays white and the comparison would reveal a drawn cursor.
    const QImage before = drawnInto;
    // Each function returns true when the call answers as a desktop that offers nothing should.
    // The name beside it is printed on failure, which tells the rows apart as they all run through
    // one check.
    const std::pair<const char*, std::function<bool()>> cases[] = {
        {"available", [] { return !WindowServer::available(); }},
        {"screens", [] { return WindowServer::screens().isEmpty(); }},
        {"mainScreen", [] { return !WindowServer::mainScreen(); }},
        {"screenContaining", [] { return !WindowServer::screenContaining(QPointF(0, 0)); }},
        {"windowList", [] { return WindowServer::windowList().isEmpty(); }},
        {"activeWindow", [] { return WindowServer::activeWindow() == 0; }},
        {"grabRect", [] { return WindowServer::grabRect(QRect(0, 0, 10, 10)).isNull(); }},
        // No shadow margin around nothing.
        {"grabWindow", [] { return WindowServer::grabWindow(1, true).isNull(); }},
        {"pointer", [] { return PlatformBackends::grabber().pointer() == std::nullopt; }},
        {"cursorImage", [] { return !WindowServer::cursorImage(); }},
        {"drawCursor",
         [&] {
             WindowServer::drawCursor(drawnInto, QRect(0, 0, 20, 20));
             return drawnInto == before;
         }},
        {"rootToGlobal", [] { return WindowServer::rootToGlobal(QPoint(3, 4)) == QPoint(3, 4); }},
        {"registerShortcut",
         [] {
             // The outcome has to be unavailable and not a conflict, since Hotkeys reports a
             // conflict to the user's side; the next test relies on that difference.
             const ShortcutGrab r = PlatformBackends::shortcuts().registerShortcut(ctrlShift1);
             return r.outcome == ShortcutGrab::Outcome::unavailable && !r.reason.isEmpty();
         }},
        {"desktopImageURL", [] { return Workspace::desktopImageURL(0).isEmpty(); }},
        {"rootPixmapImage", [] { return Workspace::rootPixmapImage(QRect(0, 0, 10, 10)).isNull(); }},
        {"revealFile",
         [] {
             return !Workspace::revealFile("/tmp/shot.png") &&
                    !PlatformBackends::desktop().revealFile("/tmp/shot.png").reason.isEmpty();
         }},
        {"setLaunchAtLogin",
         [] {
             // Besides the refusal, no entry file may be left on disk, or the setting would be
             // half made.
             return !LaunchAtLogin::setEnabled(true) && !LaunchAtLogin::isEnabled() &&
                    !QFileInfo::exists(LaunchAtLogin::entryPath());
         }},
        {"forceActivate",
         [&] {
             // A real, shown window is passed, so the refusal comes from the backend and not from
             // a missing widget.
             const DesktopResult r = PlatformBackends::desktop().forceActivate(&window);
             return !r && !r.reason.isEmpty() && !WindowActivation::forceActivate(&window);
         }},
    };
    for (const auto& [call, answersPlainly] : cases)
        EXPECT_TRUE(answersPlainly()) << call;
}

TEST(NullBackends, HotkeysStayUngrabbedWithoutAConflictNotice) {
    auto installed = PlatformBackends::install(PlatformBackends::backendsOf(Kind::null));
    QTemporaryDir dir;
    // Shortcuts are stored through Defaults, so a file in a temporary directory keeps the test
    // away from real settings and starts it with none recorded.
    Defaults defaults(dir.filePath("defaults.json"), 0);
    Hotkeys hotkeys(defaults);
    int conflicts = 0;
    // Connected before the first registration, because a conflict is reported during onKeyUp()
    // itself and would otherwise be missed.
    QObject::connect(&hotkeys, &Hotkeys::conflict, &hotkeys,
                     [&](const QString&, const Shortcut&) { ++conflicts; });
    hotkeys.onKeyUp({"fullscreen", ctrlShift1}, [] {});
    EXPECT_FALSE(hotkeys.isGrabbed("fullscreen"));
    EXPECT_EQ(conflicts, 0);
    // The choice is still kept for a session that can take it.
    EXPECT_EQ(hotkeys.shortcut("fullscreen"), ctrlShift1);
}

// The member order matters. Members are destroyed in reverse, so installed restores the former
// backends while desktop still exists, and defaults goes before the directory that holds its file.
// A Hotkeys made inside a test body is gone before any of them, so it can still release its
// shortcuts through the fake desktop.
class HotkeysOnFakeDesktop : public testing::Test {
protected:
    FakeDesktop desktop;
    PlatformBackends::Installed installed = PlatformBackends::install(desktop.backends());
    QTemporaryDir dir;
    Defaults defaults{dir.filePath("defaults.json"), 0};
};

TEST_F(HotkeysOnFakeDesktop, ShortcutRunsItsActionOnceAfterTheKeysAreReleased) {
    Hotkeys hotkeys(defaults);
    int runs = 0;
    hotkeys.onKeyUp({"fullscreen", ctrlShift1}, [&] { ++runs; });
    EXPECT_EQ(desktop.registered(), QList<Shortcut>{ctrlShift1});
    EXPECT_TRUE(hotkeys.isGrabbed("fullscreen"));

    // press() returns true only if the shortcut is registered at that moment, so it checks the
    // grab as well as sending the keys.
    ASSERT_TRUE(desktop.press(ctrlShift1));
    // Not inside the key event: after it, from the event loop.
    EXPECT_EQ(runs, 0);
    ASSERT_TRUE(spinUntil([&] { return runs == 1; }));
    ASSERT_TRUE(WaitFor::xEventsHandled()); // a second run would be posted behind the first
    EXPECT_EQ(runs, 1);
    // A combination that was not asked for finds no taker, so the true result above was not given
    // for just any keys.
    EXPECT_FALSE(desktop.press(ctrlShift2));
}

TEST_F(HotkeysOnFakeDesktop, ShortcutHeldElsewhereIsReportedAndLeftAlone) {
    // Set before the registration, so that the fake desktop refuses this one combination when
    // Hotkeys asks for it.
    desktop.heldElsewhere << ctrlShift2;
    Hotkeys hotkeys(defaults);
    QStringList conflicts;
    QObject::connect(&hotkeys, &Hotkeys::conflict, &hotkeys, [&](const QString& name, const Shortcut& s) {
        conflicts << name + " " + s.displayText();
    });
    hotkeys.onKeyUp({"area", ctrlShift2}, [] {});
    // Registered after the refused one, to show that a conflict concerns its own name only and
    // does not stop later registrations.
    hotkeys.onKeyUp({"fullscreen", ctrlShift1}, [] {});
    EXPECT_EQ(conflicts, QStringList{"area Ctrl+Shift+2"});
    EXPECT_FALSE(hotkeys.isGrabbed("area"));
    EXPECT_TRUE(hotkeys.isGrabbed("fullscreen"));
    EXPECT_EQ(desktop.registered(), QList<Shortcut>{ctrlShift1});
}

TEST_F(HotkeysOnFakeDesktop, RecordedShortcutMovesTheGrabAndRemovingOrQuittingLetsGo) {
    // Declared outside the block because the action refers to it and the count is read again after
    // Hotkeys is gone.
    int runs = 0;
    {
        Hotkeys hotkeys(defaults);
        // A name without a default shortcut: its action is kept, but no keys are taken until
        // setShortcut() supplies some.
        const Hotkeys::Name reopen{"reopen", std::nullopt};
        hotkeys.onKeyUp(reopen, [&] { ++runs; });
        EXPECT_TRUE(desktop.registered().isEmpty()); // no default, nothing to take

        hotkeys.setShortcut(reopen, ctrlAltR);
        EXPECT_EQ(desktop.registered(), QList<Shortcut>{ctrlAltR});
        ASSERT_TRUE(desktop.press(ctrlAltR));
        ASSERT_TRUE(spinUntil([&] { return runs == 1; }));

        hotkeys.setShortcut(reopen, ctrlShift2);
        // The list holds the new shortcut alone, so the change released Ctrl+Alt+R as well as
        // taking the new keys. Without the release the old combination would stay blocked for
        // other programs.
        EXPECT_EQ(desktop.registered(), QList<Shortcut>{ctrlShift2});
        EXPECT_FALSE(desktop.press(ctrlAltR));

        // Passing nullopt removes the shortcut, and the grab goes with it at once.
        hotkeys.setShortcut(reopen, std::nullopt);
        EXPECT_FALSE(hotkeys.isGrabbed("reopen"));
        EXPECT_TRUE(desktop.registered().isEmpty());

        hotkeys.onKeyUp({"fullscreen", ctrlShift1}, [] {});
        hotkeys.unregisterAll();
        EXPECT_TRUE(desktop.registered().isEmpty());
        hotkeys.onKeyUp({"area", ctrlShift2}, [] {});
        // Releasing everything does not bar later registrations, and a new one does not bring back
        // the released "fullscreen".
        EXPECT_EQ(desktop.registered(), QList<Shortcut>{ctrlShift2});
        // Registering a released name again takes its keys again.
        hotkeys.onKeyUp({"fullscreen", ctrlShift1}, [] {});
        EXPECT_TRUE(hotkeys.isGrabbed("fullscreen"));
        // Shortcuts are listed in the order they were taken, so "fullscreen" now comes last. The
        // extra parentheses keep the macro from splitting its argument at the comma inside the
        // braces.
        EXPECT_EQ(desktop.registered(), (QList<Shortcut>{ctrlShift2, ctrlShift1}));
    }
    // A Hotkeys that goes away lets its keys go.
    EXPECT_TRUE(desktop.registered().isEmpty());
    // Lets pending events run before the count is read, so a second run that was still queued
    // would show up as 2.
    ASSERT_TRUE(WaitFor::xEventsHandled());
    EXPECT_EQ(runs, 1);
}

// Two screens side by side, FAKE-0 with 400 x 300 and FAKE-1 with 300 x 200 to its right. The
// second is 100 shorter, which leaves a strip below it, x from 400 to 699 and y from 200 to 299,
// that belongs to no screen. As above, desktop is declared before installed so that it outlives
// the installation.
class WindowServerOnFakeDesktop : public testing::Test {
protected:
    FakeDesktop desktop{{QRect(0, 0, 400, 300), QRect(400, 0, 300, 200)}};
    PlatformBackends::Installed installed = PlatformBackends::install(desktop.backends());
};

TEST_F(WindowServerOnFakeDesktop, MainScreenIsTheOneUnderThePointerElseTheFirst) {
    const struct {
        std::optional<QPoint> pointer;
        QString mainScreen;
    } cases[] = {
        {QPoint(450, 50), "FAKE-1"},
        {QPoint(10, 10), "FAKE-0"},
        {QPoint(650, 250), "FAKE-0"}, // below the second screen: on none
        {std::nullopt, "FAKE-0"},
    };
    for (const auto& c : cases) {
        // Moved between calls on the same backend, so mainScreen() has to look at the pointer each
        // time and cannot keep an earlier answer.
        desktop.pointerAt = c.pointer;
        ASSERT_TRUE(WindowServer::mainScreen());
        EXPECT_EQ(WindowServer::mainScreen()->name, c.mainScreen) << (c.pointer ? c.pointer->x() : -1);
    }
    // The second screen spans x from 400 up to 700. Its last whole pixel is 699, yet 699.5 still
    // lies on it while 700.5 is past the edge; rounding or comparing with QRect::right() could get
    // the first one wrong.
    EXPECT_EQ(WindowServer::screenContaining(QPointF(699.5, 10))->name, "FAKE-1");
    EXPECT_FALSE(WindowServer::screenContaining(QPointF(700.5, 10)));
}

TEST_F(WindowServerOnFakeDesktop, WindowImageSitsOnAShadowMarginThatStaysFaint) {
    {
        // The inner block ends the painter before the picture is grabbed. The red rectangle covers
        // exactly the bounds given to the window below, so a grab that is off by a pixel picks up
        // another colour in a corner.
        QPainter p(&desktop.picture);
        p.fillRect(QRect(50, 40, 100, 80), Qt::red);
    }
    WindowInfo w;
    w.number = 7;
    w.bounds = QRect(50, 40, 100, 80);
    desktop.windows << w;

    const QImage plain = WindowServer::grabWindow(7, false);
    ASSERT_EQ(plain.size(), QSize(100, 80));
    EXPECT_EQ(plain.pixel(0, 0), qRgb(255, 0, 0));
    // Pixel (99, 79) of the grab is (149, 119) on the desktop, the last one inside the 100 x 80
    // window at (50, 40).
    EXPECT_EQ(plain.pixel(99, 79), qRgb(255, 0, 0));

    const QMargins m = WindowServer::shadowMargins();
    const QImage shadowed = WindowServer::grabWindow(7, true);
    ASSERT_EQ(shadowed.size(), QSize(100, 80).grownBy(m));
    // With a shadow the window starts at the left and top margins and keeps its pixels unchanged;
    // the image grows by the margins on all sides.
    EXPECT_EQ(shadowed.pixel(m.left(), m.top()), qRgb(255, 0, 0));
    EXPECT_EQ(shadowed.pixel(m.left() + 99, m.top() + 79), qRgb(255, 0, 0));
    // The shadow has faded to nothing at the outer corner, so it is not cut off there.
    EXPECT_EQ(qAlpha(shadowed.pixel(0, 0)), 0);
    // Halfway along the window and 4 pixels past its first row below: the window ends at row
    // m.top() + 79, so m.top() + 84 is the fifth row of the shadow.
    const int under = qAlpha(shadowed.pixel(m.left() + 50, m.top() + 80 + 4));
    EXPECT_GT(under, 0);
    EXPECT_LT(under, 128); // below what counts as window content
    // An unknown window number gives a null image, not an empty frame made of shadow margins.
    EXPECT_TRUE(WindowServer::grabWindow(8, true).isNull());
}

TEST_F(WindowServerOnFakeDesktop, CursorIsDrawnWithItsHotspotOnThePointerAtTheImageScale) {
    QImage arrow(4, 4, QImage::Format_ARGB32_Premultiplied);
    arrow.fill(Qt::blue);
    // The hotspot (1, 1) lies on the pointer at (100, 100), so the arrow starts at 99. In an image
    // of the area from 90 that is pixel 9, and 4 pixels of arrow cover 9 to 12; 8 and 13 must stay
    // black.
    desktop.cursor = ScreenGrabber::CursorImage{arrow, QPoint(1, 1), QPoint(100, 100)};
    const QRect area(90, 90, 20, 20);

    QImage image = WindowServer::grabRect(area);
    ASSERT_EQ(image.size(), area.size());
    WindowServer::drawCursor(image, area);
    EXPECT_EQ(image.pixel(9, 9), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(12, 12), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(8, 8), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(13, 13), qRgb(0, 0, 0));

    QImage doubled(40, 40, QImage::Format_ARGB32_Premultiplied);
    doubled.fill(Qt::black);
    // At scale 2 both place and size double: the arrow starts at (99 - 90) x 2 = 18 and is 8
    // pixels wide, so it covers 18 to 25.
    WindowServer::drawCursor(doubled, area, 2.0);
    EXPECT_EQ(doubled.pixel(18, 18), qRgb(0, 0, 255));
    EXPECT_EQ(doubled.pixel(25, 25), qRgb(0, 0, 255));
    EXPECT_EQ(doubled.pixel(17, 17), qRgb(0, 0, 0));
}

TEST_F(WindowServerOnFakeDesktop, RootCoordinatesFollowTheFirstScreensPlace) {
    // The first screen sits at 1920 on the root window but at 0 in global coordinates, so the
    // origin is added on the way to the root, 10 + 1920 = 1930, and subtracted on the way back.
    desktop.origin = QPoint(1920, 0);
    EXPECT_EQ(WindowServer::globalToRoot(QPoint(10, 20)), QPoint(1930, 20));
    EXPECT_EQ(WindowServer::rootToGlobal(QPoint(1930, 20)), QPoint(10, 20));
}

TEST(DesktopOnFakeDesktop, RequestsReachTheInstalledDesktopAndItsAnswersComeBack) {
    FakeDesktop desktop;
    auto installed = PlatformBackends::install(desktop.backends());
    EXPECT_TRUE(Workspace::revealFile("/tmp/a b/shot.png"));
    // The path arrives with its space intact, neither escaped nor split.
    EXPECT_EQ(desktop.revealed, QStringList{"/tmp/a b/shot.png"});
    EXPECT_TRUE(LaunchAtLogin::setEnabled(true));
    EXPECT_TRUE(LaunchAtLogin::isEnabled());
    QWidget window;
    EXPECT_TRUE(WindowActivation::forceActivate(&window));
    EXPECT_FALSE(WindowActivation::forceActivate(nullptr));
    // A single entry: the call with a null widget returned false and left no trace here.
    EXPECT_EQ(desktop.activated, QList<QWidget*>{&window});
}

TEST(DesktopOnFakeDesktop, InstallingForAWhileLeavesTheOthersAndRestoresTheFormer) {
    // The addresses are taken before the installation, as they are the only way to tell later
    // whether the same objects are back.
    ScreenGrabber* before = &PlatformBackends::grabber();
    GlobalShortcuts* shortcutsBefore = &PlatformBackends::shortcuts();
    FakeDesktop desktop;
    {
        // A null entry leaves that backend as it is, so only the grabber is replaced here.
        auto installed = PlatformBackends::install({&desktop, nullptr, nullptr, nullptr});
        // Compared as a ScreenGrabber because FakeDesktop serves as several interfaces, and the
        // address of one such part may differ from that of the whole object.
        EXPECT_EQ(&PlatformBackends::grabber(), static_cast<ScreenGrabber*>(&desktop));
        EXPECT_EQ(&PlatformBackends::shortcuts(), shortcutsBefore);
        EXPECT_TRUE(WindowServer::available());
    }
    EXPECT_EQ(&PlatformBackends::grabber(), before);
}

} // namespace
