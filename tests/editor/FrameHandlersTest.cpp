/*
 * Feeds wheel, touch, pinch, drag and key input to a session's frame handlers and checks the zoom
 * and pan that result. A test sets image size, canvas size, zoom and offset with setCanvas, sends
 * events directly to the handlers, then reads the framer's zoom and offsets and the last recorded
 * event, whose "method" value names the gesture. The handlers carry state from one event to the
 * next, such as scroll and pinch remainders, the deferred pan limits and the held keys, so the
 * order of calls within a test matters. Time moves when a test advances the fixture's clock.
 */
#include "editor/EditorFixture.h"

#include "core/Settings.h"
#include "document/CropTool.h"
#include "document/ObjectHandlers.h"
#include "editor/Painter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Indexed by button number: the trackpad test copies this list and sets entry 1 to stand for a
// held right button.
const QList<bool> kNoButtons(6, false);

CanvasEvent wheel(double dy, quint32 mods = 0) {
    CanvasEvent e;
    e.deltaY = dy;
    e.modifiers = mods;
    return e;
}

// The touch flag is what separates this from a mouse wheel: the same vertical delta pans here,
// where a wheel event takes a ladder step.
CanvasEvent touch(double dx, double dy, quint32 mods = 0) {
    CanvasEvent e = wheel(dy, mods);
    e.deltaX = dx;
    e.touch = true;
    e.deviceId = 888;
    return e;
}

class FrameHandlersTest : public EditorSessionTest {
protected:
    void SetUp() override {
        // 1200 × 800 image at 50 % on a 600 × 400 canvas, image origin at the canvas origin.
        setCanvas(1200, 800, 600, 400, 0.5, 0, 0);
        // The setting lives in a shared object that outlasts the test, so its value is kept here
        // and put back in TearDown, which runs even when an assertion fails.
        altZoom_ = Settings::shared().altZoomDirection();
    }
    void TearDown() override { Settings::shared().setAltZoomDirection(altZoom_); }
    FrameHandlers& frame = session.frameHandlers;
    Framer& f = session.framer;
    bool altZoom_ = false;
};

} // namespace

TEST_F(FrameHandlersTest, WheelNotchStepsTheLadderAroundThePointer) {
    struct Case {
        double zoom;
        bool alt;
        // The alternate direction reverses the same positive notch: 4 climbs to 6 without it and
        // drops to 2 with it.
        double expected;
    } cases[] = {{4, false, 6}, {4, true, 2}, {0.5, false, 1}, {46, false, 64}};
    for (const Case& c : cases) {
        // These offsets put image point (100, 100) under the pointer at any zoom: 100 × zoom +
        // (-100 × zoom + 300) = 300, and likewise 200 for y.
        setCanvas(1200, 800, 600, 400, c.zoom, -100 * c.zoom + 300, -100 * c.zoom + 200);
        Settings::shared().setAltZoomDirection(c.alt);
        const QPointF at(300, 200);
        const QPointF before = imageAt(at);
        frame.scrollWheel(wheel(1), kNoButtons, at);
        EXPECT_DOUBLE_EQ(f.zoom.get(), c.expected) << c.zoom;
        // The tolerance is one canvas pixel in image units, 1/64 at zoom 64, because offsets are
        // rounded to whole canvas pixels.
        EXPECT_NEAR(imageAt(at).x(), before.x(), 1 / c.expected);
        EXPECT_NEAR(imageAt(at).y(), before.y(), 1 / c.expected);
        EXPECT_FALSE(frame.enforceConstraints);
        EXPECT_EQ(lastEvent("zoom")->value("method"), "wheel");
    }
    Settings::shared().setAltZoomDirection(false);
}

TEST_F(FrameHandlersTest, HorizontalOnlyWheelChangesNothing) {
    CanvasEvent e = wheel(0);
    e.deltaX = 3;
    frame.scrollWheel(e, kNoButtons, QPointF(100, 100));
    EXPECT_DOUBLE_EQ(f.zoom.get(), 0.5);
    EXPECT_DOUBLE_EQ(f.bx.get(), 0);
}

