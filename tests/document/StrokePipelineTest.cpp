// Recognising hand-drawn ellipses and rectangles, the stroke summary, and the pen's outline pipeline on
// the strokes that break naive geometry (level lines, dots).
#include "document/StrokePipeline.h"
#include "render/ShapeLayer.h"

#include <gtest/gtest.h>

#include <QLineF>

#include <cmath>

namespace {

Points circle(int n, double r, QPointF c = {200, 200}) {
    Points out;
    for (int i = 0; i < n; ++i) {
        const double t = 2 * M_PI * i / n;
        out.emplace_back(c.x() + r * std::cos(t), c.y() + r * std::sin(t));
    }
    return out;
}

// A closed box drawn edge by edge, starting at the bottom left, with a little wobble.
Points box(double x0, double y0, double w, double h, int perEdge = 15) {
    Points out;
    const QPointF corners[] = {{x0, y0}, {x0 + w, y0}, {x0 + w, y0 + h}, {x0, y0 + h}, {x0, y0}};
    for (int e = 0; e < 4; ++e)
        for (int i = 0; i < perEdge; ++i) {
            const double t = double(i) / perEdge, wob = (i % 3 - 1) * 1.5;
            const QPointF p = corners[e] * (1 - t) + corners[e + 1] * t;
            out.emplace_back(p.x() + (e % 2 ? wob : 0), p.y() + (e % 2 ? 0 : wob));
        }
    out.emplace_back(x0 + 2, y0);
    return out;
}

bool finitePath(const QPainterPath& path) {
    for (int i = 0; i < path.elementCount(); ++i)
        if (!std::isfinite(path.elementAt(i).x) || !std::isfinite(path.elementAt(i).y)) return false;
    return path.elementCount() > 0;
}

} // namespace

TEST(ShapeRecognition, TooShortOrOpenStrokesAreNeverRecognised) {
    const Points nine = circle(9, 50);
    EXPECT_EQ(FreehandHelper::ovalFit(nine, 0.5).second, 0);
    EXPECT_EQ(FreehandHelper::shapeFit(nine, 0.5).second, 0);
    EXPECT_EQ(StrokePipeline::detectShape(nine), "");

    Points arc; // three quarters of a circle: the ends are farther apart than the radius
    for (int i = 0; i < 30; ++i)
        arc.emplace_back(100 * std::cos(1.5 * M_PI * i / 29), 100 * std::sin(1.5 * M_PI * i / 29));
    EXPECT_EQ(FreehandHelper::ovalFit(arc, 0.5).second, 0.01);
    EXPECT_EQ(FreehandHelper::shapeFit(arc, 0.5).second, 0.01);
    EXPECT_EQ(StrokePipeline::detectShape(arc), "");

    Points level; // no height: nothing to fit, and nothing turns into NaN
    for (int i = 0; i < 20; ++i)
        level.emplace_back(i * 10, 5);
    const auto [fitted, score] = FreehandHelper::ovalFit(level, 1);
    EXPECT_EQ(score, 0);
    EXPECT_EQ(fitted, level);
}

TEST(ShapeRecognition, CircleScoresAsAnOval) {
    const Points ring = circle(40, 100);
    const double m = 28; // thinned samples after dropping the first tenth and the last two tenths
    const double want = ((m - 3) / (m - 1) / 0.9) * 2 * (std::cos(9 * M_PI / 180) / 0.7);
    EXPECT_NEAR(FreehandHelper::ovalFit(ring, 0.5).second, want, 1e-9);
    EXPECT_EQ(StrokePipeline::detectShape(ring), "c");
}

TEST(ShapeRecognition, OvalCorrectionPullsByTheBlend) {
    Points ring = circle(40, 100);
    ring[5].setPos(QPointF(200, 200) + 110 * QPointF(std::cos(M_PI / 4), std::sin(M_PI / 4)));
    ring[5].a = ring[5].pos();
    for (double blend : {0.5, 0.75}) {
        const Point moved = FreehandHelper::ovalFit(ring, blend).first[5];
        EXPECT_NEAR(std::hypot(moved.x - 200, moved.y - 200), 110 - 10 * blend, 1e-9);
        EXPECT_EQ(moved.a, moved.pos()); // handles travel with the sample
    }
}

