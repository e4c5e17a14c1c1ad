/*
 * Checks the shared animator that drives layer animations: its timer runs while a layer animates
 * and stops afterwards, and presentation values follow an animation's delay, duration and curve.
 * One test lets the real event loop tick, another moves a clock by hand, and the last evaluates
 * curves without a layer. The animator outlives the tests, so each must leave it idle for the
 * next.
 */
#include "render/LayerAnimator.h"
#include "render/LayerHost.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Gives up after ms, so a condition that never holds costs a bounded wait and not a hang.
bool spinUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

} // namespace

TEST(LayerAnimator, TimerRunsWhileSomethingAnimatesAndStopsWhenIdle) {
    auto& animator = LayerAnimator::shared();
    EXPECT_FALSE(animator.isRunning());
    LayerHost host;
    host.setSize(QSizeF(20, 20));
    auto l = Layer::create();
    l->setFrame(QRectF(0, 0, 10, 10));
    l->setBackgroundColor(Qt::red);
    host.rootLayer()->addSublayer(l);
    host.renderToImage(1);

    // Each tick asks for a repaint; the host folds requests until it paints.
    int frames = 0;
    QImage paintTarget(20, 20, QImage::Format_ARGB32_Premultiplied);
    host.setRepaintHandler([&] {
        ++frames;
        QPainter p(&paintTarget);
        host.render(p);
    });
    {
        // Painting settles the host, so the move below can make a request of its own.
        QPainter p(&paintTarget);
        host.render(p);
    }
    // No animation is added by hand: a new position on a layer in a hosted tree starts one by
    // itself.
    l->setPosition(QPointF(12, 12));
    EXPECT_TRUE(animator.isRunning());
    EXPECT_EQ(animator.animatingLayerCount(), 1);
    EXPECT_TRUE(spinUntil([&] { return !animator.isRunning(); }, 3000));
    EXPECT_GE(frames, 3); // about 9 at 60 Hz over 0.15 s
    EXPECT_LE(frames, 30);
    EXPECT_EQ(animator.animatingLayerCount(), 0);
    EXPECT_FALSE(l->hasAnimations());
    EXPECT_EQ(std::get<QPointF>(l->presentationValue(LayerProperty::Position)), QPointF(12, 12));

    // Idle: no more ticks.
    const int before = frames;
    spinUntil([] { return false; }, 100);
    EXPECT_EQ(frames, before);
    EXPECT_FALSE(animator.isRunning());
}

TEST(LayerAnimator, DestroyedLayerLeavesTheClock) {
    auto& animator = LayerAnimator::shared();
    {
        // The animation lasts 10 seconds, so within this block only the layer's destruction can
        // end it.
        auto l = Layer::create();
        LayerAnimation a;
        a.property = LayerProperty::Opacity;
        a.from = qreal(0);
        a.duration = 10;
        l->addAnimation(a, "fade");
        EXPECT_TRUE(animator.isRunning());
        EXPECT_EQ(l->animationKeys(), QStringList{"fade"});
    }
    EXPECT_FALSE(animator.isRunning());
    EXPECT_EQ(animator.animatingLayerCount(), 0);
}

TEST(LayerAnimator, ExplicitAnimationWaitsForItsDelayThenFollowsItsCurve) {
    double clock = 10;
    auto& animator = LayerAnimator::shared();
    // Added when the clock reads 10, the animation begins at 10.5 and ends at 11.5, so 11.0 is its
    // middle and 11.6 is past its end.
    animator.setClock([&] { return clock; });
    auto l = Layer::create();
    LayerAnimation a;
    a.property = LayerProperty::Opacity;
    a.from = qreal(0);
    a.to = qreal(1);
    a.duration = 1;
    a.beginDelay = 0.5;
    a.timing = TimingFunction::easeOut();
    l->setOpacity(0.4);
    l->addAnimation(a, "in");
    EXPECT_DOUBLE_EQ(std::get<qreal>(l->presentationValue(LayerProperty::Opacity)), 0.4); // not begun
    clock = 11.0;                                                                         // half way
    const qreal v = std::get<qreal>(l->presentationValue(LayerProperty::Opacity));
    EXPECT_GT(v, 0.5); // ease-out is ahead of linear at the middle
    EXPECT_LT(v, 1.0);
    clock = 11.6;
    animator.tick();
    EXPECT_FALSE(l->hasAnimations());
    // Once the animation is gone, the value shown is the layer's own opacity again, not the 1 it
    // ran to.
    EXPECT_DOUBLE_EQ(std::get<qreal>(l->presentationValue(LayerProperty::Opacity)), 0.4);
    // The clock refers to a local variable, so it must be taken out of the shared animator before
    // the test returns.
    animator.setClock(nullptr);
}

TEST(LayerAnimator, TimingCurvesMatchTheirControlPoints) {
    EXPECT_NEAR(TimingFunction::linear().valueAt(0.3), 0.3, 1e-6);
    EXPECT_NEAR(TimingFunction::easeInEaseOut().valueAt(0.5), 0.5, 1e-6);
    EXPECT_LT(TimingFunction::easeIn().valueAt(0.5), 0.5);
    // An overshooting curve passes 1 before it settles.
    const TimingFunction spring(0.465, 1.6, 0.69, 1.0);
    EXPECT_GT(spring.valueAt(0.6), 1.0);
    EXPECT_DOUBLE_EQ(spring.valueAt(1.0), 1.0);
}
