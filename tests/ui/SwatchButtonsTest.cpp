// The colour swatch's rings and press darkening, and the radio swatch's gradient stops and rings.
#include "ui/CtrlColorButton.h"
#include "ui/CtrlRadioImage.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// Colour at a point given in logical coordinates. grab() renders the widget without it being
// shown, and the image is in device pixels, so the point is scaled by the ratio and cut down to
// the pixel that holds it.
QColor pixel(QWidget& w, double x, double y) {
    const QImage img = w.grab().toImage();
    return img.pixelColor(int(x * img.devicePixelRatio()), int(y * img.devicePixelRatio()));
}

} // namespace

TEST(SwatchButtonsTest, ColourSwatchShowsTheRingOnlyWhenTogglableAndOn) {
    CtrlColorButton b;
    b.resize(40, 40);
    b.backgroundColor = QColor(0, 120, 255);
    // Must come before setChecked, which Qt ignores on a button that is not checkable.
    b.setCheckable(true);
    b.setChecked(true);
    // Checked alone is not enough: togglable is still off, so the plain 0.5 border is expected.
    auto look = b.repaint();
    EXPECT_FALSE(look.ringsShown);
    EXPECT_DOUBLE_EQ(look.borderWidth, 0.5);

    b.togglable = true;
    look = b.repaint();
    EXPECT_TRUE(look.ringsShown);
    EXPECT_DOUBLE_EQ(look.borderWidth, 1.5);
    // Each ring is 1.5 wide: the border covers 0 to 1.5, the window-coloured ring 1.5 to 3, and
    // the colour starts at 3. That leaves 40 - 3 = 37 and 40 - 6 = 34.
    EXPECT_EQ(look.inner, QRectF(1.5, 1.5, 37, 37));
    EXPECT_EQ(look.inner2, QRectF(3, 3, 34, 34));
    // Outside in: text-coloured border, window-coloured ring, then the colour.
    const QColor window = b.palette().color(QPalette::Window);
    // y 2.2 lies between 1.5 and 3, in the window-coloured ring; the tolerance leaves room for
    // smoothed edges.
    EXPECT_NEAR(pixel(b, 20, 2.2).red(), window.red(), 12);
    EXPECT_EQ(pixel(b, 20, 20), QColor(0, 120, 255));

    b.resize(60, 30);
    // The rings follow both sides of an oblong swatch rather than a centred square: 60 - 6 by 30 -
    // 6.
    EXPECT_EQ(b.repaint().inner2, QRectF(3, 3, 54, 24));
}

TEST(SwatchButtonsTest, PressingDarkensTheSwatchByAFifth) {
    CtrlColorButton b;
    b.resize(40, 40);
    b.backgroundColor = QColor(200, 100, 50);
    b.setDown(true);
    // Each channel is multiplied by 0.8: 200 to 160, 100 to 80, 50 to 40. The pixel check then
    // shows that the reported fill is also what gets painted.
    EXPECT_EQ(b.repaint().fill, QColor(160, 80, 40));
    EXPECT_EQ(pixel(b, 20, 20), QColor(160, 80, 40));
    b.setDown(false);
    EXPECT_EQ(b.repaint().fill, QColor(200, 100, 50));
}

TEST(SwatchButtonsTest, GradientStopsGetZeroAndOneAdded) {
    const QList<QColor> two{Qt::red, Qt::blue}, three{Qt::red, Qt::green, Qt::blue};
    EXPECT_EQ(CtrlRadioImage::effectiveStops(two, {}), QList<double>({0, 1.0}));
    // One stop for three colours is taken as the inner one and the ends are added. With as many
    // stops as colours, as in the next case, they stay as given, even when they don't reach 0 and
    // 1.
    EXPECT_EQ(CtrlRadioImage::effectiveStops(three, {0.5}), QList<double>({0, 0.5, 1.0}));
    EXPECT_EQ(CtrlRadioImage::effectiveStops(two, {0.2, 0.8}), QList<double>({0.2, 0.8}));

    CtrlRadioImage r;
    r.resize(40, 40);
    r.gradColors = two;
    EXPECT_TRUE(r.updateLayers().gradientShown);
    // Sampled 4 from either end of the 40 high swatch, clear of the border yet close enough for
    // one colour to dominate.
    const QColor top = pixel(r, 20, 4), bottom = pixel(r, 20, 36);
    EXPECT_GT(top.red(), top.blue()); // first colour at the top
    EXPECT_GT(bottom.blue(), bottom.red());
    r.gradColors.clear();
    EXPECT_FALSE(r.updateLayers().gradientShown);
}

TEST(SwatchButtonsTest, RadioSwatchOnShowsTheAccentBorderOffAFaintOne) {
    CtrlRadioImage r;
    r.resize(40, 40);
    r.backgroundColor = QColor(250, 250, 250);
    r.setChecked(true);
    auto look = r.updateLayers();
    EXPECT_EQ(look.border, r.palette().color(QPalette::Highlight));
    EXPECT_DOUBLE_EQ(look.borderWidth, 2);
    EXPECT_TRUE(look.ringsShown);
    const QColor accent = r.palette().color(QPalette::Highlight);
    // y 1 is within the 2 wide border, so this reads the accent and not the near-white fill.
    const QColor edge = pixel(r, 20, 1);
    EXPECT_NEAR(edge.blue(), accent.blue(), 20);
    EXPECT_NEAR(edge.red(), accent.red(), 20);

    r.setChecked(false);
    look = r.updateLayers();
    EXPECT_DOUBLE_EQ(look.borderWidth, 1);
    EXPECT_NEAR(look.border.alphaF(), 0.1, 0.01);
    EXPECT_FALSE(look.ringsShown);
    // The press shading is separate from the checked state: the swatch is off here and is still
    // shaded.
    r.setDown(true);
    EXPECT_NEAR(r.updateLayers().shading.alphaF(), 0.2, 0.01);
}
