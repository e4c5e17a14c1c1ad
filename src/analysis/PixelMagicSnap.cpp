// Edge snapping: each snapper moves one side of a selection inwards over a uniform margin, or else to
// the nearer of the two colour edges a scout finds through the middle of that side.
#include "analysis/AnalysisLog.h"
#include "analysis/CropPixels.h"
#include "analysis/PixelMagic.h"
#include "core/Telemetry.h"
#include "core/TimingProbes.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSideUniform = 40; // every pixel of the side within this of the corner
constexpr int kLineUniform = 20; // every pixel of a further line within this
constexpr int kEdgeStep = 25;    // a scout edge is a step above this
constexpr double kScoutLimitMs = 4;

long roundAway(double v) {
    return long(std::round(v));
}

// The pixel at position k along a scout's axis: a column along a row, or a row (from the top) along a
// column. Null outside the crop.
const uchar* along(const CropPixels& px, bool vertical, long fixed, long k) {
    return vertical ? px.atFromTop(fixed, k) : px.atFromTop(k, fixed);
}

// Walks from start, comparing each pixel with the one before it, and returns the boundary where
// the colour jumps. Since only neighbours are compared, a gradient in steps of at most edgeStep is
// crossed without an edge. persistence is the number of edges to pass first. When the axis ends
// before that, the result is 0 or limit; a start outside the crop comes back unchanged.
long scoutRun(const CropPixels& px, bool vertical, long fixed, long start, int direction, long limit,
              int persistence, int edgeStep = kEdgeStep) {
    const uchar* startPixel = along(px, vertical, fixed, start);
    if (!startPixel) {
        qCInfo(lcAnalysis).noquote() << "OUCH, scout() is out of bounds (ri1)" << start << fixed << direction
                                     << px.width();
        return start;
    }
    const uchar* prev = startPixel;
    long i = start;
    int lookAhead = 0;
    for (;;) {
        const long j = i + direction;
        const uchar* pj = j < 0 || j >= limit ? nullptr : along(px, vertical, fixed, j);
        if (!pj) return direction < 0 ? 0 : limit;
        const int d = CropPixels::distance(pj, prev);
        prev = pj;
        if (d <= edgeStep) {
            i = j;
            continue;
        }
        if (j < 1 || j >= limit - 1) {
            lookAhead = 0;
        } else if (const uchar* next = along(px, vertical, fixed, j + direction)) {
            lookAhead = CropPixels::distance(next, pj);
        } else {
            qCInfo(lcAnalysis).noquote() << "OUCH, scout() is out of bounds (ri2)" << j + direction << fixed
                                         << direction << px.width();
        }
        // With steps of 30 and then 70 the first is skipped, as 70 is at least 2 × 30; the 70 is
        // the edge unless the step after it reaches 140.
        i = j;
        // A step followed by one at least twice as large is the start of a soft edge: go on to the larger.
        if (lookAhead >= 2 * d) continue;
        // The result is a boundary, not a pixel index. If only columns 3 to 6 share a colour, a
        // run from 5 stops at j = 2 going left and returns 3, and stops at 7 going right and
        // returns 7; the difference, 4, is the width.
        if (persistence == 0) return direction < 0 ? j + 1 : j;
        --persistence;
    }
}

// The inner candidate unless it is at least three times as far from the side as the outer one.
long pick(long side, long inner, long outer) {
    // With the side at 100 and outer at 95, an inner candidate at 110 wins (10 < 15) and one at
    // 130 loses (30 >= 15). An outer candidate on the side itself always wins, so the side stays
    // put.
    return std::abs(side - inner) >= 3 * std::abs(side - outer) ? outer : inner;
}

// A selection as four separate edges, so moving one leaves the opposite one in place. The maxima
// are exclusive: the last column inside is maxX - 1.
struct Sides {
    double minX, maxX, minY, maxY;
    explicit Sides(const Rect& r)
        : minX(r.minX()), maxX(r.minX() + std::fabs(r.width)), minY(r.minY()),
          maxY(r.minY() + std::fabs(r.height)) {}
    Rect rect() const { return Rect(minX, minY, maxX - minX, maxY - minY).normalized(); }
};

} // namespace

