// Per-sample measures, thinning, simplification, Bézier handles, resampling and smoothing.
#include "document/FreehandHelper.h"
#include "document/PointMath.h"

#include <algorithm>
#include <cmath>

namespace {

using PointMath::dist;
using PointMath::dist2;
using PointMath::dot;
using PointMath::finite;

bool bothUnset(QPointF p) {
    return p.x() == Point::kUnset && p.y() == Point::kUnset;
}
const QPointF kUnsetPoint(Point::kUnset, Point::kUnset);

} // namespace

// The total starts from the first sample's cumLen, so a list can continue an earlier one. From 0,
// the points (0, 0), (3, 4), (3, 10) get len 0, 5, 6 and cumLen 0, 5, 11. Speed is simply the
// distance from the previous sample.
Points FreehandHelper::computeLengths(Points pts) {
    if (pts.empty()) return pts;
    double total = pts.front().cumLen;
    for (size_t i = 0; i < pts.size(); ++i) {
        const double d = i == 0 ? 0 : dist(pts[i].pos(), pts[i - 1].pos());
        pts[i].len = pts[i].speed = d;
        total += d;
        pts[i].cumLen = total;
    }
    return pts;
}

// Weights run from 1 for the slowest sample to 0 for the fastest. Two samples return before the
// lengths are computed, so their cumLen stays as it came in. When all samples coincide the
// division is 0 / 0, and applyWidths reads the resulting NaN weights as 0.5.
Points FreehandHelper::computeSpeeds(Points pts) {
    if (pts.size() <= 1) return pts;
    if (pts.size() == 2) {
        pts[0].weight = pts[1].weight = 1;
        return pts;
    }
    pts = computeLengths(std::move(pts));
    const auto [lo, hi] = std::minmax_element(
        pts.begin(), pts.end(), [](const Point& l, const Point& r) { return l.speed < r.speed; });
    const double mn = lo->speed, mx = hi->speed;
    for (Point& p : pts)
        p.weight = 1 - (p.speed - mn) / (mx - mn);
    // The first sample has speed 0 by definition, which would make it the heaviest of the stroke;
    // a fixed weight replaces it.
    pts.front().weight = 0.7;
    pts.back().weight = pts[pts.size() - 2].weight;
    return pts;
}

Points FreehandHelper::rescalePoints(Points pts, double originX, double originY, double oldW, double oldH,
                                     double newW, double newH) {
    for (Point& p : pts) {
        // With origin 10, old extent 20 and new extent 40, x = 15 becomes 5 * 40 / 20 + 10 = 20.
        p.x = oldW == 0 ? p.x + (newW - oldW) / 2 : (p.x - originX) * newW / oldW + originX;
        p.y = oldH == 0 ? p.y + (newH - oldH) / 2 : (p.y - originY) * newH / oldH + originY;
    }
    return pts;
}

Points straightCurvePoints(double x1, double y1, double x2, double y2) {
    const double th = std::atan2(y2 - y1, x2 - x1);
    const double l = std::hypot(x2 - x1, y2 - y1);
    const QPointF s(x1, y1), dir(std::cos(th), std::sin(th));
    Point p(x1, y1), q(x2, y2);
    p.a = s;
    p.b = s + 0.33 * l * dir;
    q.a = s + 0.66 * l * dir;
    q.b = q.pos();
    return {p, q};
}

Points FreehandHelper::decimate(const Points& pts, double minDistance) {
    if (pts.size() <= 2) return pts;
    Points out;
    out.reserve(pts.size());
    appendDecimated(out, pts.data(), pts.size(), minDistance);
    return out;
}

void FreehandHelper::appendDecimated(Points& out, const Point* from, size_t count, double minDistance) {
    if (count <= 2) {
        out.insert(out.end(), from, from + count);
        return;
    }
    // The real threshold is a third of minDistance, 1.98 for 6, measured from the last sample kept
    // rather than from the previous one.
    const double r2 = (0.33 * minDistance) * (0.33 * minDistance);
    // out may already hold a side and a cap of the outline; only samples added by this call may be
    // replaced below.
    const size_t start = out.size();
    out.push_back(from[0]);
    QPointF last = from[0].pos();
    for (size_t i = 1; i + 1 < count; ++i) {
        if (dist2(from[i].pos(), last) > r2) {
            out.push_back(from[i]);
            last = from[i].pos();
        }
    }
    // The final sample is always kept. If it lies too close to the last one kept it takes its
    // place, except when that is the first sample, which must stay too.
    if (out.size() - start >= 2 && dist2(from[count - 1].pos(), last) < r2)
        out.back() = from[count - 1];
    else
        out.push_back(from[count - 1]);
}

Points FreehandHelper::buildPoints(Points pts, double tolerance) {
    if (pts.size() <= 1) return pts;
    // Flags are not cleared here, so samples marked by the caller survive as well.
    pts.front().keep = pts.back().keep = true;
    simplify(pts, 0, int(pts.size()) - 1, 4 * tolerance);
    Points out;
    for (const Point& p : pts)
        if (p.keep) out.push_back(p);
    return out;
}

