#include "capture/Wallpaper.h"

#include "capture/ImageLoading.h"
#include "core/Telemetry.h"
#include "platform/WindowServer.h"
#include "platform/Workspace.h"

// X11 keeps the desktop picture as the root window's pixmap rather than as a window of its own, so the
// window server's picture of a screen is that pixmap under the screen's frame. Desktops that paint their
// own background (GNOME, Plasma) name the picture file in their settings, the fallback.
QImage getWallpaper(int screen) {
    const QString function = QStringLiteral("getWallpaper(screen:)");
    const QList<ScreenInfo> screens = WindowServer::screens();
    const bool known = screen >= 0 && screen < screens.size();
    if (known) {
        const QImage picture = Workspace::rootPixmapImage(screens[screen].frame);
        if (!picture.isNull()) return picture;
    }
    Telemetry::shared().oops(function, QStringLiteral("Can't identify desktop"));
    if (!known) return {};
    const QString file = Workspace::desktopImageURL(screen);
    if (file.isEmpty()) return {};
    const QImage image = loadCGImage(file);
    if (image.isNull()) {
        Telemetry::shared().oops(function, QStringLiteral("Wallpaper file fallback failed"));
        return {};
    }
    return image;
}