TEST_F(FrameHandlersTest, TouchpadPansUnlessCommandIsAloneThenZoomsFinely) {
    // Plain touch scroll: a pan of twice the delta in canvas pixels.
    setCanvas(1200, 800, 600, 400, 1, -300, -200);
    // The x delta is added and the y delta subtracted: -300 + 2 × -5 = -310 and -200 - 2 × 3 =
    // -206.
    frame.scrollWheel(touch(-5, 3), kNoButtons, QPointF(100, 100));
    EXPECT_DOUBLE_EQ(f.zoom.get(), 1);
    EXPECT_DOUBLE_EQ(f.bx.get(), -310);
    EXPECT_DOUBLE_EQ(f.by.get(), -206);
    EXPECT_EQ(lastEvent("pan")->value("method"), "trackpad");

    // Command and Shift: Command is not alone, so it pans too.
    frame.scrollWheel(touch(0, 1, KeyEvt::kCommand | KeyEvt::kShift), kNoButtons, QPointF(100, 100));
    EXPECT_DOUBLE_EQ(f.zoom.get(), 1);
    EXPECT_DOUBLE_EQ(f.by.get(), -208);

    // Command alone: one fine step per 10 units, the remainder kept.
    frame.totalScrollDelta = 0;
    // One event takes at most one fine step, even when the total would pay for two: 25 leaves 15,
    // and the next event makes 15 + 1 = 16 and leaves 6.
    frame.scrollWheel(touch(0, 25, KeyEvt::kCommand), kNoButtons, QPointF(100, 100));
    EXPECT_DOUBLE_EQ(frame.totalScrollDelta, 15);
    const double once = f.zoom.get();
    EXPECT_GT(once, 1);
    frame.scrollWheel(touch(0, 1, KeyEvt::kCommand), kNoButtons, QPointF(100, 100));
    EXPECT_DOUBLE_EQ(frame.totalScrollDelta, 6);
    EXPECT_GT(f.zoom.get(), once);
    EXPECT_EQ(lastEvent("zoom")->value("method"), "Trackpad-wheel+Cmd");

    // Right button held: a ladder step.
    QList<bool> right = kNoButtons;
    right[1] = true;
    setCanvas(1200, 800, 600, 400, 1, 0, 0);
    // The ladder step does not wait for the 10 units of a fine step: the remainder of 6 plus this
    // 2 would fall short of it.
    frame.scrollWheel(touch(0, 2), right, QPointF(100, 100));
    EXPECT_DOUBLE_EQ(f.zoom.get(), 2);
    EXPECT_EQ(lastEvent("zoom")->value("method"), "Trackpad-wheel+1");
}

TEST_F(FrameHandlersTest, PinchAccumulatesToOneFineStepPerEvent) {
    frame.accMagnification = 0;
    CanvasEvent e;
    // 0.05 alone is below the threshold of a step. Adding 0.07 gives 0.12, one step uses up 0.1,
    // and 0.02 stays for the next event.
    e.magnification = 0.05;
    frame.magnify(e, QPointF(100, 100));
    EXPECT_DOUBLE_EQ(f.zoom.get(), 0.5);
    e.magnification = 0.07;
    frame.magnify(e, QPointF(100, 100));
    EXPECT_GT(f.zoom.get(), 0.5);
    EXPECT_NEAR(frame.accMagnification, 0.02, 1e-12);
    EXPECT_EQ(lastEvent("zoom")->value("method"), "pinch");
}

