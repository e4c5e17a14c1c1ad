// Arrows drawn, reversed, bent and restyled through the real canvas view, checked in the compiled image
// and in their records.
#include "editor/EditorWindowFixture.h"

#include "core/Settings.h"
#include "core/TimingProbes.h"
#include "document/ObjArrow.h"
#include "export/Exporter.h"

namespace {

const QColor kInk(0, 160, 0);

class ArrowCanvasTest : public EditorWindowTest {
protected:
    void SetUp() override {
        EditorWindowTest::SetUp();
        ObjArrow::registerType(); // the real kind over the stand-in registered by the fixture
        defaultColor_ = Settings::shared().getString("defaultColor", "#FF0C01");
        Settings::shared().setString(kInk.name(), "defaultColor");
        for (const char* pref : {"arrowType", "arrowStyle"})
            Settings::shared().setString("0", QString("Glimra.ObjArrow: %1").arg(pref));
        Settings::shared().setString("2", "Glimra.ObjArrow: size");
        load();
        ASSERT_DOUBLE_EQ(framer().zoom.get(), 1);
        ASSERT_DOUBLE_EQ(framer().dpr.get(), 1);
    }
    void TearDown() override {
        Settings::shared().setString(defaultColor_, "defaultColor");
        EditorWindowTest::TearDown();
    }
    ObjArrow* arrow(int i = 0) { return dynamic_cast<ObjArrow*>(objects().objects.at(size_t(i)).get()); }
    // The compiled image's colour at an image point (y up).
    QColor pixel(const QImage& img, int x, int y) { return img.pixelColor(x, img.height() - 1 - y); }
    bool inked(const QImage& img, int x, int y) {
        const QColor c = pixel(img, x, y);
        return std::abs(c.red() - kInk.red()) < 40 && std::abs(c.green() - kInk.green()) < 40 &&
               std::abs(c.blue() - kInk.blue()) < 40;
    }
    QImage compiled() { return *Exporter::compileImage(doc, false); }
    void expectRoundTrip(ObjArrow* a) {
        const QString text = a->dump();
        auto* copy = dynamic_cast<ObjArrow*>(objects().makeObject("ObjArrow"));
        ASSERT_NE(copy, nullptr);
        ASSERT_TRUE(copy->load(text));
        EXPECT_EQ(copy->dump(), text);
        objects().removeObject(int(objects().objects.size()) - 1);
    }
    QString defaultColor_;
};

} // namespace

TEST_F(ArrowCanvasTest, DrawnArrowFillsItsTemplateAndLeavesTheRestAlone) {
    win->selectTool("Arrow (A)");
    ASSERT_EQ(objects().createOnClick, "ObjArrow");
    drag({50, 50}, {250, 50});
    ASSERT_EQ(objects().objects.size(), 1u);
    ObjArrow* a = arrow();
    ASSERT_NE(a, nullptr) << "the real arrow, not a stand-in";
    EXPECT_EQ(a->rect, Rect(50, 50, 200, 0));

    const QImage img = compiled();
    EXPECT_TRUE(inked(img, 60, 50));   // the tail
    EXPECT_TRUE(inked(img, 150, 50));  // the shaft
    EXPECT_TRUE(inked(img, 230, 57));  // the head, wider than the shaft
    EXPECT_FALSE(inked(img, 150, 57)); // beside the shaft
    EXPECT_FALSE(inked(img, 150, 80));
    EXPECT_FALSE(inked(img, 256, 50)); // beyond the tip
    EXPECT_EQ(pixel(img, 150, 80), QColor(Qt::red));
    expectRoundTrip(a);
}

TEST_F(ArrowCanvasTest, CommandWhileDrawingPutsTheHeadAtThePress) {
    win->selectTool("Arrow (A)");
    drag({50, 50}, {250, 100}, Qt::ControlModifier);
    ASSERT_EQ(objects().objects.size(), 1u);
    EXPECT_EQ(arrow()->rect, Rect(250, 100, -200, -50));
    const QImage img = compiled();
    EXPECT_TRUE(inked(img, 56, 52));  // the head at the press point
    EXPECT_FALSE(inked(img, 50, 70));
}

TEST_F(ArrowCanvasTest, TheMiddleHandleBendsTheArrowThroughThePointer) {
    win->selectTool("Arrow (A)");
    drag({50, 50}, {250, 50});
    win->selectTool("Crop/Select (V)");
    click({150, 50});
    ASSERT_EQ(arrow()->state.name(), "selected");
    drag({150, 50}, {150, 110}); // the middle handle
    ObjArrow* a = arrow();
    EXPECT_NEAR(a->midpa, std::atan2(60.0, 100.0), 0.02);
    EXPECT_NEAR(a->midpd, std::hypot(100.0, 60.0) / 200, 0.02);
    const QImage img = compiled();
    EXPECT_TRUE(inked(img, 150, 109)); // the arc runs through the pointer
    EXPECT_FALSE(inked(img, 150, 50));  // the chord is empty now
    expectRoundTrip(a);

    // Back near the chord it snaps straight again.
    click({150, 109}); // compiling deselected it
    drag({150, 110}, {150, 53});
    EXPECT_EQ(arrow()->midpa, 0);
    EXPECT_TRUE(inked(compiled(), 150, 50));
}