TEST(ShapeRecognition, BoxScoresAsARectangle) {
    const Points drawn = box(100, 100, 200, 120);
    const auto [fitted, score] = FreehandHelper::shapeFit(drawn, 0.5);
    EXPECT_GT(score, 1);
    EXPECT_EQ(StrokePipeline::detectShape(drawn), "s");
    // Wobbling samples on the low-y edge move halfway onto its median line.
    ASSERT_EQ(drawn[5].y, 101.5);
    EXPECT_NEAR(fitted[5].y, (drawn[5].y + 100) / 2, 1e-9);
    // A sample on an edge line in the middle of the edge stays, whatever the blend.
    Points withMid = drawn;
    withMid[7].setPos({200, 100});
    for (double blend : {0.5, 1.0})
        EXPECT_EQ(FreehandHelper::shapeFit(withMid, blend).first[7].pos(), QPointF(200, 100));
}

TEST(ShapeRecognition, RectangleFitNeedsAllFourEdges) {
    Points open; // left, top and right edges only: nothing in the low-y band
    for (int i = 0; i <= 10; ++i)
        open.emplace_back(10, 10 + 9 * i);
    for (int i = 1; i <= 10; ++i)
        open.emplace_back(10 + 9 * i, 100);
    for (int i = 1; i <= 10; ++i)
        open.emplace_back(100, 100 - 9 * i);
    const auto [fitted, score] = FreehandHelper::shapeFit(open, 0.5);
    EXPECT_EQ(score, 0);
    EXPECT_EQ(fitted, open);
}

TEST(ShapeRecognition, StrokeStatsRoundBeforeScaling) {
    Points pts = {Point(0, 0), Point(1, 0), Point(2, 0)};
    const double speeds[] = {0, 1.234, 2.5};
    for (int i = 0; i < 3; ++i)
        pts[i].speed = speeds[i];
    pts.back().cumLen = 3.734;
    const QVariantMap stats = FreehandHelper::strokeStats(pts, 2);
    EXPECT_DOUBLE_EQ(stats["length"].toDouble(), 7.46);
    EXPECT_DOUBLE_EQ(stats["maxSpeed"].toDouble(), 5);
    EXPECT_DOUBLE_EQ(stats["avgSpeed"].toDouble(), 2.48);
    EXPECT_DOUBLE_EQ(stats["medSpeed"].toDouble(), 2.46);
    EXPECT_EQ(stats["points"].toInt(), 3);
    EXPECT_TRUE(FreehandHelper::strokeStats({}, 2).isEmpty());
}

// The outline of the finished stroke, for strokes whose drawing box has no width or height.
TEST(StrokePipelineTest, DegenerateStrokesKeepAFiniteOutline) {
    struct Case {
        const char* name;
        Points raw;
    };
    Points level, upright;
    for (int i = 0; i <= 60; ++i)
        level.emplace_back(100 + 3 * i, 50), upright.emplace_back(40, 20 + 2 * i);
    const Case cases[] = {{"level", level}, {"upright", upright}, {"dot", {Point(30, 30)}}};
    StrokeStyle style;
    style.baseWidth = 6;
    for (const Case& c : cases) {
        Points raw = c.raw;
        const Rect rawRect = StrokePipeline::finishRaw(raw);
        const StrokeOutline out = StrokePipeline::outline(raw, rawRect, rawRect, style);
        ASSERT_TRUE(finitePath(out.path)) << c.name;
        const QRectF b = out.path.boundingRect();
        // The outline spans the stroke plus its caps, around the drawing box's origin.
        EXPECT_NEAR(b.width(), rawRect.width + 6, 1.5) << c.name;
        EXPECT_NEAR(b.height(), rawRect.height + 6, 1.5) << c.name;
        EXPECT_NEAR(b.center().x(), rawRect.width / 2, 1.0) << c.name;
        EXPECT_NEAR(b.center().y(), rawRect.height / 2, 1.0) << c.name;
    }
}

