/*
 * Builds an annotation's drag handle from two nested layers, positions it and tests whether the
 * pointer is on it. place() stores the snapped centre that hits() later compares with, so hits()
 * follows the last placement. Changes to the shown and highlight flags reach the layers at the
 * next place().
 */
#include "document/Knob.h"

#include <cmath>

Knob::Knob(const LayerPtr& controls, ObjectState handle)
    : layer(Layer::create()), sublayer(GradientLayer::create()), handle(handle) {
    layer->setCornerRadius(3);
    layer->setBackgroundColor(QColor::fromRgbF(0, 0, 0, 0.7f));
    layer->setShadowColor(Qt::black);
    layer->setShadowOpacity(0.15);
    layer->setShadowOffset(QPointF(0, -4));
    layer->setShadowRadius(5);
    sublayer->setColors({QColor::fromRgbF(0.95f, 0.95f, 0.95f), Qt::white});
    sublayer->setCornerRadius(2.5);
    sublayer->setShadowColor(Qt::black);
    sublayer->setShadowOpacity(0.1);
    sublayer->setShadowOffset(QPointF(0, -1));
    sublayer->setShadowRadius(1);
    sublayer->setBorderColor(Qt::white);
    sublayer->setBorderWidth(1);
    layer->addSublayer(sublayer);
    if (controls) controls->addSublayer(layer);
}

void Knob::place(double x, double y, double d) {
    layer->setHidden(!shown);
    // Rounds in device pixels, then returns to points: 10.3 at d = 2 becomes 21 / 2 = 10.5.
    const double cx = std::round(x * d) / d, cy = std::round(y * d) / d;
    if (isHighlighted) {
        sublayer->setFrame(QRectF(1, 1, 8, 8));
        layer->setFrame(QRectF(cx - 5, cy - 5, 10, 10));
        layer->setBackgroundColor(QColor::fromRgbF(0, 0, 0, 0.5f));
        sublayer->setColors({Qt::white, Qt::white});
    } else {
        sublayer->setFrame(QRectF(0.5, 0.5, 8, 8));
        layer->setFrame(QRectF(cx - 4.5, cy - 4.5, 9, 9));
        layer->setBackgroundColor(QColor::fromRgbF(0, 0, 0, 0.7f));
        sublayer->setColors({QColor::fromRgbF(0.88f, 0.88f, 0.88f), Qt::white});
    }
    dx = cx;
    dy = cy;
}

bool Knob::hits(double x, double y, double d) const {
    if (!shown) return false;
    // The stored centre is in points and the pointer in canvas pixels, so both centre and reach
    // are scaled by d.
    return std::fabs(dx * d - x) < 10 * d && std::fabs(dy * d - y) < 10 * d;
}
