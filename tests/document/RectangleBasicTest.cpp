// The basic rectangle: frame, border and corners of its worked values at ratios 1 and 2, its hover and
// fill rules, its hit band, its pixels and its record. The factory never makes one by itself, so the test
// builds it on a document of its own.
#include "document/TestShape.h"

#include "core/Settings.h"
#include "document/ObjRectangleBasic.h"

#include <gtest/gtest.h>

namespace {

class RectangleBasicTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerBuiltKinds();
        Settings::shared().setString("2", "Glimra.ObjRectangleBasic: size");
        canvas = Layer::create();
        controls = Layer::create();
    }
    std::unique_ptr<ObjRectangleBasic> make(const Rect& r) {
        auto o = std::make_unique<ObjRectangleBasic>(&t.doc.objects, canvas, controls);
        o->rect = r;
        o->color = QColor(0, 0, 255);
        o->state = ObjectState::Unselected;
        o->redraw();
        return o;
    }
    // The canvas layer drawn into an image, y up as the layers are: row = height − 1 − y.
    QColor pixel(int x, int y) {
        const QImage img = canvas->renderToImage(QSizeF(200, 120), 1);
        return img.pixelColor(x, img.height() - 1 - y);
    }
    TestDocument t;
    LayerPtr canvas, controls;
};

} // namespace

