/*
 * Runs the area selection from opening the overlay to handing over a rectangle. A timer and the
 * mouse events both feed pointerMoved, which keeps the overlay on the pointer's screen until a
 * press starts the drag; the release ends it and calls onSelection. The cut-out is kept y up while
 * painting, events and the reported rectangle are y down, so y is flipped between them. The
 * overlay does not close itself: that is left to closeRegionSelector or the next
 * showRegionSelector.
 */
#include "capture/RegionSelector.h"

#include "capture/CrosshairView.h"
#include "core/Trace.h"
#include "platform/Compositor.h"
#include "platform/Dispatch.h"
#include "platform/PointerGrab.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

#include <cmath>
#include <cstdio>

QPointer<RegionSelector> currentRegionSelector;

namespace {

QString stampOf(const QRect& frame) {
    return QString::number(double(frame.x())) + QString::number(double(frame.y())) +
           QString::number(double(frame.width())) + QString::number(double(frame.height()));
}

double halfAway(double v) {
    return std::round(v);
}

} // namespace

RegionSelector::RegionSelector(bool freeze) : QWidget(nullptr) {
    // A live overlay needs a compositor: without one its transparent pixels are black, so it shows the
    // screen as it was at the start instead.
    screenFreeze = freeze || Compositor::running() == std::optional<bool>(false);
    // Bypassing the window manager also means that no manager hands the overlay the focus, which
    // is why activate() grabs the keyboard.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint |
                   Qt::Tool);
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Translucency has to be set before the native window exists, so before followMouseScreen
    // shows the overlay for the first time.
    setAttribute(Qt::WA_TranslucentBackground, !screenFreeze);
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    view_ = new CrosshairView(this);
    // Already shows the overlay and, for a frozen one, takes the picture. Called from the
    // constructor, it runs this class's own version even in a subclass.
    followMouseScreen();
    // The pointer is followed across screens even where the overlay does not cover them.
    monitor_.setInterval(16);
    connect(&monitor_, &QTimer::timeout, this, [this] {
        holdPointer();
        pointerMoved(WindowServer::pointer());
    });
    monitor_.start();
}

RegionSelector::~RegionSelector() {
    monitor_.stop();
    releasePointer();
    releaseKeyboard();
}

void RegionSelector::holdPointer() {
    // While the user selects, the press and the drag are the overlay's alone: without a grab they can
    // reach the window below where the overlay is not on top, which then selects text or starts a drag
    // of its own. The server refuses a grab until the overlay is mapped: it is asked again at each tick.
    // Another client may hold the pointer for a while (a menu, a drag): asked again at each tick as well.
    if (pointerHeld_ || state == State::scrolling || !isVisible() || !windowHandle()) return;
    pointerHeld_ = PointerGrab::take(this);
}

void RegionSelector::releasePointer() {
    if (!pointerHeld_) return;
    pointerHeld_ = false;
    PointerGrab::release(this);
}

// Added to x + 1 before rounding down, so -1 leaves the column as it is: 100.4 becomes 100.
double RegionSelector::pixelAlignment() const {
    // X reports the pointer's own pixel, the way high-density screens report it: no column shift.
    return -1;
}

// Works before the press only, so a drag stays on the screen where it began. On an unchanged
// screen it just repaints, which moves the guides; in a gap between screens the overlay stays
// where it was.
void RegionSelector::followMouseScreen() {
    if (state != State::selectingScreen) return;
    const QPointF p = mouseLocation ? *mouseLocation : QPointF(WindowServer::pointer());
    std::optional<ScreenInfo> target;
    for (const ScreenInfo& s : WindowServer::screens()) {
        if (QRectF(s.frame).contains(p)) {
            target = s;
            break;
        }
    }
    if (!target) return;
    const QString stamp = stampOf(target->frame);
    if (stamp == currentScreenStamp) {
        redraw();
        return;
    }
    currentScreenStamp = stamp;
    // Taken before the overlay moves to this screen, else it would be in its own picture.
    if (screenFreeze) frozenImg = captureFrozenScreen(*target);
    screen_ = target;
    setGeometry(QRect(WindowServer::globalToRoot(target->frame.topLeft()), target->frame.size()));
    view_->setGeometry(0, 0, target->frame.width(), target->frame.height());
    const bool wasVisible = isVisible();
    if (!wasVisible) show();
    if (screenFreeze && !isActiveWindow()) activate();
    raise();
    redraw();
}

