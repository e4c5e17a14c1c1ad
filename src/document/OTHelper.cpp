/*
 * Turns a callout pointer, given as side, position and distance, into a tail outline, and turns a
 * dragged tip back into such a pointer. bubblePath() chooses where the tail's base sits on the box
 * and how wide it is, then hands base and tip to tailPath(), which draws the curves.
 * pointerFromDrag() works in the opposite direction. The functions share no state.
 */
#include "document/OTHelper.h"

#include <algorithm>
#include <cmath>

namespace {

// Going through the angle gives (1, 0) for a zero vector instead of a division by zero.
QPointF unit(QPointF v) {
    const double a = std::atan2(v.y(), v.x());
    return {std::cos(a), std::sin(a)};
}

double length(QPointF v) {
    return std::hypot(v.x(), v.y());
}

// Turned by +90 degrees (direction 1) or -90 degrees (direction -1).
QPointF turned(QPointF v, int direction) {
    return direction > 0 ? QPointF(-v.y(), v.x()) : QPointF(v.y(), -v.x());
}

} // namespace

QPainterPath OTHelper::bubblePath(const QString& side, bool sharpTip, const Rect& box, double p, double d,
                                  double fs, double dpr) {
    const double x = box.x1, y = box.y1, w = box.width, h = box.height;
    if (w < 15 || h <= 0) return {};
    const double r = 0.25 * fs * dpr;
    const double k = fs / 14;
    const double T = (0.4 * k + 0.6 * std::sqrt(k)) * 12 * dpr;
    const double M = 1000 * dpr;
    const double hw = 0.33 * std::sqrt(fs) * dpr;

    if (side == "t" || side == "b") {
        // The tip may lie at most M pixels past either end of the side: with w = 200 and dpr = 1,
        // L is -5 and p stays within -5 to 6.
        const double L = -M / w;
        if (p < 0) p = std::max(p, L);
        if (p > 1) p = std::min(p, std::fabs(L) + 1);
        const double tipX = x + w * p;
        const double lo = x + r, hi = x + w - r;
        const bool overStraight = lo < tipX && tipX < hi;
        // Short pointers over the straight part get one fixed length: at font size 14 and dpr 1, T
        // is 12, so a d of 3 or 9 becomes 6. A distance of 0 stays 0.
        if (d > 0 && d < T && overStraight) d = T / 2;
        const double baseY = side == "t" ? y + h : y;
        const double tipY = side == "t" ? baseY + d : y - d;
        // Maps the tip's permitted range onto 0 to 1, so the base centre c drifts along the side
        // far less than the tip does.
        const double q = (p - L) / (2 * std::fabs(L) + 1);
        double c = (0.9 * q + 0.05) * (0.8 * w - 2 * r) + 0.1 * w + x + r;
        const double len = std::min(std::hypot(d, tipX - c), 400.0);
        const double theta = std::atan2(baseY - tipY, (x + (x + w)) / 2 - tipX);
        // The lean of the tail from the side's normal. Dividing by its cosine widens the base of a
        // slanted tail; a tip straight out from the middle has phi 0 and gets no widening.
        const double phi = M_PI / 2 - std::fabs(theta);
        double bw;
        if (T > d && overStraight) {
            bw = 2 * d * 1.8;
            c = tipX;
        } else {
            bw = fs * (std::sqrt(len) / 35 + 0.9) * dpr / std::cos(phi);
        }
        // The base must fit between the corner insets before start is clamped, otherwise its two
        // limits would contradict each other.
        bw = std::min(bw, w - 2 * r);
        double start = std::max(lo, c - bw / 2);
        start = std::min(start, hi - bw);
        const double end = start + bw;
        // The direction puts the first rounded tip corner on the side of the base start; the
        // opposite sign would make the tail's edges cross.
        return tailPath(sharpTip, {start, baseY}, {tipX, tipY}, {end, baseY}, side == "t" ? -1 : 1, hw, dpr);
    }

    const double L = -M / h;
    if (p < 0) p = std::max(p, L);
    if (p > 1) p = std::min(p, std::fabs(L) + 1);
    double tipY = y + h * p;
    const double lo = y + r, hi = y + h - r;
    const bool overStraight = lo < tipY && tipY < hi;
    if (d > 0 && d < T && overStraight) d = T / 2;
    const double baseX = side == "r" ? x + w : x;
    const double tipX = side == "r" ? baseX + d : x - d;
    const double q = (p - L) / (2 * std::fabs(L) + 1);
    double c = q * (0.8 * h - 2 * r) + 0.1 * h + y + r;
    const double len = std::max(std::hypot(d, tipY - c), 400.0);
    const double theta = std::fabs(std::atan2((y + (y + h)) / 2 - tipY, baseX - tipX));
    const double phi = side == "r" ? M_PI - theta : theta;
    double bw;
    if (T > d && overStraight) {
        bw = 2 * d * 1.8;
        // A short pointer on a low box leaves from the middle of the side.
        if (h < 40 * dpr) tipY = y + h / 2;
        c = tipY;
    } else {
        bw = fs * (std::sqrt(len) / 35 + 0.9) * dpr / std::cos(phi);
    }
    bw = std::min(bw, h - 2 * r);
    double start = std::max(lo, c - bw / 2);
    start = std::min(start, hi - bw);
    const double end = start + bw;
    return tailPath(sharpTip, {baseX, start}, {tipX, tipY}, {baseX, end}, side == "l" ? -1 : 1, hw, dpr);
}

