/*
 * Places a background widget behind a popover's content when the content is shown, and keeps it
 * the size of the frame through an event filter on the frame.
 */
#include "ui/CtrlColoredPopoverView.h"

#include "ui/PopoverBackgroundView.h"

#include <QEvent>

CtrlColoredPopoverView::CtrlColoredPopoverView(QWidget* parent) : QWidget(parent) {}

void CtrlColoredPopoverView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    installBackground();
}

void CtrlColoredPopoverView::installBackground() {
    QWidget* frame = parentWidget();
    // Later shows stop here; the QPointer turns null once the background is destroyed.
    if (!frame || backgroundView) return;
    auto* bg = new PopoverBackgroundView(frame);
    bg->setGeometry(frame->rect());
    bg->lower();
    bg->show();
    frame->installEventFilter(this);
    backgroundView = bg;
}

bool CtrlColoredPopoverView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && backgroundView && watched == parentWidget())
        backgroundView->setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}
