// Under the test X server the process gets the X11 backends, and they read the real server.
#include "platform/GlobalShortcuts.h"
#include "platform/PlatformBackends.h"
#include "platform/WindowServer.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

namespace {

TEST(PlatformBackendsX11, XcbSessionGetsTheX11Backends) {
    if (!qEnvironmentVariableIsEmpty("GLIMRA_PLATFORM")) GTEST_SKIP() << "GLIMRA_PLATFORM is set";
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    EXPECT_EQ(PlatformBackends::select(), PlatformBackends::Kind::x11);
    ASSERT_TRUE(WindowServer::available());
    const QList<ScreenInfo> screens = WindowServer::screens();
    ASSERT_FALSE(screens.isEmpty());
    EXPECT_EQ(screens.first().frame.topLeft(), QPoint(0, 0));
    EXPECT_FALSE(WindowServer::grabRect(QRect(0, 0, 16, 16)).isNull());
}

TEST(PlatformBackendsX11, ShortcutWithoutAnXKeyIsRefusedWithTheReason) {
    const ShortcutGrab r =
        PlatformBackends::shortcuts().registerShortcut(Shortcut{0x7fff, Shortcut::command});
    EXPECT_EQ(r.outcome, ShortcutGrab::Outcome::unavailable);
    EXPECT_FALSE(r.reason.isEmpty());
}

} // namespace
