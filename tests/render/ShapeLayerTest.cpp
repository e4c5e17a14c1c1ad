/*
 * Checks shape layers mainly by their pixels: a test sets path, paint and rule, draw() renders the
 * layer under a root of its own, and at() reads single pixels in y-up coordinates. The animation
 * test also reads presentation values, on a clock of its own that it lends to the shared animator.
 */
#include "render/ShapeLayer.h"
#include "render/LayerAnimator.h"

#include <gtest/gtest.h>

namespace {

QColor at(const QImage& img, int x, int y) {
    return img.pixelColor(x, img.height() - 1 - y);
}

QImage draw(const std::shared_ptr<ShapeLayer>& shape, int w, int h) {
    auto root = Layer::create();
    root->setFrame(QRectF(0, 0, w, h));
    shape->setFrame(QRectF(0, 0, w, h));
    root->addSublayer(shape);
    return root->renderToImage(QSizeF(w, h), 1);
}

} // namespace

TEST(ShapeLayer, DashesLeaveGapsAndThePhaseShiftsThem) {
    auto s = ShapeLayer::create();
    QPainterPath line;
    line.moveTo(0, 5);
    line.lineTo(40, 5);
    s->setPath(line);
    s->setFillColor(QColor());
    s->setStrokeColor(Qt::black);
    s->setLineWidth(2);
    // Lengths are in layer units, not in pen widths as QPen counts them: the 2 wide line is on at
    // 0...4, 8...12 and 16...20.
    s->setLineDashPattern({4, 4});
    QImage img = draw(s, 40, 10);
    for (int x : {1, 2, 9, 10, 17})
        EXPECT_EQ(at(img, x, 5).alpha(), 255) << x;
    for (int x : {5, 6, 13, 14, 21})
        EXPECT_EQ(at(img, x, 5).alpha(), 0) << x;
    EXPECT_EQ(at(img, 2, 7).alpha(), 0); // 2 wide: y 4...5 only

    s->setLineDashPhase(4);
    img = draw(s, 40, 10);
    for (int x : {1, 2, 9, 10})
        EXPECT_EQ(at(img, x, 5).alpha(), 0) << x;
    for (int x : {5, 6, 13, 14})
        EXPECT_EQ(at(img, x, 5).alpha(), 255) << x;

    // An odd list repeats: [3] is 3 on, 3 off.
    s->setLineDashPhase(0);
    s->setLineDashPattern({3});
    img = draw(s, 40, 10);
    EXPECT_EQ(at(img, 1, 5).alpha(), 255);
    EXPECT_EQ(at(img, 4, 5).alpha(), 0);
    EXPECT_EQ(at(img, 7, 5).alpha(), 255);
}

TEST(ShapeLayer, EvenOddRuleLeavesTheInnerRingOpen) {
    QPainterPath rings;
    rings.addRect(0, 0, 30, 30);
    // Both rectangles run the same way round, so the winding number in the inner one is 2: not
    // zero, but even.
    rings.addRect(10, 10, 10, 10);
    for (auto rule : {ShapeLayer::FillRule::NonZero, ShapeLayer::FillRule::EvenOdd}) {
        auto s = ShapeLayer::create();
        s->setPath(rings);
        s->setFillColor(Qt::red);
        s->setFillRule(rule);
        const QImage img = draw(s, 30, 30);
        EXPECT_EQ(at(img, 5, 5), QColor(Qt::red));
        EXPECT_EQ(at(img, 15, 15).alpha(), rule == ShapeLayer::FillRule::EvenOdd ? 0 : 255);
    }
}

TEST(ShapeLayer, StrokeFollowsWidthCapAndColour) {
    auto s = ShapeLayer::create();
    QPainterPath line;
    line.moveTo(10, 10);
    line.lineTo(30, 10);
    s->setPath(line);
    s->setStrokeColor(Qt::blue);
    s->setLineWidth(6);
    QImage img = draw(s, 40, 20);
    // 6 wide about y = 10 covers 7...13: 12 is in, 6 is out.
    EXPECT_EQ(at(img, 20, 12), QColor(Qt::blue));
    EXPECT_EQ(at(img, 20, 6).alpha(), 0);
    EXPECT_EQ(at(img, 8, 10).alpha(), 0); // butt cap stops at the end point
    // A square cap adds half the width, 3, so the stroke now starts at x = 7.
    s->setLineCap(ShapeLayer::LineCap::Square);
    img = draw(s, 40, 20);
    EXPECT_EQ(at(img, 8, 10), QColor(Qt::blue));
}

TEST(ShapeLayer, PathAnimationBlendsPointsAndEndsOnTheModelPath) {
    double clock = 100;
    LayerAnimator::shared().setClock([&] { return clock; });
    QPainterPath from, to;
    from.moveTo(0, 0);
    from.lineTo(10, 0);
    to.moveTo(0, 20);
    to.lineTo(30, 20);
    auto s = ShapeLayer::create();
    s->setPath(to);
    s->animatePath(from, to, 1.0, TimingFunction::linear());
    EXPECT_TRUE(LayerAnimator::shared().isRunning());

    clock = 100.5;
    auto mid = std::get<QPainterPath>(s->presentationValue(LayerProperty::Path));
    ASSERT_EQ(mid.elementCount(), 2);
    // Halfway, each point is the mean of its two ends: y (0 + 20) / 2, x (10 + 30) / 2.
    EXPECT_NEAR(mid.elementAt(0).y, 10, 1e-9);
    EXPECT_NEAR(mid.elementAt(1).x, 20, 1e-9);
    // Export draws the model path; the screen shows the blend.
    s->setStrokeColor(Qt::black);
    s->setLineWidth(2);
    s->setFillColor(QColor());
    // (25, 20) is on the model line only: the blend lies at y = 10 and ends at x = 20.
    EXPECT_EQ(at(draw(s, 40, 30), 25, 20).alpha(), 255);

    clock = 101.01;
    LayerAnimator::shared().tick();
    EXPECT_FALSE(s->hasAnimations());
    EXPECT_FALSE(LayerAnimator::shared().isRunning());
    EXPECT_EQ(std::get<QPainterPath>(s->presentationValue(LayerProperty::Path)), to);

    // Paths of different shape cannot blend: the end path shows at once.
    QPainterPath other;
    other.addEllipse(0, 0, 5, 5);
    s->animatePath(other, to, 1.0);
    // Well inside the 1 s asked for, so a blend would still be under way.
    clock = 101.2;
    EXPECT_EQ(std::get<QPainterPath>(s->presentationValue(LayerProperty::Path)), to);
    // The shared animator outlives the local clock its lambda refers to.
    LayerAnimator::shared().setClock(nullptr);
}
