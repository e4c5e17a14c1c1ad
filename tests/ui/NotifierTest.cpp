// The in-app notice: its timing on a hand-driven clock, the mode rule, its button and drag gesture,
// and its look in light and dark palettes.
#include "ui/Notifier.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "platform/Notifications.h"
#include "ui/CtrlButton.h"
#include "ui/CtrlMouseListener.h"
#include "ui/ImageResource.h"
#include "ui/NotificationView.h"
#include "ui/WinNotifier.h"

#include "support/ManualTimerSource.h"
#include "support/SpinUntil.h"
#include "support/WaitFor.h"

#include <QApplication>
#include <QDBusConnection>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {

// An animation of the window's opacity runs.
bool fading(QWidget* window) {
    // Searches the window's object tree, so an animation counts only if the window is its direct
    // or indirect parent. A stopped animation that still exists does not count.
    for (auto* anim : window->findChildren<QPropertyAnimation*>())
        if (anim->propertyName() == "windowOpacity" && anim->state() == QAbstractAnimation::Running) return true;
    return false;
}

// Gives each test a new notifier whose timing runs on a manual clock: advance() moves the hide and
// fade along without real waiting. The slide and the snap back are waited for in real time
// instead, with spinUntil or WaitFor.
class NotifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The palette belongs to the whole application and one test here switches it to dark, so
        // it is set back to light before each test.
        QApplication::setPalette(QPalette(QColor(0xEC, 0xEC, 0xEC)));
        notifier.setTimerSource(&clock);
    }

    // Hover is simulated by sending the event to the listener widget itself. Entering needs a
    // position, here one just inside the listener, while leaving is a plain event without one.
    void enterNotice(bool inside) {
        QWidget* listener = notifier.view()->listener();
        if (inside) {
            QEnterEvent ev(QPointF(5, 5), QPointF(5, 5), listener->mapToGlobal(QPointF(5, 5)));
            QApplication::sendEvent(listener, &ev);
        } else {
            QEvent ev(QEvent::Leave);
            QApplication::sendEvent(listener, &ev);
        }
    }

    // Sends the event to the window directly, passing by its child widgets. Tests keep the local
    // point fixed and shift dragOrigin to move the pointer: with the origin at (500, 100), local
    // (60, 40) is global (560, 140), and after a shift of -15 it is (560, 125).
    void mouse(QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons) {
        WinNotifier* win = notifier.window();
        const QPointF global = dragOrigin + QPointF(local);
        QMouseEvent ev(type, QPointF(local), QPointF(local), global, button, buttons, Qt::NoModifier);
        QApplication::sendEvent(win, &ev);
    }

    // Must stay declared before the notifier. Members are destroyed in reverse order, so the
    // notifier, which keeps a pointer to the clock, goes first.
    ManualTimerSource clock;
    Notifier notifier;
    // An arbitrary global starting point that need not match where the window is, since the drag
    // tests compare only how far the pointer moved from the press.
    QPointF dragOrigin{500, 100};
};

// Turns each queued event into JSON text and looks for both strings in the same event, wherever
// they stand in it. A string with quotes or backslashes would not match, because JSON escapes
// them.
bool hasQueued(const QString& name, const QString& title) {
    for (const QVariant& v : Telemetry::shared().queueSnapshot()) {
        const QVariantMap e = v.toMap();
        const QString text = QString::fromUtf8(QJsonDocument::fromVariant(e).toJson());
        if (text.contains(name) && text.contains(title)) return true;
    }
    return false;
}

} // namespace

