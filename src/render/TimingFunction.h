#pragma once
// Easing curve of an animation: a cubic Bézier from (0, 0) to (1, 1) through two control points.
#include <QPointF>

class TimingFunction {
public:
    // The default curve of implicit animations and of explicit ones that name none.
    static TimingFunction defaultTiming() { return {0.25, 0.1, 0.25, 1.0}; }
    static TimingFunction linear() { return {0.0, 0.0, 1.0, 1.0}; }
    static TimingFunction easeIn() { return {0.42, 0.0, 1.0, 1.0}; }
    static TimingFunction easeOut() { return {0.0, 0.0, 0.58, 1.0}; }
    static TimingFunction easeInEaseOut() { return {0.42, 0.0, 0.58, 1.0}; }

    TimingFunction() : TimingFunction(defaultTiming()) {}
    TimingFunction(double x1, double y1, double x2, double y2) : c1_(x1, y1), c2_(x2, y2) {}

    // Progress (may overshoot outside 0...1 for curves that do) at the fraction t of the duration.
    double valueAt(double t) const;

    QPointF controlPoint1() const { return c1_; }
    QPointF controlPoint2() const { return c2_; }

private:
    QPointF c1_, c2_;
};
