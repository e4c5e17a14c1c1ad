// Recognising a hand-drawn ellipse or rectangle, and a stroke's summary for telemetry.
#include "document/FreehandHelper.h"
#include "document/PointMath.h"

#include <algorithm>
#include <cmath>

namespace {

using PointMath::dist;
using PointMath::dist2;
using PointMath::dot;
using PointMath::finite;

struct Bounds {
    double minX, maxX, minY, maxY;
};

// The first sample seeds the box, so pts must not be empty; both fits below return early for nine
// samples or fewer.
Bounds bounds(const Points& pts) {
    Bounds b{pts[0].x, pts[0].x, pts[0].y, pts[0].y};
    for (const Point& p : pts) {
        b.minX = std::min(b.minX, p.x), b.maxX = std::max(b.maxX, p.x);
        b.minY = std::min(b.minY, p.y), b.maxY = std::max(b.maxY, p.y);
    }
    return b;
}

// Sorts its own copy. An even count gives the upper middle value, the third smallest of four, and
// an empty list gives 0, which shapeFit() reads as a missing side.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double round2(double v) {
    return std::round(v * 100) / 100;
}

} // namespace

// Pulls the stroke towards the ellipse inscribed in its bounding box and scores the match.
// Dividing the y offsets by q turns that ellipse into a circle of radius rx, so a single radius
// serves both axes.
std::pair<Points, double> FreehandHelper::ovalFit(const Points& pts, double blend) {
    const size_t n = pts.size();
    if (n <= 9) return {pts, 0};
    const Bounds bb = bounds(pts);
    const QPointF c((bb.minX + bb.maxX) / 2, (bb.minY + bb.maxY) / 2);
    const double rx = (bb.maxX - bb.minX) / 2, ry = (bb.maxY - bb.minY) / 2;
    // A level or upright line has no ellipse to map onto a circle.
    if (rx == 0 || ry == 0) return {pts, 0};
    const double q = ry / rx;

    Points out = pts;
    double err = 0;
    for (Point& p : out) {
        const double a = p.x - c.x(), b = (p.y - c.y()) / q;
        // The floor keeps the divisions by d finite for a sample on the centre.
        const double d = std::max(std::hypot(a, b), 0.1);
        // A sample on the ellipse adds 0; one at half the radius has rx / d = 2 and adds 1 / n.
        err += std::abs(rx / d - 1) / double(n);
        const QPointF ideal(c.x() + a * rx / d, c.y() + b * rx / d * q);
        const QPointF shift = blend * (ideal - p.pos());
        p.setPos(p.pos() + shift);
        p.a += shift;
        p.b += shift;
    }

    const Points thin = decimate(pts, std::max(bb.maxX - bb.minX, bb.maxY - bb.minY) / 20);
    const int d = int(thin.size());
    double score = 0;
    if (d >= 11) {
        const int f = d / 10;
        // Both ends of the stroke are left out, the tail more than the start: with d = 20, f is 2
        // and samples 2 to 15 are judged.
        const int from = f, to = d - 2 * f - 1;
        const int m = to - from + 1;
        double turn = 999;
        for (int i = from; i + 2 <= to; ++i) {
            const QPointF u = thin[i].pos() - thin[i + 1].pos(), v = thin[i + 1].pos() - thin[i + 2].pos();
            const double lu = std::hypot(u.x(), u.y()), lv = std::hypot(v.x(), v.y());
            if (lu == 0 || lv == 0) continue;
            // Cosine between neighbouring segments, 1 for straight on and 0 for a right angle.
            // Keeping the smallest lets one sharp corner pull the whole score down.
            turn = std::min(turn, (u.x() * v.x() + u.y() * v.y()) / (lu * lv));
        }
        int counter = 0;
        double prev = 0;
        for (int i = from; i <= to; ++i) {
            const double alpha = std::atan2(thin[i].y - c.y(), thin[i].x - c.x()) + 12.56607704;
            // The step across the seam of atan2 counts against the others: 13 steps one way round
            // with one crossing give 12 - 1 = 11, so direction is 11 / 13.
            if (i > from) counter += alpha > prev ? 1 : -1;
            prev = alpha;
        }
        const double direction = m > 1 ? std::abs(counter) / double(m - 1) : 0;
        // Direction 0.9, err 0.25 and turn 0.7 give exactly 1. From err 0.5 upwards the middle
        // factor is zero or negative.
        score = (direction / 0.9) * (2 - 4 * err) * (turn / 0.7);
    }
    // Ends further apart than the larger radius mean an open stroke, whatever the score was.
    if (std::max(rx, ry) * std::max(rx, ry) < dist2(pts.back().pos(), pts.front().pos())) score = 0.01;
    return {out, score};
}

