// Lines, step counters and spotlights on a real X server: the tool armed by a click on its tool-strip
// button, drawn with the real pointer, the Copy button clicked, and the compiled image read back from the clipboard by
// another process.
#include "ToolX11Fixture.h"

#include "document/ObjCounter.h"
#include "document/ObjLine.h"
#include "document/ObjSpotlight.h"

namespace {

// Draws with three tools through real pointer input and samples pixels of the image that copy()
// returns. SetUp pins the tool settings and loads a flat 400 × 300 shot in kShot, so a sampled
// pixel of another colour was put there by a drawn object. Each test arms a tool, drags or clicks
// in image points, waits for the object list to reach the expected size and only then copies,
// since the input reaches the application asynchronously.
const QColor kShot(200, 220, 240);

bool near(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

class DrawingToolsX11 : public tooltest::ToolX11Test {
protected:
    void SetUp() override {
        ToolX11Test::SetUp();
        // Read before the next line overwrites it, so that TearDown can put it back. setString
        // takes the value first and the key second, the reverse of getString.
        color_ = Settings::shared().getString("defaultColor", "#FF0C01");
        Settings::shared().setString("#00A000", "defaultColor");
        Settings::shared().setString("2", "Glimra.ObjLine: size");
        Settings::shared().setString("2", "Glimra.ObjCounter: size");
        Settings::shared().setString("0", "Glimra.ObjCounter: counterStyle");
        Settings::shared().setString("rect", "Glimra.ObjSpotlight: shape");
        Settings::shared().setString("0.5", "Glimra.ObjSpotlight: transparency");
        QImage shot(400, 300, QImage::Format_ARGB32_Premultiplied);
        shot.fill(kShot);
        ASSERT_TRUE(showShot(shot));
    }
    void TearDown() override {
        Settings::shared().setString(color_, "defaultColor");
        ToolX11Test::TearDown();
    }

    // The copy is a top-down image; its rows are counted from the top.
    static QColor pixel(const QImage& img, int x, int y) { return img.pixelColor(x, img.height() - 1 - y); }

    QString color_;
};

TEST_F(DrawingToolsX11, TheLineToolDrawsALineThatIsCopied) {
    ASSERT_TRUE(armTool("Line (L)"));
    dragOnCanvas({50, 150}, {350, 150});
    ASSERT_TRUE(spinUntil([&] { return doc().objects.objects.size() == 1; }));
    ASSERT_NE(dynamic_cast<ObjLine*>(doc().objects.objects.front().get()), nullptr);
    const QImage img = copy();
    ASSERT_EQ(img.size(), QSize(400, 300));
    const QColor ink(0, 160, 0);
    for (int x : {60, 200, 340}) {
        EXPECT_TRUE(near(pixel(img, x, 150), ink, 60)) << x;
        // Ten points above the line the shot must be untouched, which bounds the width of the
        // stroke.
        EXPECT_EQ(pixel(img, x, 160), kShot) << x;
    }
    EXPECT_EQ(pixel(img, 30, 150), kShot);
}

TEST_F(DrawingToolsX11, TheCounterToolPlacesNumberedCirclesThatAreCopied) {
    ASSERT_TRUE(armTool("Counter (C)"));
    clickOnCanvas({100, 150});
    clickOnCanvas({250, 150});
    ASSERT_TRUE(spinUntil([&] { return doc().objects.objects.size() == 2; }));
    for (int i = 0; i < 2; ++i) {
        auto* c = dynamic_cast<ObjCounter*>(doc().objects.objects[size_t(i)].get());
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->count, i + 1);
    }
    const QImage img = copy();
    ASSERT_EQ(img.size(), QSize(400, 300));
    const QColor ink(0, 160, 0);
    for (int x : {100, 250}) {
        EXPECT_TRUE(near(pixel(img, x + 14, 150), ink, 30)) << x; // inside the circle, beside the number
        EXPECT_EQ(pixel(img, x + 24, 150), kShot) << x;           // outside it
        // kShot is itself within 60 of white (200 against 255 is 55), so the sampled window must
        // stay inside the disc: its corner at (6, 8) is 10 points from the centre, short of the 14
        // checked above.
        int light = 0;                                            // the number's white strokes
        for (int dx = -6; dx <= 6; ++dx)
            for (int dy = -8; dy <= 8; ++dy)
                light += near(pixel(img, x + dx, 150 + dy), Qt::white, 60);
        EXPECT_GT(light, 5) << x;
    }
}

TEST_F(DrawingToolsX11, TheSpotlightToolDarkensAllButItsAreaInTheCopy) {
    ASSERT_TRUE(armTool("Spotlight (S)"));
    dragOnCanvas({100, 100}, {250, 200});
    ASSERT_TRUE(spinUntil([&] { return doc().objects.objects.size() == 1; }));
    ASSERT_NE(dynamic_cast<ObjSpotlight*>(doc().objects.objects.front().get()), nullptr);
    const QImage img = copy();
    ASSERT_EQ(img.size(), QSize(400, 300));
    EXPECT_EQ(pixel(img, 175, 150), kShot);
    // A 0.5 darkening of kShot: 200, 220 and 240 halve to 100, 110 and 120. The last point, (175,
    // 230), lies straight above the lit area, which ends at 200.
    const QColor half(100, 110, 120);
    for (QPoint p : {QPoint(50, 50), QPoint(300, 250), QPoint(175, 230)})
        EXPECT_TRUE(near(pixel(img, p.x(), p.y()), half, 3)) << p.x() << "," << p.y();
}

} // namespace
