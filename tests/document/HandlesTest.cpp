/*
 * Checks how a box answers the mouse, the keyboard and snapping: which handle or cursor a point
 * gives, and what drags, arrow keys and snap targets do to its rect. Each test starts from a fresh
 * fixture holding one 200 by 100 box at (100, 100), at two canvas pixels per point. The object's
 * state decides what a drag, key or snap may change, so tests often set it directly before calling
 * a handler. Y grows upwards, which puts the top edge at 200.
 */
#include "document/TestShape.h"

#include "core/Settings.h"

#include <gtest/gtest.h>

namespace {

class HandlesTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerTestShapes();
        t.view.dprValue = 2;
        doc.source = Rect(0, 0, 1000, 1000);
        obj = addShape(doc, "ObjTestBox", Rect(100, 100, 200, 100));
        obj->redraw();
    }
    CanvasEvent shifted() {
        CanvasEvent e;
        e.modifiers = KeyEvt::kShift;
        return e;
    }
    TestDocument t;
    // Refers into t, so t has to be declared first.
    Document& doc = t.doc;
    TestShape* obj = nullptr;
};

} // namespace

TEST_F(HandlesTest, HandleHitSquareIsTenPointsExclusive) {
    // The tr handle sits at image (300, 200) = canvas (300, 200) = layer point (150, 100).
    EXPECT_EQ(handleText(obj->handleName(300 + 19.8, 200)), "tr-resize"); // 9.9 points
    EXPECT_EQ(handleText(obj->handleName(300 + 20, 200 + 30)),
              "default"); // 10 points: a miss, and outside the rect
    // With its knob hidden, the corner is left to the body test, and a point on the border is not
    // inside, hence default and not move.
    obj->knobs[3]->shown = false;
    EXPECT_EQ(handleText(obj->handleName(300, 200)), "default");
}

TEST_F(HandlesTest, OverlappingHandlesFirstWinsButAllHighlight) {
    obj->rect = Rect(100, 100, 4, 4); // all eight handles overlap
    obj->redraw();
    EXPECT_EQ(handleText(obj->handleName(102, 102)), "bl-resize");
    obj->highlightKnob(102, 102);
    for (const auto& k : obj->knobs)
        EXPECT_TRUE(k->isHighlighted) << k->handle.name().toStdString();
}

TEST_F(HandlesTest, BorderIsNotInsideTheBody) {
    obj->state = ObjectState::Unselected;
    // This is also the centre of the l handle, which an unselected box does not offer.
    EXPECT_EQ(handleText(obj->handleName(100, 150)), "default");
    EXPECT_EQ(handleText(obj->handleName(101, 150)), "move");
    EXPECT_EQ(obj->getCursor(101, 150), "default");
    obj->state = ObjectState::Selected;
    EXPECT_EQ(obj->getCursor(101, 150), "l-resize"); // the edge handle lies within reach
    EXPECT_EQ(obj->getCursor(200, 150), "move");
}

TEST_F(HandlesTest, CreatingWithShiftSquaresOnTheLargerSideKeepingSigns) {
    // The longer side by absolute value sets both lengths and each keeps its sign: (-30, 10) gives
    // (-30, 30). A zero width counts as negative, so (0, 20) gives (-20, 20).
    struct Case {
        double w, h, ew, eh;
    } cases[] = {{-30, 10, -30, 30}, {10, -30, 30, -30}, {0, 20, -20, 20}};
    for (const Case& c : cases) {
        obj->state = ObjectState::Creating;
        obj->rect = Rect(500, 500, 0, 0);
        t.view.dprValue = 1;
        obj->mouseDrag(shifted(), 500 + c.w, 500 + c.h, 0);
        EXPECT_EQ(obj->rect.width, c.ew) << c.w << "," << c.h;
        EXPECT_EQ(obj->rect.height, c.eh) << c.w << "," << c.h;
    }
}