TEST_F(ArrowCanvasTest, ChevronTypeAndDoubleClickStyleCycle) {
    win->selectTool("Arrow (A)");
    drag({50, 150}, {350, 150});
    const QImage filled = compiled();
    win->selectTool("Crop/Select (V)");
    click({200, 150});
    ObjArrow* a = arrow();
    ASSERT_EQ(a->state.name(), "selected");
    objects().setProperty("arrowType", "2"); // what the type segments send
    EXPECT_EQ(a->type, 2);
    expectRoundTrip(a);
    const QImage chevrons = compiled();
    EXPECT_TRUE(inked(chevrons, 200, 150));
    EXPECT_FALSE(inked(chevrons, 200, 153)); // a thin stroke, not the template's shaft
    EXPECT_TRUE(inked(filled, 200, 153));
    // An open chevron at both ends: wings behind each tip, nothing ahead.
    EXPECT_TRUE(inked(chevrons, 357 - 15, 150 + 9) || inked(chevrons, 344, 158));
    EXPECT_TRUE(inked(chevrons, 56, 158) || inked(chevrons, 57, 157));

    click({200, 150});
    objects().setProperty("arrowType", "0");
    const QPointF p = at({200, 150});
    sendAt(QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
    sendAt(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(a->style, 1);
    EXPECT_EQ(Settings::shared().getString("Glimra.ObjArrow: arrowStyle", ""), "1");
    EXPECT_EQ(lastEvent("edit")->value("editType"), "arrowStyle");
    EXPECT_FALSE(compiled() == filled);
}

TEST_F(ArrowCanvasTest, CommandClickOnTheSelectedArrowCyclesItsStyle) {
    win->selectTool("Arrow (A)");
    drag({50, 150}, {350, 150});
    win->selectTool("Crop/Select (V)");
    click({200, 150});
    ObjArrow* a = arrow();
    ASSERT_EQ(a->state.name(), "selected");
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    QApplication::sendEvent(win.get(), &down);
    click({200, 150}, Qt::ControlModifier);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    QApplication::sendEvent(win.get(), &up);
    EXPECT_EQ(a->style, 1);
    EXPECT_EQ(a->rect, Rect(50, 150, 300, 0)); // a click, not a move
    QVariantMap cycled;
    for (const QVariant& e : Telemetry::shared().queueSnapshot())
        if (e.toMap().value("editType") == "arrowStyle") cycled = e.toMap();
    EXPECT_EQ(cycled.value("method"), "Cmd+Click");
    EXPECT_EQ(cycled.value("object"), "ObjArrow");
    EXPECT_EQ(cycled.value("value"), 1);
    click({200, 150}); // without Command: nothing changes
    EXPECT_EQ(a->style, 1);
}

TEST_F(ArrowCanvasTest, HandDrawnArrowDrawnAndReseededOnTheCanvas) {
    Settings::shared().setString("4", "Glimra.ObjArrow: arrowType");
    win->selectTool("Arrow (A)");
    drag({50, 150}, {350, 150});
    ObjArrow* a = arrow();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->type, 4);
    // The shaft wobbles a little off the line, so each sample looks a few pixels across it.
    const auto inkedNear = [&](const QImage& img, int x, int y) {
        for (int dy = -5; dy <= 5; ++dy)
            if (inked(img, x, y + dy)) return true;
        return false;
    };
    const QImage img = compiled();
    for (int x : {60, 120, 200, 280, 340}) EXPECT_TRUE(inkedNear(img, x, 150)) << x;
    // The head reaches off the shaft on each side behind the tip, whatever the seed.
    const auto wing = [&](int side) {
        for (int x = 300; x <= 345; ++x)
            for (int dy = 5; dy <= 20; ++dy)
                if (inked(img, x, 150 + side * dy)) return true;
        return false;
    };
    EXPECT_TRUE(wing(1));
    EXPECT_TRUE(wing(-1));
    for (int x : {120, 200, 280}) {
        EXPECT_FALSE(inked(img, x, 165)) << x;
        EXPECT_FALSE(inked(img, x, 135)) << x;
    }
    EXPECT_FALSE(inkedNear(img, 30, 150));
    EXPECT_FALSE(inkedNear(img, 370, 150));
    expectRoundTrip(a);

    // The style button of a hand-drawn arrow draws it anew at the same place.
    win->selectTool("Crop/Select (V)");
    click({200, 150});
    ASSERT_EQ(a->state.name(), "selected");
    const quint64 seed = *a->seed;
    objects().setProperty("changeStyle", "");
    EXPECT_NE(*a->seed, seed);
    EXPECT_EQ(a->rect, Rect(50, 150, 300, 0));
    const QImage restyled = compiled();
    EXPECT_FALSE(restyled == img);
    expectRoundTrip(a);

    // Command+R does the same from the keyboard.
    click({200, 150});
    ASSERT_EQ(a->state.name(), "selected");
    const quint64 restyledSeed = *a->seed;
    key(Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier, "R");
    EXPECT_NE(*a->seed, restyledSeed);
    EXPECT_EQ(a->rect, Rect(50, 150, 300, 0));
    const auto randomized = lastEvent("edit");
    ASSERT_TRUE(randomized);
    EXPECT_EQ(randomized->value("editType"), "randomize");
    EXPECT_EQ(randomized->value("object"), "ObjArrow");
    EXPECT_EQ(randomized->value("method"), keyName(15, {true, true, false, false}));
    EXPECT_FALSE(compiled() == restyled);
}
