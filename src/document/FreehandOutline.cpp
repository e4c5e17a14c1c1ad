// Widths from weights, caps, the filled outline of a stroke and the path of a Bézier chain.
#include "document/FreehandHelper.h"

#include <algorithm>
#include <cmath>

namespace {

double norm(QPointF p) {
    return std::sqrt(p.x() * p.x() + p.y() * p.y());
}
double dot(QPointF p, QPointF q) {
    return p.x() * q.x() + p.y() * q.y();
}
bool eitherUnset(QPointF p) {
    return p.x() == Point::kUnset || p.y() == Point::kUnset;
}

struct CapRow {
    double delta;
    double k;
};

// Rows of each cap style: angle off the outward direction (degrees) and radius factor.
const std::vector<CapRow>& capRows(int style) {
    // Within a row the angles never fall: outlinePath joins the first point to the side it has
    // just walked and the last to the side that follows, so a row out of order would make the
    // outline cross itself.
    static const std::vector<CapRow> rows[] = {
        {{-89, 1}, {-66, 1.01}, {-35, 1}, {0, 1}, {35, 1}, {66, 1.01}, {89, 1}},
        {{-89, 1}, {-66, 1.03}, {-35, 1}, {35, 1}, {66, 1.03}, {89, 1}},
        {{-89, 1}, {-66, 1.06}, {-45, 1}, {0, 0.65}, {45, 1}, {66, 1.06}, {89, 1}},
        {{-89, 1},
         {-66, 1.08},
         {-49, 0.993},
         {-39, 0.666},
         {0, 0.693},
         {39, 0.666},
         {49, 0.993},
         {66, 1.08},
         {89, 1}},
        {{-90, 0.99}, {-90, 0.98}, {0, 0}, {90, 0.98}, {90, 0.99}},
        {{-84, 0.95}, {-80, 0.8}, {0, 0.15}, {80, 0.8}, {84, 0.945}, {87, 0.986}, {89.9, 1}},
        {{-20, 1}, {20, 1}},
    };
    return rows[style >= 0 && style <= 6 ? style : 0];
}

// One coordinate of an end handle: a value equal to the end's own coordinate counts as unset too.
double endHandle(double handle, double own, double fallback) {
    return handle == Point::kUnset || handle == own ? fallback : handle;
}

// The weight has to come along: computeControlPoints later sets the handle lengths of the outline
// from it.
Point sideSample(const Point& p, QPointF at) {
    Point s(at.x(), at.y());
    s.weight = p.weight;
    s.speed = p.speed;
    s.width = p.width;
    return s;
}

} // namespace

// Moves each weight towards its place in low..high, by the share blend. With weights from 0.2 to
// 0.6, low 0, high 1 and blend 0.5, a weight of 0.4 becomes 0.2 + 0.25 = 0.45. Equal weights have
// no range to stretch, so they all take the middle of low and high, whatever blend is.
Points FreehandHelper::spreadWeights(Points pts, double low, double high, double blend) {
    if (pts.empty()) return pts;
    const auto [lo, hi] = std::minmax_element(
        pts.begin(), pts.end(), [](const Point& l, const Point& r) { return l.weight < r.weight; });
    const double mn = lo->weight, mx = hi->weight;
    for (Point& p : pts) {
        if (mx == mn)
            p.weight = (low + high) / 2;
        else
            p.weight = p.weight * (1 - blend) + ((p.weight - mn) * (high - low) / (mx - mn) + low) * blend;
    }
    return pts;
}

Points FreehandHelper::applyWidths(Points pts, double baseWidth, double variability) {
    if (pts.size() <= 1) return pts;
    double v = variability;
    if (!(pts.size() == 2 && pts[0].weight == pts[1].weight)) {
        // Short strokes vary less: no variation up to one base width of length, full variation
        // from five. With baseWidth 4 and length 12 the factor is (3 - 1) * 0.25 = 0.5. Needs
        // cumLen from computeLengths; a zero length leaves the variability undamped.
        const double l = pts.back().cumLen;
        if (l != 0) v *= std::clamp((l / baseWidth - 1) * 0.25, 0.0, 1.0);
    }
    for (Point& p : pts) {
        if (std::isnan(p.weight)) p.weight = 0.5;
        // Weight 0.5 gives exactly baseWidth; weights 0 and 1 give 1 - v and 1 + v times it.
        p.width = (1 - v + 2 * v * p.weight) * baseWidth;
    }
    return pts;
}

