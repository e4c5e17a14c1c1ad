/*
 * Paints a flat button area whose outline, built from four corner radii and the widget's size,
 * serves both as the widget mask and as the shape filled with the highlight. Radius setters only
 * post a layout request, while a resize or a direct updateMask() call rebuilds the outline at
 * once. Pointer events set the highlight colour, and a left release emits the click signal.
 */
#include "ui/NSViewClickable.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>

NSViewClickable::NSViewClickable(QWidget* parent) : QWidget(parent) {
    updateMask();
}

void NSViewClickable::setCornerTR(double r) {
    tr_ = r;
    markNeedsLayout();
}
void NSViewClickable::setCornerTL(double r) {
    tl_ = r;
    markNeedsLayout();
}
void NSViewClickable::setCornerBR(double r) {
    br_ = r;
    markNeedsLayout();
}
void NSViewClickable::setCornerBL(double r) {
    bl_ = r;
    markNeedsLayout();
}

// Setting all four radii in a row queues a single event. updateMask() clears the flag, so a later
// change can queue again.
void NSViewClickable::markNeedsLayout() {
    if (layoutPending_) return;
    layoutPending_ = true;
    QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
}

void NSViewClickable::updateMask() {
    layoutPending_ = false;
    const QRectF b(QPointF(0, 0), QSizeF(size()));
    QPainterPath p;
    // Clockwise on screen from the top-left corner's end (y grows downward here).
    p.moveTo(b.left() + tl_, b.top());
    p.lineTo(b.right() - tr_, b.top());
    // Qt measures arc angles counter-clockwise from three o'clock, so -90 turns clockwise. At
    // width 100 and radius 3 the edge stops at x = 97 and the arc ends at (100, 3). A zero radius
    // leaves a square corner.
    if (tr_ > 0) p.arcTo(QRectF(b.right() - 2 * tr_, b.top(), 2 * tr_, 2 * tr_), 90, -90);
    p.lineTo(b.right(), b.bottom() - br_);
    if (br_ > 0) p.arcTo(QRectF(b.right() - 2 * br_, b.bottom() - 2 * br_, 2 * br_, 2 * br_), 0, -90);
    p.lineTo(b.left() + bl_, b.bottom());
    if (bl_ > 0) p.arcTo(QRectF(b.left(), b.bottom() - 2 * bl_, 2 * bl_, 2 * bl_), 270, -90);
    p.lineTo(b.left(), b.top() + tl_);
    if (tl_ > 0) p.arcTo(QRectF(b.left(), b.top(), 2 * tl_, 2 * tl_), 180, -90);
    p.closeSubpath();
    mask_ = p;
    if (!size().isEmpty()) setMask(QRegion(p.toFillPolygon().toPolygon()));
    update();
}

bool NSViewClickable::event(QEvent* event) {
    // A radius change reshapes the view at the next layout pass.
    if (event->type() == QEvent::LayoutRequest && layoutPending_) updateMask();
    return QWidget::event(event);
}

void NSViewClickable::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateMask();
}

void NSViewClickable::paintEvent(QPaintEvent*) {
    if (highlight_.alpha() == 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(mask_, highlight_);
}

void NSViewClickable::setHighlight(const QColor& c) {
    highlight_ = c;
    update();
}

void NSViewClickable::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    if (window()->isActiveWindow()) setHighlight(QColor::fromRgbF(0.6588f, 0.6588f, 0.6588f, 0.18f));
}

void NSViewClickable::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (window()->isActiveWindow()) setHighlight(Qt::transparent);
}

void NSViewClickable::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    setHighlight(QColor::fromRgbF(0.6588f, 0.6588f, 0.6588f, 0.28f));
    // Having accepted the press, the view also gets the matching release from Qt when the pointer
    // has moved off it.
    event->accept();
}

void NSViewClickable::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    // Acts on every release that follows a press, also outside the view.
    Q_EMIT clicked();
    setHighlight(Qt::transparent);
    event->accept();
}
