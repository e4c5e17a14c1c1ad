/*
 * Draws the picture centred in the view and calls onClick, if set, on a left press.
 */
#include "library/ClickableImageView.h"

#include <QMouseEvent>
#include <QPainter>

void ClickableImageView::setImage(const QImage& image) {
    image_ = image;
    update();
}

void ClickableImageView::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && onClick) onClick();
}

void ClickableImageView::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // A 400 by 200 picture in a 100 by 100 view becomes 100 by 50, drawn from y = 25.
    const QSizeF fitted = QSizeF(image_.size()).scaled(size(), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    p.drawImage(target, image_);
}
