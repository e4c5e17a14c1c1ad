/*
 * Shows an image scaled to fit and tells a drag from a click on it. Press, move and release share
 * pressedAt_ and dragged_: a move past the drag distance hands over to CtrlDragOut::initiate, and
 * a release with no drag emits clicked. Along the way updateCursorAt picks the cursor from the
 * pointer's position.
 */
#include "ui/CtrlDragOutView.h"

#include "ui/CtrlDragOut.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kArrowSide = 15;
constexpr int kArrowMinWidth = 100;
} // namespace

CtrlDragOutView::CtrlDragOutView(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setCursor(Qt::OpenHandCursor);
}

void CtrlDragOutView::setImage(const QImage& image) {
    image_ = image;
    update();
}

void CtrlDragOutView::clearImage() {
    image_ = QImage();
    update();
}

QRect CtrlDragOutView::arrowRect() const {
    // At width 101 this is 15 by 15; at 100 the width is 0, and an empty rectangle contains no
    // point.
    return QRect(0, 0, width() > kArrowMinWidth ? kArrowSide : 0, kArrowSide);
}

void CtrlDragOutView::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // A 400 by 200 image in a 100 by 100 view becomes 100 by 50, placed at y 25.
    const QSize fit = image_.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fit.width()) / 2, (height() - fit.height()) / 2), fit);
    p.drawImage(target, image_);
}

void CtrlDragOutView::updateCursorAt(QPoint pos, bool pressed) {
    if (arrowRect().contains(pos))
        setCursor(Qt::ArrowCursor);
    else
        setCursor(pressed ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
}

void CtrlDragOutView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressedAt_ = event->position().toPoint();
    dragged_ = false;
    updateCursorAt(*pressedAt_, true);
}

void CtrlDragOutView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (!pressedAt_ || dragged_ || !(event->buttons() & Qt::LeftButton)) {
        updateCursorAt(pos, false);
        return;
    }
    if ((pos - *pressedAt_).manhattanLength() < QApplication::startDragDistance()) return;
    dragged_ = true;
    const QPoint at = *pressedAt_;
    CtrlDragOut::initiate(this, at, "preview");
    pressedAt_.reset();
    // The pointer may have moved far during the blocking drag, so its position is read afresh, not
    // taken from the event.
    updateCursorAt(mapFromGlobal(QCursor::pos()), false);
}

void CtrlDragOutView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressedAt_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const bool dragged = dragged_;
    pressedAt_.reset();
    dragged_ = false;
    updateCursorAt(event->position().toPoint(), false);
    // Emitted last, when the press state is already cleared for the next press.
    if (!dragged) Q_EMIT clicked();
}
