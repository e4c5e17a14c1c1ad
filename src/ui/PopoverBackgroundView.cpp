/*
 * Paints one opaque grey over the exposed area and lets mouse events pass to what lies beneath.
 */
#include "ui/PopoverBackgroundView.h"

#include <QPaintEvent>
#include <QPainter>

PopoverBackgroundView::PopoverBackgroundView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PopoverBackgroundView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.fillRect(event->rect(), fill());
}
