/*
 * Sends pointer, wheel and key events to a session's top-level handlers and checks where they end
 * up: panning, zooming, the selection tool or nowhere. A press picks the mouse mode from the
 * button, the held keys and the modifiers; drags act in that mode, and the release restores the
 * one before. Checks therefore sit between press, drag and release, and that order must be kept.
 * The painter is attached to a layer host because handling an event ends by carrying out any
 * requested repaint.
 */
#include "editor/EditorFixture.h"

#include "document/CropTool.h"
#include "document/ObjectHandlers.h"
#include "editor/Painter.h"
#include "render/LayerHost.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

CanvasEvent withMods(quint32 mods) {
    CanvasEvent e;
    e.modifiers = mods;
    return e;
}

class HandlersTest : public EditorSessionTest {
protected:
    void SetUp() override {
        painter.parent = host.rootLayer();
        setCanvas(1200, 800, 600, 400, 1, -300, -200);
        // setCanvas has to come first, since it supplies the screenshot that is dereferenced here.
        painter.setScreenshot(*doc.imgSource);
    }
    Handlers& h = session.handlers;
    FrameHandlers& frame = session.frameHandlers;
    Painter& painter = session.painter;
    LayerHost host;
};

} // namespace

TEST_F(HandlersTest, NothingHappensWithoutAScreenshot) {
    doc.imgSource.reset();
    h.mouseDown(CanvasEvent(), QPointF(10, 10), 1);
    EXPECT_EQ(h.mmode, Handlers::MouseMode::Default);
    // The press is dropped before it is recorded, so no button is left marked as held.
    EXPECT_FALSE(h.pressedMouseButtons[1]);
}

TEST_F(HandlersTest, RightDragPansFromAnyModeAndRestoresTheModeBefore) {
    using Mode = Handlers::MouseMode;
    // Starting from two different modes shows that the release restores the saved mode and does
    // not simply fall back to Default.
    for (Mode before : {Mode::Default, Mode::CropTool}) {
        h.mmode = before;
        h.mouseDown(CanvasEvent(), QPointF(100, 100), 1);
        EXPECT_EQ(h.mmode, Handlers::MouseMode::Pan);
        EXPECT_TRUE(frame.isDragging);
        EXPECT_TRUE(h.pressedMouseButtons[1]);
        h.mouseDragged(CanvasEvent(), QPointF(120, 90), 1);
        // The offset follows the pointer one to one: -300 + 20 = -280 and -200 - 10 = -210.
        EXPECT_DOUBLE_EQ(session.framer.bx.get(), -280);
        EXPECT_DOUBLE_EQ(session.framer.by.get(), -210);
        h.mouseUp(CanvasEvent(), QPointF(120, 90), 1);
        EXPECT_EQ(h.mmode, before);
        EXPECT_FALSE(frame.isDragging);
        EXPECT_FALSE(h.pressedMouseButtons[1]);
        // The pan moved the image, so the offsets are reset for the next mode.
        setCanvas(1200, 800, 600, 400, 1, -300, -200);
    }
    EXPECT_EQ(lastEvent("pan")->value("method"), "mouse:1");
    h.mmode = Handlers::MouseMode::Default;
}

// Dragging the picture out to other programs is not built: a Control drag only leaves the canvas alone.
TEST_F(HandlersTest, AControlDragLeavesTheCanvasAlone) {
    h.mouseDown(withMods(KeyEvt::kControl), QPointF(100, 100), 0);
    EXPECT_EQ(h.mmode, Handlers::MouseMode::Default);
    // The press is not recorded as held, and the drag and release that follow find nothing to
    // continue.
    EXPECT_FALSE(h.pressedMouseButtons[0]);
    h.mouseDragged(withMods(KeyEvt::kControl), QPointF(160, 140), 0);
    h.mouseUp(withMods(KeyEvt::kControl), QPointF(160, 140), 0);
    EXPECT_EQ(h.mmode, Handlers::MouseMode::Default);
    EXPECT_FALSE(doc.selection.on) << "no selection drawn";
    EXPECT_TRUE(doc.objects.objects.empty());
}

