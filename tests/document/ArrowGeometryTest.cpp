// The arrow outline templates and the arrow path builders, checked against worked values.
#include "document/ArrHelper.h"
#include "document/ObjArrow.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

std::vector<QPointF> points(const QPainterPath& path) {
    std::vector<QPointF> out;
    for (int i = 0; i < path.elementCount(); ++i) out.emplace_back(path.elementAt(i).x, path.elementAt(i).y);
    return out;
}

bool hasPointNear(const QPainterPath& path, QPointF p, double tol = 0.01) {
    for (const QPointF& q : points(path))
        if (std::hypot(q.x() - p.x(), q.y() - p.y()) < tol) return true;
    return false;
}

int countOf(const ArrHelper::Template& t, QChar letter) {
    int n = 0;
    for (const auto& c : t) n += c.letter == letter;
    return n;
}

} // namespace

TEST(ArrowTemplates, ParseIntoTheirCommandsOnce) {
    const auto& arrows = ArrHelper::arrowTemplates();
    const auto& pins = ArrHelper::pinTemplates();
    ASSERT_EQ(arrows.size(), 4u);
    ASSERT_EQ(pins.size(), 2u);
    EXPECT_EQ(&arrows, &ArrHelper::arrowTemplates()); // one table, never parsed again

    EXPECT_EQ(arrows[0].size(), 20u);
    EXPECT_EQ(countOf(arrows[0], 'C'), 10);
    EXPECT_EQ(arrows[0][0].letter, 'M');
    EXPECT_EQ(arrows[0][0].coords, (std::vector<double>{53.7652875, -22.0862065}));
    EXPECT_EQ(arrows[2].size(), 23u);
    bool tiny = false;
    for (const auto& c : arrows[2])
        for (double v : c.coords) tiny |= v == 2.84217094e-14;
    EXPECT_TRUE(tiny) << "the exponent form is one number";
    EXPECT_EQ(pins[0].size(), 7u);
    EXPECT_EQ(pins[1].size(), 5u);
    for (const auto& t : arrows)
        for (const auto& c : t) EXPECT_EQ(c.coords.size() % 2, 0u);

    // A coordinate that is not a number reads as 0; an unknown letter is kept and draws nothing.
    const auto odd = ArrHelper::parsePath("M1,x L2,3 Z4,5");
    ASSERT_EQ(odd.size(), 3u);
    EXPECT_EQ(odd[0].coords, (std::vector<double>{1, 0}));
    EXPECT_EQ(odd[2].letter, 'Z');
    EXPECT_EQ(ArrHelper::arrowPath(2, odd, {0, 0}, {100, 0}, 1, 1, 1).elementCount(), 2);
}

TEST(ArrowTemplates, StraightArrowKeepsTheHeadOnTheTipAndStretchesTheShaft) {
    // Style 3, size 4 (factor 1.1), dpr 2, both scales 1: 2.2 pixels a template unit.
    const auto& block = ArrHelper::arrowTemplates()[3];
    const QPainterPath p = ArrHelper::arrowPath(4, block, {0, 0}, {300, 0}, 1, 1, 2);
    const double base = 300 - (100 - 78.3648697) * 2.2;
    EXPECT_NEAR(base, 252.40, 0.01);
    EXPECT_TRUE(hasPointNear(p, {base, -33}));
    EXPECT_TRUE(hasPointNear(p, {base, 33}));
    EXPECT_TRUE(hasPointNear(p, {2.17424539 * 2.2, 33}));
    EXPECT_TRUE(hasPointNear(p, {2.17424539 * 2.2, -33}));
    EXPECT_NEAR(p.boundingRect().right(), 300, 0.5);

    // Turned a quarter: the same outline along +y.
    const QPainterPath up = ArrHelper::arrowPath(4, block, {10, 10}, {0, 300}, 1, 1, 2);
    EXPECT_TRUE(hasPointNear(up, {10 + 33, 10 + base}));
    // An index past the table uses its last entry, never reads outside it.
    EXPECT_EQ(ArrHelper::sizeFactor(42), 6.4);
    EXPECT_EQ(ArrHelper::sizeFactor(-1), 0.33);
}

TEST(ArrowTemplates, HeadPathHoldsOnlyTheClosedHead) {
    for (int style = 0; style < 4; ++style) {
        const QPainterPath head =
            ArrHelper::headPath(4, ArrHelper::arrowTemplates()[size_t(style)], {0, 0}, {300, 0}, 0, 1, 2);
        ASSERT_GT(head.elementCount(), 3) << style;
        for (const QPointF& q : points(head)) EXPECT_GT(q.x(), 300 - 50 * 2.2) << style; // template x > 50
        const QPointF first = points(head).front(), last = points(head).back();
        EXPECT_NEAR(first.x(), last.x(), 1e-9) << style;
        EXPECT_NEAR(first.y(), last.y(), 1e-9) << style;
    }
}

TEST(ArrowTemplates, PinPointsAlongItsDirection) {
    const auto& pin = ArrHelper::pinTemplates()[0];
    // Radius 50 doubles the template; its stem reaches template y = 87.5, 37.5 beyond the centre.
    EXPECT_TRUE(hasPointNear(ArrHelper::pinPath(pin, {0, 0}, {0, 1}, 50), {0, 75}));
    EXPECT_TRUE(hasPointNear(ArrHelper::pinPath(pin, {0, 0}, {1, 0}, 50), {75, 0}));
}

