#include "render/TimingFunction.h"

#include <cmath>

namespace {

// One coordinate of the cubic Bézier with end points 0 and 1.
double bezier(double a, double b, double s) {
    const double u = 1.0 - s;
    return 3.0 * u * u * s * a + 3.0 * u * s * s * b + s * s * s;
}

double bezierSlope(double a, double b, double s) {
    const double u = 1.0 - s;
    return 3.0 * u * u * a + 6.0 * u * s * (b - a) + 3.0 * s * s * (1.0 - b);
}

} // namespace

double TimingFunction::valueAt(double t) const {
    if (t <= 0.0) return 0.0;
    if (t >= 1.0) return 1.0;
    const double x1 = c1_.x(), x2 = c2_.x();
    // Find the curve parameter whose x is t: Newton steps, bisection when they stall.
    double s = t;
    for (int i = 0; i < 8; ++i) {
        const double err = bezier(x1, x2, s) - t;
        if (std::abs(err) < 1e-7) return bezier(c1_.y(), c2_.y(), s);
        const double d = bezierSlope(x1, x2, s);
        if (std::abs(d) < 1e-6) break;
        s -= err / d;
    }
    double lo = 0.0, hi = 1.0;
    s = t;
    for (int i = 0; i < 40; ++i) {
        const double x = bezier(x1, x2, s);
        if (std::abs(x - t) < 1e-7) break;
        (x < t ? lo : hi) = s;
        s = (lo + hi) / 2.0;
    }
    return bezier(c1_.y(), c2_.y(), s);
}
