#include "editor/EditorFixture.h"

#include "document/ObjectHandlers.h"
#include "document/CropTool.h"
#include "editor/Painter.h"
#include "render/LayerHost.h"

#include <gtest/gtest.h>

namespace {

CanvasEvent withMods(quint32 mods) {
    CanvasEvent e;
    e.modifiers = mods;
    return e;
}

class HandlersTest : public ::testing::Test {
protected:
    void SetUp() override {
        useEditorClock();
        painter.parent = host.rootLayer();
        setCanvas(1200, 800, 600, 400, 1, -300, -200);
        painter.setScreenshot(*AppLogic::shared().imgSource);
    }
    Handlers& h = Handlers::shared();
    FrameHandlers& frame = FrameHandlers::shared();
    Painter& painter = Painter::shared();
    LayerHost host;
};

} // namespace

TEST_F(HandlersTest, NothingHappensWithoutAScreenshot) {
    AppLogic::shared().imgSource.reset();
    h.mouseDown(CanvasEvent(), QPointF(10, 10), 1);
    EXPECT_EQ(h.mmode, "default");
    EXPECT_FALSE(h.pressedMouseButtons[1]);
}

TEST_F(HandlersTest, RightDragPansFromAnyModeAndRestoresTheModeBefore) {
    for (const QString& before : {QString("default"), QString("croptool")}) {
        h.mmode = before;
        h.mouseDown(CanvasEvent(), QPointF(100, 100), 1);
        EXPECT_EQ(h.mmode, "pan");
        EXPECT_TRUE(frame.isDragging);
        EXPECT_TRUE(h.pressedMouseButtons[1]);
        h.mouseDragged(CanvasEvent(), QPointF(120, 90), 1);
        EXPECT_DOUBLE_EQ(Framer::shared().bx.get(), -280);
        EXPECT_DOUBLE_EQ(Framer::shared().by.get(), -210);
        h.mouseUp(CanvasEvent(), QPointF(120, 90), 1);
        EXPECT_EQ(h.mmode, before == "default" ? "default" : before);
        EXPECT_FALSE(frame.isDragging);
        EXPECT_FALSE(h.pressedMouseButtons[1]);
        setCanvas(1200, 800, 600, 400, 1, -300, -200);
    }
    EXPECT_EQ(lastEvent("pan")->value("method"), "mouse:1");
    h.mmode = "default";
}

TEST_F(HandlersTest, ControlAloneIsADragOutAndLeavesTheModeAlone) {
    int dragOuts = 0;
    h.dragOut = [&] { ++dragOuts; };
    h.mouseDown(withMods(KeyEvt::kControl), QPointF(100, 100), 0);
    EXPECT_EQ(h.mmode, "default");
    EXPECT_FALSE(h.pressedMouseButtons[0]);
    h.mouseDragged(withMods(KeyEvt::kControl), QPointF(110, 100), 0);
    EXPECT_EQ(dragOuts, 1);
    Telemetry::shared().event("dragout");
    EXPECT_EQ(lastEvent("dragout")->value("method"), "ctrl+drag");
    h.dragOut = nullptr;
}

TEST_F(HandlersTest, HeldKeysTurnALeftPressIntoPanOrZoom) {
    PressedKeys::shared().press(6); // Z
    h.mouseDown(CanvasEvent(), QPointF(100, 100), 0);
    EXPECT_EQ(h.mmode, "pan");
    EXPECT_FALSE(frame.isDragging);
    h.updateCursor();
    EXPECT_EQ(AppLogic::shared().currentCursor, "zoom");
    h.mouseUp(CanvasEvent(), QPointF(100, 100), 0);
    EXPECT_EQ(h.mmode, "default");
    PressedKeys::shared().release(6);

    PressedKeys::shared().press(49); // Space
    h.updateCursor();
    EXPECT_EQ(AppLogic::shared().currentCursor, "open-hand");
    h.mouseDown(CanvasEvent(), QPointF(100, 100), 0);
    EXPECT_EQ(h.mmode, "pan");
    EXPECT_TRUE(frame.isDragging);
    editorClock().advance(0.02); // the cursor refresh after the press sees the button down
    EXPECT_EQ(AppLogic::shared().currentCursor, "closed-hand");
    h.mouseDragged(CanvasEvent(), QPointF(90, 100), 0);
    EXPECT_EQ(lastEvent("pan")->value("method"), "mouse:Space+0");
    h.mouseUp(CanvasEvent(), QPointF(90, 100), 0);
    // The key lets go by itself.
    editorClock().advance(0.9);
    EXPECT_FALSE(PressedKeys::shared().isPressed(49));
}

TEST_F(HandlersTest, ButtonThreeSelectsLikeTheLeftButtonFourDoesNothing) {
    h.mouseDown(CanvasEvent(), QPointF(100, 100), 4);
    EXPECT_EQ(h.mmode, "default");
    h.mouseUp(CanvasEvent(), QPointF(100, 100), 4);
    h.mouseDown(CanvasEvent(), QPointF(100, 100), 3);
    EXPECT_EQ(h.mmode, "croptool");
    h.mouseDragged(CanvasEvent(), QPointF(200, 150), 3);
    h.mouseUp(CanvasEvent(), QPointF(200, 150), 3);
    EXPECT_EQ(h.mmode, "default");
    EXPECT_TRUE(CropTool::shared().on);
    // A stale croptool mode does not start another selection.
    h.mmode = "croptool";
    const Rect before = CropTool::shared().selection;
    h.mouseDown(CanvasEvent(), QPointF(300, 300), 0);
    EXPECT_EQ(CropTool::shared().selection, before);
}

TEST_F(HandlersTest, PointerPointsSitOnePixelLeftOfGesturePoints) {
    Framer::shared().dpr.set(2);
    EXPECT_EQ(Handlers::pointerToCanvas(QPointF(10, 20)), QPointF(19, 40));
    EXPECT_EQ(Handlers::gestureToCanvas(QPointF(10, 20)), QPointF(20, 40));
    h.mouseMoved(CanvasEvent(), QPointF(10, 20));
    EXPECT_DOUBLE_EQ(h.mouseDX, 19);
    EXPECT_DOUBLE_EQ(h.mouseDY, 40);
}

TEST_F(HandlersTest, EveryEventEndsWithOneRepaintOfTheLastKind) {
    painter.repaintRequested = 2;
    h.scrollWheel(CanvasEvent(), QPointF(10, 10)); // a zero wheel: no zoom, only the flush
    EXPECT_EQ(painter.repaintRequested, 0);
}

TEST_F(HandlersTest, ShiftNumberKeysZoomAndKeyUpsReleaseHeldKeys) {
    h.keyDown(KeyEvt{29, KeyEvt::kShift, "0"});
    EXPECT_DOUBLE_EQ(Framer::shared().zoom.get(), 1);
    h.keyDown(KeyEvt{24, KeyEvt::kShift, "+"});
    EXPECT_DOUBLE_EQ(Framer::shared().zoom.get(), 2);
    EXPECT_TRUE(PressedKeys::shared().isPressed(24));
    h.keyUp(KeyEvt{24, KeyEvt::kShift, "+"});
    EXPECT_FALSE(PressedKeys::shared().isPressed(24));
    h.keyDown(KeyEvt{29, 0, "0"}); // no Shift: nothing
    EXPECT_DOUBLE_EQ(Framer::shared().zoom.get(), 2);
}
