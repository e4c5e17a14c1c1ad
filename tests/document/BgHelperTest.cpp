#include "document/BgHelper.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cmath>

namespace {

struct Rgb {
    int r, g, b;
};
Rgb entry(quint32 e) {
    return {int(e & 255), int(e >> 8 & 255), int(e >> 16 & 255)};
}

QList<QColor> six() {
    return {QColor("#091022"), QColor("#0D2162"), QColor("#144CA0"),
            QColor("#2B91E2"), QColor("#56C3FF"), QColor("#9AEBFF")};
}

// A template whose red channel is the same everywhere.
QImage uniformTemplate(int w, int h, int red) {
    QImage t(w, h, QImage::Format_RGBA8888_Premultiplied);
    t.fill(QColor(red, red, red));
    return t;
}

} // namespace

TEST(BgHelper, ColorMapsFillMissingEndStopsAndRefuseMismatches) {
    BgHelper::ColorMap m = BgHelper::gradientMap(six(), {0.15, 0.3, 0.6, 0.8});
    EXPECT_EQ(m[0], 0xFF221009u); // colour 0, bytes red, green, blue, 255
    EXPECT_EQ(m[255], 0xFFFFEB9Au);

    m = BgHelper::gradientMap({Qt::black, Qt::white}, {});
    EXPECT_NEAR(entry(m[128]).r, 128, 1);
    EXPECT_EQ(entry(m[128]).r, entry(m[128]).b);

    m = BgHelper::gradientMap({Qt::red, Qt::green, Qt::blue, Qt::white}, {0.3});
    for (const quint32 e : m)
        ASSERT_EQ(e, 0u);

    // Two colours, stops 0.2 and 1: colour 0 up to and including the position 0.2 (entry 51).
    m = BgHelper::gradientMap({Qt::black, Qt::white}, {0.2, 1});
    EXPECT_EQ(m[0], 0xFF000000u);
    EXPECT_EQ(m[51], 0xFF000000u);
    EXPECT_GT(entry(m[52]).r, 0);
}

TEST(BgHelper, ZeroLengthSegmentsAndStopsBelowOneStayWithinBytes) {
    // Equal stops make a segment of no length: its upper colour, not a division by zero.
    BgHelper::ColorMap m =
        BgHelper::gradientMap({Qt::black, Qt::red, QColor(0, 0, 255), Qt::white}, {0, 0.5, 0.5, 1});
    EXPECT_NEAR(entry(m[127]).r, 254, 1); // black → red, nearly there
    EXPECT_EQ(m[128], 0xFFFF0000u);       // the step of no length: blue
    EXPECT_NEAR(entry(m[129]).r, 3, 1);   // then blue on its way to white
    EXPECT_EQ(entry(m[129]).b, 255);

    // Past a last stop of 0.5 the line from black to white goes on to 2 × white: clamped, not wrapped.
    m = BgHelper::gradientMap({Qt::black, Qt::white}, {0, 0.5});
    for (int k = 128; k < 256; ++k)
        ASSERT_EQ(entry(m[size_t(k)]).r, 255) << k;
    EXPECT_NEAR(entry(m[64]).r, 128, 1);

    // Stops falling back: the line goes below 0.
    m = BgHelper::gradientMap({Qt::white, Qt::black}, {0, 0.5});
    EXPECT_EQ(entry(m[255]).g, 0);
}

TEST(BgHelper, ShiftsFollowTheTemplatesRedChannel) {
    // Columns numbered in the red byte.
    QImage img(40, 3, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 40; ++x)
            img.setPixelColor(x, y, QColor(x, 10, 20));
    const auto redAt = [](const QImage& i, int x) { return i.pixelColor(x, 1).red(); };

    QImage out = BgHelper::shiftPixels(img, uniformTemplate(40, 3, 128), 26); // 13 - 13
    EXPECT_EQ(redAt(out, 0), 0);
    EXPECT_EQ(redAt(out, 39), 39);
    out = BgHelper::shiftPixels(img, uniformTemplate(40, 3, 255), 26); // 26 - 13
    EXPECT_EQ(redAt(out, 0), 13);
    EXPECT_EQ(redAt(out, 26), 39);
    EXPECT_EQ(redAt(out, 39), 39); // the last 13 columns repeat the rightmost pixel
    EXPECT_EQ(out.pixelColor(5, 2), QColor(18, 10, 20));
    // Sizes that differ: the image unchanged.
    EXPECT_EQ(BgHelper::shiftPixels(img, uniformTemplate(39, 3, 255), 26), img);

    // The gradient laid out top to bottom, moved down the map by the shift.
    const BgHelper::ColorMap grey = BgHelper::gradientMap({Qt::black, Qt::white}, {0, 1});
    std::optional<QImage> g = BgHelper::shiftGradient(grey, uniformTemplate(4, 51, 128), 26);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->size(), QSize(4, 51));
    EXPECT_EQ(g->pixelColor(0, 0).red(), 0);
    EXPECT_NEAR(g->pixelColor(3, 25).red(), 125, 1); // 25 × 255 / 51
    EXPECT_NEAR(g->pixelColor(0, 50).red(), 250, 1);
    g = BgHelper::shiftGradient(grey, uniformTemplate(4, 51, 255), 26);
    EXPECT_NEAR(g->pixelColor(0, 0).red(), 65, 1); // (0 + 13) × 255 / 51
    EXPECT_EQ(g->pixelColor(0, 50).red(), 255);
}

