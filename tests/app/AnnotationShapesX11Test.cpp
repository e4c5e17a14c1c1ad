// Ovals and rectangles on a real X server: the tool armed by a click on its tool-strip button, the shape
// dragged with the real pointer, the Copy button clicked, and the compiled image read back from the clipboard by another
// process.
#include "ToolX11Fixture.h"

namespace {

bool isInk(QColor c, QColor ink) {
    return std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) + std::abs(c.blue() - ink.blue()) < 90;
}

class AnnotationShapesX11 : public tooltest::ToolX11Test {
protected:
    void SetUp() override {
        ToolX11Test::SetUp();
        ASSERT_TRUE(showShot(whiteShot()));
    }

    // Some pixel within four of (x, y) of the copy, a top-down image, is the ink: a hand-drawn outline
    // wobbles by a few pixels.
    static bool inkNear(const QImage& img, int x, int y, QColor ink) {
        for (int dx = -4; dx <= 4; ++dx)
            for (int dy = -4; dy <= 4; ++dy)
                if (isInk(img.pixelColor(x + dx, y + dy), ink)) return true;
        return false;
    }
};

// The box from (100, 100) to (300, 200) lies symmetric about the middle row of the 400 × 300 image, so its
// rows are the same top-down as bottom-up.
TEST_F(AnnotationShapesX11, TheRectangleToolDrawsAnOutlineThatIsCopied) {
    const QColor ink(Settings::shared().defaultColor());
    const QImage img = drawAndCopy("Rectangle (R)", {100, 100}, {300, 200});
    ASSERT_EQ(img.size(), QSize(400, 300));
    EXPECT_EQ(doc().objects.objects.front()->className(), "ObjRectangle");
    for (const QPoint on : {QPoint(100, 150), QPoint(300, 150), QPoint(200, 100), QPoint(200, 200)})
        EXPECT_TRUE(inkNear(img, on.x(), on.y(), ink)) << on.x() << "," << on.y();
    for (const QPoint off : {QPoint(200, 150), QPoint(120, 150), QPoint(80, 150), QPoint(200, 220)})
        EXPECT_EQ(img.pixelColor(off), QColor(Qt::white)) << off.x() << "," << off.y();
}

TEST_F(AnnotationShapesX11, TheOvalToolDrawsAnOutlineThatIsCopied) {
    const QColor ink(Settings::shared().defaultColor());
    const QImage img = drawAndCopy("Oval (O)", {100, 100}, {300, 200});
    ASSERT_EQ(img.size(), QSize(400, 300));
    EXPECT_EQ(doc().objects.objects.front()->className(), "ObjOval");
    for (const QPoint on : {QPoint(100, 150), QPoint(300, 150), QPoint(200, 100), QPoint(200, 200)})
        EXPECT_TRUE(inkNear(img, on.x(), on.y(), ink)) << on.x() << "," << on.y();
    // The corners of the box are well off an oval, and so are its middle and the outside.
    for (const QPoint off : {QPoint(200, 150), QPoint(106, 106), QPoint(294, 194), QPoint(80, 150)})
        EXPECT_EQ(img.pixelColor(off), QColor(Qt::white)) << off.x() << "," << off.y();
}

} // namespace