// Asks for activation, then checks twice at 50 ms steps: the first check asks once more, the
// second only traces a failure, and only if the keyboard grab is missing too.
void RegionSelector::activate() {
    raise();
    activateWindow();
    // Escape has to reach the overlay whatever window has the focus.
    grabKeyboard();
    QPointer<RegionSelector> self(this);
    Dispatch::after(0.05, [self] {
        if (!self || self->isActiveWindow()) return;
        self->raise();
        self->activateWindow();
        Dispatch::after(0.05, [self] {
            if (self && !self->isActiveWindow() && !self->keyboardGrabber() && tracing())
                std::fprintf(stderr, "Failed to activate app for RegionSelector, no matter what \n");
        });
    });
}

void RegionSelector::redraw() {
    viewSet = true;
    view_->update();
}

// The hint's frame is in window coordinates, y up. It goes 10 below the cut-out, or above it if
// that comes closer than 6 to the screen's bottom: with a text 15 high, a cut-out at y 100 puts it
// at 75, while one at y 20 would give -5 and sends it above.
void RegionSelector::showHint(const std::optional<QString>& text) {
    if (text) hintText = *text;
    if (state == State::scrolling && !hintText.isEmpty()) {
        // Has to be the font paintContent draws with, or the text would not fit the frame measured
        // here.
        QFont font = QApplication::font();
        font.setPixelSize(12);
        font.setWeight(QFont::Medium);
        const QFontMetricsF metrics(font);
        const QSizeF size = metrics.size(Qt::TextSingleLine, hintText);
        double y = currentCutout.y() - size.height() - 10;
        if (y < 6) y = currentCutout.y() + currentCutout.height() + 10;
        const double x = currentCutout.center().x() - size.width() / 2;
        hintFrame_ = QRectF(halfAway(x), halfAway(y), halfAway(size.width()), halfAway(size.height()));
    }
    view_->update();
}

QPointF RegionSelector::windowLocation(const QPointF& local) const {
    return {local.x(), height() - local.y()};
}

// The upper edge, y + height, becomes the widget's y: on a screen 1080 high, y 200 with height 300
// gives 1080 - 500 = 580.
QRectF RegionSelector::toWidget(const QRectF& r) const {
    const QRectF n = r.normalized();
    return {n.x(), height() - n.y() - n.height(), n.width(), n.height()};
}

void RegionSelector::mousePressEvent(QMouseEvent* event) {
    if (state != State::selectingScreen || event->button() != Qt::LeftButton) return;
    if (pickingWindow) {
        updateHover();
        if (hoveredWindow && onWindowPicked) onWindowPicked(*hoveredWindow);
        return;
    }
    state = State::dragging;
    const double a = pixelAlignment();
    const QPointF p = windowLocation(event->position());
    dragStart = QPointF(std::floor(p.x() + 1 + a), std::floor(p.y()));
    currentCutout = QRectF();
    redraw();
}

void RegionSelector::mouseMoveEvent(QMouseEvent* event) {
    if (state == State::selectingScreen) {
        pointerMoved(event->globalPosition() - QPointF(WindowServer::globalToRoot(QPoint())));
        return;
    }
    if (state != State::dragging) return;
    const double a = pixelAlignment();
    const QPointF p = windowLocation(event->position());
    double gx = std::floor(p.x() + 1 + a), gy = std::floor(p.y());
    const double sx = dragStart.x(), sy = dragStart.y();
    // The corrections depend on the drag's direction. Up from y 980 to 1030 gives y 981 and height
    // 50, down to 930 gives y 930 and height 50. Left from x 300 to 100 gives x 100 and width 199,
    // right to 500 gives x 300 and width 200.
    const double ey = sy < gy ? 1 : 0;
    const double ew = gx < sx ? -1 : 0;
    const double screenWidth = screen_ ? screen_->frame.width() : 0;
    // At the screen's outer edge the pointer gets no further than the last column, so the edge is
    // moved out by one: on a screen 1920 wide, 1919 becomes 1920.
    if (gx > sx && gx == screenWidth - 1) gx += 1;
    currentCutout =
        QRectF(std::min(gx, sx), std::min(gy, sy) + ey, std::abs(gx - sx) + ew, std::abs(gy - sy));
    if (screen_)
        currentCutout =
            currentCutout.intersected(QRectF(0, 0, screen_->frame.width(), screen_->frame.height()));
    redraw();
}

void RegionSelector::mouseReleaseEvent(QMouseEvent* event) {
    if (state != State::dragging || event->button() != Qt::LeftButton) return;
    finishSelection();
}