TEST_F(FrameHandlersTest, ScrollBeyondTheRightEdgePullsTheEdgeUnderThePointer) {
    // The canvas ends at x 600 × 0.25 = 300; the pointer is at 500.
    setCanvas(1200, 800, 800, 400, 0.25, 0, 0);
    frame.scrollWheel(wheel(1), kNoButtons, QPointF(500, 100));
    // After the pull the right edge lay under x 500, and the zoom kept it there.
    const QPointF right = f.imageToView(QPointF(1200, 0));
    // Without the pull, going from 0.25 to 0.5 around x 500 would carry the edge from 300 to 500 -
    // 2 × 200 = 100.
    EXPECT_NEAR(right.x(), 500, 1);
}

TEST_F(FrameHandlersTest, SpringsBackInsideThePanLimitsAfterTheGesture) {
    // A drag pan while the limits are deferred goes past them; the check brings the canvas back.
    setCanvas(1200, 800, 600, 400, 0.5, 0, 0);
    // With the flag down the drag may pass the limits. The image is 1200 × 0.5 = 600 wide, exactly
    // the canvas, so 0 is the one offset within them.
    frame.enforceConstraints = false;
    frame.isDragging = true;
    frame.beginPress(QPointF(100, 100));
    frame.mouseDragged(1, QPointF(400, 100));
    EXPECT_DOUBLE_EQ(f.bx.get(), 300);
    frame.mouseUp(1, QPointF(400, 100));
    EXPECT_DOUBLE_EQ(f.bx.get(), 300); // not yet
    // The check waits on the test clock, so the offset stays at 300 after the release until time
    // is advanced.
    clock.advance(0.06);
    EXPECT_DOUBLE_EQ(f.bx.get(), 0);
    EXPECT_EQ(lastEvent("pan")->value("method"), "mouse:1");
}

TEST_F(FrameHandlersTest, ZoomKeyClickClimbsFourSixteenSixtyFour) {
    struct Case {
        double zoom, expected;
        // A press that moves 5 canvas pixels before the release still counts as a click, and at 64
        // there is nothing higher to climb to.
        double drag;
    } cases[] = {{1, 4, 0}, {12, 16, 0}, {16, 64, 5}, {64, 64, 0}};
    for (const Case& c : cases) {
        setCanvas(1200, 800, 600, 400, c.zoom, 0, 0);
        session.keys.press(6);
        const QPointF at(200, 100);
        const QPointF before = imageAt(at);
        frame.beginPress(at);
        frame.mouseDragged(0, at + QPointF(c.drag, 0));
        frame.mouseUp(0, at + QPointF(c.drag, 0));
        EXPECT_DOUBLE_EQ(f.zoom.get(), c.expected) << c.zoom;
        // The zoom is anchored at the release point. For the drag of 5 at zoom 16 that point lies
        // 5 / 16 = 0.3125 image pixels right of the press; anchoring at the press would give 5 /
        // 64 = 0.078, outside the tolerance of 1 / 64.
        EXPECT_NEAR(imageAt(at + QPointF(c.drag, 0)).x(), before.x() + c.drag / c.zoom, 1 / c.expected);
        EXPECT_EQ(lastEvent("zoom")->value("method"), "z+click");
        // A key left down would carry over into the next case.
        session.keys.release(6);
    }
}

TEST_F(FrameHandlersTest, ZoomKeyMarqueeShowsThenFitsTheDraggedRectangle) {
    setCanvas(1200, 800, 600, 400, 0.5, 0, 0);
    session.keys.press(16); // Y, the zoom key on QWERTZ
    frame.beginPress(QPointF(100, 100));
    frame.mouseDragged(0, QPointF(160, 140));
    EXPECT_FALSE(frame.lmarquee->isHidden());
    frame.mouseUp(0, QPointF(160, 140));
    EXPECT_TRUE(frame.lmarquee->isHidden());
    // 120 × 80 image pixels in a 600 × 400 view: fit 4.67 lands on the ladder at 4.
    EXPECT_DOUBLE_EQ(f.zoom.get(), 4);
    EXPECT_EQ(lastEvent("zoom")->value("method"), "z+drag");
    // The distance is the diagonal in canvas pixels: 60 across and 40 up give 72.11, recorded as
    // 72.0.
    EXPECT_EQ(lastEvent("zoom")->value("dragdistance"), "72.0");
}

