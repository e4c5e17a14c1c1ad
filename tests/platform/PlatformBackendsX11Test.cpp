// Under the test X server the process gets the X11 backends, and they read the real server.
#include "platform/GlobalShortcuts.h"
#include "platform/LaunchAtLogin.h"
#include "platform/PlatformBackends.h"
#include "platform/WindowServer.h"

#include "support/FullDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(PlatformBackendsX11, XcbSessionGetsTheX11Backends) {
    // An empty GLIMRA_PLATFORM counts as unset here; any other value skips the test, since the
    // backend chosen could then differ from X11.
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

// Rectangles X cannot name have no pixels: a null image, not an overflow inside the grab.
TEST(PlatformBackendsX11, GrabOutsideXCoordinatesIsNull) {
    ASSERT_TRUE(WindowServer::available());
    // X11 carries positions as signed 16-bit numbers, -32768 to 32767. -40000 lies below that
    // range, and 32760 + 10 = 32770 runs past its end although the corner itself still fits.
    const QRect cases[] = {
        QRect(INT_MIN, 0, 10, 10), QRect(0, INT_MIN, 10, 10), QRect(-40000, 0, 10, 10),
        QRect(32760, 0, 10, 10),   QRect(0, 32760, 10, 10),
    };
    for (const QRect& r : cases)
        EXPECT_TRUE(WindowServer::grabRect(r).isNull()) << r.x() << "," << r.y();
    // Being partly off the screen is no reason to refuse: only 5 by 5 pixels of this rectangle lie
    // at or beyond the origin, yet the image keeps the full size asked for.
    EXPECT_EQ(WindowServer::grabRect(QRect(-5, -5, 10, 10)).size(), QSize(10, 10));
}

// The autostart entry on a full disk: the earlier entry stays byte for byte and the caller learns why.
TEST(PlatformBackendsX11, AutostartEntryOnAFullDiskKeepsTheEarlierOneAndSaysWhy) {
    FullDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(disk.path()));
    const QString entry = LaunchAtLogin::entryPath();
    // Stops the test before it writes anything if the entry would land outside the test disk, for
    // instance in the user's own configuration.
    ASSERT_TRUE(entry.startsWith(disk.path()));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(entry).path()));
    const QByteArray earlier =
        "[Desktop Entry]\nType=Application\nName=Glimra\nExec=/old/glimra\nHidden=true\n";
    {
        // The inner scope closes the file, which flushes QFile's buffer while the disk still has
        // room.
        QFile f(entry);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(earlier), earlier.size());
    }
    // The directory and the earlier entry have to exist first, so that setEnabled() is the step
    // that runs out of space.
    ASSERT_TRUE(disk.fill());

    QString why;
    const bool enabled = LaunchAtLogin::setEnabled(true, &why);
    QFile f(entry);
    const QByteArray after = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    // Hidden files are listed too, so a temporary file with a leading dot would also be noticed.
    const QStringList leftovers = QDir(QFileInfo(entry).path()).entryList(QDir::Files | QDir::Hidden);
    qputenv("XDG_CONFIG_HOME", config);

    EXPECT_FALSE(enabled);
    EXPECT_TRUE(why.contains(entry)) << why.toStdString();
    EXPECT_TRUE(why.contains("No space left on device")) << why.toStdString();
    EXPECT_EQ(after, earlier);
    EXPECT_EQ(leftovers, QStringList{"glimra.desktop"});
}

} // namespace