TEST_F(NotifierTest, HidesAfterItsDurationAndTheFade) {
    struct Case {
        std::optional<double> duration;
        // Seconds until the window is gone: the duration plus 0.2 for the fade. Without a duration
        // the notice gets 3 seconds, hence 3.2.
        double goneAfter;
    };
    for (const Case& c : {Case{std::nullopt, 3.2}, Case{5.0, 5.2}, Case{1.5, 1.7}}) {
        notifier.show("Copied", "Image copied to the clipboard", std::nullopt, QString(), false, c.duration);
        EXPECT_EQ(notifier.state(), "closing");
        ASSERT_TRUE(notifier.window()->isVisible());
        // For the default case the checks fall at 2.95 (before the fade), 3.05 (inside it) and
        // 3.21 (just past its end at 3.2). The state remains "closing" from the start until the
        // window is hidden.
        clock.advance(c.goneAfter - 0.25);
        EXPECT_TRUE(notifier.window()->isVisible());
        EXPECT_EQ(notifier.state(), "closing");
        clock.advance(0.1); // the fade has begun
        EXPECT_TRUE(notifier.window()->isVisible());
        clock.advance(0.16);
        EXPECT_FALSE(notifier.window()->isVisible());
        EXPECT_EQ(notifier.state(), "hidden");
        // The fade lowers the window's opacity, so it has to be put back once hidden, or the next
        // notice in the same window would start out transparent.
        EXPECT_DOUBLE_EQ(notifier.window()->windowOpacity(), 1.0);
    }
}

TEST_F(NotifierTest, ZeroDurationStaysUntilHidden) {
    notifier.show("Downloading", "Please wait", std::nullopt, "Cancel", false, 0.0);
    // A duration of zero is not the same as none: it sets no hide timer, so the state is "shown"
    // and not "closing", and ten minutes on the clock change nothing.
    EXPECT_EQ(notifier.state(), "shown");
    clock.advance(600);
    EXPECT_TRUE(notifier.window()->isVisible());
    notifier.hideNow();
    EXPECT_EQ(notifier.state(), "hidden");
    EXPECT_FALSE(notifier.window()->isVisible());
}

TEST_F(NotifierTest, HoldsWhileHoveredAndFadesAfterThePointerLeaves) {
    notifier.show("Saved", "SCR-20260101.png");
    clock.advance(1);
    // Entering at 1 second drops the pending 3-second hide. Another 30 seconds would have closed
    // the notice long ago if the timer had survived.
    enterNotice(true);
    clock.advance(30);
    EXPECT_TRUE(notifier.window()->isVisible());
    EXPECT_EQ(notifier.state(), "closing"); // the state stays, only the timer is gone
    enterNotice(false);
    // Leaving starts a shorter wait of 0.8 seconds. At 0.79 the notice still stands, and at 1.01
    // both the wait and the 0.2-second fade are over.
    clock.advance(0.79);
    EXPECT_TRUE(notifier.window()->isVisible());
    clock.advance(0.02 + 0.2);
    EXPECT_FALSE(notifier.window()->isVisible());
    EXPECT_EQ(notifier.state(), "hidden");
}

TEST_F(NotifierTest, PointerLeavingAStayingNoticeStartsItsHide) {
    notifier.show("Downloading", "Please wait", std::nullopt, QString(), false, 0.0);
    enterNotice(true);
    enterNotice(false);
    // Leaving starts the short hide even where no timer ran before, so a hovered notice with zero
    // duration does not stay for good. One second covers 0.8 of waiting and 0.2 of fade.
    EXPECT_EQ(notifier.state(), "closing");
    clock.advance(1.0);
    EXPECT_EQ(notifier.state(), "hidden");
}

TEST_F(NotifierTest, SecondNoticeReplacesTheFirstAndRestartsTheTimer) {
    notifier.show("First", "one");
    clock.advance(2.5);
    notifier.show("Second", "two");
    EXPECT_EQ(notifier.view()->header()->text(), "Second");
    EXPECT_EQ(notifier.view()->message()->text(), "two");
    // The clock is now 5 seconds past the first notice, which would have gone at 3.2. The second
    // is still up because its own time began at 2.5; the next 0.7 bring it to exactly 3.2.
    clock.advance(2.5);
    EXPECT_TRUE(notifier.window()->isVisible());
    clock.advance(0.7);
    EXPECT_FALSE(notifier.window()->isVisible());
}

TEST_F(NotifierTest, ReshowCancelsThePendingHide) {
    notifier.show("Saved", "file");
    // Bringing the notice back turns "closing" into "shown": the hide is cancelled and not merely
    // started over, so a full minute later it is still there.
    notifier.reshow();
    EXPECT_EQ(notifier.state(), "shown");
    clock.advance(60);
    EXPECT_TRUE(notifier.window()->isVisible());
}

