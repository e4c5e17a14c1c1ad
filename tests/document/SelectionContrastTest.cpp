// The selection's contrast scan on drawn fixtures: the darkest and lightest pixel it finds, and what it
// never reads.
#include "document/CropTool.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace {

QImage twoTone(QColor text, QColor background, int w = 40, int h = 40) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(background);
    QPainter(&img).fillRect(5, 5, 10, 10, text);
    return img;
}

TEST(SelectionContrast, DarkestAndLightestPixelOfTheSelection) {
    struct Case {
        const char* what;
        QImage image;
        Rect selection;
        double wcag, apca;
    } const cases[] = {
        {"black on white", twoTone(Qt::black, Qt::white), Rect(0, 0, 40, 40), 21.0, 106.0},
        {"#777 on white", twoTone(QColor(0x77, 0x77, 0x77), Qt::white), Rect(0, 0, 40, 40), 4.5, 71.1},
        {"uniform", twoTone(Qt::white, Qt::white), Rect(0, 0, 40, 40), 1.0, 0.0},
        {"nothing sampled", twoTone(Qt::black, Qt::white), Rect(50, 50, 10, 10), 0.05, -107.9},
        // The black square lies at rows 5 to 14 from the top: y 25 to 34 upwards. Below it, all white.
        {"outside the square", twoTone(Qt::black, Qt::white), Rect(0, 0, 40, 20), 1.0, 0.0},
    };
    for (const Case& c : cases) {
        const auto px = PixelMagic::PixelView::of(c.image, c.image.constBits(), c.image.bytesPerLine());
        const auto r = CropTool::getContrast(px, Rect(0, 0, 40, 40), c.selection);
        ASSERT_TRUE(r) << c.what;
        EXPECT_DOUBLE_EQ(r->first, c.wcag) << c.what;
        EXPECT_DOUBLE_EQ(r->second, c.apca) << c.what;
    }
}

TEST(SelectionContrast, ACropLargerThanThePixelsReadsOnlyThePixels) {
    // A crop left from a bigger, older image over a small new one: only the 10 × 10 white pixels count.
    QImage small(10, 10, QImage::Format_ARGB32_Premultiplied);
    small.fill(Qt::white);
    const auto px = PixelMagic::PixelView::of(small, small.constBits(), small.bytesPerLine());
    const auto r = CropTool::getContrast(px, Rect(0, 0, 4000, 4000), Rect(0, 0, 4000, 4000));
    ASSERT_TRUE(r);
    EXPECT_DOUBLE_EQ(r->first, 1.0);
    EXPECT_FALSE(CropTool::getContrast(PixelMagic::PixelView{}, Rect(0, 0, 10, 10), Rect(0, 0, 10, 10)));
}

TEST(SelectionContrast, NumbersShowTheirShortestFormWithAFraction) {
    const std::pair<double, const char*> cases[] = {{21, "21.0"}, {4.5, "4.5"}, {0.05, "0.05"}, {-107.9, "-107.9"}, {106, "106.0"}};
    for (const auto& [v, text] : cases)
        EXPECT_EQ(CropTool::numberText(v), text);
}

} // namespace
