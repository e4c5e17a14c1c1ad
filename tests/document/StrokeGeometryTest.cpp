// The stroke-geometry functions on the small worked cases that pin each step down.
#include "document/FreehandHelper.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include <cmath>

namespace {

// Runs the stroke functions on tiny point lists whose results can be worked out by hand, roughly
// in the order a stroke passes through them: lengths and speeds, thinning, control points,
// resampling, smoothing, widths, and finally the closed outline and its painter path. Lists go in
// and come back as values, so a test must use the returned list. A handle of (-999, -999) means
// unset, and several tests check that this marker is kept or skipped. The small helpers build
// lists from bare positions and compare the results; the tests share no state.
Points along(std::initializer_list<QPointF> at) {
    Points out;
    for (QPointF p : at)
        out.emplace_back(p.x(), p.y());
    return out;
}

// Samples on the line y = 0, where each length and handle can be read off the x values.
Points onX(std::initializer_list<double> xs) {
    Points out;
    for (double x : xs)
        out.emplace_back(x, 0);
    return out;
}

// Keeps x alone, so a comparison through it says nothing about y, weights or handles.
std::vector<double> xsOf(const Points& pts) {
    std::vector<double> out;
    for (const Point& p : pts)
        out.push_back(p.x);
    return out;
}

void expectNear(QPointF got, QPointF want, double eps = 1e-6) {
    EXPECT_NEAR(got.x(), want.x(), eps);
    EXPECT_NEAR(got.y(), want.y(), eps);
}

// Covers the position and both handles, not weight, width or speed. The unset marker is a finite
// number and passes.
bool allFinite(const Points& pts) {
    for (const Point& p : pts)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.a.x()) ||
            !std::isfinite(p.a.y()) || !std::isfinite(p.b.x()) || !std::isfinite(p.b.y()))
            return false;
    return true;
}

} // namespace

TEST(StrokePointRecord, RoundTripsAndNeedsEveryKey) {
    Point p(1.5, -2);
    p.weight = 0.25, p.speed = 3, p.width = 4, p.keep = true, p.a = {7, 8}, p.len = 5, p.cumLen = 9;
    const QJsonObject json = p.toJson();
    // The parsed value is optional, and an empty one never equals p, so this also proves that
    // parsing succeeded.
    ASSERT_EQ(Point::fromJson(json), p);
    EXPECT_EQ(json.value("a").toArray(), (QJsonArray{7, 8}));
    EXPECT_EQ(json.value("b").toArray(), (QJsonArray{-999, -999}));

    QJsonObject extra = json;
    extra.insert("colour", "red");
    EXPECT_EQ(Point::fromJson(extra), p);
    QJsonObject missing = json;
    missing.remove("cumLen");
    EXPECT_FALSE(Point::fromJson(missing));
    QJsonObject wrongType = json;
    // A number is not taken for a boolean, even 1.
    wrongType.insert("keep", 1);
    EXPECT_FALSE(Point::fromJson(wrongType));
    wrongType = json;
    // A handle needs both coordinates; one element is refused.
    wrongType.insert("a", QJsonArray{1});
    EXPECT_FALSE(Point::fromJson(wrongType));
}