TEST(ArrowTemplates, Circumcentre) {
    struct Case {
        QPointF a, b, c, centre;
    } cases[] = {
        {{0, 0}, {2, 0}, {0, 2}, {1, 1}},
        {{-5, 0}, {0, 5}, {5, 0}, {0, 0}},
        {{0, 0}, {1, 1}, {3, 3}, {4.0 / 3, 4.0 / 3}}, // on one line: the centroid
        {{1, 1}, {1, 1}, {1, 1}, {1, 1}},
    };
    for (const Case& k : cases) {
        const QPointF z = ArrHelper::circumcenter(k.a, k.b, k.c);
        EXPECT_NEAR(z.x(), k.centre.x(), 1e-12);
        EXPECT_NEAR(z.y(), k.centre.y(), 1e-12);
    }
}

TEST(ArrowTemplates, StrokedArrowChevronsAndPixelAlignment) {
    ShapeLayer layer;
    // Type 1, width 4, length 200, dpr 2: wings min(50, 2.8 + 14 + 0.4) = 17.2 long, opening 50 degrees.
    ArrHelper::strokedArrow(layer, Qt::red, 1, {0, 0}, {200, 0}, 4, {}, 0, 2, 1);
    auto pts = points(layer.path());
    ASSERT_EQ(pts.size(), 5u);
    EXPECT_NEAR(pts[0].x(), 2, 1e-9); // the square cap ends on the start
    EXPECT_NEAR(pts[1].x(), 198, 1e-9);
    EXPECT_EQ(pts[3], QPointF(200, 0));
    const QPointF wing = pts[2] - pts[3];
    EXPECT_NEAR(std::hypot(wing.x(), wing.y()), 17.2, 1e-9);
    EXPECT_NEAR(std::fabs(std::atan2(wing.y(), -wing.x())), 0.8726646111111112, 1e-6);
    EXPECT_EQ(layer.lineCap(), ShapeLayer::LineCap::Square);
    EXPECT_EQ(layer.lineWidth(), 4);
    EXPECT_EQ(layer.strokeColor(), QColor(Qt::red));

    // Type 2 shorter than 20: a head at each end opening 45 degrees.
    ArrHelper::strokedArrow(layer, Qt::red, 2, {0, 0}, {10, 0}, 1, {}, 0, 2, 1);
    pts = points(layer.path());
    ASSERT_EQ(pts.size(), 8u);
    EXPECT_EQ(pts[3], QPointF(0, 0));
    EXPECT_EQ(pts[6], QPointF(10, 0));
    for (int tipAt : {3, 6}) {
        const QPointF w = pts[size_t(tipAt - 1)] - pts[size_t(tipAt)];
        EXPECT_NEAR(std::fabs(std::atan2(w.y(), std::fabs(w.x()))), 0.78539815, 1e-6);
    }

    // Width 3 at dpr 1 lies on pixel centres (shift 0.5); at dpr 2 it does not move.
    ArrHelper::strokedArrow(layer, Qt::red, 1, {0, 0}, {100, 0}, 3, {}, 0, 1, 1);
    EXPECT_EQ(points(layer.path())[0], QPointF(2, 0.5));
    ArrHelper::strokedArrow(layer, Qt::red, 1, {0, 0}, {100, 0}, 3, {}, 0, 2, 1);
    EXPECT_EQ(points(layer.path())[0], QPointF(1.5, 0));
}

TEST(ArrowTemplates, BentStrokedArrowFollowsTheArcThroughTheMiddle) {
    ShapeLayer layer;
    // A half circle from (0, 0) to (200, 0) through (100, 100): centre (100, 0), radius 100.
    const QPointF mid(100, 100);
    const double bend = std::atan2(100, 100);
    ArrHelper::strokedArrow(layer, Qt::red, 1, {0, 0}, {200, 0}, 4, mid, bend, 2, 1);
    const QPainterPath p = layer.path();
    for (double t : {0.1, 0.3, 0.5}) {
        const QPointF q = p.pointAtPercent(t);
        EXPECT_NEAR(std::hypot(q.x() - 100, q.y()), 100, 0.5) << t;
        EXPECT_GT(q.y(), 0) << t; // on the side of the middle point
    }
}

TEST(ArrowRandom, SeedExpandsToTheSameHundredValues) {
    const auto one = ObjArrow::randomValues(1);
    ASSERT_EQ(one.size(), 100u);
    EXPECT_DOUBLE_EQ(one[0], 0.5368173787223216);
    EXPECT_DOUBLE_EQ(one[1], 0.7776442034583642);
    EXPECT_DOUBLE_EQ(one[2], 0.8185948698824725);
    EXPECT_EQ(ObjArrow::randomValues(1), one);
    for (double v : ObjArrow::randomValues(0xDEADBEEFCAFEull)) {
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 1);
    }
    EXPECT_EQ(ObjArrow::randomValues(0), std::vector<double>(100, 0.0)); // the generator stays at 0
}