TEST_F(NotifierTest, IconSwatchAndButtonFollowTheArguments) {
    notifier.show("Oops", "Failed", std::nullopt, QString(), true);
    EXPECT_EQ(notifier.view()->image()->property("imageName").toString(), "24-notification-warning");
    // isHidden() reads the widget's own flag, so these checks do not depend on the window being on
    // screen.
    EXPECT_FALSE(notifier.view()->image()->isHidden());
    EXPECT_TRUE(notifier.view()->box()->isHidden());
    EXPECT_TRUE(notifier.customButton()->isHidden());

    // A colour shows the box in place of the image. The same view is reused, so this call must
    // also undo what the previous one hid and drop its warning picture.
    notifier.show("Copied", "#FF0000", QColor(Qt::red), "Show Glimra");
    EXPECT_EQ(notifier.view()->image()->property("imageName").toString(), "24-notification-logo");
    EXPECT_TRUE(notifier.view()->image()->isHidden());
    EXPECT_FALSE(notifier.view()->box()->isHidden());
    EXPECT_FALSE(notifier.customButton()->isHidden());
    EXPECT_EQ(notifier.customButton()->text(), "Show Glimra");
}

TEST_F(NotifierTest, ButtonClosesTheNoticeBeforeItsActionRuns) {
    QString stateDuringAction;
    int runs = 0;
    notifier.show("Saved", "file", std::nullopt, "Open Folder", false, std::nullopt, [&] {
        // The state is recorded inside the action, because after the click it would be "hidden"
        // whichever of the two came first.
        stateDuringAction = notifier.state();
        ++runs;
    });
    CtrlButton* b = notifier.customButton();
    b->setCheckable(true);
    b->setChecked(true);
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(stateDuringAction, "hidden");
    EXPECT_FALSE(b->isChecked());
    EXPECT_FALSE(notifier.window()->isVisible());
}

TEST_F(NotifierTest, EveryNoticeBringsItsOwnAction) {
    // showResult() obeys this setting, so the in-app mode has to be chosen for its notices to
    // appear here at all.
    Settings::shared().setNotificationType(Choice::NotificationType::Custom);
    QStringList ran;
    notifier.showResult("Saved", "file", std::nullopt, "Open Folder", [&] { ran << "reveal"; });
    // The next notice comes without one: its button (were it shown) must not reveal the old file.
    notifier.show("Shortcut is taken", "Choose another", std::nullopt, "OK", true, 8.0);
    EXPECT_FALSE(notifier.hasAction());
    QTest::mouseClick(notifier.customButton(), Qt::LeftButton);
    EXPECT_TRUE(ran.isEmpty());

    // An action that shows the next notice from its click replaces itself safely.
    notifier.showResult("Copied", "#FF0000", QColor(Qt::red), "Show Glimra", [&] {
        ran << "show";
        notifier.show("Shown", "again", std::nullopt, "Again", false, 0, [&] { ran << "again"; });
    });
    // The first click runs "show", which installs a new action while the old one is still
    // executing. The second click then reaches the new one, so each action runs exactly once and
    // in this order.
    QTest::mouseClick(notifier.customButton(), Qt::LeftButton);
    QTest::mouseClick(notifier.customButton(), Qt::LeftButton);
    EXPECT_EQ(ran, QStringList({"show", "again"}));
}

TEST_F(NotifierTest, ResultNoticesFollowTheModeAndErrorsShowInEveryMode) {
    Settings::shared().setNotificationType(Choice::NotificationType::None);
    notifier.showResult("Copied", "Image copied");
    EXPECT_EQ(notifier.state(), "hidden");
    // show() does not consult the mode, unlike showResult() above, so an error is seen even when
    // result notices are turned off.
    notifier.show("Can't save", "Disk full", std::nullopt, QString(), true, 5.0);
    EXPECT_EQ(notifier.state(), "closing");
    // Clears the error notice, so that the "closing" state checked further down can only come from
    // the next showResult().
    notifier.hideNow();

    Settings::shared().setNotificationType(Choice::NotificationType::Custom);
    notifier.showResult("Copied", "Image copied");
    EXPECT_EQ(notifier.state(), "closing");
    EXPECT_EQ(notifier.view()->header()->text(), "Copied");
}

