/*
 * Turns a press and a long enough move into a drag started through initiateHook, and passes the
 * tooltip text to the owner's callbacks. A press records pressedAt_, a move past the drag distance
 * calls initiate, and a release without a drag is reported as a click event. pressedAt_ is set
 * only while a press is open, and dragged_ keeps one press from starting two drags.
 */
#include "ui/CtrlDragOut.h"

#include "core/Telemetry.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace {

// A page with a corner turned and an arrow leaving it, 20 × 20 points at twice the pixels.
QIcon handleIcon() {
    QPixmap pm(40, 40);
    pm.fill(Qt::transparent);
    // The ratio is set before the painter opens, so the drawing below uses 20 by 20 coordinates on
    // 40 pixels.
    pm.setDevicePixelRatio(2);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 90, 90), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(11, 17), QPointF(4, 17), QPointF(4, 3), QPointF(11, 3), QPointF(14, 6),
                              QPointF(14, 9)}));
    p.drawLine(QPointF(10, 10), QPointF(17, 17));
    p.drawPolyline(QPolygonF({QPointF(12, 17), QPointF(17, 17), QPointF(17, 12)}));
    return QIcon(pm);
}

} // namespace

CtrlDragOut::CtrlDragOut(QWidget* parent) : QPushButton(parent) {
    setFlat(true);
    setIcon(handleIcon());
    setIconSize(QSize(20, 20));
    setFixedSize(24, 28);
    setFocusPolicy(Qt::NoFocus); // the keys stay with the window it sits in
    setCursor(Qt::OpenHandCursor);
    setMouseTracking(true);
}

void CtrlDragOut::setHoldImage(const QImage& image, const QString& name) {
    holdImage_ = image;
    holdName_ = name;
}

void CtrlDragOut::clearHoldImage() {
    holdImage_.reset();
    holdName_.reset();
}

bool CtrlDragOut::initiate(QWidget* view, QPoint pos, const QString& method) {
    // Sent before the hook is checked, so a refused attempt is counted too.
    Telemetry::shared().preset("dragout", {{"method", method}});
    if (!initiateHook) {
        Telemetry::shared().oops("initiate(view:event:)", "Drag-out is not available");
        return false;
    }
    return initiateHook(view, pos);
}

void CtrlDragOut::mousePressEvent(QMouseEvent* event) {
    // The button's own click handling never runs: a press is the start of a drag.
    if (event->button() != Qt::LeftButton) return;
    pressedAt_ = event->position().toPoint();
    dragged_ = false;
    setCursor(Qt::ClosedHandCursor);
}

void CtrlDragOut::mouseMoveEvent(QMouseEvent* event) {
    if (!tooltipTaken_) {
        tooltipTaken_ = true;
        tooltipCached_ = toolTip();
        setToolTip(QString());
    }
    if (tooltipCallback) {
        const double x = mapTo(window(), event->position()).x();
        tooltipCallback(tooltipCached_, int(std::lround(x)));
    }
    if (!pressedAt_ || dragged_ || !(event->buttons() & Qt::LeftButton)) return;
    // Manhattan length adds both axes: a move of 6 right and 4 down counts as 10, which starts a
    // drag when the distance is 10.
    if ((event->position().toPoint() - *pressedAt_).manhattanLength() < QApplication::startDragDistance())
        return;
    // Set before initiate, which blocks until the drop: a move delivered meanwhile must not start
    // a second drag.
    dragged_ = true;
    const QPoint at = *pressedAt_;
    initiate(this, at, "toolbar");
    // The drag has ended (dropped or refused): no release reaches the button after it.
    pressedAt_.reset();
    setCursor(Qt::OpenHandCursor);
}

void CtrlDragOut::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressedAt_) return;
    const bool dragged = dragged_;
    pressedAt_.reset();
    dragged_ = false;
    setCursor(Qt::OpenHandCursor);
    if (!dragged) Telemetry::shared().event("draggerClick", {{"method", "toolbar"}});
}

void CtrlDragOut::leaveEvent(QEvent* event) {
    QPushButton::leaveEvent(event);
    if (tooltipCallbackHide) tooltipCallbackHide();
}
