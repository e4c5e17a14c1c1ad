/*
 * Carries input from Qt to the session and frames from the session to the screen. Mouse, wheel and
 * pinch events become CanvasEvent records with packed modifiers and a y-up point, and go to the
 * session's handlers. In the other direction the host asks for a repaint through update(), and
 * paintEvent has it render the dirty rectangle. Press, move and release share dragButton_ and
 * clickCount_, so a drag keeps the button and click count it began with. The wheel keeps its own
 * remainder between events.
 */
#include "editor/ShotView.h"

#include "core/Telemetry.h"
#include "editor/EditorSession.h"
#include "platform/Appearance.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QWheelEvent>

#include <cmath>

namespace {

quint32 packed(Qt::KeyboardModifiers m) {
    return KeyEvt::pack(VirtualKeys::modifiers(m));
}

// Momentum and phaseless events give None here; scrollEvent reports momentum in a field of its
// own.
CanvasEvent::Phase phaseOf(Qt::ScrollPhase phase) {
    switch (phase) {
    case Qt::ScrollBegin: return CanvasEvent::Phase::MayBegin;
    case Qt::ScrollUpdate: return CanvasEvent::Phase::Changed;
    case Qt::ScrollEnd: return CanvasEvent::Phase::Ended;
    default: return CanvasEvent::Phase::None;
    }
}

} // namespace

ShotView::ShotView(EditorSession& session, QWidget* parent) : QWidget(parent), session_(session) {
    // Without tracking, Qt sends moves only while a button is held, and mouseMoved would get no
    // hover positions.
    setMouseTracking(true);
    setAcceptDrops(true);
    // Qt no longer erases the background before paintEvent, so paintEvent has to cover the whole
    // dirty rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    host.setRepaintHandler([this] { update(); });
}

int ShotView::buttonNumber(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton: return 0;
    case Qt::RightButton: return 1;
    case Qt::MiddleButton: return 2;
    case Qt::BackButton: return 3;
    case Qt::ForwardButton: return 4;
    default: break;
    }
    // Further Qt buttons are single bits, so the bit's position is the number: 0x20 is halved five
    // times and gives 5, following on from forward at 4.
    int n = 0;
    for (quint32 b = button; b > 1; b >>= 1)
        ++n;
    return n;
}

bool ShotView::acceptsFile(const QString& path) {
    // Only the text after the last dot counts, in either case: "Shot.PNG" passes, "shot.png.txt"
    // does not. The file's content is not looked at.
    const QString ext = QFileInfo(path).suffix().toLower();
    return ext == "png" || ext == "jpg" || ext == "jpeg" || ext == "gif";
}

QPointF ShotView::viewPoint(QPointF w) const {
    // In a view 600 high a widget y of 20 becomes 580. The current height is used, so a point must
    // be converted again after a resize.
    return QPointF(w.x(), height() - w.y());
}

CanvasEvent ShotView::pointerEvent(const QMouseEvent& event, int clickCount) {
    CanvasEvent e;
    e.modifiers = packed(event.modifiers());
    e.clickCount = clickCount;
    return e;
}

CanvasEvent ShotView::scrollEvent(const QWheelEvent& event) {
    CanvasEvent e;
    e.modifiers = packed(event.modifiers());
    // A touchpad reports pixel deltas within a scroll phase; a mouse wheel reports notches of 120.
    e.touch = !event.pixelDelta().isNull() || event.phase() != Qt::NoScrollPhase;
    if (e.touch) {
        // Angle deltas are in eighths of a degree, so a touchpad without pixel deltas reports
        // degrees instead: 120 becomes 15.
        const QPointF d = event.pixelDelta().isNull() ? QPointF(event.angleDelta()) / 8.0 : QPointF(event.pixelDelta());
        e.deltaX = d.x();
        e.deltaY = d.y();
    } else {
        // Shift turns the wheel sideways on X; the zoom reads the vertical notch either way.
        QPointF a = QPointF(event.angleDelta()) / 120.0;
        if (a.y() == 0 && (event.modifiers() & Qt::ShiftModifier)) a = QPointF(0, a.x());
        e.deltaX = a.x();
        e.deltaY = a.y();
    }
    // Momentum fills momentumPhase and leaves phase at its default; other events do the reverse.
    if (event.phase() == Qt::ScrollMomentum) {
        e.momentumPhase = CanvasEvent::Phase::Changed;
    } else {
        e.phase = phaseOf(event.phase());
    }
    if (const QPointingDevice* device = event.pointingDevice()) e.deviceId = device->systemId();
    return e;
}

void ShotView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    // Once the canvas exists its checkerboard covers the whole view.
    if (!session_.painter.lcheckers) p.fillRect(event->rect(), palette().window());
    host.render(p, event->rect());
    session_.painter.frameShown();
    Q_EMIT framePainted();
}

void ShotView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    host.setSize(size());
    // The ratio is updated before resized() goes out, so directly connected receivers already see
    // the new one.
    session_.framer.dpr.set(devicePixelRatioF());
    Q_EMIT resized();
}

