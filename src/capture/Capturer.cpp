/*
 * Takes screenshots inside this process and writes into the caller's LastCapture which screen, app
 * and window they came from. window() picks a target from the window list and falls back to
 * fullscreen() when that window is translucent or very low. fullscreen() hands over to
 * fullscreen14() when the cursor setting is Include or Exclude; otherwise it grabs the main screen
 * itself and names the front window later. The queued naming and the frozen screen callback both
 * hold the record by reference.
 */
#include "capture/Capturer.h"

#include "analysis/PixelMagic.h"
#include "capture/RegionSelector.h"
#include "capture/WindowBackground.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "platform/Dispatch.h"

#include <QApplication>
#include <QWidget>

namespace {

// Callers dereference w.bounds straight after this test, so the check for bounds has to stay part
// of it.
bool ordinary(const WindowInfo& w) {
    return w.layer && *w.layer == 0 && w.bounds;
}

QPointF centreOf(const QRectF& r) {
    return {r.x() + r.width() / 2, r.y() + r.height() / 2};
}

// The window ids of this program's windows on screen now.
QSet<quint32> ownWindowsOnScreen() {
    QSet<quint32> ids;
    // winId() would create a native window for a widget that has none yet, so WA_WState_Created is
    // tested first.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->testAttribute(Qt::WA_WState_Created)) ids.insert(quint32(w->winId()));
    return ids;
}

} // namespace

void Capturer::noteWindow(LastCapture& record, QPointF at) {
    // Set before the search, so the screen is updated even when no window lies under the point.
    record.screen = WindowServer::screenContaining(at);
    for (const WindowInfo& w : WindowServer::windowList()) {
        // The first listed window that contains the point wins; later ones are not looked at.
        if (!ordinary(w) || !QRectF(*w.bounds).contains(at)) continue;
        record.app = w.owner;
        record.window = w.name;
        return;
    }
}

void Capturer::noteWindow(LastCapture& record, quint32 id) {
    for (const WindowInfo& w : WindowServer::windowList()) {
        if (w.number != id) continue;
        record.window = w.name;
        record.app = w.owner;
        // A window listed without bounds still gives its names, and the record keeps its earlier
        // screen.
        if (w.bounds) record.screen = WindowServer::screenContaining(centreOf(QRectF(*w.bounds)));
    }
}

void Capturer::noteFrontmostWindow(LastCapture& record) {
    noteFrontmostWindow(record, ownWindowsOnScreen());
}

// One pass gathers two candidates: the first fully opaque, onscreen window centred on the main
// screen, and a looser fallback that merely covers the screen's centre. The stricter one wins
// wherever it stands in the list. When neither is found the names are emptied, unlike in
// noteWindow(), which leaves them.
void Capturer::noteFrontmostWindow(LastCapture& record, const QSet<quint32>& shownAtGrab) {
    const qint64 ownPid = QCoreApplication::applicationPid();
    record.screen = WindowServer::mainScreen();
    // Without a screen the whole desktop stands in for it; the capture goes on either way.
    QRectF reference = record.screen ? QRectF(record.screen->frame) : QRectF();
    const QPointF centre = centreOf(reference);
    std::optional<std::pair<QString, QString>> fallback, frontmost;
    for (const WindowInfo& w : WindowServer::windowList()) {
        if (!ordinary(w)) continue;
        if (w.pid == ownPid && !shownAtGrab.contains(w.number)) continue;
        const QRectF bounds(*w.bounds);
        // A fallback without an owner name is replaced by the next window covering the centre, so
        // a nameless one stays only if nothing better follows.
        if ((!fallback || fallback->first.isEmpty()) && bounds.contains(centre)) fallback = {w.owner, w.name};
        if (!frontmost && reference.contains(centreOf(bounds)) && w.onscreen && w.alpha == 1.0 &&
            w.name != QLatin1String("StatusIndicator") && w.owner != QLatin1String("Window Server") &&
            w.number != 0) {
            frontmost = {w.owner, w.name};
        }
    }
    const auto chosen = frontmost ? frontmost : fallback;
    record.app = chosen ? chosen->first : QString();
    record.window = chosen ? chosen->second : QString();
}

QImage Capturer::fullscreen(LastCapture& record) {
    const Choice::CaptureCursor cursor = Settings::shared().captureCursor();
    if (cursor == Choice::CaptureCursor::Include) return fullscreen14(record, true, std::nullopt);
    if (cursor == Choice::CaptureCursor::Exclude) return fullscreen14(record, false, std::nullopt);

    const std::optional<ScreenInfo> main = WindowServer::mainScreen();
    if (!main) return {};
    const QImage image = WindowServer::grabRect(main->frame);
    record.screen = main;
    // Named once the capture is on its way: listing the windows takes longer than the grab.
    Dispatch::main([&record, shown = ownWindowsOnScreen()] { noteFrontmostWindow(record, shown); });
    return image;
}