TEST_F(FrameHandlersTest, ZoomKeysNeedShiftAndRunOneCommandEach) {
    doc.objects.active.reset();
    doc.selection.on = false;
    // Shift+0: 100 %, centred when the image is smaller than the view.
    setCanvas(200, 100, 600, 400, 0.5, 0, 0);
    frame.handleZoomKey(29, 0);
    EXPECT_DOUBLE_EQ(f.zoom.get(), 0.5);
    frame.handleZoomKey(29, KeyEvt::kShift);
    EXPECT_DOUBLE_EQ(f.zoom.get(), 1);
    // The free space is split evenly: (600 - 200) / 2 = 200 and (400 - 100) / 2 = 150.
    EXPECT_DOUBLE_EQ(f.bx.get(), 200);
    EXPECT_DOUBLE_EQ(f.by.get(), 150);
    EXPECT_EQ(lastEvent("zoom")->value("method"), "hotkey:Shift+0");

    // Shift+= at 46 gives 64 around the view centre.
    setCanvas(1200, 800, 600, 400, 46, 300 - 600 * 46, 200 - 400 * 46);
    frame.handleZoomKey(24, KeyEvt::kShift);
    EXPECT_DOUBLE_EQ(f.zoom.get(), 64);
    // The offsets above put image point (600, 400) at the view centre; 0.02 is a little more than
    // one canvas pixel at zoom 64.
    EXPECT_NEAR(imageAt(QPointF(300, 200)).x(), 600, 0.02);

    // Shift+2 without a selection or an object fits like Shift+1.
    setCanvas(1200, 800, 600, 400, 3, 0, 0);
    frame.handleZoomKey(19, KeyEvt::kShift);
    const double viaSelection = f.zoom.get();
    setCanvas(1200, 800, 600, 400, 3, 0, 0);
    frame.handleZoomKey(83, KeyEvt::kShift);
    EXPECT_DOUBLE_EQ(f.zoom.get(), viaSelection);

    // A selection whose fit is 3 lands on 2.
    setCanvas(1200, 800, 620, 420, 1, 0, 0);
    doc.selection.on = true;
    // With a margin of 20 in total the fit is (620 - 20) / 200 = 3 across and 400 / 133.3, just
    // over 3, in height.
    doc.selection.selection = Rect(0, 0, 200, 133.3);
    frame.handleZoomKey(19, KeyEvt::kShift);
    EXPECT_DOUBLE_EQ(f.zoom.get(), 2);
    doc.selection.on = false;
}

TEST_F(FrameHandlersTest, CornerZoomNeedsASelectionAndAnimatesOnlyFromBelowEight) {
    setCanvas(1200, 800, 600, 400, 4, 0, 0);
    const int before = eventCount("zoom");
    // Without a selection the call neither moves the canvas nor records an event.
    frame.zoomToSelectionTopLeft();
    EXPECT_DOUBLE_EQ(f.zoom.get(), 4);
    EXPECT_EQ(eventCount("zoom"), before);

    doc.selection.on = true;
    doc.selection.selection = Rect(100, 100, 200, 100);
    frame.zoomToSelectionTopLeft();
    EXPECT_DOUBLE_EQ(f.zoom.get(), 16);
    // Image y points up, so the top edge of the selection is 100 + 100 = 200 and its bottom edge
    // is 100. The chosen corner is brought to the view centre.
    EXPECT_NEAR(imageAt(QPointF(300, 200)).x(), 100, 0.1);
    EXPECT_NEAR(imageAt(QPointF(300, 200)).y(), 200, 0.1);
    frame.zoomToSelectionBottomRight();
    EXPECT_NEAR(imageAt(QPointF(300, 200)).x(), 300, 0.1);
    EXPECT_NEAR(imageAt(QPointF(300, 200)).y(), 100, 0.1);
    doc.selection.on = false;
}