TEST(StrokeMeasures, LengthsAndSpeeds) {
    Points pts = along({{0, 0}, {3, 4}, {3, 4}});
    // The running total continues from the first sample's own value: 10, then 10 + 5 = 15, and the
    // repeated position adds nothing.
    pts[0].cumLen = 10;
    pts = FreehandHelper::computeLengths(pts);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(pts[i].len, (std::array{0., 5., 0.})[i]);
        EXPECT_EQ(pts[i].speed, pts[i].len);
        EXPECT_EQ(pts[i].cumLen, (std::array{10., 15., 15.})[i]);
    }

    pts = FreehandHelper::computeSpeeds(onX({0, 1, 3, 6}));
    // The middle weights are one minus speed over top speed: 1 − 1/3 and 1 − 2/3. The ends differ:
    // the first is 0.7 although its speed is 0, and the last has its neighbour's 1/3 where the
    // formula would give 0.
    const double speeds[] = {0, 1, 2, 3}, weights[] = {0.7, 2. / 3, 1. / 3, 1. / 3};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(pts[i].speed, speeds[i]);
        EXPECT_DOUBLE_EQ(pts[i].weight, weights[i]);
    }

    // Two samples are too few to measure: both get full weight, and lengths and totals stay as
    // they were.
    Points two = onX({0, 10});
    two[1].cumLen = 42;
    two = FreehandHelper::computeSpeeds(two);
    EXPECT_EQ(two[0].weight, 1);
    EXPECT_EQ(two[1].weight, 1);
    EXPECT_EQ(two[1].len, 0);
    EXPECT_EQ(two[1].cumLen, 42);
}

TEST(StrokeMeasures, RescaleMovesPositionsOnly) {
    Points pts = along({{60, 35}});
    pts[0].a = {1, 2};
    // Maps a 100 × 50 box at (10, 10) to 200 × 50: x becomes 10 + (60 − 10) × 2 = 110 and y stays
    // 35. Handles are left behind, so they must be computed again after a rescale.
    pts = FreehandHelper::rescalePoints(pts, 10, 10, 100, 50, 200, 50);
    EXPECT_EQ(pts[0].pos(), QPointF(110, 35));
    EXPECT_EQ(pts[0].a, QPointF(1, 2));
    EXPECT_EQ(pts[0].b, QPointF(-999, -999));
}

// A level stroke has a zero-height box (a dot has both): the box grows to 1 and the stroke must stay.
TEST(StrokeMeasures, RescaleTranslatesAcrossAZeroExtent) {
    // No ratio can be formed from a height of 0, so y moves by half the growth, (1 − 0) / 2 = 0.5,
    // while x still scales by 40 / 20.
    const Points level = FreehandHelper::rescalePoints(onX({10, 30}), 10, 0, 20, 0, 40, 1);
    expectNear(level[0].pos(), {10, 0.5});
    expectNear(level[1].pos(), {50, 0.5});
    const Points dot = FreehandHelper::rescalePoints(along({{5, 5}}), 5, 5, 0, 0, 1, 1);
    expectNear(dot[0].pos(), {5.5, 5.5});
}

TEST(StrokeMeasures, StraightCurveHandlesAtThirds) {
    const Points pts = straightCurvePoints(0, 0, 100, 0);
    ASSERT_EQ(pts.size(), 2u);
    // The outer handles of the two ends lie on the samples themselves; the inner ones sit at 33
    // and 66 percent of the way.
    expectNear(pts[0].a, {0, 0});
    expectNear(pts[0].b, {33, 0});
    expectNear(pts[1].a, {66, 0});
    expectNear(pts[1].b, {100, 0});
    EXPECT_EQ(pts[1].weight, 0);
    EXPECT_FALSE(pts[1].keep);
}

