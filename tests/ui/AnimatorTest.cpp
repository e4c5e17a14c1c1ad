// The animator's per-widget states, damping of shows that follow too closely, and the hide race.
#include "ui/Animator.h"
#include "ui/LayerEffect.h"

#include "support/ManualTimerSource.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Runs the animator on a hand-driven clock: time moves only through clock.advance(), in seconds,
// so each test can stop just before or after a deadline. The two widgets are children of one shown
// parent, which deletes them.
class AnimatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The animator's state is static and would carry over from the previous test; a recent
        // show there would damp the first one here.
        Animator::reset();
        Animator::setTimerSource(&clock);
        parent.resize(300, 100);
        // The explicit hide() keeps both widgets hidden when the parent is shown.
        for (QWidget** w : {&a, &b}) {
            *w = new QWidget(&parent);
            (*w)->setGeometry(10, 10, 100, 40);
            (*w)->hide();
        }
        parent.show();
    }
    // Detaches the clock before the fixture destroys it, so the animator is not left with a
    // dangling pointer.
    void TearDown() override { Animator::setTimerSource(nullptr); }
    static double opacity(QWidget* w) {
        // A widget without an effect counts as fully opaque.
        auto* e = LayerEffect::existing(w);
        return e ? e->opacity() : 1;
    }

    ManualTimerSource clock;
    QWidget parent;
    QWidget* a = nullptr;
    QWidget* b = nullptr;
};

} // namespace

TEST_F(AnimatorTest, FirstShowSlidesInFromTheLeftNarrower) {
    Animator::animatedShow(a, false, 0);
    EXPECT_FALSE(a->isHidden());
    EXPECT_EQ(Animator::state(a), "showing");
    const auto move = LayerEffect::existing(a)->animation("transform");
    const auto fade = LayerEffect::existing(a)->animation("opacity");
    EXPECT_DOUBLE_EQ(move.duration, 0.15);
    EXPECT_DOUBLE_EQ(fade.duration, 0.225);
    // For the 100-wide widget, squeezing about the centre moves the left edge to 0.15 * 50 = 7.5,
    // and the scaled shift takes off 8.5, so x = 0 maps to -1.
    const QTransform from = move.from.value<QTransform>();
    EXPECT_NEAR(from.m11(), 0.85, 1e-9);
    EXPECT_NEAR(from.m22(), 1.0, 1e-9);
    // The left edge starts 10 points further left (after the centred squeeze).
    EXPECT_NEAR(from.map(QPointF(0, 0)).x(), 0.15 * 50 - 10 * 0.85, 1e-9);
    EXPECT_DOUBLE_EQ(fade.from.toDouble(), 0.0);
    EXPECT_EQ(opacity(a), 0);
    // Just past half of the 0.15 move, with the 0.225 fade unfinished: opacity() steps from 0 to 1
    // instead of following the fade.
    clock.advance(0.076);
    EXPECT_EQ(opacity(a), 1);
}

// Damping spans widgets: b, shown 0.5 after a, appears at once. The last show comes 0.8 after b's
// and moves again.
TEST_F(AnimatorTest, ShowsWithinSevenTenthsOfASecondAppearWithoutMotion) {
    Animator::animatedShow(a, false, 0);
    clock.advance(0.5);
    Animator::animatedShow(b, false, 0);
    EXPECT_DOUBLE_EQ(LayerEffect::existing(b)->animation("transform").duration, 0.0);
    EXPECT_DOUBLE_EQ(LayerEffect::existing(b)->animation("opacity").from.toDouble(), 1.0);
    Animator::animatedHide(a, 0);
    clock.advance(0.8);
    ASSERT_TRUE(a->isHidden());
    Animator::animatedShow(a, false, 0);
    EXPECT_DOUBLE_EQ(LayerEffect::existing(a)->animation("transform").duration, 0.15);
}

TEST_F(AnimatorTest, VisibleWidgetOnlyGetsFullOpacity) {
    a->show();
    LayerEffect::of(a)->setOpacity(0.4);
    Animator::animatedShow(a, false, 0);
    EXPECT_EQ(opacity(a), 1);
    EXPECT_FALSE(LayerEffect::existing(a)->hasAnimation("transform"));
    // Still the value from reset(), so this call does not damp a later show.
    EXPECT_EQ(Animator::lastAnimatedShow(), 0);
}

TEST_F(AnimatorTest, ShowRightAfterHideWins) {
    a->show();
    Animator::animatedHide(a, 0);
    // Past half of the 0.09 hide, so opacity is already 0 but the widget is not yet hidden.
    clock.advance(0.05);
    EXPECT_EQ(opacity(a), 0);
    Animator::animatedShow(a, false, 0);
    // Runs well beyond the moment the first hide would have finished, which must no longer hide
    // the widget.
    clock.advance(0.5);
    EXPECT_FALSE(a->isHidden());
    EXPECT_EQ(opacity(a), 1);
    EXPECT_EQ(Animator::state(a), "showing");
}

TEST_F(AnimatorTest, HideSqueezesFadesAndHides) {
    a->show();
    Animator::animatedHide(a, 0);
    const auto move = LayerEffect::existing(a)->animation("transform");
    EXPECT_DOUBLE_EQ(move.duration, 0.09);
    EXPECT_NEAR(move.to.value<QTransform>().m22(), 0.5, 1e-9);
    clock.advance(0.089);
    EXPECT_FALSE(a->isHidden());
    // 0.089 + 0.002 = 0.091 crosses the 0.09 end. Opacity is back at 1 afterwards, so a later
    // plain show() is not transparent.
    clock.advance(0.002);
    EXPECT_TRUE(a->isHidden());
    EXPECT_EQ(opacity(a), 1);
    EXPECT_EQ(Animator::state(a), "hidden");

    // Hiding a hidden widget only records the request.
    const int pending = clock.pending();
    Animator::animatedHide(a, 0);
    EXPECT_EQ(Animator::state(a), "hiding");
    // No new timer was scheduled.
    EXPECT_EQ(clock.pending(), pending);
}

TEST_F(AnimatorTest, DelayedShowsAppearAfterTheirDelay) {
    Animator::animatedShow(a, false, 0.3);
    EXPECT_TRUE(a->isHidden());
    EXPECT_DOUBLE_EQ(LayerEffect::existing(a)->animation("transform").beginDelay, 0.3);
    clock.advance(0.3);
    EXPECT_FALSE(a->isHidden());
    // A delayed show ends as "shown", whereas an immediate one stays "showing".
    EXPECT_EQ(Animator::state(a), "shown");

    Animator::show(b, 0.2);
    // Although b is still hidden, this request must cancel the pending show; advancing 0.5 passes
    // its 0.2 delay to prove it.
    Animator::animatedHide(b, 0); // a later request wins
    clock.advance(0.5);
    EXPECT_TRUE(b->isHidden());
    Animator::show(b, 0.2);
    clock.advance(0.2);
    EXPECT_FALSE(b->isHidden());
    EXPECT_EQ(Animator::state(b), "shown");
}