QPainterPath OTHelper::tailPath(bool sharpTip, QPointF p0, QPointF t, QPointF p1, int direction, double hw,
                                double dpr) {
    const double f = length(p1 - p0);
    const QPointF u = unit(p1 - p0);
    const QPointF q1 = p0 + 0.25 * f * u, q3 = p0 + 0.75 * f * u, mb = p0 + 0.5 * f * u;
    const QPointF a = mb - t;
    const QPointF ua = unit(a);
    QPainterPath path;
    path.moveTo(p0);
    if (sharpTip) {
        // Both control points sit on the base, so the edge leaves flush with the box and then
        // bends towards the tip.
        path.cubicTo(q1, q1, t);
        path.cubicTo(q3, q3, p1);
    } else {
        const QPointF ta = t + hw * turned(ua, direction);
        const QPointF tb = t + hw * turned(ua, -direction);
        // Carries the incoming edge's direction on past the corner, so the cap joins it without a
        // kink.
        const QPointF e1 = ta + hw * unit(ta - q1);
        const QPointF e2 = tb + hw * unit(tb - q3);
        path.cubicTo(q1, q1, ta);
        path.cubicTo(e1, e2, tb);
        path.cubicTo(q3, q3, p1);
    }
    path.lineTo(t + (length(a) + 3 * dpr) * ua);
    return path;
}

OTHelper::Pointer OTHelper::pointerFromDrag(const Rect& box, QPointF pt) {
    const double x = box.x1, y = box.y1, px = pt.x(), py = pt.y();
    const double right = x + box.width, top = y + box.height;
    // Top or bottom wins when the vertical overshoot exceeds 0.4 of the horizontal one: 50 to the
    // right and 30 above gives "t" because 30 > 20, while 15 above gives "r".
    const double ax = 0.4 * (x - px), bx = 0.4 * (px - right);
    QString side;
    if (py > top && py - top > ax && py - top > bx)
        side = "t";
    else if (y > py && y - py > ax && y - py > bx)
        side = "b";
    else
        side = x >= px ? "l" : "r";
    if (px > std::min(x, right) && px < std::max(x, right) && py > std::min(y, top) && py < std::max(y, top))
        return {"t", 0.5, 0};
    const double raw = side == "t" ? py - top : side == "b" ? y - py : side == "l" ? x - px : px - right;
    const double dist = std::min(2000.0, raw);
    const bool horizontal = side == "t" || side == "b";
    const double extent = horizontal ? box.width : box.height;
    // A box without extent on that side has no position along it.
    if (extent == 0) return {side, 0.5, dist};
    const double along = horizontal ? (px - x) / extent : (py - y) / extent;
    // Allows 2000 pixels past either end, so an extent of 200 gives -10 to 11. The absolute value
    // keeps the clamp limits in order for a negative extent.
    const double reach = 2000 / std::fabs(extent);
    return {side, std::clamp(along, -reach, 1 + reach), dist};
}
