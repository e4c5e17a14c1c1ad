/*
 * Checks when a change to a layer animates and when it lands at once. Setters change the model
 * value; what is on screen is the presentation value, which the shared animator works out from its
 * clock. Most tests use Shown and move that clock by hand, while the completion test needs real
 * time and a running event loop. Open transactions nest, and the innermost one decides.
 */
#include "render/Transaction.h"
#include "render/LayerAnimator.h"
#include "render/LayerHost.h"
#include "render/ShapeLayer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

// A host with one layer that has been on screen, on a clock the test moves.
struct Shown {
    double clock = 50;
    LayerHost host;
    std::shared_ptr<ShapeLayer> layer = ShapeLayer::create();

    Shown() {
        // The lambda holds this object's address, so a Shown must stay where it was made, and the
        // destructor takes the clock out while the member still exists.
        LayerAnimator::shared().setClock([this] { return clock; });
        host.setSize(QSizeF(100, 100));
        layer->setFrame(QRectF(0, 0, 10, 10));
        layer->setBackgroundColor(Qt::red);
        host.rootLayer()->addSublayer(layer);
        // This first drawing makes the layer count as shown; until then changes apply without
        // animation, as the set-up above needs.
        host.renderToImage(1);
    }
    ~Shown() { LayerAnimator::shared().setClock(nullptr); }
    qreal opacityOnScreen() const {
        return std::get<qreal>(layer->presentationValue(LayerProperty::Opacity));
    }
};

} // namespace

TEST(Transaction, DisabledActionsApplyAtOnce) {
    Shown s;
    {
        Transaction t;
        t.setDisableActions(true);
        s.layer->setOpacity(0.2);
        s.layer->setFrame(QRectF(50, 50, 20, 20));
        EXPECT_TRUE(Transaction::actionsDisabled());
    }
    EXPECT_FALSE(Transaction::actionsDisabled());
    EXPECT_FALSE(s.layer->hasAnimations());
    EXPECT_FALSE(LayerAnimator::shared().isRunning());
    EXPECT_DOUBLE_EQ(s.opacityOnScreen(), 0.2);
    const QImage img = s.host.renderToImage(1);
    // 0.2 * 255 = 51 at the new place; the old one must be empty.
    EXPECT_EQ(img.pixelColor(55, 100 - 1 - 55).alpha(), 51);
    EXPECT_EQ(img.pixelColor(5, 100 - 1 - 5).alpha(), 0);
}

TEST(Transaction, ChangesOfShownLayersAnimateForTheTransactionsDuration) {
    Shown s;
    s.layer->setOpacity(0); // no transaction: 0.15 s
    EXPECT_TRUE(LayerAnimator::shared().isRunning());
    // The clock has not moved yet, so the screen still has the old value although the model is
    // already 0.
    EXPECT_DOUBLE_EQ(s.opacityOnScreen(), 1.0);
    s.clock += 0.075;
    const qreal half = s.opacityOnScreen();
    // Wide limits, as the default timing need not be linear.
    EXPECT_GT(half, 0.05);
    EXPECT_LT(half, 0.95);
    // 0.075 + 0.08 = 0.155 s, just past the end. The value is right without a tick(), since it is
    // worked out when read.
    s.clock += 0.08;
    EXPECT_DOUBLE_EQ(s.opacityOnScreen(), 0.0);

    {
        Transaction t;
        t.setAnimationDuration(1.0);
        t.setTimingFunction(TimingFunction::linear());
        s.layer->setBackgroundColor(Qt::blue);
        s.layer->setTransform(QTransform::fromScale(3, 3));
    }
    s.clock += 0.5;
    const QColor mid = std::get<QColor>(s.layer->presentationValue(LayerProperty::BackgroundColor));
    // Half of 1 s, linear: red falls from 255 and blue rises from 0 to about 128, and the scale
    // goes from 1 to 2 on its way to 3.
    EXPECT_NEAR(mid.red(), 128, 2);
    EXPECT_NEAR(mid.blue(), 128, 2);
    EXPECT_NEAR(std::get<QTransform>(s.layer->presentationValue(LayerProperty::Transform)).m11(), 2.0, 1e-9);
    // Export draws model values whatever is animating.
    auto alone = s.layer->renderToImage(QSizeF(10, 10), 1);
    EXPECT_EQ(alone.pixelColor(5, 5).alpha(), 0); // opacity 0 in the model
}

TEST(Transaction, NestedTransactionsInheritAndMayOverride) {
    Shown s;
    {
        Transaction outer;
        outer.setDisableActions(true);
        outer.setAnimationDuration(2);
        {
            Transaction inner;
            EXPECT_TRUE(Transaction::actionsDisabled());
            EXPECT_DOUBLE_EQ(Transaction::animationDuration(), 2);
            EXPECT_EQ(Transaction::depth(), 2);
            s.layer->setOpacity(0.5);
            EXPECT_FALSE(s.layer->hasAnimations());
            // Overrides the inherited setting for the inner transaction only; the outer one still
            // has actions off when this scope closes.
            inner.setDisableActions(false);
            s.layer->setOpacity(0.25);
            EXPECT_TRUE(s.layer->hasAnimations());
        }
        EXPECT_TRUE(Transaction::actionsDisabled());
        // A later change without actions lands at once, over the running animation.
        s.layer->setOpacity(0.75);
        EXPECT_FALSE(s.layer->hasAnimations());
        EXPECT_DOUBLE_EQ(s.opacityOnScreen(), 0.75);
    }
    EXPECT_EQ(Transaction::depth(), 0);
    EXPECT_DOUBLE_EQ(Transaction::animationDuration(), Transaction::defaultDuration);
}

TEST(Transaction, LayersNotYetShownChangeAtOnce) {
    LayerHost host;
    host.setSize(QSizeF(10, 10));
    auto fresh = Layer::create();
    host.rootLayer()->addSublayer(fresh);
    fresh->setFrame(QRectF(1, 1, 5, 5)); // never drawn: no flight in from the origin
    fresh->setOpacity(0.3);
    EXPECT_FALSE(fresh->hasAnimations());
    auto loose = Layer::create(); // in no host at all
    loose->setOpacity(0.3);
    EXPECT_FALSE(loose->hasAnimations());
    EXPECT_FALSE(LayerAnimator::shared().isRunning());
}

TEST(Transaction, CompletionRunsAfterItsAnimationsEnd) {
    LayerHost host;
    host.setSize(QSizeF(10, 10));
    auto l = Layer::create();
    l->setBackgroundColor(Qt::red);
    l->setFrame(QRectF(0, 0, 5, 5));
    host.rootLayer()->addSublayer(l);
    // Without this drawing the opacity would change at once and there would be no animation to
    // wait for.
    host.renderToImage(1);
    bool done = false;
    QElapsedTimer clock;
    // Started before the transaction, so the time measured covers the whole animation.
    clock.start();
    {
        Transaction t;
        t.setAnimationDuration(0.1);
        t.setCompletion([&] { done = true; });
        l->setOpacity(0.5);
    }
    EXPECT_FALSE(done);
    // Handling events lets the animation run on and the completion arrive; after 3 s the loop
    // gives up, so a lost completion fails the test and does not hang it.
    while (!done && clock.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(done);
    // The animation takes 100 ms; 10 ms are allowed for coarse timers.
    EXPECT_GE(clock.elapsed(), 90);
}
