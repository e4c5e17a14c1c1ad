#pragma once
// One sample of a pen stroke and, at the same time, one node of a chain of cubic Bézier segments: `a` is
// the incoming control point of the segment that ends here, `b` the outgoing one of the segment that
// starts here. Coordinates are image coordinates (y up). A control point at (−999, −999) is unset.
#include <QJsonObject>
#include <QPointF>

#include <optional>

struct Point {
    static constexpr double kUnset = -999;

    double x = 0;
    double y = 0;
    double weight = 0; // relative thickness, normally 0…1; NaN reads as 0.5 in the width step
    double speed = 0;  // distance from the previous sample
    double width = 0;  // full stroke width here
    bool keep = false; // set by the simplification on the samples it keeps
    QPointF a{kUnset, kUnset};
    QPointF b{kUnset, kUnset};
    double len = 0;    // straight distance from the previous sample
    double cumLen = 0; // running length from the first sample

    Point() = default;
    Point(double px, double py) : x(px), y(py) {}

    QPointF pos() const { return {x, y}; }
    void setPos(QPointF p) { x = p.x(), y = p.y(); }

    QJsonObject toJson() const;
    // Fails when any of the ten keys is missing or has the wrong type; other keys are ignored.
    static std::optional<Point> fromJson(const QJsonValue& value);

    bool operator==(const Point& o) const = default;
};