// Shift keeps the dominant axis, and a tie such as (2, -2) goes to the vertical. Results are whole
// pixels: 100 - 3.6 = 96.4 becomes 96. Resizing leaves the opposite edges in place.
TEST_F(HandlesTest, MoveAndResizeComeFromTheMouseDownRect) {
    t.view.dprValue = 1;
    struct Case {
        QString state;
        QPointF by;
        bool shift;
        Rect expected;
    } cases[] = {
        {"move", {7.4, -3.6}, true, Rect(107, 100, 200, 100)},
        {"move", {2, -2}, true, Rect(100, 98, 200, 100)},
        {"move", {7.4, -3.6}, false, Rect(107, 96, 200, 100)},
        {"tl-resize", {10, 10}, false, Rect(110, 100, 190, 110)},
        {"br-resize", {10, 10}, false, Rect(100, 110, 210, 90)},
        {"b-resize", {10, 10}, false, Rect(100, 110, 200, 90)},
        {"point-1", {10, 10}, false, Rect(100, 100, 200, 100)}, // a rect has no points to drag
    };
    for (const Case& c : cases) {
        obj->rect = Rect(100, 100, 200, 100);
        obj->state = ObjectState::Selected;
        obj->mouseDown(CanvasEvent(), 150, 150, 0);
        // Set after the press, which lands in the body, so that the drag follows the case's
        // handle.
        obj->state = *ObjectState::fromName(c.state);
        obj->mouseDrag(c.shift ? shifted() : CanvasEvent(), 150 + c.by.x(), 150 + c.by.y(), 0);
        EXPECT_EQ(obj->rect, c.expected) << c.state.toStdString();
        // Back to the start leaves the rect as it was.
        obj->mouseDrag(CanvasEvent(), 150, 150, 0);
        EXPECT_EQ(obj->rect, Rect(100, 100, 200, 100));
    }
}

// Command resizes instead of moving, and Shift multiplies the step by ten: 202 + 10 points of 2
// pixels = 222.
TEST_F(HandlesTest, ArrowKeysNudgeByDevicePixelsOrRealPixels) {
    obj->state = ObjectState::Selected;
    obj->keyDown(KeyEvt{124, KeyEvt::kCommand, std::nullopt});
    EXPECT_EQ(obj->rect.width, 202); // dpr 2: one point
    obj->keyDown(KeyEvt{124, KeyEvt::kCommand | KeyEvt::kShift, std::nullopt});
    EXPECT_EQ(obj->rect.width, 222);
    obj->keyDown(KeyEvt{126, 0, std::nullopt});
    EXPECT_EQ(obj->rect.y1, 102);
    Settings::shared().setRealPixels(true);
    obj->keyDown(KeyEvt{123, 0, std::nullopt});
    EXPECT_EQ(obj->rect.x1, 99);
    // The setting is shared, so it is put back for later tests.
    Settings::shared().setRealPixels(false);
    obj->state = ObjectState::Unselected;
    obj->keyDown(KeyEvt{123, 0, std::nullopt});
    EXPECT_EQ(obj->rect.x1, 99);
}

TEST_F(HandlesTest, EscapeAsksTheContainerToDeselect) {
    ObjectHandlers& h = doc.objects;
    // Without an active object at the start, the last check would prove nothing.
    ASSERT_TRUE(h.active.has_value());
    obj->keyDown(KeyEvt{53, 0, std::nullopt});
    EXPECT_FALSE(h.active.has_value());
}

TEST_F(HandlesTest, SnapAppliesOnlyWhatTheStateAllows) {
    obj->state = ObjectState::Creating;
    EXPECT_EQ(obj->snap(100.0, std::nullopt, std::nullopt, std::nullopt), (std::array<bool, 4>{false, false, false, false}));
    obj->state = ObjectState::Move;
    obj->rect = Rect(97, 50, 40, 10);
    EXPECT_EQ(obj->snap(100.0, std::nullopt, std::nullopt, std::nullopt), (std::array<bool, 4>{true, false, false, false}));
    EXPECT_EQ(obj->rect, Rect(100, 50, 40, 10));
    // Both x targets given: the far one wins and the near edge is no longer on its target.
    EXPECT_EQ(obj->snap(99.0, std::nullopt, 150.0, std::nullopt), (std::array<bool, 4>{false, false, true, false}));
    // 150 less the width of 40.
    EXPECT_EQ(obj->rect.x1, 110);
    obj->state = ObjectState::resize(ObjectState::Edge::BL);
    obj->rect = Rect(10, 10, 50, 50);
    // Only the left and bottom targets apply; the corner at (60, 60) stays, so the width is 60 -
    // 12 = 48 and the height 60 - 8 = 52.
    EXPECT_EQ(obj->snap(12.0, 8.0, 70.0, 70.0), (std::array<bool, 4>{true, true, false, false}));
    EXPECT_EQ(obj->rect, Rect(12, 8, 48, 52));
}