QImage Capturer::fullscreen14(LastCapture& record, bool cursor, std::optional<ScreenInfo> screen) {
    if (!screen) screen = WindowServer::mainScreen();
    if (!screen) return {};
    QImage image = WindowServer::grabRect(screen->frame);
    noteFrontmostWindow(record);
    // The pointer is painted into the finished grab, so a failed grab is returned null without
    // drawing.
    if (!image.isNull() && cursor) WindowServer::drawCursor(image, screen->frame, screen->scale);
    return image;
}

void Capturer::provideFrozenScreens(LastCapture& record, QObject* owner) {
    // The setting is read on each call, so a change takes effect without installing the source
    // again. Auto supplies no image here.
    frozenScreenSource.set(owner, [&record](const ScreenInfo& screen) -> std::optional<QImage> {
        const Choice::CaptureCursor cursor = Settings::shared().captureCursor();
        if (cursor == Choice::CaptureCursor::Auto) return std::nullopt;
        return fullscreen14(record, cursor == Choice::CaptureCursor::Include, screen);
    });
}

bool Capturer::hasScreenRecordingPermission() {
    return WindowServer::available();
}

QString Capturer::screenUnreadableMessage(const QString& display) {
    const QString named = display.isEmpty() ? QStringLiteral("DISPLAY is not set")
                                            : QStringLiteral("DISPLAY is \"%1\"").arg(display);
    return QStringLiteral("The X display could not be read (%1). Check that DISPLAY names your X display, "
                          "that its X server lets you connect (xhost, or the cookie in ~/.Xauthority or "
                          "$XAUTHORITY), and that you are not in a Wayland session without X (XWayland).")
        .arg(named);
}

QImage Capturer::window(LastCapture& record, WindowBackgroundMode mode, WindowMiss* miss) {
    if (miss) *miss = WindowMiss::none;
    std::optional<WindowInfo> chosen;
    for (const WindowInfo& w : WindowServer::windowList()) {
        if (!w.layer || *w.layer != 0) continue;
        // Both sides must exceed 70: a 70 x 300 window is passed over and the search goes on to
        // the next one.
        if (w.bounds && w.bounds->width() > 70 && w.bounds->height() > 70 && w.onscreen) {
            chosen = w;
            break;
        }
    }
    if (!chosen) {
        if (miss) *miss = WindowMiss::noWindow;
        return {};
    }
    QImage image = WindowServer::grabWindow(chosen->number, true);
    // Tested before the null check, so a translucent window gives a full screen capture even when
    // its own grab failed, and miss stays none.
    if (chosen->alpha != 1.0) return fullscreen(record);
    if (image.isNull()) {
        Telemetry::shared().oops(QStringLiteral("window(mode:)"),
                                 QStringLiteral("Window grab failed, frontmost window: ") +
                                     chosen->describe());
        if (miss) *miss = WindowMiss::grabRefused;
        return {};
    }
    // Windows under 40 points high are strips of some panel, not what the user meant.
    const std::optional<ScreenInfo> screen =
        WindowServer::screenContaining(centreOf(QRectF(*chosen->bounds)));
    // The image is measured in pixels, so the limit grows with the screen's scale: at scale 2 it
    // is 80, and an image 79 pixels high becomes a full screen capture. Scale 1 is assumed when no
    // screen holds the window's centre.
    if (image.height() < int(40 * (screen ? screen->scale : 1.0))) return fullscreen(record);

    record.app = chosen->owner;
    record.window = chosen->name;
    const bool composite = mode == WindowBackgroundMode::wallpaper || mode == WindowBackgroundMode::solid;
    // Judged on the raw grab, before the switch below lays a background under it.
    record.backdropApplied = composite ? isEdgeTransparent(image) : false;
    switch (mode) {
    case WindowBackgroundMode::transparent:
        return image;
    case WindowBackgroundMode::trimmed:
        return cropShadows(image);
    case WindowBackgroundMode::wallpaper:
        return addWallpaper(image);
    case WindowBackgroundMode::solid: {
        const QString hex = Settings::shared().windowSolidColor();
        return addColor(image, PixelMagic::colorFromHex(hex, 1.0));
    }
    }
    // The switch has no default, so a mode outside its four cases returns the window as it was
    // grabbed.
    return image;
}