// Ramer-Douglas-Peucker: keeps the sample farthest from the chord, recurses into the part before
// it and loops on the part after it.
void FreehandHelper::simplify(Points& pts, int first, int last, double tolerance) {
    while (last - first >= 2) {
        const QPointF s = pts[first].pos(), e = pts[last].pos(), g = e - s;
        const double g2 = dot(g, g);
        double best = -1;
        int at = -1;
        for (int i = first + 1; i < last; ++i) {
            const QPointF p = pts[i].pos();
            QPointF q = s;
            // In a closed stroke both ends coincide and the chord has no direction; distances are
            // then taken from that point.
            if (g2 != 0) {
                const double u = dot(p - s, g) / g2;
                q = u < 0 ? s : u > 1 ? e : s + u * g;
            }
            // A fiftieth of the distance to the nearer end counts as a minimum deviation, so long
            // straight runs keep some samples. In the middle of a chord of 1000 it is 10, enough
            // to be kept at a tolerance of 8.
            const double d = std::max(dist(p, q), std::min(dist(e, p), dist(s, p)) / 50);
            if (d > best) best = d, at = i;
        }
        if (at < 0 || !(best > tolerance)) return;
        pts[at].keep = true;
        simplify(pts, first, at, tolerance);
        first = at;
    }
}

Points FreehandHelper::computeControlPoints(Points pts) {
    const size_t n = pts.size();
    if (n <= 1) return pts;
    // Only handles are written, so the positions read below are still the input's.
    const Points& in = pts;
    for (size_t i = 1; i + 1 < n; ++i) {
        const QPointF p = in[i - 1].pos(), c = in[i].pos(), nx = in[i + 1].pos();
        const double cosA = dot(nx - c, p - c) / (dist(c, p) * dist(c, nx));
        // At angles under about 96 degrees the handles are a tenth of the neighbour distance,
        // which keeps corners tight; elsewhere 0.3 at weight 1 up to 0.34 at weight 0. A sample on
        // top of a neighbour gives a NaN cosine and takes the second branch.
        const double t = cosA > -0.1 ? 0.09999999999999999 : 0.3 + (1 - in[i].weight) * 0.040000000000000036;
        const double span = dist(nx, p);
        const QPointF u = span > 0 ? (nx - p) * (1 / span) : QPointF(qQNaN(), qQNaN());
        // Both handles lie parallel to the line between the neighbours. For samples at x = 0, 10
        // and 20 with weight 1 they land at 7 and 13.
        const QPointF b = c + dist(nx, c) * t * u, a = c - dist(p, c) * t * u;
        // Coincident neighbours (or a NaN weight) leave no direction: the handles stay unset.
        pts[i].a = finite(a) ? a : kUnsetPoint;
        pts[i].b = finite(b) ? b : kUnsetPoint;
    }
    pts.front().a = pts.front().pos();
    pts.back().b = pts.back().pos();
    if (n == 2) {
        const QPointF mid = (pts[0].pos() + pts[1].pos()) / 2;
        pts[0].b = pts[1].a = mid;
        return pts;
    }
    const auto blendEnd = [](const Point& end, QPointF inner) {
        return bothUnset(inner) ? kUnsetPoint : 0.8 * end.pos() + 0.2 * inner;
    };
    // The inner handles of the ends lean a fifth of the way towards the neighbour's handle, so the
    // neighbours' handles must be set first.
    pts.front().b = blendEnd(pts.front(), pts[1].a);
    pts.back().a = blendEnd(pts.back(), pts[n - 2].b);
    return pts;
}

namespace {

void appendSegment(Points& out, const Point& p, const Point& q, double step) {
    // The chord is lengthened by a fifth to allow for the curve's bulge.
    const double d = dist(q.pos(), p.pos()) * 1.2;
    out.push_back(p);
    // Only p goes out for coincident nodes; sampleCurve still adds the last node itself.
    if (d == 0) return;
    if (std::isnan(d) || d < step) {
        out.push_back(q);
        return;
    }
    const int n = int(std::ceil(d / step));
    QPointF last = p.pos();
    const double step2 = step * step;
    for (int k = 0; k < n; ++k) {
        const double t = double(k) / n, s = 1 - t;
        const QPointF e =
            s * s * s * p.pos() + 3 * s * s * t * p.b + 3 * s * t * t * q.a + t * t * t * q.pos();
        // A point is kept only once it is a full step from the last one. For a straight segment of
        // 10 with handles at the thirds and step 2, n is 6, the points come every 1.67, and those
        // at 3.33 and 6.67 are kept between the ends.
        if (dist2(e, last) >= step2) {
            Point m(e.x(), e.y());
            // Only position and weight are carried over; lengths and widths have to be computed
            // again on the result.
            m.weight = s * p.weight + t * q.weight;
            out.push_back(m);
            last = e;
        }
    }
    out.push_back(q);
}

} // namespace

