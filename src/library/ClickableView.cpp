/*
 * Lets QWidget handle the press first, then calls onClick for the left button.
 */
#include "library/ClickableView.h"

#include <QMouseEvent>

void ClickableView::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && onClick) onClick();
}
