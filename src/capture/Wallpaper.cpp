#include "capture/Wallpaper.h"

#include "capture/ImageLoading.h"
#include "core/Telemetry.h"
#include "platform/WindowServer.h"
#include "platform/Workspace.h"

// X11 keeps the desktop picture as the root window's pixmap rather than as a window of its own, so the
// window server's picture of a screen is that pixmap under the screen's frame. Desktops that paint their
// own background (GNOME, Plasma) name the picture file in their settings, the fallback.
namespace {
const QString kFunction = QStringLiteral("getWallpaper(screen:)");
}

QImage rootWallpaper(int screen, bool* screenKnown) {
    const QList<ScreenInfo> screens = WindowServer::screens();
    const bool known = screen >= 0 && screen < screens.size();
    if (screenKnown) *screenKnown = known;
    QImage picture;
    if (known) picture = Workspace::rootPixmapImage(screens[screen].frame);
    if (picture.isNull()) Telemetry::shared().oops(kFunction, QStringLiteral("Can't identify desktop"));
    return picture;
}

QImage wallpaperFile(int screen) {
    const QString file = Workspace::desktopImageURL(screen);
    if (file.isEmpty()) return {};
    const QImage image = loadCGImage(file);
    if (image.isNull()) Telemetry::shared().oops(kFunction, QStringLiteral("Wallpaper file fallback failed"));
    return image;
}

QImage getWallpaper(int screen) {
    bool known = false;
    const QImage root = rootWallpaper(screen, &known);
    if (!root.isNull() || !known) return root;
    return wallpaperFile(screen);
}