TEST(StrokeSampling, DecimateKeepsEndsAndSpacedSamples) {
    struct Case {
        Points in;
        std::vector<double> want;
    };
    // The 10 passed below is not a plain distance: 5 is kept although it lies only 5 from 0. The
    // end 9 lies 4 past it and both stay, while 7 lies only 2 past it and takes its place. The
    // first sample is not replaced, even by an end 1 away.
    const Case cases[] = {
        {onX({0, 1, 2, 5, 6, 9}), {0, 5, 9}},
        {onX({0, 1, 2, 5, 6, 7}), {0, 7}}, // the last sample replaces 5
        {onX({0, 1, 2}), {0, 2}},
        {onX({0, 1}), {0, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(xsOf(FreehandHelper::decimate(c.in, 10)), c.want);
}

TEST(StrokeSampling, SimplificationSplitsLongStraightRuns) {
    Points line;
    for (int x = 0; x <= 1000; ++x)
        line.emplace_back(x, 0);
    // All 1001 samples are collinear, so plain simplification would keep just the two ends.
    const Points kept = FreehandHelper::buildPoints(line, 1);
    EXPECT_EQ(xsOf(kept), (std::vector<double>{0, 250, 500, 750, 1000}));
    for (const Point& p : kept)
        EXPECT_TRUE(p.keep);
    EXPECT_FALSE(line[250].keep); // the caller's list is a value
}

TEST(StrokeSampling, ControlPointTension) {
    Points straight = onX({0, 10, 20});
    for (Point& p : straight)
        p.weight = 1;
    straight = FreehandHelper::computeControlPoints(straight);
    // Each handle reaches 0.3 of the 10 units to its neighbour.
    expectNear(straight[1].a, {7, 0});
    expectNear(straight[1].b, {13, 0});
    expectNear(straight[0].a, {0, 0});
    // An end handle goes a fifth of the way to the neighbour's facing handle: 0.2 × 7 = 1.4 here,
    // and 20 − 0.2 × 7 = 18.6 at the other end.
    expectNear(straight[0].b, {1.4, 0});
    expectNear(straight[2].a, {18.6, 0});
    expectNear(straight[2].b, {20, 0});

    // A right angle keeps its corner tight: tension 0.1 along the chord.
    const Points corner = FreehandHelper::computeControlPoints(along({{0, 0}, {10, 0}, {10, 10}}));
    // The chord from (0, 0) to (10, 10) runs diagonally, so a handle of length 1 moves 1 / √2,
    // about 0.71, in x and in y.
    const double h = 10 * 0.1 / std::sqrt(2.0);
    expectNear(corner[1].a, {10 - h, -h});
    expectNear(corner[1].b, {10 + h, h});

    // Without an inner sample both handles meet at the midpoint.
    const Points two = FreehandHelper::computeControlPoints(onX({0, 10}));
    expectNear(two[0].b, {5, 0});
    expectNear(two[1].a, {5, 0});
}

// Neighbours on the same spot give no direction; the handles stay unset and nothing downstream turns
// into NaN.
TEST(StrokeSampling, CoincidentNeighboursLeaveHandlesUnset) {
    // The samples on either side of (5, 5) are both at (0, 0), so the chord there has no length to
    // divide by.
    const Points pts = FreehandHelper::computeControlPoints(along({{0, 0}, {5, 5}, {0, 0}, {0, 0}, {9, 0}}));
    ASSERT_TRUE(allFinite(pts));
    EXPECT_EQ(pts[1].a, QPointF(-999, -999));
    EXPECT_EQ(pts[1].b, QPointF(-999, -999));
    EXPECT_EQ(pts[0].b, QPointF(-999, -999)); // blended from an unset neighbour handle

    Points wide = FreehandHelper::sampleCurve(pts, 2);
    EXPECT_TRUE(allFinite(wide));
    for (Point& p : wide)
        p.width = 6;
    const Points shape = FreehandHelper::outlinePath(wide, 0, 6);
    EXPECT_TRUE(allFinite(shape));
    // The centre line alone spans 9 in x, so a stroke 6 wide must come out wider. An empty or
    // collapsed path would fail.
    const QRectF box = FreehandHelper::chainPath(shape).boundingRect();
    EXPECT_TRUE(std::isfinite(box.width()) && box.width() > 9);
}

TEST(StrokeSampling, SegmentAndCurveResampling) {
    const Point p(0, 0);
    EXPECT_EQ(FreehandHelper::sampleSegment(p, p, 2).size(), 1u);
    // A segment shorter than the step still yields both of its ends.
    EXPECT_EQ(xsOf(FreehandHelper::sampleSegment(p, Point(1, 0), 2)), (std::vector<double>{0, 1}));

    Points ends = straightCurvePoints(0, 0, 20, 0);
    ends[1].weight = 1;
    const Points seg = FreehandHelper::sampleSegment(ends[0], ends[1], 2);
    ASSERT_GT(seg.size(), 3u);
    // With handles at thirds x grows almost evenly with t, so the weight, running from 0 to 1,
    // should be close to x / 20.
    EXPECT_NEAR(seg[2].weight, seg[2].x / 20, 0.05); // weights run along t

    const Points curve = FreehandHelper::sampleCurve(onX({0, 20, 40}), 2);
    // A whole curve repeats its last sample, so one is taken off to get the count for a single
    // segment.
    const size_t first = FreehandHelper::sampleCurve(onX({0, 20}), 2).size() - 1; // one segment's samples
    ASSERT_GT(curve.size(), first + 2);
    EXPECT_EQ(curve[first - 1].x, 20);
    EXPECT_EQ(curve[first].x, 20); // the junction twice
    EXPECT_EQ(curve[curve.size() - 1].x, 40);
    EXPECT_EQ(curve[curve.size() - 2].x, 40); // the last sample twice
    for (const Point& s : curve)
        EXPECT_EQ(s.y, 0);

    // The position that is not a number sits between two good samples and must not spread into the
    // result.
    Points withNaN = onX({0, 20});
    withNaN.insert(withNaN.begin() + 1, Point(NAN, 3));
    EXPECT_TRUE(allFinite(FreehandHelper::sampleCurve(withNaN, 2)));
}

TEST(StrokeSampling, StraightenStartLevelsANearlyLevelStart) {
    // A rise of 5 degrees over 100 units is about 8.75; straightening is expected to halve it to
    // about 4.37.
    const double rise = 100 * std::tan(5 * M_PI / 180);
    // The lengths must be filled in first, because how far the straightening walks depends on the
    // length behind it.
    Points pts = FreehandHelper::computeSpeeds(along({{0, 0}, {100, rise}, {200, 150}}));
    pts = FreehandHelper::straightenStart(pts, 1);
    EXPECT_NEAR(pts[1].y, rise / 2, 0.01);
    EXPECT_EQ(pts[2].y, 150); // 10 × scale of length behind and 37° off: the walk ends before it
}

TEST(StrokeSampling, SmoothingLeavesStartAndCornersInPlace) {
    Points pts =
        FreehandHelper::computeSpeeds(along({{0, 0}, {5, 1}, {10, 0}, {1, 2}, {0, 6}, {1, 9}, {0, 12}}));
    const Points out = FreehandHelper::smoothPositions(pts, 0.6, 1);
    EXPECT_EQ(out[0].pos(), pts[0].pos());
    EXPECT_EQ(out[2].pos(), pts[2].pos()); // the sharp turn back
    EXPECT_NE(out[1].pos(), pts[1].pos());
    // Smoothing moves positions without measuring again, so speeds still describe the original
    // samples.
    EXPECT_EQ(out[1].speed, pts[1].speed);
}

TEST(StrokeSampling, WeightSmoothing) {
    Points pts = onX({0, 1, 2, 3});
    const double w[] = {1, 0, 0, 1};
    for (size_t i = 0; i < 4; ++i)
        pts[i].weight = w[i];
    // Each weight is averaged with the smoothed one before it, not the raw one: 0.5, then 0.25,
    // then (0.25 + 1) / 2 = 0.625. The first has no predecessor and stays.
    const Points s = FreehandHelper::smoothWeights(pts, 0.5);
    EXPECT_EQ(s[0].weight, 1);
    EXPECT_EQ(s[1].weight, 0.5);
    EXPECT_EQ(s[2].weight, 0.25);
    EXPECT_EQ(s[3].weight, 0.625);

    Points ring;
    for (int i = 0; i < 10; ++i)
        ring.emplace_back(i, 0), ring.back().weight = i;
    // A window of 41 does not fit ten samples and shrinks to 9, four on each side. At index 5 it
    // covers 1 to 9, whose mean is 5.
    const Points avg = FreehandHelper::movingAverage(ring, 41);
    EXPECT_DOUBLE_EQ(avg[0].weight, (6 + 7 + 8 + 9 + 0 + 1 + 2 + 3 + 4) / 9.0); // wraps past the start
    EXPECT_DOUBLE_EQ(avg[5].weight, 5);
    EXPECT_EQ(avg[3].x, 3);
}

TEST(StrokeWidths, SpreadAndApply) {
    Points pts = onX({0, 1, 2});
    pts[0].weight = 0.2, pts[1].weight = 0.4, pts[2].weight = 0.6;
    // The weights are stretched from 0.2–0.6 to 0–1, giving 0, 0.5 and 1, then mixed in at 30
    // percent: 0.7 × 0.2 + 0.3 × 0 = 0.14, and 0.7 × 0.6 + 0.3 × 1 = 0.72.
    const Points spread = FreehandHelper::spreadWeights(pts, 0, 1, 0.3);
    EXPECT_NEAR(spread[0].weight, 0.14, 1e-12);
    EXPECT_NEAR(spread[1].weight, 0.43, 1e-12);
    EXPECT_NEAR(spread[2].weight, 0.72, 1e-12);
    for (Point& p : pts)
        p.weight = 0.8;
    // Equal weights have no range to stretch, so they land on the middle of the target, with no
    // share of the old 0.8.
    for (const Point& p : FreehandHelper::spreadWeights(pts, 0, 1, 0.3))
        EXPECT_EQ(p.weight, 0.5);

    struct Case {
        double lastCumLen;
        double weight;
        double width;
    };
    // The widths fit 10 × (1 + v × (2 × weight − 1)). With v = 0.25 a weight of 1 gives 12.5; with
    // v halved to 0.125 it gives 11.25, and a weight of 0 gives 8.75.
    const Case cases[] = {
        {30, 1, 11.25},              // variability halved: k = (3 − 1) × 0.25
        {30, 0, 8.75},  {10, 1, 10}, // no longer than the base width: no variation
        {0, 1, 12.5},                // a zero length leaves the variability as given
        {0, NAN, 10},                // NaN reads as 0.5
    };
    for (const Case& c : cases) {
        Points three = onX({0, 1, 2});
        for (Point& p : three)
            p.weight = c.weight;
        // The stroke's length is read from the last sample's running total, so setting that one is
        // enough.
        three.back().cumLen = c.lastCumLen;
        const Points out = FreehandHelper::applyWidths(three, 10, 0.25);
        EXPECT_DOUBLE_EQ(out[1].width, c.width) << c.lastCumLen << " " << c.weight;
        // The bad weight must also be replaced in the returned points, not just skipped in the
        // width.
        EXPECT_FALSE(std::isnan(out[1].weight));
    }
}

TEST(StrokeWidths, Profiles) {
    struct Case {
        int type;
        double x, want;
    };
    // Types 0, 9 and -1 have no curve of their own and hand x back unchanged.
    const Case cases[] = {{4, 0.5, 1},   {6, 0.4, 0.5},  {6, 0.9, 0.5},     {1, 0, 1},   {1, 1, 1},
                          {1, 0.5, 0},   {2, 0.5, 0.75}, {3, 0.25, 0.5625}, {5, 0.5, 1}, {6, 0.2, 0.875},
                          {0, 0.3, 0.3}, {9, 0.3, 0.3},  {-1, 0.7, 0.7}};
    for (const Case& c : cases)
        EXPECT_NEAR(FreehandHelper::widthProfile(c.type, c.x), c.want, 1e-12) << c.type << " at " << c.x;
}

TEST(StrokeOutline, CapsAroundTheEnd) {
    Point p(0, 0);
    p.width = 10;
    // The incoming handle lies to the left, so the stroke arrives heading right and the cap is
    // laid across it, along y.
    p.a = {-1, 0};
    const Points cap = FreehandHelper::capPoints(p, false, 4);
    ASSERT_EQ(cap.size(), 5u);
    // This style is flat: all five samples have x = 0, at 0.99 and 0.98 of the half width 5 and at
    // the centre.
    const QPointF want[] = {{0, -4.95}, {0, -4.9}, {0, 0}, {0, 4.9}, {0, 4.95}};
    for (size_t i = 0; i < 5; ++i)
        expectNear(cap[i].pos(), want[i], 1e-5);
    EXPECT_EQ(cap[0].width, 0);
    EXPECT_EQ(FreehandHelper::capPoints(p, false, 17).size(), 7u); // unknown styles are round
    EXPECT_EQ(FreehandHelper::capPoints(p, false, 5).size(), 7u);
}

TEST(StrokeOutline, StraightStrokeRunsDownCapAndBack) {
    Points pts = onX({0, 100});
    for (Point& p : pts)
        p.width = 10;
    const Points out = FreehandHelper::outlinePath(pts, 0, 0);
    // Two samples along one side, seven for the end cap, two back along the other side and seven
    // for the start cap.
    ASSERT_EQ(out.size(), 18u);
    expectNear(out[0].pos(), {0, -5});
    expectNear(out[1].pos(), {100, -5});
    const double deg = M_PI / 180;
    const double caps[] = {-89, -66, -35, 0, 35, 66, 89};
    // The samples at 66 degrees either way lie one percent outside the circle of radius 5.
    const double ks[] = {1, 1.01, 1, 1, 1, 1.01, 1};
    for (int i = 0; i < 7; ++i) {
        expectNear(out[2 + i].pos(),
                   QPointF(100 + 5 * ks[i] * std::cos(caps[i] * deg), 5 * ks[i] * std::sin(caps[i] * deg)),
                   1e-4);
        expectNear(
            out[11 + i].pos(),
            QPointF(5 * ks[i] * std::cos((180 + caps[i]) * deg), 5 * ks[i] * std::sin((180 + caps[i]) * deg)),
            1e-4);
    }
    expectNear(out[9].pos(), {100, 5});
    expectNear(out[10].pos(), {0, 5});
    EXPECT_TRUE(allFinite(out)); // every handle recomputed
}

TEST(StrokeOutline, SharpTurnGetsARoundJoinOnTheOuterSide) {
    Points pts = along({{0, 0}, {50, 0}, {50, 50}});
    for (Point& p : pts)
        p.width = 10;
    const Points out = FreehandHelper::outlinePath(pts, 0, 0);
    // Three samples for each side, two caps of seven, and six more for the join.
    EXPECT_EQ(out.size(), 3u + 3u + 14u + 6u);
    int outer = 0, inner = 0;
    for (const Point& p : out) {
        // Only points at half the width from the corner (50, 0) count, which leaves out both caps,
        // about 50 units away.
        if (std::abs(std::hypot(p.x - 50, p.y) - 5) > 1e-6) continue;
        (p.x > 50.5 ? outer : inner)++;
    }
    EXPECT_EQ(outer, 7); // the six join samples and the side sample
    EXPECT_EQ(inner, 1);
}

TEST(StrokeOutline, ChainPathRelativeToARect) {
    Points chain = along({{15, 25}, {35, 25}});
    chain[0].b = {20, 30};
    const QPainterPath moved = FreehandHelper::chainPath(chain, Rect(10, 20, 50, 50));
    // A move is one element and a cubic curve is stored as three, so a single segment makes four.
    ASSERT_EQ(moved.elementCount(), 4);
    EXPECT_EQ(QPointF(moved.elementAt(0)), QPointF(5, 5));
    EXPECT_EQ(QPointF(moved.elementAt(1)), QPointF(10, 10)); // the handle, moved too
    EXPECT_EQ(QPointF(moved.elementAt(2)), QPointF(25, 5));  // unset handle: the sample itself
    EXPECT_EQ(QPointF(moved.elementAt(3)), QPointF(25, 5));
    EXPECT_EQ(QPointF(FreehandHelper::chainPath(chain).elementAt(0)), QPointF(15, 25));
    // One sample makes no segment, so the path stays empty.
    EXPECT_TRUE(FreehandHelper::chainPath(along({{1, 1}})).isEmpty());
}