// Steps from start towards stop while each line matches the corner pixel, and returns the side's
// new position. A line is a column when vertical is set, otherwise a row. The second value is true
// when nothing was found; the first then has no meaning.
std::pair<long, bool> PixelMagic::checkHomogeneitySide(const PixelView& source, const Rect& crop,
                                                       const Rect& selection, long start, long stop, int inc,
                                                       bool vertical, long ortFrom, long ortTo) {
    const std::pair<long, bool> notFound{0, true};
    if (long(std::fabs(selection.width)) < 2 || long(std::fabs(selection.height)) < 2) return notFound;
    const CropPixels px(source, crop);
    if (!px.hasBits()) {
        Telemetry::shared().oops("checkHomogeneitySide(selection:start:stop:inc:vertical:ortFrom:ortTo:)",
                                 "Can't get pixel data");
        return notFound;
    }
    if (!px.fits() || px.width() == 0 || px.height() == 0) return notFound;
    const auto pixel = [&](long line, long o) { return vertical ? px.at(line, o) : px.at(o, line); };
    // The corner reference, clamped into the cropped image.
    const long refLine = std::clamp(start, 0L, (vertical ? px.width() : px.height()) - 1);
    const long refOrt = std::clamp(ortFrom, 0L, (vertical ? px.height() : px.width()) - 1);
    // Every line is compared with this one pixel, not with the line before, so the drift of a slow
    // gradient adds up and ends the margin.
    const uchar* ref = pixel(refLine, refOrt);
    const auto uniform = [&](long line, int within) {
        for (long o = ortFrom; o < ortTo; ++o) {
            const uchar* p = pixel(line, o);
            if (!p || CropPixels::distance(p, ref) > within) return false;
        }
        return true;
    };
    if (!uniform(start, kSideUniform)) return notFound;
    long line = start;
    while ((inc > 0 && line < stop) || (inc < 0 && line > stop)) {
        if (!uniform(line + inc, kLineUniform)) {
            line += inc;
            break;
        }
        line += inc;
    }
    // The selection is uniform up to stop, or first differs at stop itself: there is no margin to
    // cut.
    if (line == stop) return notFound;
    // Going up from 10 with column 15 the first to differ returns 15. Going down from 49 with 45
    // the first to differ returns 46, because a maximum is exclusive.
    return {inc > 0 ? line : line + 1, false};
}

// Runs once each way from the start point and returns both boundaries, the lower coordinate first.
// Positions are bottom-up here, while the runs count rows from the top.
std::pair<long, long> PixelMagic::scout(const PixelView& source, const Rect& crop, double sx, double sy,
                                        bool vertical, int persistence, int edgeStep) {
    if (sx < 0 || sy < 0) {
        sx = std::max(sx, 0.0);
        sy = std::max(sy, 0.0);
        const long at = long(vertical ? sy : sx);
        // Both values are the clamped start, so a horizontal scout from (5, -1) gives {5, 5} and a
        // side at 5 does not move.
        return {at, at};
    }
    const long imageW = source.bits ? source.width : 1, imageH = source.bits ? source.height : 1;
    if (sx >= imageW) return vertical ? std::pair{long(sy), long(sy)} : std::pair{imageW - 1, imageW - 1};
    if (sy >= imageH) return vertical ? std::pair{imageH - 1, imageH - 1} : std::pair{long(sx), long(sx)};
    timerStart("scout");
    const CropPixels px(source, crop);
    if (!px.hasBits()) {
        Telemetry::shared().oops("scout(sx:sy:vertical:persistence:)", "No pixel data");
        return {0, 0};
    }
    const long column = long(std::floor(sx));
    const long row = px.height() - long(std::ceil(sy));
    std::pair<long, long> out;
    if (vertical) {
        const long first = scoutRun(px, true, column, row, -1, px.height(), persistence, edgeStep);
        const long second = scoutRun(px, true, column, row, +1, px.height(), persistence, edgeStep);
        // The flip reverses the order, so second comes first: rows 20 and 60 in a crop 100 high
        // become {40, 80}.
        out = {px.height() - second, px.height() - first};
    } else {
        out = {scoutRun(px, false, row, column, -1, px.width(), persistence, edgeStep),
               scoutRun(px, false, row, column, +1, px.width(), persistence, edgeStep)};
    }
    timerAssert("scout", kScoutLimitMs);
    return out;
}

