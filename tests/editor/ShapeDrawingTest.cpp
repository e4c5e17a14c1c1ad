// Ovals and rectangles drawn through the real canvas view: armed from the tool strip, dragged with
// synthesised Qt mouse events, then the canvas rendered offscreen and the record read back.
#include "editor/EditorWindowFixture.h"

#include "document/BuiltKinds.h"
#include "document/ObjOval.h"
#include "document/ObjectRegistry.h"

namespace {

// The limits let antialiased pixels through when red covers more than about half: over white, 60 %
// pure red leaves green at 102 and passes, 50 % leaves 128 and fails.
bool isRed(const QColor& c) {
    return c.red() > 200 && c.green() < 120 && c.blue() < 120;
}
// Strict enough that a faint edge counts as ink: about 6 % red over white already brings green
// down to 240.
bool isWhite(const QColor& c) {
    return c.red() > 240 && c.green() > 240 && c.blue() > 240;
}

// Tests draw on a plain white image, so any red in the grabbed canvas comes from the shape and not
// from the red half of the fixture's default image. A test picks a tool by its label, drags, then
// checks both the stored object and the pixels on screen.
class ShapeDrawingTest : public EditorWindowTest {
protected:
    void SetUp() override {
        EditorWindowTest::SetUp();
        // The kinds must be registered before a tool creates one or the registry is asked for one
        // by name.
        registerBuiltKinds();
        QImage white(400, 300, QImage::Format_ARGB32_Premultiplied);
        white.fill(Qt::white);
        ASSERT_TRUE(loadScreenshot(*win, white));
        QApplication::processEvents();
    }
    // The canvas as the window shows it, at an image point.
    QColor shownAt(const QImage& frame, QPointF image) {
        // at() gives view points, while the grabbed image is in device pixels, so the point is
        // scaled by the image's own ratio.
        const QPointF w = at(image) * frame.devicePixelRatio();
        return frame.pixelColor(int(w.x()), int(w.y()));
    }
    // The outline is a few pixels wide and antialiased: some pixel within two of the point is solid.
    bool redNear(const QImage& frame, QPointF image) {
        // Tries a 5 × 5 grid in image units and stops at the first solid pixel.
        for (int dx = -2; dx <= 2; ++dx)
            for (int dy = -2; dy <= 2; ++dy)
                if (isRed(shownAt(frame, image + QPointF(dx, dy)))) return true;
        return false;
    }
    QImage frame() {
        // Repainted first, so the grab shows the latest change to the objects.
        session().painter.repaint(false);
        return view->grab().toImage();
    }
};

} // namespace

TEST_F(ShapeDrawingTest, EachKindDrawsItsOutlineAndItsRecordRoundTrips) {
    struct Case {
        const char* tool;
        const char* kind;
    };
    for (const Case c : {Case{"Oval (O)", "ObjOval"}, Case{"Rectangle (R)", "ObjRectangle"}}) {
        SCOPED_TRACE(c.kind);
        // Each kind has its own hand-drawn setting, built from its class name; turned off, the
        // outline runs along the box itself.
        Settings::shared().setString("false", QString("Glimra.") + c.kind + ": handdrawn");
        win->selectTool(c.tool);
        drag({100, 100}, {300, 200});
        ASSERT_EQ(objects().objects.size(), 1u);
        // Rectangles pass this cast as well, since their class derives from ObjOval.
        auto* o = dynamic_cast<ObjOval*>(objects().objects.front().get());
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->className(), c.kind);
        EXPECT_EQ(o->rect, Rect(100, 100, 200, 100));
        const QImage shown = frame();
        // The middles of the left and right sides lie on the outline of an oval and of a rectangle
        // alike, so one set of points serves both kinds.
        EXPECT_TRUE(redNear(shown, {100, 150}));
        EXPECT_TRUE(redNear(shown, {300, 150}));
        EXPECT_TRUE(isWhite(shownAt(shown, {200, 150})));
        // 10 inside and 20 outside the left side are white, so the line is thin and the shape
        // unfilled.
        EXPECT_TRUE(isWhite(shownAt(shown, {110, 150})));
        EXPECT_TRUE(isWhite(shownAt(shown, {80, 150})));

        const QString text = o->dump();
        // A second object of the same kind, made by the registered factory, loads the record; an
        // equal dump shows that nothing written was lost in reading.
        auto copy = (*ObjectRegistry::find(c.kind))(&objects(), nullptr, nullptr);
        ASSERT_TRUE(copy->load(text));
        EXPECT_EQ(copy->dump(), text);
        // Emptied so that the next kind again finds exactly one object, at the front.
        objects().removeAllObjects();
    }
}

TEST_F(ShapeDrawingTest, DraggingUpAndLeftGivesANormalisedBoxAndTheFillCodeTintsTheInside) {
    Settings::shared().setString("false", "Glimra.ObjOval: handdrawn");
    win->selectTool("Oval (O)");
    // The drag starts at the corner with the larger x and y, so its raw size is -200 × -100 before
    // it is normalised.
    drag({300, 200}, {100, 100});
    ASSERT_EQ(objects().objects.size(), 1u);
    auto* o = dynamic_cast<ObjOval*>(objects().objects.front().get());
    EXPECT_EQ(o->rect, Rect(100, 100, 200, 100));
    objects().setProperty("fill", "100");
    // The same centre point stays white in the test above, where no fill is set.
    EXPECT_TRUE(isRed(shownAt(frame(), {200, 150})));
}

TEST_F(ShapeDrawingTest, AHandDrawnShapeIsABrushStrokeAroundTheBox) {
    Settings::shared().setString("true", "Glimra.ObjRectangle: handdrawn");
    win->selectTool("Rectangle (R)");
    drag({100, 100}, {300, 200});
    ASSERT_EQ(objects().objects.size(), 1u);
    const QImage shown = frame();
    // The stroke may stray from the straight side, which the search of two units around the point
    // allows for; the white centre shows that it is still an outline.
    EXPECT_TRUE(redNear(shown, {100, 150}));
    EXPECT_TRUE(isWhite(shownAt(shown, {200, 150})));
}