TEST_F(NotifierTest, RefusedSystemNotificationFallsBackWithPostscriptAndEvent) {
    notifier.postSystemNotification(false, "Uploaded", "Link copied", std::nullopt, QString());
    // The fallback notice may arrive only after the call has returned, so the test runs the event
    // loop until the state changes instead of reading it at once.
    ASSERT_TRUE(spinUntil([&] { return notifier.state() != "hidden"; }));
    EXPECT_EQ(notifier.view()->message()->text(),
              "Link copied\n\nP.S. Glimra doesn't have permission to show System Notifications");
    EXPECT_TRUE(hasQueued("alert-fallback", "Uploaded"));
}

TEST_F(NotifierTest, OutsideTextIsCleanedBeforeItIsShown) {
    // Only the escape character and the U+202E direction override are removed. The "[31m" after
    // the escape is ordinary text and stays. The long message is cut to at most 600 characters,
    // the closing ellipsis included.
    notifier.show("Link\x1b[31m from \u202Eevil", QString("x").repeated(5000));
    EXPECT_EQ(notifier.view()->header()->text(), "Link[31m from evil");
    EXPECT_LE(notifier.view()->message()->text().size(), 600);
    EXPECT_TRUE(notifier.view()->message()->text().endsWith(QChar(0x2026)));
}

TEST_F(NotifierTest, FramesSitBelowTheTopPanelAtTheScreenCentre) {
    struct Case {
        QRect screen, available;
        QRect final;
    };
    // The x is the screen's centre less half of the 422 width: 640 - 211 = 429. The y is the top
    // of the available area, so a panel of 24 pushes the frame down to 24. The last case checks
    // that a second screen's own offset is added.
    const Case cases[] = {
        {{0, 0, 1280, 800}, {0, 24, 1280, 776}, {429, 24, 422, 122}},
        {{0, 0, 1280, 800}, {0, 38, 1280, 762}, {429, 38, 422, 122}}, // a taller top inset wins
        {{0, 0, 1280, 800}, {0, 0, 1280, 800}, {429, 0, 422, 122}},
        {{1280, 0, 1920, 1080}, {1280, 30, 1920, 1050}, {1280 + 960 - 211, 30, 422, 122}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Notifier::finalFrame(c.screen, c.available), c.final);
        const QRect start = Notifier::slideStartFrame(c.screen);
        EXPECT_EQ(start.x(), c.final.x());
        // QRect::bottom() is one less than the real lower edge, hence the + 1. The slide starts
        // with that edge 63 below the top of the screen, in the same column as the final frame.
        EXPECT_EQ(start.bottom() + 1, c.screen.top() + 63); // mostly above the screen
    }
}