TEST(BgHelper, BlurCropRemovesTheSoftBorderAndKeepsFlatColour) {
    QImage img(80, 80, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(200, 40, 90));
    std::optional<QImage> out = BgHelper::blurCrop(img, 3);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->size(), QSize(68, 68));
    // Edges are extended outwards, so a flat colour stays flat right to the border.
    EXPECT_EQ(out->pixelColor(0, 0), QColor(200, 40, 90));
    EXPECT_EQ(out->pixelColor(67, 67), QColor(200, 40, 90));
    EXPECT_FALSE(BgHelper::blurCrop(img, 20));

    // A hard edge becomes a ramp of about the radius on both sides.
    img.fill(Qt::black);
    for (int y = 0; y < 80; ++y)
        for (int x = 40; x < 80; ++x)
            img.setPixelColor(x, y, Qt::white);
    const QImage soft = BgHelper::blurredBackground(img, 3).value();
    EXPECT_EQ(soft.size(), img.size());
    EXPECT_LT(soft.pixelColor(32, 40).red(), 10);
    EXPECT_NEAR(soft.pixelColor(39, 40).red(), 113, 25);
    EXPECT_NEAR(soft.pixelColor(40, 40).red(), 142, 25);
    EXPECT_GT(soft.pixelColor(47, 40).red(), 245);

    const std::optional<QImage> small = BgHelper::resize(img, 20.9, 10);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->size(), QSize(20, 10));
    EXPECT_FALSE(BgHelper::resize(img, 0, 10));
}

TEST(BgHelper, MeshTexturesAre68PixelsOfTheListsColours) {
    const QList<QColor> colors = six();
    for (const bool single : {false, true}) {
        const std::optional<QImage> tex = single
                                              ? BgHelper::noiseGradient(80, colors, {0.15, 0.3, 0.6, 0.8}, 42)
                                              : BgHelper::noiseTexture(80, colors, {0.15, 0.3, 0.6, 0.8}, 42);
        ASSERT_TRUE(tex);
        EXPECT_EQ(tex->size(), QSize(68, 68));
        tex->save(QDir::temp().filePath(single ? "glimra-noiseGradient.png" : "glimra-noiseTexture.png"));
        // Blue-dominated colours throughout, opaque, and a real spread between dark and light.
        int darkest = 255, lightest = 0;
        for (int y = 0; y < 68; ++y)
            for (int x = 0; x < 68; ++x) {
                const QColor c = tex->pixelColor(x, y);
                ASSERT_EQ(c.alpha(), 255);
                ASSERT_GE(c.blue(), c.red());
                darkest = std::min(darkest, c.blue());
                lightest = std::max(lightest, c.blue());
            }
        EXPECT_GT(lightest - darkest, 100) << single;
        // The same seed gives the same texture; another seed another one.
        EXPECT_EQ(*tex, single ? *BgHelper::noiseGradient(80, colors, {0.15, 0.3, 0.6, 0.8}, 42)
                               : *BgHelper::noiseTexture(80, colors, {0.15, 0.3, 0.6, 0.8}, 42));
        EXPECT_NE(*tex, single ? *BgHelper::noiseGradient(80, colors, {0.15, 0.3, 0.6, 0.8}, 43)
                               : *BgHelper::noiseTexture(80, colors, {0.15, 0.3, 0.6, 0.8}, 43));
    }
    // The noise gradient runs from the first colour at the top to the last at the bottom.
    const QImage g = *BgHelper::noiseGradient(80, colors, {0.15, 0.3, 0.6, 0.8}, 7);
    int top = 0, bottom = 0;
    for (int x = 0; x < 68; ++x) {
        top += g.pixelColor(x, 0).blue();
        bottom += g.pixelColor(x, 67).blue();
    }
    EXPECT_LT(top, bottom);
}

TEST(BgHelper, DerivedColours) {
    const QColor mid = BgHelper::middleColor({Qt::black, Qt::white}, {0, 1});
    EXPECT_NEAR(mid.redF(), 0.5, 0.01);
    EXPECT_EQ(BgHelper::middleColor({QColor("#2B91E2")}, {}), QColor("#2B91E2"));
    EXPECT_NEAR(BgHelper::middleColor({}, {}).greenF(), 0.5, 0.01);

    EXPECT_EQ(BgHelper::darkestColor({Qt::white, QColor("#0D2162")}), QColor("#0D2162"));
    EXPECT_EQ(BgHelper::darkestColor({Qt::white, Qt::white}), QColor(Qt::black));
    EXPECT_EQ(BgHelper::darkestColor({QColor("#202020"), QColor("#000010"), QColor("#100000")}),
              QColor("#000010"));

    struct Case {
        QColor color;
        double L, a, b;
    };
    const Case cases[] = {{Qt::white, 1, 0, 0},
                          {Qt::black, 0, 0, 0},
                          {QColor(255, 0, 0), 0.62796, 0.22486, 0.12585},
                          {QColor(0, 0, 255), 0.45201, -0.03246, -0.31153}};
    for (const Case& c : cases) {
        const auto lab = BgHelper::oklab(c.color);
        EXPECT_NEAR(lab[0], c.L, 1e-4) << c.color.name().toStdString();
        EXPECT_NEAR(lab[1], c.a, 1e-4);
        EXPECT_NEAR(lab[2], c.b, 1e-4);
        EXPECT_NEAR(lab[3], std::hypot(c.a, c.b), 1e-4);
    }
    EXPECT_EQ(BgHelper::oklab(QColor())[0], 0);
}
