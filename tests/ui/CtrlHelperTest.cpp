// The helper panel's show/hide state machine on a hand-driven clock, its outside-click rule, muting
// and its look in light and dark palettes.
#include "ui/CtrlHelper.h"
#include "ui/LayerEffect.h"

#include "support/ManualTimerSource.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Drives the helper panel through showing, visible, hiding and hidden on a clock that moves when a
// test advances it, so states and opacities can be read at exact moments. The fixture parents the
// panel to a window, hands it the clock before a show or hide can start a timer, and begins from
// the hidden state. A test then sets the animation length or show delay, calls show or hide,
// advances the clock and reads the state, the layer and the count of pending timers.
struct Panel {
    Panel() {
        window.resize(400, 300);
        helper = new CtrlHelper(&window);
        helper->setTimerSource(&clock);
        helper->setGeometry(50, 50, 200, 40);
        helper->hideNow();
        window.show();
    }
    double opacity() const { return helper->layerOpacity(); }
    // Declared before the window: members are destroyed in reverse order, so the window takes the
    // panel down while the clock still exists.
    ManualTimerSource clock;
    QWidget window;
    CtrlHelper* helper = nullptr;
};

} // namespace

TEST(CtrlHelperTest, ShowDropsInOnceAndBecomesVisible) {
    Panel p;
    p.helper->show();
    p.helper->show();
    EXPECT_EQ(p.helper->state, "showing");
    EXPECT_FALSE(p.helper->isHidden());
    LayerEffect* layer = LayerEffect::existing(p.helper);
    ASSERT_TRUE(layer);
    const auto move = layer->animation("transform");
    const auto fade = layer->animation("opacity");
    // The fade is 1.5 times as long as the move: 0.15 * 1.5 = 0.225.
    EXPECT_DOUBLE_EQ(move.duration, 0.15);
    EXPECT_DOUBLE_EQ(fade.duration, 0.225);
    EXPECT_NEAR(move.from.value<QTransform>().m22(), 0.9, 1e-9); // squashed vertically
    EXPECT_EQ(move.to.value<QTransform>(), QTransform());
    EXPECT_EQ(p.opacity(), 0);
    // 0.076 s is just past the middle of the 0.15 s move, and the opacity already reads 1. Another
    // 0.075 s makes 0.151 and passes the end of the move, which is when the state changes.
    p.clock.advance(0.076);
    EXPECT_EQ(p.opacity(), 1);
    EXPECT_EQ(p.helper->state, "showing");
    p.clock.advance(0.075);
    EXPECT_EQ(p.helper->state, "visible");
    EXPECT_EQ(p.clock.pending(), 0); // the second show scheduled nothing
}

TEST(CtrlHelperTest, HideDuringADelayedShowNeverShows) {
    Panel p;
    p.helper->showDelay = 0.5;
    p.helper->show();
    p.clock.advance(0.3);
    // The hide comes 0.3 s into a 0.5 s delay. Advancing 1 s more goes well past the moment the
    // show was due, so a leftover timer would be noticed.
    p.helper->hide();
    p.clock.advance(1);
    EXPECT_EQ(p.helper->state, "hidden");
    EXPECT_TRUE(p.helper->isHidden());
}

TEST(CtrlHelperTest, ShowDuringTheFadeFollowsTheShowDelay) {
    struct Case {
        double showDelay;
        QString stateAfterShow;
        bool hiddenAtEnd;
    };
    // Without a delay, a show during the fade is ignored and the panel ends hidden; with one, it
    // goes back to visible at once and stays up. The opacity reads 1 at the end of both.
    for (const Case& c : {Case{0, "hiding", true}, Case{0.5, "visible", false}}) {
        Panel p;
        p.helper->animation = 0.15;
        p.helper->showDelay = c.showDelay;
        p.helper->show();
        p.clock.advance(c.showDelay + 0.2);
        ASSERT_EQ(p.helper->state, "visible");
        p.helper->hide();
        EXPECT_EQ(p.helper->state, "hiding");
        // The fade lasts 1.33 times the animation length: 0.15 * 1.33 = 0.1995. The show below
        // lands 0.05 s into it, while it is still running.
        EXPECT_NEAR(LayerEffect::existing(p.helper)->animation("opacity").duration, 0.1995, 1e-9);
        p.clock.advance(0.05);
        p.helper->show();
        EXPECT_EQ(p.helper->state, c.stateAfterShow);
        p.clock.advance(2);
        EXPECT_EQ(p.helper->isHidden(), c.hiddenAtEnd) << c.showDelay;
        EXPECT_EQ(p.opacity(), 1);
    }
}

TEST(CtrlHelperTest, HideTwiceRunsOneFade) {
    Panel p;
    p.helper->show();
    p.clock.advance(0.2);
    p.helper->hide();
    const int pending = p.clock.pending();
    p.helper->hide();
    EXPECT_EQ(p.clock.pending(), pending);
    p.clock.advance(0.1);
    EXPECT_EQ(p.opacity(), 0); // halfway through the fade
    p.clock.advance(0.1);
    EXPECT_EQ(p.helper->state, "hidden");
    EXPECT_TRUE(p.helper->isHidden());
}

