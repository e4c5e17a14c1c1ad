/*
 * Paints one pixmap and reports a click as soon as the left button goes down. Enter and leave swap
 * the picture through setImage, which also schedules the repaint; a null hover or normal image
 * leaves the current one in place.
 */
#include "ui/CtrlButtonHover.h"

#include <QMouseEvent>
#include <QPainter>

CtrlButtonHover::CtrlButtonHover(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
}

void CtrlButtonHover::setImage(const QPixmap& image) {
    image_ = image;
    update();
}

void CtrlButtonHover::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    QPainter p(this);
    // Size in points, not pixels: a 40-pixel image at ratio 2 is drawn 20 wide.
    const QSizeF s = image_.deviceIndependentSize();
    const QPointF at((width() - s.width()) / 2, (height() - s.height()) / 2);
    p.drawPixmap(QRectF(at, s), image_, QRectF(image_.rect()));
}

void CtrlButtonHover::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    if (window()->isActiveWindow() && !hoverImage.isNull()) setImage(hoverImage);
}

void CtrlButtonHover::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    if (window()->isActiveWindow() && !normalImage.isNull()) setImage(normalImage);
}

void CtrlButtonHover::mousePressEvent(QMouseEvent* event) {
    // Acts at once: no click tracking, highlight or state change.
    if (event->button() == Qt::LeftButton) {
        event->accept();
        Q_EMIT clicked(false);
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void CtrlButtonHover::mouseReleaseEvent(QMouseEvent* event) {
    // The base class is bypassed, as the click was already sent on press.
    event->accept();
}