// x is a position from 0 to 1; outside that range type 5 takes the root of a negative number and
// gives NaN.
double FreehandHelper::widthProfile(int type, double x) {
    switch (type) {
    case 1:
        return std::cos(2 * M_PI * x) * 0.5 + 0.5;
    case 2:
        return 2 * x - x * x;
    case 3:
        return x * x - 2 * x + 1;
    case 4:
        return -4 * (x * x - x);
    case 5:
        return std::sqrt(1 - (2 * x - 1) * (2 * x - 1));
    case 6:
        // The four pieces meet at 0.5 for x = 0.4, 0 for x = 0.8 and 0.5 for x = 0.9, so the width
        // has no jump.
        if (x < 0.4) return 1 - x * x / 0.32;
        if (x < 0.8) return (x - 0.8) * (x - 0.8) / 0.32;
        if (x < 0.9) return (x - 0.8) * (x - 0.8) / 0.02;
        return 1 - 50 * (1 - x) * (1 - x);
    default:
        return x;
    }
}

Points FreehandHelper::capPoints(const Point& p, bool start, int capStyle) {
    constexpr double pi = 3.1415926;
    const QPointF c = start ? p.b : p.a;
    // The line from the inner handle to the end points out of the stroke. For an end at (10, 0)
    // with its handle at (7, 0) theta is 0, and a row {0, 1} at width 4 gives the tip (12, 0).
    const double theta = std::atan2(p.y - c.y(), p.x - c.x()) * 180 / pi;
    const double r = p.width / 2;
    Points out;
    for (const CapRow& row : capRows(capStyle)) {
        const double ang = (theta + row.delta) * pi / 180;
        out.emplace_back(p.x + row.k * r * std::cos(ang), p.y + row.k * r * std::sin(ang));
    }
    return out;
}

