/*
 * Forwards questions about screens, windows, grabs and the pointer to the session's backends, and
 * sends pointer, wheel and cursor requests to SyntheticInput. Around those calls it adds what does
 * not depend on the backend: choosing a screen, moving between global and root coordinates,
 * checking rectangles, and painting shadows and cursors.
 */
#include "platform/WindowServer.h"

#include "platform/PlatformBackends.h"
#include "platform/SyntheticInput.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

// Qt's screen geometry is compared in root coordinates, so the frame is first moved by the root
// origin, which is what global (0, 0) maps to. The match must be exact; null when no Qt screen has
// this rectangle.
QScreen* ScreenInfo::qscreen() const {
    const QPoint origin = WindowServer::globalToRoot(QPoint());
    for (QScreen* s : QGuiApplication::screens()) {
        if (s->geometry() == frame.translated(origin)) return s;
    }
    return nullptr;
}

QString WindowInfo::describe() const {
    // Titles and application names stay out of this text: it goes into error reports.
    QString text = QStringLiteral("{number: 0x%1, layer: %2, type: %3, onscreen: %4, alpha: %5")
                       .arg(number, 0, 16)
                       .arg(layer ? QString::number(*layer) : QStringLiteral("none"))
                       .arg(type.isEmpty() ? QStringLiteral("none") : type)
                       .arg(onscreen ? 1 : 0)
                       .arg(alpha);
    if (bounds) {
        text += QStringLiteral(", bounds: (%1, %2, %3, %4)")
                    .arg(bounds->x())
                    .arg(bounds->y())
                    .arg(bounds->width())
                    .arg(bounds->height());
    }
    return text + "}";
}

bool WindowServer::available() {
    return PlatformBackends::grabber().available();
}

QList<ScreenInfo> WindowServer::screens() {
    return PlatformBackends::grabber().screens();
}

// The screen under the pointer, else the first in the list; none only when there are no screens.
std::optional<ScreenInfo> WindowServer::mainScreen() {
    const QList<ScreenInfo> list = screens();
    if (list.isEmpty()) return std::nullopt;
    const QPoint p = pointer();
    for (const ScreenInfo& s : list)
        if (s.frame.contains(p)) return s;
    return list.first();
}

std::optional<ScreenInfo> WindowServer::screenContaining(QPointF global) {
    for (const ScreenInfo& s : screens()) {
        // QRectF counts its far edges as inside, so a point on the border of two screens matches
        // both and the first listed wins: x = 1920 belongs to a screen spanning 0 to 1920 as well
        // as to the one starting there.
        if (QRectF(s.frame).contains(global)) return s;
    }
    return std::nullopt;
}

// With a root origin of (1920, 0), global (-1920, 0) becomes root (0, 0); rootToGlobal is the
// exact inverse.
QPoint WindowServer::globalToRoot(QPoint global) {
    return global + PlatformBackends::grabber().rootOrigin();
}

QPoint WindowServer::rootToGlobal(QPoint root) {
    return root - PlatformBackends::grabber().rootOrigin();
}

quint32 WindowServer::activeWindow() {
    return PlatformBackends::windows().activeWindow();
}

QList<WindowInfo> WindowServer::windowList() {
    return PlatformBackends::windows().windowList();
}

QImage WindowServer::grabRect(const QRect& global) {
    if (global.isEmpty()) return {};
    // X coordinates are 16 bits: nothing lies beyond them, and moving such a rectangle would overflow.
    const auto inRange = [](int v) { return v >= -32768 && v <= 32767; };
    // The far corner counts too: a rectangle at x = 32000 that is 1000 wide ends at 32999 and
    // gives a null image.
    if (!inRange(global.left()) || !inRange(global.top()) || !inRange(global.right()) ||
        !inRange(global.bottom()))
        return {};
    return PlatformBackends::grabber().grabRect(global);
}

void WindowServer::prepareGrabs(bool forGrabSoon, int segment) {
    PlatformBackends::grabber().prepareGrabs(forGrabSoon, segment);
}

