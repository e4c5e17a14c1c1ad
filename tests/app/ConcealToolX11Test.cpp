// The redaction on a real X server: the tool armed by a click on its tool-strip button, the area dragged
// with the real pointer, the Copy button clicked, and the compiled image read back from the clipboard by another process.
#include "ToolX11Fixture.h"

#include "document/ObjConceal.h"

#include <QPainter>

namespace {

class ConcealToolX11 : public tooltest::ToolX11Test {
protected:
    void SetUp() override {
        ToolX11Test::SetUp();
        // A board of 4-pixel squares: any mosaic over it shows greys.
        QImage shot(400, 300, QImage::Format_ARGB32_Premultiplied);
        {
            QPainter p(&shot);
            for (int y = 0; y < 300; y += 4)
                for (int x = 0; x < 400; x += 4)
                    p.fillRect(x, y, 4, 4, ((x + y) / 4) % 2 ? QColor(10, 10, 10) : QColor(245, 245, 245));
        }
        ASSERT_TRUE(showShot(shot));
    }
};

// The area from (100, 100) to (300, 200) is symmetric about the middle row of the 400 x 300 image, so its
// rows are the same top-down as bottom-up.
TEST_F(ConcealToolX11, TheBlurToolPixelatesTheDraggedAreaInTheCopy) {
    const QImage img = drawAndCopy("Blur/Erase (B)", {100, 100}, {300, 200});
    ASSERT_EQ(img.size(), QSize(400, 300));
    ASSERT_NE(dynamic_cast<ObjConceal*>(doc().objects.objects.front().get()), nullptr);
    const auto grey = [](QColor c) { return c.red() > 40 && c.red() < 215; };
    int inside = 0, outside = 0;
    for (int x = 110; x < 290; ++x) {
        inside += grey(img.pixelColor(x, 150));
        outside += grey(img.pixelColor(x, 250)) + grey(img.pixelColor(x, 50));
    }
    EXPECT_GT(inside, 150);
    EXPECT_EQ(outside, 0);
    EXPECT_FALSE(grey(img.pixelColor(50, 150)));
}

} // namespace