// The state changes before the grab is released, because in the dragging state the next tick of
// holdPointer would take the pointer again.
void RegionSelector::finishSelection() {
    state = State::scrolling;
    // From here on the pointer and the scrolling capture's wheel clicks belong to the windows under the
    // region.
    releasePointer();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const QRectF c = currentCutout.normalized();
    const QPointF origin = screen_ ? QPointF(screen_->frame.topLeft()) : QPointF();
    // On a screen 1080 high whose frame starts at (1920, 0), a cut-out at x 10, y 200, 300 high is
    // reported at x 1930, y 1080 - 500 = 580.
    const double screenHeight = screen_ ? screen_->frame.height() : height();
    // Window coordinates (y up on the covered screen) → global coordinates (y down from the first screen).
    const QRectF global(origin.x() + c.x(), origin.y() + screenHeight - (c.y() + c.height()), c.width(),
                        c.height());
    redraw();
    // A click without a drag is reported too, with zero size: the receiver has to sort it out.
    if (onSelection) {
        onSelection(QRectF(halfAway(global.x()), halfAway(global.y()), halfAway(global.width()),
                           halfAway(global.height())));
    }
}

void RegionSelector::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        escapePressed();
        return;
    }
    if (event->key() == Qt::Key_Space && allowWindowPick && state == State::selectingScreen) {
        pickingWindow = !pickingWindow;
        if (pickingWindow) pickList_ = WindowServer::windowList();
        updateHover();
        redraw();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The selector stays open until the receiver of the zero rectangle closes it. Once a selection is
// finished, Escape does nothing here.
void RegionSelector::escapePressed() {
    if (state == State::scrolling) return;
    if (onSelection) onSelection(QRectF(0, 0, 0, 0));
}

void RegionSelector::pointerMoved(QPointF global) {
    if (mouseLocation && *mouseLocation == global) return;
    mouseLocation = global;
    if (pickingWindow) updateHover();
    followMouseScreen();
}

// The first listed window of layer 0 under the pointer wins. The overlay lies under the pointer as
// well and is skipped by its window number.
void RegionSelector::updateHover() {
    hoveredWindow.reset();
    const QPointF p = mouseLocation ? *mouseLocation : QPointF(WindowServer::pointer());
    if (pickList_.isEmpty()) pickList_ = WindowServer::windowList();
    for (const WindowInfo& w : pickList_) {
        if (w.number == quint32(winId())) continue;
        if (w.layer && *w.layer == 0 && w.bounds && QRectF(*w.bounds).contains(p)) {
            hoveredWindow = w;
            break;
        }
    }
}

void RegionSelector::paintContent(QPainter& painter) {
    const QRectF bounds = rect();
    if (screenFreeze && !frozenImg.isNull())
        painter.drawImage(bounds, frozenImg);
    else
        painter.fillRect(bounds, QColor(128, 128, 128, 1)); // invisible, but the whole screen takes the mouse

    if (pickingWindow) {
        if (hoveredWindow && hoveredWindow->bounds && screen_) {
            const QRectF r = QRectF(*hoveredWindow->bounds).translated(-QPointF(screen_->frame.topLeft()));
            painter.fillRect(r, QColor(80, 140, 255, 90));
        }
        return;
    }
    const bool hasCutout = !currentCutout.isEmpty();
    if (state != State::selectingScreen) {
        QPainterPath shape;
        // The odd-even rule makes the inner rectangle a hole in the dimming, one pixel larger on
        // each side to leave room for the outer border line.
        shape.setFillRule(Qt::OddEvenFill);
        shape.addRect(bounds);
        if (hasCutout) shape.addRect(toWidget(currentCutout).adjusted(-1, -1, 1, 1));
        painter.fillPath(shape, QColor(0, 0, 0, 102));
    }
    if (hasCutout) {
        const QRectF c = toWidget(currentCutout);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(255, 255, 255, 102), 1));
        // Half-pixel offsets put a one-pixel pen on whole pixels: for a cut-out starting at x 100,
        // the light line fills column 100 and the dark one column 99.
        painter.drawRect(c.adjusted(0.5, 0.5, -0.5, -0.5));
        painter.setPen(QPen(QColor(0, 0, 0, 153), 1));
        painter.drawRect(c.adjusted(-0.5, -0.5, 0.5, 0.5));
    }
    if (state == State::selectingScreen) {
        const QPointF global = mouseLocation ? *mouseLocation : QPointF(WindowServer::pointer());
        const QPointF p = global - (screen_ ? QPointF(screen_->frame.topLeft()) : QPointF());
        const double hy = std::floor(p.y()) + 0.5, vx = std::floor(p.x()) + 0.5;
        // The dash period is 6 pixels: black covers 0 to 2 and white, shifted by 3, covers 3 to 5,
        // so the two never overlap.
        for (int pass = 0; pass < 2; ++pass) {
            QPen pen(pass == 0 ? Qt::white : Qt::black, 1);
            pen.setDashPattern({2, 4});
            pen.setDashOffset(pass == 0 ? 3 : 0);
            painter.setPen(pen);
            painter.drawLine(QPointF(0, hy), QPointF(bounds.width(), hy));
            painter.drawLine(QPointF(vx, 0), QPointF(vx, bounds.height()));
        }
    }
    if (state == State::scrolling && !hintText.isEmpty() && !hintFrame_.isEmpty()) {
        const QRectF text = toWidget(hintFrame_);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 128));
        painter.drawRoundedRect(text.adjusted(-8, -6, 8, 6), 8, 8);
        QFont font = QApplication::font();
        font.setPixelSize(12);
        font.setWeight(QFont::Medium);
        painter.setFont(font);
        painter.setPen(QColor::fromRgbF(0.95f, 0.95f, 0.95f));
        painter.drawText(text, Qt::AlignCenter, hintText);
    }
}