TEST(StrokePipelineTest, OvalCorrectionRoundsTheOutline) {
    Points raw = circle(80, 100);
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i].x += (i % 2 ? 6 : -6); // a shaky hand
    const Rect rawRect = StrokePipeline::finishRaw(raw);
    StrokeStyle style;
    const auto spread = [&](const QString& correction) {
        style.correction = correction;
        const StrokeOutline out = StrokePipeline::outline(raw, rawRect, rawRect, style);
        double worst = 0;
        const QPointF c(rawRect.width / 2, rawRect.height / 2);
        for (const Point& p : out.segmentizedPoints)
            worst = std::max(worst, std::abs(std::hypot(p.x - rawRect.x1 - c.x(), p.y - rawRect.y1 - c.y()) -
                                             rawRect.width / 2));
        return worst;
    };
    const double none = spread(""), once = spread("c"), twice = spread("cc");
    EXPECT_LT(once, none);
    EXPECT_LT(twice, once);
}

TEST(StrokePipelineTest, CentreLineIsAThinnedChain) {
    Points raw;
    for (int i = 0; i < 200; ++i)
        raw.emplace_back(i, 20 * std::sin(i / 20.0));
    StrokeStyle style;
    const Points line = StrokePipeline::centreLine(raw, style);
    EXPECT_LT(line.size(), raw.size() / 2);
    EXPECT_EQ(line.front().pos(), raw.front().pos());
    EXPECT_LT(QLineF(line.back().pos(), raw.back().pos()).length(), 1.0); // the end is barely smoothed
    for (const Point& p : line)
        EXPECT_NE(p.b, QPointF(-999, -999));
}

// The outline filled the way a kind's shape layer fills it: the stroke is covered along its centre line,
// the sharp bottom of a V included, and nothing lies far off it.
TEST(StrokePipelineTest, FilledOutlineCoversTheStrokeOnly) {
    Points raw;
    for (int i = 0; i <= 100; ++i)
        raw.emplace_back(i * 0.5, 100 - i); // down to (50, 0)
    for (int i = 1; i <= 100; ++i)
        raw.emplace_back(50 + i * 0.5, i); // and back up
    for (int i = 1; i <= 100; ++i)
        raw.emplace_back(100 + i, 100); // then level to the right
    const Rect rawRect = StrokePipeline::finishRaw(raw);
    StrokeStyle style;
    style.baseWidth = 8;
    const StrokeOutline out = StrokePipeline::outline(raw, rawRect, rawRect, style);

    auto layer = ShapeLayer::create();
    layer->setFrame(QRectF(0, 0, rawRect.width, rawRect.height));
    layer->setPath(out.path);
    layer->setFillColor(Qt::black);
    const double margin = 20;
    const QImage img = layer->renderToImage(QSizeF(rawRect.width + 2 * margin, rawRect.height + 2 * margin),
                                            1, QPointF(margin, margin));
    const auto alphaAt = [&](double x, double y) { // stroke coordinates, y up
        return qAlpha(img.pixel(int(x + margin), int(img.height() - (y + margin))));
    };
    const struct {
        double x, y;
        bool filled;
    } probes[] = {
        {25, 50, true},   {12.5, 75, true},  {75, 50, true},   {50, 2, true},
        {150, 100, true}, {150, 102, true},  {50, 30, false},  {33, 50, false},
        {67, 50, false},  {150, 108, false}, {150, 92, false}, {150, 60, false},
    };
    for (const auto& p : probes)
        EXPECT_EQ(alphaAt(p.x, p.y) > 200, p.filled) << p.x << ", " << p.y << " alpha " << alphaAt(p.x, p.y);
}
