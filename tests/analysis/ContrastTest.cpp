// The contrast measures on their worked values.
#include "analysis/Contrast.h"

#include <gtest/gtest.h>

namespace {

// Two colours with the ratio expected after rounding. Black and white give (1 + 0.05) / (0 + 0.05)
// = 21 in either order, because the lighter colour is always the numerator.
struct RatioCase {
    QColor a, b;
    double ratio;
};

TEST(Contrast, RatiosRoundToOneDecimalFromOneAndAHalfAndToTwoBelow) {
    const RatioCase cases[] = {
        {Qt::black, Qt::white, 21.0},
        {Qt::white, Qt::black, 21.0},
        {QColor(119, 119, 119), Qt::white, 4.5},  // 4.478
        {QColor(240, 240, 240), Qt::white, 1.14}, // below 1.5: two decimals
        {Qt::red, QColor(0, 89, 89), 2.0},        // red is the lighter one
        {QColor(50, 60, 70), QColor(50, 60, 70), 1.0},
        {QColor(), Qt::white, 0.0}, // nothing to measure
    };
    for (const RatioCase& c : cases)
        EXPECT_DOUBLE_EQ(Contrast::contrastRatio(c.a, c.b), c.ratio) << c.a.name().toStdString() << " / " << c.b.name().toStdString();
}

// The sign of lc tells the polarity: dark text on a light ground is positive, light on dark
// negative, so the argument order matters, text first. Equal luminances give 0.
TEST(Contrast, ApcaGivesThePublishedLightnessContrasts) {
    struct Case {
        int text, background;
        double lc;
    } const cases[] = {{0, 255, 106.0}, {255, 0, -107.9}, {119, 255, 71.1}, {200, 200, 0.0}};
    for (const Case& c : cases) {
        const double yt = Contrast::screenLuminance(c.text, c.text, c.text);
        const double yb = Contrast::screenLuminance(c.background, c.background, c.background);
        EXPECT_DOUBLE_EQ(Contrast::apca(yt, yb), c.lc) << c.text << " on " << c.background;
    }
    // The two luminances differ by 0.0004, so the result must be exactly zero, not a small
    // contrast.
    EXPECT_DOUBLE_EQ(Contrast::apca(0.5, 0.5004), 0.0) << "closer than 0.0005";
}

} // namespace