namespace {

// Can be called from the selector's own onSelection, inside its event handler, so deletion is left
// to the event loop. The grabs and the window must not wait for that and go at once.
void closeSelectorWindow() {
    if (RegionSelector* old = currentRegionSelector.data()) {
        currentRegionSelector.clear();
        old->releasePointer();
        old->releaseKeyboard();
        old->hide();
        old->deleteLater();
    }
}

} // namespace

RegionSelector* showRegionSelector(bool freeze, std::function<void(const QRectF&)> onSelection) {
    // The desktop the caller just handed over is for this selector: only the old window goes.
    closeSelectorWindow();
    // The constructor already takes the frozen picture, so a desktop image has to be set before
    // this call.
    auto* selector = new RegionSelector(freeze);
    currentRegionSelector = selector;
    selector->onSelection = std::move(onSelection);
    return selector;
}

namespace {

// The desktop as it was just before the selector opened, when the caller has it (setFrozenDesktop).
QImage frozenDesktop;
QRect frozenDesktopRect;

} // namespace

void setFrozenDesktop(const QImage& desktop, const QRect& rect) {
    frozenDesktop = desktop;
    frozenDesktopRect = rect;
}

void closeRegionSelector() {
    setFrozenDesktop({}, {});
    closeSelectorWindow();
}

QImage croppedFrozenImage() {
    RegionSelector* selector = currentRegionSelector.data();
    if (!selector || !selector->screenFreeze || selector->frozenImg.isNull()) return {};
    const double s = selector->screen() ? selector->screen()->scale : 1.0;
    const QRectF c = selector->currentCutout.normalized();
    const QImage& img = selector->frozenImg;
    // Points become pixels and y is flipped against the image height: at scale 2 with an image
    // 2160 high, y 200 and height 300 give a top of 2160 - (400 + 600) = 1160.
    const QRect crop(int(std::round(c.x() * s)), int(std::round(img.height() - (c.y() * s + c.height() * s))),
                     int(std::round(c.width() * s)), int(std::round(c.height() * s)));
    // QImage::copy takes a null rectangle to mean the whole image, so an empty cut-out has to end
    // here.
    if (crop.isEmpty()) return {};
    return img.copy(crop);
}

QImage frozenScreenImage(const ScreenInfo& screen) {
    return WindowServer::grabRect(screen.frame);
}

// The provider's answer is final even if its image is null; only no answer at all moves on to the
// desktop image.
QImage captureFrozenScreen(const ScreenInfo& screen) {
    if (frozenScreenSource) {
        if (std::optional<QImage> own = frozenScreenSource(screen)) return *own;
    }
    // Cut from the desktop taken a moment ago rather than read from the server again (at 4K a grab is a
    // good part of the time before the overlay shows).
    if (!frozenDesktop.isNull() && frozenDesktopRect.contains(screen.frame)) {
        if (frozenDesktopRect == screen.frame) return frozenDesktop;
        return frozenDesktop.copy(screen.frame.translated(-frozenDesktopRect.topLeft()));
    }
    return frozenScreenImage(screen);
}