std::pair<Points, double> FreehandHelper::shapeFit(const Points& pts, double blend) {
    const size_t n = pts.size();
    if (n <= 9) return {pts, 0};
    const Bounds bb = bounds(pts);
    const double w = bb.maxX - bb.minX, h = bb.maxY - bb.minY, size = std::max(w, h);
    const double x1 = bb.minX + w / 3, x2 = bb.minX + w - w / 3, y1 = bb.minY + h / 3,
                 y2 = bb.minY + h - h / 3;
    // Samples vote for an edge only from the middle third along it, so rounded corners do not
    // shift the medians. In a box from 0 to 300, an x between 100 and 200 can vote for low or
    // high.
    std::vector<double> lowY, highY, leftX, rightX;
    for (const Point& p : decimate(pts, size / 20)) {
        if (x1 < p.x && p.x < x2 && p.y < y1) lowY.push_back(p.y);
        if (x1 < p.x && p.x < x2 && p.y > y2) highY.push_back(p.y);
        if (y1 < p.y && p.y < y2 && p.x < x1) leftX.push_back(p.x);
        if (y1 < p.y && p.y < y2 && p.x > x2) rightX.push_back(p.x);
    }
    const double left = median(leftX), right = median(rightX), low = median(lowY), high = median(highY);
    if (lowY.empty() || left == 0 || right == 0 || low == 0 || high == 0) return {pts, 0};
    const QPointF c((left + right) / 2, (low + high) / 2);
    const double hw = (right - left) / 2, hh = (high - low) / 2;

    Points out = pts;
    double moved = 0;
    for (Point& p : out) {
        const QPointF v = p.pos();
        double x = v.x(), y = v.y();
        // The first candidate draws x and y to their nearer edges separately, which leads towards
        // the corner of the sample's quadrant.
        if (std::abs(v.x() - left) < hw) x = blend * left + (1 - blend) * x;
        if (std::abs(v.x() - right) < hw) x = (1 - blend) * x + blend * right;
        if (std::abs(v.y() - high) < hh) y = blend * high + (1 - blend) * y;
        if (std::abs(v.y() - low) < hh) y = (1 - blend) * y + blend * low;
        const QPointF cand1(x, y);

        const QPointF mid = (v + c) / 2;
        const double sy = (v.y() - c.y()) / (v.x() - c.x()), sx = (v.x() - c.x()) / (v.y() - c.y());
        const QPointF l(left, (left - c.x()) * sy + c.y()), r(right, (right - c.x()) * sy + c.y());
        const QPointF t((low - c.y()) * sx + c.x(), low), b((high - c.y()) * sx + c.x(), high);
        // The second candidate lies where the line through centre and sample meets an edge.
        // Measuring from halfway to the centre favours the crossing on the sample's side: with
        // edges at -100 and 100 and a sample at 80, the distances from 40 are 140 and 60.
        const double dl = std::round(dist2(mid, l)), dr = std::round(dist2(mid, r));
        const double dt = std::round(dist2(mid, t)), db = std::round(dist2(mid, b));
        QPointF cross = t;
        if (dl < dr && dl < dt && dl < db)
            cross = l;
        else if (dr < dl && dr < dt && dr < db)
            cross = r;
        else if (db < dr && db < dl && db < dt)
            cross = b;
        const QPointF cand2 = (1 - blend) * v + blend * cross;
        // A sample on the centre has no ray; its crossings are not numbers.
        const QPointF pick = !finite(cand2) || dist(cand1, v) < dist(cand2, v) ? cand1 : cand2;
        p.setPos(pick);
        moved += dist(pick, v);
    }
    // A mean shift of 1.5 % of the size scores 1 and 3 % scores 0. The shift is measured after
    // blending, so a smaller blend raises the score.
    double score = 2 - (moved / double(n) / size) / 0.015;
    if ((size / 2) * (size / 2) < dist2(pts.back().pos(), pts.front().pos())) score = 0.01;
    return {out, score};
}

QVariantMap FreehandHelper::strokeStats(const Points& pts, double scale) {
    if (pts.empty()) return {};
    std::vector<double> speeds;
    double sum = 0;
    for (const Point& p : pts)
        speeds.push_back(p.speed), sum += p.speed;
    // Sorted so that the last entry is the maximum and entry n / 2 the median.
    std::sort(speeds.begin(), speeds.end());
    const int n = int(pts.size());
    return {{"length", round2(pts.back().cumLen) * scale},
            {"maxSpeed", round2(speeds.back()) * scale},
            {"avgSpeed", round2(sum / n) * scale},
            {"medSpeed", scale * round2(speeds[n / 2])},
            {"points", n}};
}