// Walks the stroke once, collecting samples half a width to either side, then chains right side,
// end cap, reversed left side and start cap into one loop. Widths must be set before, as
// applyWidths does.
Points FreehandHelper::outlinePath(const Points& pts, int capStyle, double spacing) {
    const size_t n = pts.size();
    if (n <= 1) return pts;
    // The end handles only aim the caps; a handle coordinate on the end itself aims nowhere.
    Point first = pts.front(), last = pts.back();
    {
        // A third of the step to the neighbour stands in for a missing handle, coordinate by
        // coordinate, so the caps follow the stroke's own direction.
        const QPointF third = (pts[1].pos() - first.pos()) / 3;
        first.a = {endHandle(first.a.x(), first.x, first.x - third.x()),
                   endHandle(first.a.y(), first.y, first.y - third.y())};
        first.b = {endHandle(first.b.x(), first.x, first.x + third.x()),
                   endHandle(first.b.y(), first.y, first.y + third.y())};
        const QPointF back = (last.pos() - pts[n - 2].pos()) / 3;
        last.a = {endHandle(last.a.x(), last.x, last.x - back.x()),
                  endHandle(last.a.y(), last.y, last.y - back.y())};
        last.b = {endHandle(last.b.x(), last.x, last.x + back.x()),
                  endHandle(last.b.y(), last.y, last.y + back.y())};
    }

    Points left, right;
    left.reserve(n + 64);
    right.reserve(n + 64);
    for (size_t i = 0; i < n; ++i) {
        Point p = i == 0 ? first : i + 1 == n ? last : pts[i];
        // A NaN weight would reach computeControlPoints through the side samples and leave their
        // handles unset.
        if (std::isnan(p.weight)) p.weight = 0.5;
        // Inner samples take the direction from the previous to the next sample, the two ends that
        // of their single step.
        const QPointF d =
            i == 0 ? pts[1].pos() - p.pos() : (i + 1 < n ? pts[i + 1].pos() : p.pos()) - pts[i - 1].pos();
        // No direction, no normal: a sample whose neighbours coincide adds nothing to either side,
        // nor a join.
        if (std::abs(d.x()) < 1e-6 && std::abs(d.y()) < 1e-6) continue;
        // For d = (6, 0) and width 4 this is (0, -2): the left sample lies at y + 2, the right one
        // at y - 2.
        const QPointF nrm = (p.width / 2) * QPointF(d.y(), -d.x()) / std::max(norm(d), 1e-6);
        left.push_back(sideSample(p, p.pos() - nrm));
        right.push_back(sideSample(p, p.pos() + nrm));
        if (i == 0 || i + 1 == n) continue;
        // A sharp turn gets a round join of six samples on its outer side.
        const QPointF a = pts[i - 1].pos(), nx = pts[i + 1].pos();
        const QPointF in = p.pos() - a, out = p.pos() - nx, toNext = nx - p.pos();
        const double den = norm(in) * norm(out);
        // The cosine is -1 where the stroke runs straight on and 1 where it doubles back; above
        // -0.3 the angle at the sample is under about 107 degrees. The negated test also skips the
        // join for a NaN.
        if (den == 0 || !(dot(a - p.pos(), nx - p.pos()) / den > -0.3)) continue;
        const double phi = std::atan2(in.y(), in.x());
        const bool clockwise = in.y() * toNext.x() > in.x() * toNext.y();
        for (int j = 1; j <= 6; ++j) {
            // The six angles fan out around the incoming direction, from about 32 degrees on one
            // side to 32 on the other, in the order in which that side is being walked.
            const double ang =
                clockwise ? phi + (0.5 - j / 7.0) * M_PI / 2 : phi + (j / 7.0 - 0.5) * M_PI / 2;
            Point s = p;
            s.x = p.x + p.width / 2 * std::cos(ang);
            s.y = p.y + p.width / 2 * std::sin(ang);
            (clockwise ? left : right).push_back(s);
        }
    }
    std::reverse(left.begin(), left.end());
    Points outline;
    outline.reserve(right.size() + left.size() + 20);
    appendDecimated(outline, right.data(), right.size(), spacing);
    // The caps go in unthinned, so spacing cannot wear down their few points.
    const Points endCap = capPoints(last, false, capStyle);
    outline.insert(outline.end(), endCap.begin(), endCap.end());
    appendDecimated(outline, left.data(), left.size(), spacing);
    const Points startCap = capPoints(first, true, capStyle);
    outline.insert(outline.end(), startCap.begin(), startCap.end());
    return computeControlPoints(std::move(outline));
}

QPainterPath FreehandHelper::chainPath(const Points& pts, const std::optional<Rect>& relativeTo) {
    const auto live = [](const Point& p) { return !std::isnan(p.x) && !std::isnan(p.y); };
    QPainterPath path;
    if (std::count_if(pts.begin(), pts.end(), live) < 2) return path;
    const QPointF o = relativeTo ? QPointF(relativeTo->x1, relativeTo->y1) : QPointF();
    path.reserve(int(pts.size()) * 3 + 1);
    // The last sample drawn to. Samples with a NaN position are stepped over and their neighbours
    // joined directly.
    const Point* r = nullptr;
    for (const Point& p : pts) {
        if (!live(p)) continue;
        if (!r) {
            path.moveTo(p.pos() - o);
        } else {
            // A missing handle falls back to its own node; with both missing the segment is a
            // straight line.
            const QPointF c1 = eitherUnset(r->b) ? r->pos() : r->b;
            const QPointF c2 = eitherUnset(p.a) ? p.pos() : p.a;
            path.cubicTo(c1 - o, c2 - o, p.pos() - o);
        }
        r = &p;
    }
    return path;
}