TEST_F(HandlersTest, HeldKeysTurnALeftPressIntoPanOrZoom) {
    session.keys.press(6); // Z
    h.mouseDown(CanvasEvent(), QPointF(100, 100), 0);
    EXPECT_EQ(h.mmode, Handlers::MouseMode::Pan);
    // Z shares the Pan mode with Space, but dragging stays off: the gesture is a zoom, and the
    // cursor says so.
    EXPECT_FALSE(frame.isDragging);
    h.updateCursor();
    EXPECT_EQ(session.status.currentCursor, "zoom");
    h.mouseUp(CanvasEvent(), QPointF(100, 100), 0);
    EXPECT_EQ(h.mmode, Handlers::MouseMode::Default);
    session.keys.release(6);

    session.keys.press(49); // Space
    h.updateCursor();
    EXPECT_EQ(session.status.currentCursor, "open-hand");
    h.mouseDown(CanvasEvent(), QPointF(100, 100), 0);
    EXPECT_EQ(h.mmode, Handlers::MouseMode::Pan);
    EXPECT_TRUE(frame.isDragging);
    clock.advance(0.02); // the cursor refresh after the press sees the button down
    EXPECT_EQ(session.status.currentCursor, "closed-hand");
    h.mouseDragged(CanvasEvent(), QPointF(90, 100), 0);
    // The recorded method names the held key as well as the button, which sets this apart from the
    // right-button drag.
    EXPECT_EQ(lastEvent("pan")->value("method"), "mouse:Space+0");
    h.mouseUp(CanvasEvent(), QPointF(90, 100), 0);
    // The key lets go by itself.
    clock.advance(0.9);
    // No key-up is sent: about 0.92 seconds after the press on the test clock the key counts as
    // released.
    EXPECT_FALSE(session.keys.isPressed(49));
}

TEST_F(HandlersTest, ButtonThreeGoesToTheSelectionToolFourDoesNothing) {
    h.mouseDown(CanvasEvent(), QPointF(100, 100), 4);
    // Button 4 leaves the mode alone, and its release must not disturb the button 3 press that
    // follows.
    EXPECT_EQ(h.mmode, Handlers::MouseMode::Default);
    h.mouseUp(CanvasEvent(), QPointF(100, 100), 4);
    h.mouseDown(CanvasEvent(), QPointF(100, 100), 3);
    EXPECT_EQ(h.mmode, Handlers::MouseMode::CropTool);
    EXPECT_EQ(lastEvent("intention")->value("method"), "floodfill") << "the fourth button selects by colour";
    h.mouseDragged(CanvasEvent(), QPointF(200, 150), 3);
    h.mouseUp(CanvasEvent(), QPointF(200, 150), 3);
    EXPECT_EQ(h.mmode, Handlers::MouseMode::Default);
    h.mouseDown(CanvasEvent(), QPointF(100, 100), 0);
    h.mouseDragged(CanvasEvent(), QPointF(200, 150), 0);
    h.mouseUp(CanvasEvent(), QPointF(200, 150), 0);
    EXPECT_TRUE(doc.selection.on);
    // A stale croptool mode does not start another selection.
    h.mmode = Handlers::MouseMode::CropTool;
    const Rect before = doc.selection.selection;
    // The mode was set by hand without a press behind it, so this press must leave the existing
    // selection as it is.
    h.mouseDown(CanvasEvent(), QPointF(300, 300), 0);
    EXPECT_EQ(doc.selection.selection, before);
}

TEST_F(HandlersTest, PointerPointsSitOnePixelLeftOfGesturePoints) {
    session.framer.dpr.set(2);
    // At dpr 2 the pointer gives 10 × 2 - 1 = 19 and the gesture 20, with the same y. Mouse moves
    // use the pointer version, as the 19 below confirms.
    EXPECT_EQ(h.pointerToCanvas(QPointF(10, 20)), QPointF(19, 40));
    EXPECT_EQ(h.gestureToCanvas(QPointF(10, 20)), QPointF(20, 40));
    h.mouseMoved(CanvasEvent(), QPointF(10, 20));
    EXPECT_DOUBLE_EQ(h.mouseDX, 19);
    EXPECT_DOUBLE_EQ(h.mouseDY, 40);
}

TEST_F(HandlersTest, EveryEventEndsWithOneRepaintOfTheLastKind) {
    // A pending request is placed by hand, so the zero afterwards shows that the event carried it
    // out even though it changed nothing itself.
    painter.repaintRequested = 2;
    h.scrollWheel(CanvasEvent(), QPointF(10, 10)); // a zero wheel: no zoom, only the flush
    EXPECT_EQ(painter.repaintRequested, 0);
}

TEST_F(HandlersTest, ShiftNumberKeysZoomAndKeyUpsReleaseHeldKeys) {
    h.keyDown(KeyEvt{29, KeyEvt::kShift, "0"});
    EXPECT_DOUBLE_EQ(session.framer.zoom.get(), 1);
    h.keyDown(KeyEvt{24, KeyEvt::kShift, "+"});
    // One ladder step up from 1. The key is also noted as held, and it stays so until its key-up
    // arrives.
    EXPECT_DOUBLE_EQ(session.framer.zoom.get(), 2);
    EXPECT_TRUE(session.keys.isPressed(24));
    h.keyUp(KeyEvt{24, KeyEvt::kShift, "+"});
    EXPECT_FALSE(session.keys.isPressed(24));
    h.keyDown(KeyEvt{29, 0, "0"}); // no Shift: nothing
    // With Shift this key would have gone back to 100 %, so an unchanged 2 shows that it was
    // ignored.
    EXPECT_DOUBLE_EQ(session.framer.zoom.get(), 2);
}
