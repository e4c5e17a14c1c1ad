/*
 * Answers the platform calls from state a test sets up in memory. Every image is cut from one of
 * two pictures, the desktop or the wallpaper, by global rectangle. Requests such as revealing a
 * file are recorded and succeed, while a shortcut must be registered before a press of it emits
 * anything.
 */
#include "support/FakeDesktop.h"

#include <QPainter>

namespace {

// The part of a global-coordinate picture under the rectangle, black where the picture ends.
QImage cut(const QImage& picture, const QRect& global) {
    // A null image, not a black one, comes back when there is no picture or no area.
    if (picture.isNull() || global.isEmpty()) return {};
    QImage out(global.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::black);
    QPainter p(&out);
    p.drawImage(QPoint(0, 0), picture, global);
    return out;
}

} // namespace

FakeDesktop::FakeDesktop(const QList<QRect>& screenFrames) {
    QRect all;
    for (int i = 0; i < screenFrames.size(); ++i) {
        screenList << ScreenInfo{QStringLiteral("FAKE-%1").arg(i), screenFrames[i], 1.0, i == 0};
        all |= screenFrames[i];
    }
    // Uniting with the origin pixel keeps the size at least 1x1. Pixel (x, y) is global (x, y), so
    // screens ending at right() 799 need width 800.
    const QRect covered = all.united(QRect(0, 0, 1, 1));
    picture = QImage(covered.right() + 1, covered.bottom() + 1, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::black);
}

QImage FakeDesktop::grabRect(const QRect& global) {
    return cut(picture, global);
}

QImage FakeDesktop::grabWindow(quint32 number) {
    // Cuts from the shared picture, so whatever is painted over the window shows too.
    for (const WindowInfo& w : windows)
        if (w.number == number && w.bounds) return cut(picture, *w.bounds);
    return {};
}

ShortcutGrab FakeDesktop::registerShortcut(const Shortcut& shortcut) {
    if (heldElsewhere.contains(shortcut))
        return {ShortcutGrab::Outcome::conflict, "Another program holds " + shortcut.displayText()};
    registered_.append(shortcut);
    return {ShortcutGrab::Outcome::grabbed, {}};
}

bool FakeDesktop::press(const Shortcut& shortcut) {
    if (!registered_.contains(shortcut)) return false;
    Q_EMIT pressed(shortcut);
    Q_EMIT released(shortcut);
    return true;
}

QImage FakeDesktop::rootPixmapImage(const QRect& global) {
    return cut(wallpaper, global);
}

DesktopResult FakeDesktop::revealFile(const QString& path) {
    revealed << path;
    return DesktopResult::ok();
}

DesktopResult FakeDesktop::setLaunchAtLogin(bool on) {
    launchAtLogin = on;
    return DesktopResult::ok();
}

DesktopResult FakeDesktop::forceActivate(QWidget* window) {
    if (!window) return DesktopResult::notAvailable(QStringLiteral("No window"));
    activated << window;
    return DesktopResult::ok();
}