TEST_F(RectangleBasicTest, FrameBorderAndRadiusOfTheWorkedValues) {
    struct Case {
        double dpr;
        Rect box;
        QRectF frame;
        double border, radius;
    };
    const Case cases[] = {
        {2, Rect(10, 10, 100, 50), QRectF(7, 7, 106, 56), 6, 4.25},
        {1, Rect(10, 10, 100, 50), QRectF(9, 9, 102, 52), 3, 5},
        {1, Rect(110, 60, -100, -50), QRectF(9, 9, 102, 52), 3, 5}, // drawn normalised
        {1, Rect(10, 10, 100, 8), QRectF(9, 9, 102, 10), 3, 0},     // min side 8: square corners
        {2, Rect(10, 10, 100, 16), QRectF(7, 7, 106, 22), 6, 0},
        {3, Rect(10, 10, 100, 50), QRectF(6, 6, 108, 58), 9, 3 * (50 / 3.0 / 8 - 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dpr " << c.dpr << " height " << c.box.height);
        t.view.dprValue = c.dpr;
        const auto o = make(c.box);
        EXPECT_EQ(o->layer->frame(), c.frame);
        EXPECT_DOUBLE_EQ(o->layer->borderWidth(), c.border);
        EXPECT_NEAR(o->layer->cornerRadius(), c.radius, 1e-12);
        EXPECT_EQ(o->layer->borderColor(), QColor(0, 0, 255));
        // The hole a spotlight would cut: the box itself with the same corners.
        const QRectF hole = o->spotlightPath()->boundingRect();
        EXPECT_EQ(hole, QRectF(10, 10, 100, std::fabs(c.box.height)));
    }
}

TEST_F(RectangleBasicTest, FillBorderAndHoverDecideColoursAndCorners) {
    const auto o = make(Rect(10, 10, 100, 50));
    EXPECT_FALSE(o->layer->backgroundColor().alpha());
    o->keyDown(KeyEvt{3, 0, "f"});  // fill on
    o->keyDown(KeyEvt{11, 0, "b"}); // border off: a plain filled box has square corners
    o->redraw();
    EXPECT_EQ(o->layer->cornerRadius(), 0);
    EXPECT_EQ(o->layer->borderColor().alpha(), 0);
    const auto tintIs = [&](double alpha) {
        const QColor c = o->layer->backgroundColor();
        return c.rgb() == QColor(0, 0, 255).rgb() && std::fabs(c.alphaF() - alpha) < 1e-3;
    };
    EXPECT_TRUE(tintIs(0.3));
    o->state = ObjectState::Highlighted;
    o->redraw();
    EXPECT_EQ(o->layer->borderColor(), QColor::fromRgbF(0, 0.495f, 0.85f, 1));
    EXPECT_TRUE(tintIs(0.3)); // the fill stays as it was
    o->state = ObjectState::Unselected;
    o->showBackground = false; // both off: nothing drawn, the radius kept
    o->redraw();
    EXPECT_EQ(o->layer->cornerRadius(), 5);

    struct Case {
        const char* code;
        bool fill;
        double alpha;
        const char* answer;
    };
    for (const Case c : {Case{"100", true, 1, "100"}, Case{"40", true, 0.4, "40"}, Case{"0", false, 0, "0"},
                         Case{"x", true, 0.01, "40"}, Case{"-20", false, -0.2, "0"}}) {
        SCOPED_TRACE(c.code);
        o->setProperty("fill", c.code);
        EXPECT_EQ(o->showBackground, c.fill);
        EXPECT_TRUE(o->showBorder);
        EXPECT_DOUBLE_EQ(o->backgroundAlpha, c.alpha);
        EXPECT_EQ(o->getProperty("fill"), c.answer);
    }
    o->select();
    o->keyDown(KeyEvt{23, 0, "5"});
    EXPECT_DOUBLE_EQ(o->backgroundAlpha, 0.5);
    o->keyDown(KeyEvt{29, 0, "0"});
    EXPECT_DOUBLE_EQ(o->backgroundAlpha, 1);
}

TEST_F(RectangleBasicTest, AFilledBoxIsGrabbedInsideAnUnfilledOneNearItsEdgesOnly) {
    const auto o = make(Rect(100, 100, 200, 100));
    // A = (1.5 + 1) + 5 = 7.5 at zoom 1.
    EXPECT_EQ(handleText(o->handleName(100 + 7, 150)), "move");
    EXPECT_EQ(handleText(o->handleName(100 - 7, 150)), "move");
    EXPECT_EQ(handleText(o->handleName(100 + 8, 150)), "default");
    EXPECT_EQ(handleText(o->handleName(200, 200 + 7)), "move");
    EXPECT_EQ(handleText(o->handleName(200, 150)), "default");
    o->setProperty("fill", "40");
    EXPECT_EQ(handleText(o->handleName(200, 150)), "move");
    EXPECT_EQ(handleText(o->handleName(60, 150)), "default");
    // Selected, its eight handles sit beyond the edges by half the border plus six points.
    o->select();
    o->redraw();
    EXPECT_EQ(o->knobs[0]->dx, 93); // 92.5 snapped to the device pixel, halves away from zero
    EXPECT_EQ(handleText(o->handleName(o->knobs[3]->dx, o->knobs[3]->dy)), "tr-resize");
    // A box drawn up and to the left is normalised on release.
    o->rect = Rect(300, 200, -200, -100);
    o->mouseUp();
    EXPECT_EQ(o->rect, Rect(100, 100, 200, 100));
}

TEST_F(RectangleBasicTest, DrawsItsBorderAndTintAndNothingElse) {
    const auto o = make(Rect(40, 30, 100, 60));
    canvas->setFrame(QRectF(0, 0, 200, 120));
    EXPECT_EQ(pixel(40, 60), QColor(0, 0, 255)); // on the left edge
    EXPECT_EQ(pixel(90, 89), QColor(0, 0, 255)); // on the top edge
    EXPECT_EQ(pixel(90, 60).alpha(), 0);         // inside, unfilled
    EXPECT_EQ(pixel(20, 60).alpha(), 0);         // outside
    o->setProperty("fill", "100");
    o->redraw();
    EXPECT_EQ(pixel(90, 60), QColor(0, 0, 255));
    EXPECT_EQ(pixel(150, 60).alpha(), 0);
}

TEST_F(RectangleBasicTest, RecordsRoundTripAndIncompleteOnesChangeNothing) {
    const auto o = make(Rect(20, 30, 120, 80));
    o->setProperty("fill", "40");
    const QString text = o->dump();
    EXPECT_EQ(
        text,
        "{\"backgroundAlpha\":0.4,\"color\":\"#0000FF\",\"rect\":{\"height\":80,\"width\":120,\"x1\":20,"
        "\"y1\":30},\"showBackground\":true,\"showBorder\":true,\"size\":2}");
    const auto back = make(Rect(0, 0, 10, 10));
    ASSERT_TRUE(back->load(text));
    EXPECT_EQ(back->dump(), text);
    QString missing = text;
    missing.replace("\"showBorder\":true,", "");
    const auto other = make(Rect(1, 2, 3, 4));
    const QString before = other->dump();
    EXPECT_FALSE(other->load(missing));
    EXPECT_EQ(other->dump(), before);
    QString big = text;
    big.replace("\"size\":2", "\"size\":30");
    ASSERT_TRUE(back->load(big));
    back->redraw();
    EXPECT_GT(back->layer->borderWidth(), 0);
    EXPECT_LE(back->layer->borderWidth(), 30);
}
