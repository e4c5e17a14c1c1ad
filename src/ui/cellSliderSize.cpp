/*
 * Draws the slider in two layers: its own wedge first, then the style's handle on top, leaving
 * input and values to QSlider.
 */
#include "ui/cellSliderSize.h"

#include "analysis/AppearanceGrey.h"

#include <QPainter>
#include <QStyleOptionSlider>

cellSliderSize::cellSliderSize(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setTickPosition(QSlider::NoTicks);
}

QPainterPath cellSliderSize::barPath() const {
    const QRectF r(rect());
    const double midY = r.center().y();
    QPainterPath p;
    // The ends are 2 and 11 high: with the middle at 10, the left edge spans 9 to 11 and the right
    // 4.5 to 15.5.
    p.moveTo(r.left() + 4.5, midY - 1);
    p.lineTo(r.left() + 4.5, midY + 1);
    p.lineTo(r.right() - 4.5, midY + 5.5);
    p.lineTo(r.right() - 4.5, midY - 5.5);
    p.closeSubpath();
    return p;
}

void cellSliderSize::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath bar = barPath();
    p.fillPath(bar, appearanceGrey(this, 0.04));
    p.setPen(QPen(appearanceGrey(this, 0.25), 1));
    p.drawPath(bar);

    QStyleOptionSlider opt;
    initStyleOption(&opt);
    // Asking for the handle alone keeps the style's groove from covering the wedge.
    opt.subControls = QStyle::SC_SliderHandle;
    opt.tickPosition = QSlider::NoTicks;
    style()->drawComplexControl(QStyle::CC_Slider, &opt, &p, this);
}