// Takes the uniform margin if there is one and asks the scout only otherwise; the other three
// snappers work the same way on their own sides.
Rect PixelMagic::snapMinX(const PixelView& source, const Rect& crop, const Rect& selection) {
    Sides s(selection);
    if (!CropPixels(source, crop).fits() && source.bits) return s.rect();
    const auto [found, notFound] = checkHomogeneitySide(source, crop, selection, long(s.minX), long(s.maxX),
                                                        +1, true, long(s.minY), long(s.maxY));
    if (!notFound) {
        s.minX = found;
        return s.rect();
    }
    const auto [first, second] =
        scout(source, crop, roundAway(s.minX), roundAway(s.minY + (s.maxY - s.minY) / 2), false, 0);
    const long candidate = pick(roundAway(s.minX), second, first);
    // A candidate at or past the opposite side would leave an empty selection, so the side then
    // stays.
    if (candidate < s.maxX) s.minX = candidate;
    return s.rect();
}

Rect PixelMagic::snapMaxX(const PixelView& source, const Rect& crop, const Rect& selection) {
    Sides s(selection);
    if (!CropPixels(source, crop).fits() && source.bits) return s.rect();
    const auto [found, notFound] = checkHomogeneitySide(source, crop, selection, long(s.maxX - 1),
                                                        long(s.minX), -1, true, long(s.minY), long(s.maxY));
    if (!notFound) {
        s.maxX = found;
        return s.rect();
    }
    const auto [first, second] =
        scout(source, crop, roundAway(s.maxX), roundAway(s.minY + (s.maxY - s.minY) / 2), false, 0);
    // For a maximum the lower boundary is the inner one, so first and second swap places compared
    // with snapMinX.
    const long candidate = pick(roundAway(s.maxX), first, second);
    if (candidate > s.minX) s.maxX = candidate;
    return s.rect();
}

Rect PixelMagic::snapMinY(const PixelView& source, const Rect& crop, const Rect& selection) {
    Sides s(selection);
    if (!CropPixels(source, crop).fits() && source.bits) return s.rect();
    const auto [found, notFound] = checkHomogeneitySide(source, crop, selection, long(s.minY), long(s.maxY),
                                                        +1, false, long(s.minX), long(s.maxX));
    if (!notFound) {
        s.minY = found;
        return s.rect();
    }
    // The + 1 makes scout start on the lowest row inside the selection; minY alone would start one
    // row below it, which for 0 is outside the crop.
    const auto [first, second] =
        scout(source, crop, roundAway(s.minX + (s.maxX - s.minX) / 2), roundAway(s.minY + 1), true, 0);
    const long candidate = pick(roundAway(s.minY), second, first);
    if (candidate < s.maxY) s.minY = candidate;
    return s.rect();
}

Rect PixelMagic::snapMaxY(const PixelView& source, const Rect& crop, const Rect& selection) {
    Sides s(selection);
    if (!CropPixels(source, crop).fits() && source.bits) return s.rect();
    const auto [found, notFound] = checkHomogeneitySide(source, crop, selection, long(s.maxY - 1),
                                                        long(s.minY), -1, false, long(s.minX), long(s.maxX));
    if (!notFound) {
        s.maxY = found;
        return s.rect();
    }
    // No offset is needed here: height - maxY is already the highest row inside the selection.
    const auto [first, second] =
        scout(source, crop, roundAway(s.minX + (s.maxX - s.minX) / 2), roundAway(s.maxY), true, 0);
    const long candidate = pick(roundAway(s.maxY), first, second);
    if (candidate > s.minY) s.maxY = candidate;
    return s.rect();
}

// Each step works on the rectangle the last one returned, so the snaps of minY and maxY read only
// columns between the sides already moved. Another order can give another result.
Rect PixelMagic::smartAdjust(const PixelView& source, const Rect& crop, const Rect& selection) {
    Rect r = snapMinX(source, crop, selection);
    r = snapMaxX(source, crop, r);
    r = snapMinY(source, crop, r);
    return snapMaxY(source, crop, r);
}