void ShotView::press(QMouseEvent* event, int clickCount) {
    const int button = buttonNumber(event->button());
    // The first button down owns the drag. Pressing right during a left drag still sends its own
    // mouseDown, but the drag goes on as button 0.
    if (dragButton_ < 0) dragButton_ = button;
    session_.handlers.mouseDown(pointerEvent(*event, clickCount), viewPoint(event->position()), button);
}

void ShotView::mousePressEvent(QMouseEvent* event) {
    clickCount_ = 1;
    press(event, 1);
}

// Qt delivers the second press of a double click as this event instead of a press, so it has to go
// through press() too. The count of 2 stays for the drag and release that follow.
void ShotView::mouseDoubleClickEvent(QMouseEvent* event) {
    clickCount_ = 2;
    press(event, 2);
}

void ShotView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF p = viewPoint(event->position());
    // A held button is not enough for a drag. If left and right are down and left, the owner, is
    // released, dragButton_ is -1 and later moves count as plain moves although right is still
    // held.
    if (event->buttons() == Qt::NoButton || dragButton_ < 0)
        session_.handlers.mouseMoved(pointerEvent(*event, 0), p);
    else
        session_.handlers.mouseDragged(pointerEvent(*event, clickCount_), p, dragButton_);
}

void ShotView::mouseReleaseEvent(QMouseEvent* event) {
    const int button = buttonNumber(event->button());
    session_.handlers.mouseUp(pointerEvent(*event, clickCount_), viewPoint(event->position()), button);
    // Cleared after mouseUp has run. The second test resets the state once no button is held, even
    // if the owner's release was not seen.
    if (button == dragButton_ || event->buttons() == Qt::NoButton) dragButton_ = -1;
    if (button == 0) forceTouchFired = false;
}

void ShotView::wheelEvent(QWheelEvent* event) {
    CanvasEvent e = scrollEvent(*event);
    if (!e.touch) {
        // A fine-resolution wheel sends parts of a notch; the zoom takes one step per whole notch.
        if (wheelNotches_ * e.deltaY < 0) wheelNotches_ = 0;
        // Parts of 0.4 add up as 0.4, 0.8 and 1.2: the first two pass on 0, the third passes on 1
        // and keeps 0.2. A change of direction drops the remainder first, so the old direction
        // doesn't delay the new one.
        wheelNotches_ += e.deltaY;
        e.deltaY = std::trunc(wheelNotches_);
        wheelNotches_ -= e.deltaY;
    }
    session_.handlers.scrollWheel(e, viewPoint(event->position()));
    event->accept();
}

bool ShotView::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        auto* g = static_cast<QNativeGestureEvent*>(event);
        CanvasEvent e;
        e.modifiers = packed(g->modifiers());
        // Zoom and end are the two gestures handled; the rest, the begin gesture included, go to
        // QWidget.
        if (g->gestureType() == Qt::ZoomNativeGesture) {
            e.magnification = g->value();
            e.phase = CanvasEvent::Phase::Changed;
        } else if (g->gestureType() == Qt::EndNativeGesture) {
            e.phase = CanvasEvent::Phase::Ended;
        } else {
            return QWidget::event(event);
        }
        session_.handlers.onMagnify(e, viewPoint(g->position()));
        return true;
    }
    return QWidget::event(event);
}

void ShotView::leaveEvent(QEvent* event) {
    session_.status.setCursor("default");
    QWidget::leaveEvent(event);
}

void ShotView::changeEvent(QEvent* event) {
    // The base class still gets the event afterwards.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) appearanceChanged();
    QWidget::changeEvent(event);
}

void ShotView::appearanceChanged() {
    // The desktop's appearance is the application palette (the window's own is set here).
    const bool dark = Appearance::isDark(QApplication::palette());
    session_.painter.setCheckers(dark);
    // Light: a 0.97 grey behind the canvas; dark: the desktop's own window colour.
    if (QWidget* w = window(); w && w != this) {
        if (dark) {
            // An empty palette removes the window's own one, so it inherits the application's
            // again.
            if (w->testAttribute(Qt::WA_SetPalette)) w->setPalette(QPalette());
        } else if (w->palette().color(QPalette::Window) != QColor::fromRgbF(0.97f, 0.97f, 0.97f)) {
            QPalette p = w->palette();
            p.setColor(QPalette::Window, QColor::fromRgbF(0.97f, 0.97f, 0.97f));
            w->setPalette(p);
        }
    }
}

void ShotView::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    // A drag with a source in this process is our own drag-out: never taken back in.
    if (!event->source() && !urls.isEmpty() && urls.first().isLocalFile() && acceptsFile(urls.first().toLocalFile()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void ShotView::dropEvent(QDropEvent* event) {
    // The first URL alone decides and is the one opened; further files in the same drop are
    // ignored.
    const QList<QUrl> urls = event->mimeData()->urls();
    if (event->source() || urls.isEmpty() || !urls.first().isLocalFile() ||
        !acceptsFile(urls.first().toLocalFile())) {
        event->ignore();
        return;
    }
    Telemetry::shared().preset("openImage", {{"method", "DragNDrop"}});
    event->acceptProposedAction();
    Q_EMIT imageDropped(urls.first().toLocalFile(),
                        session_.handlers.pointerToCanvas(viewPoint(event->position())));
}