GrabSegmentNotices& GrabSegmentNotices::shared() {
    // Never deleted, so the object stays valid for code that still runs while statics are
    // destroyed at exit.
    static GrabSegmentNotices* notices = new GrabSegmentNotices;
    return *notices;
}

int WindowServer::shareGrabSegment() {
    return PlatformBackends::grabber().shareGrabSegment();
}

void WindowServer::lendGrabSegment(bool lent) {
    PlatformBackends::grabber().lendGrabSegment(lent);
}

void WindowServer::releaseGrabMemory() {
    PlatformBackends::grabber().releaseGrabMemory();
}

QMargins WindowServer::shadowMargins() {
    // The margins must hold the shadow of addShadowMargin, which spreads 14 pixels and is moved
    // down by 6: it needs 14 at the sides, 8 at the top and 20 at the bottom. Enlarging the shadow
    // there means checking these numbers.
    return QMargins(20, 14, 20, 26);
}

QImage WindowServer::grabWindow(quint32 number, bool shadow) {
    QImage window = PlatformBackends::windows().grabWindow(number);
    // A null image goes back as it is, so an unknown window does not turn into a picture of a bare
    // shadow.
    if (window.isNull() || !shadow) return window;
    return addShadowMargin(window);
}

QImage WindowServer::addShadowMargin(const QImage& window) {
    const QMargins m = shadowMargins();
    // A window of 100 by 80 gives an image of 140 by 120, transparent until painted.
    QImage out(window.size().grownBy(m), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setPen(Qt::NoPen);
    // A soft shadow, darkest under the window and fading out over the margin; it stays well below the
    // opacity that counts as window content.
    const QRect under = QRect(QPoint(m.left(), m.top()), window.size()).translated(0, 6);
    const int steps = 14;
    // The rectangles overlap and their faint blacks add up: the outermost ring gets one layer of
    // alpha 7, the ring next to the shifted rectangle all 14, about a third of full opacity.
    for (int i = steps; i >= 1; --i) {
        p.setBrush(QColor(0, 0, 0, 7));
        p.drawRoundedRect(under.adjusted(-i, -i, i, i), i, i);
    }
    p.setBrush(QColor(0, 0, 0, 20));
    p.drawRect(under);
    // Painted last so that it covers the shadow beneath it; translucent parts of the window let
    // the shadow through.
    p.drawImage(m.left(), m.top(), window);
    p.end();
    return out;
}

QPoint WindowServer::pointer() {
    // An unknown position becomes (0, 0), which callers cannot tell from a pointer that is really
    // there.
    return PlatformBackends::grabber().pointer().value_or(QPoint());
}

bool WindowServer::movePointer(QPoint global) {
    return SyntheticInput::movePointer(global);
}

bool WindowServer::scrollWheel(int clicks) {
    return SyntheticInput::wheel(clicks);
}

void WindowServer::hideCursor() {
    SyntheticInput::hideCursor();
}

void WindowServer::showCursor() {
    SyntheticInput::showCursor();
}

std::optional<WindowServer::CursorImage> WindowServer::cursorImage() {
    return PlatformBackends::grabber().cursorImage();
}

void WindowServer::drawCursor(QImage& image, const QRect& global, double scale) {
    const std::optional<CursorImage> cursor = cursorImage();
    if (!cursor || cursor->image.isNull() || image.isNull()) return;
    // The hotspot is the point of the cursor image that sits on the pointer position, so it is
    // subtracted to find the image's corner. Position (500, 300), hotspot (4, 4), a grab starting
    // at (100, 100) and scale 2 put that corner at (792, 392). The size is scaled alike, and what
    // falls outside the image is clipped.
    const QPointF topLeft = QPointF(cursor->position - cursor->hotspot - global.topLeft()) * scale;
    QPainter p(&image);
    p.drawImage(QRectF(topLeft, QSizeF(cursor->image.size()) * scale), cursor->image);
}