TEST_F(NotifierTest, DraggingFadesAndMovesAndSnapsBack) {
    notifier.show("Saved", "file", std::nullopt, QString(), false, 0.0);
    // The notice slides in on real time, not on the manual clock. Its position counts as home only
    // once it has arrived.
    ASSERT_TRUE(spinUntil([&] {
        return notifier.window()->pos() ==
               Notifier::finalFrame(notifier.window()->screen()->geometry(),
                                    notifier.window()->screen()->availableGeometry())
                   .topLeft();
    }));
    WinNotifier* win = notifier.window();
    const QPoint home = win->pos();
    const QPoint grab(60, 40); // on the notice, not on a button
    mouse(QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(win->isDragging);
    dragOrigin += QPointF(0, -15);
    mouse(QEvent::MouseMove, grab, Qt::NoButton, Qt::LeftButton);
    // Fifteen points are half the distance that hides the notice, and there the opacity has
    // dropped to about 0.525. The window itself follows the pointer one to one.
    EXPECT_NEAR(win->windowOpacity(), 0.525, 0.01);
    EXPECT_EQ(win->pos(), home - QPoint(0, 15));
    mouse(QEvent::MouseButtonRelease, grab, Qt::LeftButton, Qt::NoButton);
    // A release short of the limit brings back position and opacity over time, so both are polled.
    // The notice then goes on as before, still "shown".
    EXPECT_TRUE(spinUntil([&] { return win->pos() == home && win->windowOpacity() > 0.99; }, 2000));
    EXPECT_EQ(notifier.state(), "shown");
}

TEST_F(NotifierTest, DragOfThirtyPointsEitherWayHidesAtOnce) {
    // Exactly 30 is enough, in either direction, and the move itself hides the notice without
    // waiting for the release.
    for (int dy : {30, -30}) {
        notifier.show("Saved", "file", std::nullopt, QString(), false, 0.0);
        dragOrigin = QPointF(500, 100);
        const QPoint grab(60, 40);
        mouse(QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
        dragOrigin += QPointF(0, dy);
        mouse(QEvent::MouseMove, grab, Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(notifier.state(), "hidden");
        EXPECT_FALSE(notifier.window()->isVisible());
        EXPECT_FALSE(notifier.window()->isDragging);
        // The release arrives after the notice is already hidden and must not start a snap back
        // that shows it again.
        mouse(QEvent::MouseButtonRelease, grab, Qt::LeftButton, Qt::NoButton);
        EXPECT_FALSE(notifier.window()->isVisible());
    }
}

TEST_F(NotifierTest, RightButtonReleaseEndsALeftDrag) {
    notifier.show("Saved", "file", std::nullopt, QString(), false, 0.0);
    const QPoint grab(60, 40);
    mouse(QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
    dragOrigin += QPointF(0, 5);
    mouse(QEvent::MouseMove, grab, Qt::NoButton, Qt::LeftButton);
    // The event names the right button while the left is still reported as held; the drag ends all
    // the same.
    mouse(QEvent::MouseButtonRelease, grab, Qt::RightButton, Qt::LeftButton);
    EXPECT_FALSE(notifier.window()->isDragging);
}

TEST_F(NotifierTest, PressOnTheButtonStartsNoDrag) {
    notifier.show("Saved", "file", std::nullopt, "Open Folder", false, 0.0);
    CtrlButton* b = notifier.customButton();
    const QPoint onButton = b->mapTo(notifier.window(), b->rect().center());
    // Confirms that the button is the topmost widget at its own centre, so a real press there
    // would reach it and not something lying over it.
    EXPECT_EQ(notifier.window()->childAt(onButton), b);
    QTest::mousePress(b, Qt::LeftButton);
    EXPECT_FALSE(notifier.window()->isDragging);
    QTest::mouseRelease(b, Qt::LeftButton);
}

TEST_F(NotifierTest, LooksLightOrDarkFromThePalette) {
    struct Case {
        QColor window;
        bool dark;
    };
    for (const Case& c : {Case{QColor(0xEC, 0xEC, 0xEC), false}, Case{QColor(0x2B, 0x2B, 0x2D), true}}) {
        QApplication::setPalette(QPalette(c.window));
        // Lets the palette change reach the widgets before the notice is shown and grabbed.
        QCoreApplication::processEvents();
        notifier.show("Copied", "Image", QColor(0, 200, 0), QString(), false, 0.0);
        const QImage img = notifier.window()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const qreal dpr = img.devicePixelRatio();
        // Takes window coordinates in points and scales them to the image's device pixels, so the
        // positions below hold at other scale factors too.
        auto at = [&](int x, int y) { return img.pixelColor(int(x * dpr), int(y * dpr)); };
        // The plate starts at (31, 24) within the larger, clear window, which leaves room around
        // it for the shadow. This point is near its left edge and halfway down.
        const QColor plate = at(31 + 6, 24 + 26);
        if (c.dark)
            EXPECT_LT(plate.lightness(), 80) << plate.name().toStdString();
        else
            EXPECT_GT(plate.lightness(), 220) << plate.name().toStdString();
        EXPECT_GT(plate.alpha(), 240);
        EXPECT_EQ(at(2, 2).alpha(), 0); // the window itself is clear
        const QColor swatch = at(31 + 14 + 12, 24 + 26);
        EXPECT_GT(swatch.green(), 180);
        EXPECT_LT(swatch.red(), 40);
        EXPECT_GT(at(211, 24 + 52 + 6).alpha(), 0); // the shadow under the notice
        EXPECT_EQ(notifier.window()->plateShadowRadius, c.dark ? 14 : 20);
        notifier.hideNow();
    }
}

TEST_F(NotifierTest, TextPopoverIs280WideAndFortyTallerThanItsText) {
    QWidget anchor;
    anchor.resize(40, 20);
    anchor.show();
    notifier.popover(&anchor, QString(), "Line one of the help\nLine two\nLine three");
    QWidget* pop = notifier.popoverWindow();
    ASSERT_TRUE(pop);
    auto* text = pop->findChild<QTextEdit*>("popoverText");
    ASSERT_TRUE(text);
    EXPECT_EQ(pop->width(), 280);
    // The 40 are two margins of 20, above and below the text, which matches its position of (20,
    // 20) checked below.
    EXPECT_EQ(pop->height(), text->height() + 40);
    EXPECT_GT(text->height(), 3 * text->fontMetrics().height());
    EXPECT_EQ(text->pos(), QPoint(20, 20));
    EXPECT_GE(pop->y(), anchor.mapToGlobal(QPoint(0, anchor.height())).y());

    // The same popover is reused, its old content removed; an image gets a 10-point margin.
    QPixmap picture(50, 30);
    picture.fill(Qt::green);
    ImageResource::registerImage("helper-test-picture", picture);
    notifier.popover(&anchor, "helper-test-picture", QString());
    EXPECT_EQ(notifier.popoverWindow(), pop);
    // The 50 x 30 picture plus 10 on each side makes 70 x 50.
    EXPECT_EQ(pop->size(), QSize(70, 50));
    ASSERT_TRUE(pop->findChild<QLabel*>("popoverImage"));
    EXPECT_EQ(pop->findChild<QLabel*>("popoverImage")->geometry(), QRect(10, 10, 50, 30));

    // A missing image is 200 x 150.
    notifier.popover(&anchor, "no-such-image", QString());
    EXPECT_EQ(notifier.popoverWindow(), pop);
    // The text came from the first call. findChild() would still find a widget that was merely
    // hidden, so it has to be out of the object tree. The size is 200 x 150 plus the same margins
    // of 10.
    EXPECT_EQ(pop->findChild<QTextEdit*>("popoverText"), nullptr);
    EXPECT_EQ(pop->size(), QSize(220, 170));
    pop->close();
}

TEST_F(NotifierTest, HubScreenCountsForTwoSecondsAfterTheEditorHid) {
    struct Case {
        double secondsAgo;
        bool asked;
    };
    for (const Case& c : {Case{0.5, true}, Case{1.99, true}, Case{2.5, false}}) {
        int asked = 0;
        QObject hub;
        // The second callback counts its calls, because the primary screen is the expected answer
        // either way and the result alone could not tell whether the hub was asked. A hide 1.99
        // seconds ago still counts, one 2.5 seconds ago does not.
        notifier.setLastActive(
            &hub, [&] { return clock.now() - c.secondsAgo; },
            [&] {
                ++asked;
                return QGuiApplication::primaryScreen();
            });
        EXPECT_EQ(notifier.chooseScreen(), QGuiApplication::primaryScreen());
        EXPECT_EQ(asked > 0, c.asked) << c.secondsAgo;
    }
}

TEST_F(NotifierTest, ANoticeShownOrBroughtBackDuringTheFadeStaysOpaque) {
    for (bool viaReshow : {false, true}) {
        notifier.show("First", "one");
        // The hide begins at 3.0 and the fade ends at 3.2, so 3.05 falls between them, while the
        // state is still "closing".
        clock.advance(3.05); // the fade is running
        ASSERT_EQ(notifier.state(), "closing");
        if (viaReshow)
            notifier.reshow();
        else
            notifier.show("Second", "two", std::nullopt, QString(), false, 0.0);
        // The fade is stopped, not left to run out: no animation of the opacity is left running.
        EXPECT_TRUE(WaitFor::condition([&] { return !fading(notifier.window()); }, "the fade to stop"))
            << viaReshow;
        // Gives a leftover animation step the chance to act before the opacity is read; checked
        // right after the call, the value could still be 1.0 by luck.
        ASSERT_TRUE(WaitFor::xEventsHandled());
        EXPECT_TRUE(notifier.window()->isVisible()) << viaReshow;
        EXPECT_DOUBLE_EQ(notifier.window()->windowOpacity(), 1.0) << viaReshow;
        EXPECT_EQ(notifier.state(), "shown");
        notifier.hideNow();
    }
}

// Uses no fixture, because the notifier has to be destroyed while its clock lives on. The one
// pending timer is the hide, and the destructor must cancel it.
TEST(NotifierLifetimeTest, ANotifierThatGoesAwayLeavesNoTimerBehind) {
    ManualTimerSource clock;
    {
        Notifier notifier;
        notifier.setTimerSource(&clock);
        notifier.show("Saved", "file");
        EXPECT_EQ(clock.pending(), 1);
    }
    EXPECT_EQ(clock.pending(), 0);
    // Has no check of its own: a timer left behind would fire here into the destroyed notifier.
    clock.advance(10);
}

TEST_F(NotifierTest, ANotificationConnectionThatGoesAwayIsNotUsedAgain) {
    {
        // Built on a bus connection name that only this test uses. The object dies at the end of
        // the block, after which the notifier must return to the shared one and not keep the old
        // pointer.
        Notifications local(QDBusConnection(QStringLiteral("glimra-test-no-bus")),
                            Notifications::standardService);
        notifier.setNotifications(&local);
        EXPECT_EQ(notifier.notifications(), &local);
    }
    EXPECT_EQ(notifier.notifications(), &Notifications::shared());
}

TEST_F(NotifierTest, ARealDragOnTheNoticeTextMovesItAndPastThirtyPointsHidesIt) {
    // Through the window, as the pointer does it: the press lands on the notice's content first.
    notifier.show("Saved", "file", std::nullopt, QString(), false, 0.0);
    WinNotifier* win = notifier.window();
    ASSERT_TRUE(spinUntil([&] {
        return win->pos() ==
               Notifier::finalFrame(win->screen()->geometry(), win->screen()->availableGeometry()).topLeft();
    }));
    const QPoint home = win->pos();
    const QPoint grabGlobal = win->mapToGlobal(QPoint(31 + 100, 24 + 14)); // on the title
    // Turns a global point into window coordinates at the moment of the call. The window moves
    // with the drag, so this must be worked out anew for each event: once it has gone up by 10,
    // the same global point lies 10 lower inside it.
    auto at = [&](QPoint global) { return global - win->pos(); };
    QTest::mousePress(win->windowHandle(), Qt::LeftButton, Qt::NoModifier, at(grabGlobal));
    ASSERT_TRUE(win->isDragging);
    QTest::mouseMove(win->windowHandle(), at(grabGlobal + QPoint(0, -10)));
    EXPECT_EQ(win->pos(), home - QPoint(0, 10));
    QTest::mouseMove(win->windowHandle(), at(grabGlobal + QPoint(0, -31)));
    EXPECT_EQ(notifier.state(), "hidden");
    EXPECT_FALSE(win->isVisible());
    QTest::mouseRelease(win->windowHandle(), Qt::LeftButton, Qt::NoModifier, at(grabGlobal + QPoint(0, -31)));
    EXPECT_FALSE(win->isVisible());
}

TEST_F(NotifierTest, ADragStartedDuringTheSlideSnapsBackToTheFinalPlace) {
    notifier.show("Saved", "file", std::nullopt, QString(), false, 0.0);
    WinNotifier* win = notifier.window();
    // Computed from the screen, since the window is still on its way and its current position
    // would be the wrong home.
    const QPoint home =
        Notifier::finalFrame(win->screen()->geometry(), win->screen()->availableGeometry()).topLeft();
    ASSERT_NE(win->pos(), home); // still sliding in
    const QPoint grab(60, 40);
    mouse(QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
    dragOrigin += QPointF(0, -10);
    mouse(QEvent::MouseMove, grab, Qt::NoButton, Qt::LeftButton);
    // The drag is measured from the final place and not from where the slide was caught, so the
    // window jumps to 10 above home. The running slide must not move it afterwards either.
    EXPECT_EQ(win->pos(), home - QPoint(0, 10));
    mouse(QEvent::MouseButtonRelease, grab, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(WaitFor::condition([&] { return win->pos() == home; }, "the notice to snap back"))
        << win->pos().x() << "," << win->pos().y();
}