Points FreehandHelper::sampleSegment(const Point& p, const Point& q, double step) {
    Points out;
    appendSegment(out, p, q, step);
    return out;
}

Points FreehandHelper::sampleCurve(Points pts, double step) {
    std::erase_if(pts, [](const Point& p) { return std::isnan(p.x) || std::isnan(p.y); });
    if (pts.size() < 2) return pts;
    for (Point& p : pts) {
        // The cubic mixes the handles into each point, so the unset marker must not reach it as a
        // coordinate.
        if (bothUnset(p.a)) p.a = p.pos();
        if (bothUnset(p.b)) p.b = p.pos();
    }
    double length = 0;
    for (size_t i = 0; i + 1 < pts.size(); ++i)
        length += dist(pts[i].pos(), pts[i + 1].pos());
    Points out;
    // A zero step or an infinite length would overflow the conversion to size_t.
    if (step > 0 && std::isfinite(length)) out.reserve(size_t(length * 1.2 / step) + 3 * pts.size());
    // Each segment sends out both its nodes, so inner nodes usually appear twice and zero-length
    // steps are normal in the result.
    for (size_t i = 0; i + 1 < pts.size(); ++i)
        appendSegment(out, pts[i], pts[i + 1], step);
    out.push_back(pts.back());
    return out;
}

Points FreehandHelper::straightenStart(Points pts, double scale) {
    if (pts.size() <= 2) return pts;
    const Point s = pts.front();
    for (size_t k = 1; k < pts.size(); ++k) {
        Point& p = pts[k];
        const double th = std::atan2(std::abs(p.y - s.y), std::abs(p.x - s.x));
        // 0.174533 is 10 degrees in radians: a level sample is pulled fully onto the start's
        // height, one at 5 degrees half way, one at 10 or more not at all.
        const double t = std::clamp(1 - th / 0.174533, 0.0, 1.0);
        p.y = p.y * (1 - t) + s.y * t;
        // Goes on through the first 10 * scale of length and beyond it while the stroke stays
        // under 10 degrees. Needs cumLen filled in.
        if (!(10 * scale > p.cumLen || t > 0)) break;
    }
    return pts;
}

// d is the smoothed position so far and l the share of it kept at each sample. Speeds must come
// from computeLengths.
Points FreehandHelper::smoothPositions(Points pts, double factor, double resolution) {
    const int n = int(pts.size());
    if (n <= 1) return pts;
    const double f = factor, s = resolution, c = 1 - f;
    QPointF d = pts.front().pos();
    // Sample i is written after it and its successor were read: the reads below see the input.
    const Points& in = pts;
    for (int i = 0; i < n; ++i) {
        const QPointF r = in[i].pos();
        const double v = in[i].speed;
        const double h = std::clamp((1.666666 - s * v / 3) / 2, 0.0, 0.5);
        // Slower samples are smoothed more: with factor 0.5, resolution 1 and speed 2, h is 0.5
        // and l is 0.5 * 0.75 + 0.5 * 0.5 = 0.625.
        double l = (v == 0 || std::isnan(v) || s * v >= 5) ? f : h * (1 - c * c) + (1 - h) * f;
        // The exponent climbs from 1 to 4 over the last four samples, so the line catches up with
        // the true end: l = 0.6 gives 0.4, 0.16, 0.064, 0.0256 there.
        if (i >= n - 4) l = std::pow(l / 1.5, i - n + 5);
        const double away = dist(d, r);
        // Limits the lag: 40 away at resolution 1, l = 0.5 drops to 0.125 and the result trails by
        // 5.
        if (away > 10 / s) l = l * (10 / s) / away;
        if (i + 1 < n) {
            const QPointF nx = in[i + 1].pos();
            const double den = dist(r, d) * dist(r, nx);
            if (den == 0) {
                l *= 1.03;
            } else {
                const double cosA = dot(d - r, nx - r) / den;
                // A turn sharper than about 72 degrees between the neighbours is a corner and
                // keeps its exact position; nearly straight runs are smoothed slightly more.
                if (cosA > 0.3)
                    l = 0;
                else if (cosA < -0.966)
                    l *= 1.03;
            }
        }
        d = r * (1 - l) + d * l;
        pts[i].setPos(d);
    }
    return pts;
}

Points FreehandHelper::smoothWeights(Points pts, double factor) {
    if (pts.size() <= 2) return pts;
    double prev = pts.front().weight;
    for (Point& p : pts)
        prev = p.weight = prev * factor + p.weight * (1 - factor);
    return pts;
}

Points FreehandHelper::movingAverage(Points pts, int window) {
    const int n = int(pts.size());
    if (n == 0) return pts;
    const int w = std::min(n - 1, window) / 2;
    // The averages need the original weights, also of samples already rewritten.
    const Points in = pts;
    for (int i = 0; i < n; ++i) {
        double sum = 0;
        for (int j = -w; j <= w; ++j)
            sum += in[((i + j) % n + n) % n].weight;
        pts[i].weight = sum / (2 * w + 1);
    }
    return pts;
}
