#include "analysis/OKLCH.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(OKLCH, WorkedValues) {
    struct Case {
        int r, g, b;
        double L, C, h;
        double tolL, tolC, tolH;
    };
    const Case cases[] = {
        {255, 255, 255, 1.0, 0, 0, 1e-6, 1e-6, 0},
        {0, 0, 0, 0, 0, 0, 1e-12, 1e-12, 0},
        {128, 128, 128, 0.5999, 0, 0, 1e-4, 1e-6, 0},
        {255, 0, 0, 0.62796, 0.25768, 29.2339, 1e-5, 1e-5, 1e-3},
        {255, 194, 0, 0.84598, 0.17326, 85.568, 1e-5, 1e-5, 1e-3},
        {0, 0, 255, 0.45201, 0.31321, 264.052, 1e-5, 1e-5, 1e-3},
    };
    for (const Case& c : cases) {
        const auto lch = OKLCH::fromSRGB(c.r, c.g, c.b);
        EXPECT_NEAR(lch[0], c.L, c.tolL) << c.r << "," << c.g << "," << c.b;
        EXPECT_NEAR(lch[1], c.C, c.tolC) << c.r << "," << c.g << "," << c.b;
        EXPECT_NEAR(lch[2], c.h, c.tolH) << c.r << "," << c.g << "," << c.b;
    }
}

TEST(OKLCH, RoundTripsThroughSRGB) {
    double worst = 0;
    for (int r = 0; r < 256; r += 15)
        for (int g = 0; g < 256; g += 15)
            for (int b = 0; b < 256; b += 15) {
                const auto back = OKLCH::toSRGBValues(OKLCH::fromSRGB(r, g, b));
                worst = std::max({worst, std::fabs(back[0] - r / 255.0), std::fabs(back[1] - g / 255.0),
                                  std::fabs(back[2] - b / 255.0)});
            }
    EXPECT_LT(worst, 1e-6);
    // Each pair of matrices is a true inverse: linear light there and back.
    const OKLCH::Triple lab{0.7, -0.1, 0.05};
    const auto again = OKLCH::linearToLMS(OKLCH::oklabToLinear(lab));
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(again[i], lab[i], 1e-9);
    // The two curves' thresholds (0.04045 and 0.0031308) meet only to about 3e-8.
    for (double c : {-0.5, -0.01, 0.0, 0.002, 0.04045, 0.5, 1.0})
        EXPECT_NEAR(OKLCH::linearToSRGB(OKLCH::srgbToLinear(c)), c, 1e-7) << c;
}

TEST(OKLCH, ClampsAndShifts) {
    // Out of gamut clamps per channel; no hue is no chroma.
    const auto vivid = OKLCH::toSRGBValues({0.7, 0.4, 140});
    for (double v : vivid) {
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 1);
    }
    const auto grey = OKLCH::toSRGBValues({0.5999, 0.3, std::nan("")});
    EXPECT_NEAR(grey[0], grey[2], 1e-9);
    EXPECT_NEAR(grey[0], 128 / 255.0, 1e-3);
    EXPECT_EQ(OKLCH::toSRGB({1.2, 0, 0}), QColor(255, 255, 255));

    EXPECT_EQ(OKLCH::shifted(QColor(Qt::white), 0.05, 0), QColor(255, 255, 255));
    // A grey has hue 0, so more chroma tints it along +a: redder than it is green.
    const QColor tinted = OKLCH::shifted(QColor(128, 128, 128), 0, 0.05);
    EXPECT_GT(tinted.red(), tinted.green());
    EXPECT_GT(tinted.blue(), tinted.green());
    // The library's accent: a little lighter and more saturated, same hue.
    const QColor accent(0, 100, 220);
    const auto before = OKLCH::fromSRGB(0, 100, 220);
    const QColor after = OKLCH::shifted(accent, 0.05, 0.03);
    const auto lch = OKLCH::fromSRGB(after.red(), after.green(), after.blue());
    EXPECT_NEAR(lch[0], before[0] + 0.05, 0.01);
    EXPECT_NEAR(lch[2], before[2], 1.5);
    EXPECT_FALSE(OKLCH::shifted(QColor(), 0.05, 0.03).isValid());
}
