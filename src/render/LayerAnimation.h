#pragma once
// One animation of one layer property, explicit (Layer::addAnimation) or made by an implicit action.
#include "render/TimingFunction.h"

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QTransform>

#include <variant>

// The animatable properties. Frame changes animate Bounds and Position.
enum class LayerProperty {
    Bounds,
    Position,
    Opacity,
    Transform,
    BackgroundColor,
    BorderColor,
    ShadowColor,
    FillColor,       // ShapeLayer
    StrokeColor,     // ShapeLayer
    ForegroundColor, // TextLayer
    Path,            // ShapeLayer; never implicit: paths animate only when asked
};

// No value (monostate) means: "from" the value on screen when the animation is added, "to" the model value.
using AnimationValue = std::variant<std::monostate, qreal, QPointF, QRectF, QTransform, QColor, QPainterPath>;

struct LayerAnimation {
    LayerProperty property = LayerProperty::Opacity;
    AnimationValue from;
    AnimationValue to;
    double duration = 0.15;  // seconds
    double beginDelay = 0.0; // seconds after it is added; before that the model value shows
    TimingFunction timing = TimingFunction::defaultTiming();

    // Filled in by Layer::addAnimation from the animator's clock.
    double beginTime = 0.0;
};

// Interpolation used by presentation values; paths blend point by point when their elements match,
// otherwise the end path shows at once.
AnimationValue interpolateAnimationValue(const AnimationValue& a, const AnimationValue& b, double t);
