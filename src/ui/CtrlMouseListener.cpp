/*
 * Passes Qt's enter and leave events on to an optional callback, after the base class has handled
 * them; without one, nothing happens.
 */
#include "ui/CtrlMouseListener.h"

CtrlMouseListener::CtrlMouseListener(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
}

void CtrlMouseListener::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    if (mouseInside) mouseInside(true);
}

void CtrlMouseListener::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (mouseInside) mouseInside(false);
}
