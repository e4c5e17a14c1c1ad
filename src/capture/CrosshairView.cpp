/*
 * Hands painting to the selector's paintContent(), lets mouse events through to what lies beneath,
 * and sets the cross cursor again after each resize.
 */
#include "capture/CrosshairView.h"

#include "capture/RegionSelector.h"

#include <QPainter>

CrosshairView::CrosshairView(RegionSelector* selector) : QWidget(selector), selector_(selector) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setCursor(Qt::CrossCursor);
}

void CrosshairView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    selector_->paintContent(painter);
}

void CrosshairView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    setCursor(Qt::CrossCursor);
}
