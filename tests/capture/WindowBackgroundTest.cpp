// The window background operations on drawn window images: a transparent margin of known widths around
// an opaque window.
#include "capture/WindowBackground.h"
#include "capture/WindowBackgroundMode.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {

// A window of the given size with transparent margins (top, right, bottom, left), a faint shadow in them.
QImage windowImage(QSize window, ShadowPaddings margin, QColor color = QColor(200, 30, 30)) {
    QImage img(window.width() + margin.left + margin.right, window.height() + margin.top + margin.bottom,
               QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(0, 0, 0, 60));
    QPainter p(&img);
    p.fillRect(QRect(QPoint(margin.left, margin.top), window), color);
    return img;
}

} // namespace

TEST(WindowBackgroundMode, CaseIndexOfSettingText) {
    const std::pair<const char*, int> table[] = {{"transparent", 0}, {"trimmed", 1}, {"wallpaper", 2},
                                                 {"solid", 3},       {"Solid", 4},   {"", 4},
                                                 {"shadow", 4}};
    for (auto [text, index] : table)
        EXPECT_EQ(windowBackgroundCase(text), index) << text;
    EXPECT_EQ(windowBackgroundMode(4, WindowBackgroundMode::wallpaper), WindowBackgroundMode::wallpaper);
    EXPECT_EQ(windowBackgroundMode(1, WindowBackgroundMode::wallpaper), WindowBackgroundMode::trimmed);
}

TEST(WindowBackground, PaddingsAreTransparentRunsLessOne) {
    const QImage img = windowImage({400, 300}, {40, 60, 90, 60});
    EXPECT_EQ(shadowPaddings(img), (ShadowPaddings{39, 59, 89, 59}));
    const QImage cropped = cropShadows(img);
    EXPECT_EQ(cropped.size(), QSize(400 + 59 + 59 - 59 - 59 + 2, 300 + 2));
    EXPECT_EQ(QColor(cropped.pixel(cropped.width() / 2, cropped.height() / 2)), QColor(200, 30, 30));
}

TEST(WindowBackground, MarginWiderThanSearchCountsAsZero) {
    const QImage img = windowImage({200, 200}, {10, 10, 10, 320});
    const ShadowPaddings p = shadowPaddings(img);
    EXPECT_EQ(p.left, 0);
    EXPECT_EQ(p.right, 9);
}

TEST(WindowBackground, EdgeTestReadsTopAndBottomMiddle) {
    EXPECT_TRUE(isEdgeTransparent(windowImage({100, 100}, {5, 0, 0, 0})));
    EXPECT_TRUE(isEdgeTransparent(windowImage({100, 100}, {0, 0, 5, 0})));
    EXPECT_FALSE(isEdgeTransparent(windowImage({100, 100}, {0, 5, 0, 5})));
    EXPECT_FALSE(isEdgeTransparent(QImage()));
}

TEST(WindowBackground, SolidColourFillsMarginAndCentresWindow) {
    // Top 20 and bottom 61 transparent pixels: the window is drawn (60 - 19) / 2 = 20 pixels lower.
    const QImage img = windowImage({100, 100}, {21, 10, 62, 10});
    const ShadowPaddings p = shadowPaddings(img);
    ASSERT_EQ(p.top, 20);
    ASSERT_EQ(p.bottom, 61);
    const QImage out = addColor(img, QColor("#404448"));
    ASSERT_EQ(out.size(), img.size());
    EXPECT_EQ(QColor(out.pixel(0, 0)), QColor("#404448"));
    EXPECT_EQ(qAlpha(out.pixel(0, 0)), 255);
    // Row 21 + 20 is the window's first row now; the row above it is background blended with shadow.
    EXPECT_EQ(QColor(out.pixel(50, 41)), QColor(200, 30, 30));
    EXPECT_NE(QColor(out.pixel(50, 40)), QColor(200, 30, 30));
    EXPECT_TRUE(addColor(QImage(), Qt::red).isNull());
}

TEST(WindowBackground, OpaqueWindowKeepsItsPixels) {
    const QImage opaque = windowImage({120, 80}, {0, 0, 0, 0});
    EXPECT_EQ(addWallpaper(opaque), opaque);
    EXPECT_EQ(addColor(opaque, Qt::blue), opaque);
}
