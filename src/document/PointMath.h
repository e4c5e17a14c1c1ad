#pragma once
// Small plane maths the stroke code shares. Plain square roots: hypot's overflow care costs a third of the
// pen pipeline, and stroke coordinates are nowhere near overflow.
#include <QPointF>

#include <cmath>

namespace PointMath {

inline double dist(QPointF p, QPointF q) {
    const double dx = p.x() - q.x(), dy = p.y() - q.y();
    return std::sqrt(dx * dx + dy * dy);
}
inline double dist2(QPointF p, QPointF q) {
    const QPointF d = p - q;
    return d.x() * d.x() + d.y() * d.y();
}
inline double dot(QPointF p, QPointF q) {
    return p.x() * q.x() + p.y() * q.y();
}
inline bool finite(QPointF p) {
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

} // namespace PointMath