TEST(CtrlHelperTest, ZeroAnimationActsAtOnce) {
    Panel p;
    p.helper->animation = 0;
    // With no length to animate, the final state is reached inside the call; the clock is never
    // advanced here.
    p.helper->show();
    EXPECT_EQ(p.helper->state, "visible");
    EXPECT_FALSE(p.helper->isHidden());
    p.helper->hide();
    EXPECT_EQ(p.helper->state, "hidden");
    EXPECT_TRUE(p.helper->isHidden());
    EXPECT_EQ(p.clock.pending(), 0);
}

TEST(CtrlHelperTest, MutedPanelShowsAtAThirdAndUnmutesToFull) {
    Panel p;
    // Muting a hidden panel leaves its opacity at 1; the 0.35 applies once it is shown. Unmuting a
    // visible one acts without any clock time passing.
    p.helper->mute();
    EXPECT_EQ(p.opacity(), 1);
    p.helper->show();
    p.clock.advance(0.2);
    EXPECT_NEAR(p.opacity(), 0.35, 1e-9);
    p.helper->unmute();
    EXPECT_EQ(p.opacity(), 1);
}

TEST(CtrlHelperTest, ClickOutsideHidesAndStillReachesItsTarget) {
    Panel p;
    auto* button = new QPushButton("Behind", &p.window);
    button->setGeometry(10, 200, 100, 30);
    button->show();
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    p.helper->animation = 0;
    p.helper->show();
    // A click inside the panel must leave it up. The button lies at y 200 to 230, below the
    // panel's 50 to 90, so the next click counts as outside.
    QTest::mouseClick(p.helper, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(p.helper->state, "visible");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(p.helper->state, "hidden");

    // Without the monitor the panel stays.
    p.helper->removeMonitor();
    p.helper->show();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(p.helper->state, "visible");
}

TEST(CtrlHelperTest, LooksFollowThePalette) {
    for (bool dark : {false, true}) {
        Panel p;
        p.window.setPalette(dark ? QPalette(QColor(0x25, 0x25, 0x28)) : QPalette(QColor(0xEE, 0xEE, 0xEE)));
        p.helper->animation = 0;
        p.helper->show();
        EXPECT_EQ(p.helper->darkMaterial, dark);
        EXPECT_EQ(p.helper->curtainColor,
                  dark ? QColor::fromRgbF(0.17f, 0.18f, 0.19f, 0.7f) : QColor::fromRgbF(1, 1, 1, 0.7f));
        EXPECT_EQ(p.helper->panelBorder,
                  dark ? QColor::fromRgbF(1, 1, 1, 0.01f) : QColor::fromRgbF(0, 0, 0, 0.08f));
        const QImage img = p.helper->grab().toImage();
        const QColor mid = img.pixelColor(img.width() / 2, img.height() / 2);
        if (dark)
            EXPECT_LT(mid.lightness(), 90);
        else
            EXPECT_GT(mid.lightness(), 230);
    }
}

TEST(CtrlHelperTest, PointerOverThePanelStopsToolCursorsAndPressesStayThere) {
    Panel p;
    p.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&p.window));
    QSignalSpy inside(p.helper, &CtrlHelper::pointerInside);
    p.helper->animation = 0;
    p.helper->show();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), p.helper->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(p.helper, &enter);
    EXPECT_EQ(p.helper->cursor().shape(), Qt::ArrowCursor);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(p.helper, &leave);
    // The canvas stops updating its cursor while the pointer is inside, and takes it back after.
    ASSERT_EQ(inside.count(), 2);
    EXPECT_EQ(inside[0][0].toBool(), true);
    EXPECT_EQ(inside[1][0].toBool(), false);

    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10),
                      p.helper->mapToGlobal(QPointF(10, 10)), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // A new event starts out accepted, so the flag is cleared first to prove that handling the
    // press sets it. An unaccepted press would travel on to the parent widget.
    press.setAccepted(false);
    QApplication::sendEvent(p.helper, &press);
    EXPECT_TRUE(press.isAccepted());
}

TEST(CtrlHelperTest, APanelThatGoesAwayLeavesNoTimerBehind) {
    struct Case {
        double showDelay;
        bool hideFirst;
    };
    // The panel goes away during the move, during the show delay and during the fade.
    for (const Case& c : {Case{0, false}, Case{0.5, false}, Case{0, true}}) {
        Panel p;
        p.helper->showDelay = c.showDelay;
        p.helper->show();
        if (c.hideFirst) {
            p.clock.advance(0.2);
            ASSERT_EQ(p.helper->state, "visible");
            p.helper->hide();
        }
        EXPECT_GT(p.clock.pending(), 0);
        delete p.helper;
        EXPECT_EQ(p.clock.pending(), 0) << c.showDelay << c.hideFirst;
        // A timer that outlived the panel would fire here, on a deleted object.
        p.clock.advance(2);
    }
}
