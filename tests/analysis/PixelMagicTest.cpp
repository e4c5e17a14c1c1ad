/*
 * Checks colour text, pixel reading and colour arithmetic against small hand-made images and
 * worked values. The pixel tests paint a QImage, wrap it in a Shot and pass its view with a crop
 * and a point or rectangle, which are measured inside the crop with y running up from its bottom
 * edge. Results carry a packed number with red in the low byte, a QColor, or both. Notation is
 * chosen by the process-wide "colorFormat" setting, so the tests that change it set "HEX" again at
 * the end. Two small helpers turn colours into strings, so one comparison covers both colour and
 * opacity.
 */
#include "AnalysisFixtures.h"
#include "analysis/OKLCH.h"

#include "analysis/ColorMagic.h"
#include "core/Settings.h"

#include <clocale>
#include <cstdio>

#include <gtest/gtest.h>

#include <QPainter>

namespace {

// The last four characters are the alpha, so "#FFC2000.50" is #FFC200 at half opacity.
QString rgbText(const QColor& c) {
    return PixelMagic::hexString(c) + QString::number(c.alphaF(), 'f', 2);
}

} // namespace

TEST(PixelMagic, ReadsColourTextLeniently) {
    // A '#' is dropped wherever it stands and outer blanks are trimmed. Text that is not six hex
    // digits gives opaque black and ignores the alpha asked for, which is what tells a failed read
    // (1.00) from a real "#000000" (0.50).
    const std::pair<const char*, const char*> cases[] = {
        {"#ffc200", "#FFC2000.50"},     {"ffc200", "#FFC2000.50"},  {"FF#C200", "#FFC2000.50"},
        {" \t#FFC200 ", "#FFC2000.50"}, {"#000000", "#0000000.50"}, {"FFC20", "#0000001.00"},
        {"GGGGGG", "#0000001.00"},      {"", "#0000001.00"},
    };
    for (auto [text, want] : cases)
        EXPECT_EQ(rgbText(PixelMagic::colorFromHex(text, 0.5)), want) << text;
}

TEST(PixelMagic, PrintsComponentsRoundedHalfUp) {
    // 0.5 * 255 is 127.5, which rounds up to 128, or 80 in hex; 0.2 * 255 is 51, or 33.
    EXPECT_EQ(PixelMagic::hexString(QColor::fromRgbF(0.5f, 0.2f, 1.0f)), "#8033FF");
    // An invalid colour prints as black rather than as an empty string.
    EXPECT_EQ(PixelMagic::hexString(QColor()), "#000000");
    EXPECT_EQ(PixelMagic::hexString(PixelMagic::colorFromHex("#1C2B41", 1)), "#1C2B41");
}

namespace {

// Every notation of the colour-format table for 255, 194, 0, plus the edges of the OKLCH form.
void expectEveryNotation() {
    // Each entry is the setting's id, the text shown and the text copied. In the last one,
    // lightness 0.84598, chroma 0.17326 and hue 85.568 are shown as whole numbers, the first two
    // times 100, but copied with two decimals.
    const std::array<std::array<const char*, 3>, 8> cases = {{
        {"HEX", "#FFC200", "#FFC200"},
        {"HEXno", "FFC200", "FFC200"},
        {"RGBA", "255, 194, 0", "rgba(255, 194, 0, 1)"},
        {"RGB1", "1.00, 0.76, 0.00", "(1.00, 0.76, 0.00)"},
        {"Android", "0xFFFFC200", "0xFFFFC200"},
        {"UIColor", "1.00, 0.76, 0.00", "UIColor(red: 1.00, green: 0.76, blue: 0.00, alpha: 1.00)"},
        {"CSharp", "255, 194, 0", "Color.fromArgb(255, 194, 0);"},
        {"OKLCH", "L85 C17 H86", "oklch(84.60% 0.17 85.57)"},
    }};
    for (const auto& [id, display, copy] : cases) {
        Settings::shared().setString(id, "colorFormat");
        // The format is not an argument: formatColor reads it from the setting made just above.
        const auto [d, c] = PixelMagic::formatColor(255, 194, 0);
        EXPECT_EQ(d, display) << id;
        EXPECT_EQ(c, copy) << id;
    }
    Settings::shared().setString("OKLCH", "colorFormat");
    // White has practically no chroma, so its hue must come out as 0 and not as an angle computed
    // from rounding noise.
    EXPECT_EQ(PixelMagic::formatColor(255, 255, 255),
              std::make_pair(QString("L100 C0 H0"), QString("oklch(100.00% 0.00 0.00)")));
    EXPECT_EQ(PixelMagic::formatColor(0, 0, 0),
              std::make_pair(QString("L0 C0 H0"), QString("oklch(0.00% 0.00 0.00)")));
    Settings::shared().setString("RGB1", "colorFormat");
    // 1 / 255 is 0.004 and 254 / 255 is 0.996, so two decimals already reach 0.00 and 1.00.
    EXPECT_EQ(PixelMagic::formatColor(1, 128, 254).second, "(0.00, 0.50, 1.00)");
    // An unknown id falls back to the HEX notation.
    Settings::shared().setString("Nonsense", "colorFormat");
    EXPECT_EQ(PixelMagic::formatColor(1, 2, 3).first, "#010203");
    EXPECT_EQ(PixelMagic::colorFormats().size(), 8);
    Settings::shared().setString("HEX", "colorFormat");
}

} // namespace

TEST(PixelMagic, FormatsEveryNotation) {
    // Runs under the locale the process started with; the next test repeats the same table under a
    // German one.
    expectEveryNotation();
}

TEST(PixelMagic, FormatsWithPointsUnderAGermanLocale) {
    // This machine has no de_DE locale to switch the C library to; when it is missing, the test process
    // makes German the Qt default instead, which is what a German desktop gives Qt anyway.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // Returns null and changes nothing when the locale is not installed. The old name is held in a
    // std::string because a later setlocale call may overwrite the buffer it came from.
    const bool systemLocale = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    // A default-made QLocale copies the current default, so this has to come before setDefault.
    const QLocale qtBefore;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ASSERT_EQ(QLocale().toString(1.5, 'f', 2), "1,50"); // the locale really writes commas
    // The C library is only expected to write a comma when it really switched; Qt's own default is
    // checked in either case.
    if (systemLocale) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%.2f", 1.5);
        EXPECT_STREQ(buf, "1,50");
    }
    expectEveryNotation();
    // Both locales belong to the whole process, so later tests would print commas without these
    // two lines.
    QLocale::setDefault(qtBefore);
    std::setlocale(LC_ALL, before.c_str());
}

TEST(PixelMagic, ColourTextsReadBackWhatTheyPrint) {
    for (const QColor c : {QColor(255, 194, 0), QColor(0, 0, 0), QColor(1, 2, 3), QColor(255, 255, 255)}) {
        Settings::shared().setString("HEX", "colorFormat");
        const QString hex = PixelMagic::formatColor(c.red(), c.green(), c.blue()).second;
        Settings::shared().setString("HEXno", "colorFormat");
        const QString bare = PixelMagic::formatColor(c.red(), c.green(), c.blue()).second;
        EXPECT_EQ(hex, PixelMagic::hexString(c));
        EXPECT_EQ(hex, cg2hex(c));
        // With the '#', without it, and in lower case: all three must read back as the same colour
        // in both parsers.
        for (const QString& text : {hex, bare, hex.toLower()}) {
            // Compared as 8-bit rgba values, because QColor's own equality also looks at the
            // colour model and the 16-bit components.
            EXPECT_EQ(PixelMagic::colorFromHex(text, 1).rgba(), c.rgba()) << text.toStdString();
            EXPECT_EQ(ColorMagic::hexToCGColor(text, 1).rgba(), c.rgba()) << text.toStdString();
        }
    }
    Settings::shared().setString("HEX", "colorFormat");
    // 0.25 * 255 is 63.75, which rounds to an alpha of 64.
    EXPECT_EQ(ColorMagic::hexToCGColor(" #ff#c200\t", 0.25).rgba(), qRgba(255, 194, 0, 64));
    // Too short, not hex, empty, seven digits and a blank in the middle: each gives opaque black,
    // not black at the 0.5 asked for.
    for (const char* bad : {"FFC20", "GGGGGG", "", "#FFC2000", "12 456"})
        EXPECT_EQ(ColorMagic::hexToCGColor(bad, 0.5).rgba(), qRgb(0, 0, 0)) << bad;
    EXPECT_EQ(cg2hex(QColor()), "#000000");
}

TEST(OKLCH, MatchesTheReferenceValues) {
    const auto red = OKLCH::fromSRGB(255, 0, 0);
    EXPECT_NEAR(red[0], 0.62796, 1e-5);
    EXPECT_NEAR(red[1], 0.25768, 1e-5);
    EXPECT_NEAR(red[2], 29.2339, 1e-3);
    const auto grey = OKLCH::fromSRGB(128, 128, 128);
    EXPECT_NEAR(grey[0], 0.5999, 1e-4);
    // Compared exactly: a grey's hue is set to 0, not merely close to it.
    EXPECT_EQ(grey[2], 0);
    EXPECT_NEAR(OKLCH::fromSRGB(0, 0, 0)[0], 0, 1e-12);
}

TEST(PixelMagic, SamplesTheWorkingImageYUp) {
    // 6 × 4 source: top row red, bottom row blue, the rest grey; the crop drops one column at each side.
    QImage img(6, 4, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(128, 128, 128));
    QPainter p(&img);
    p.fillRect(0, 0, 6, 1, QColor(255, 194, 0));
    p.fillRect(0, 3, 6, 1, Qt::blue);
    // Marks the crop's bottom-left pixel. If the crop's x offset were left out, (0.5, 0.5) would
    // read source (0, 3), which is blue.
    p.fillRect(1, 3, 1, 1, Qt::black);
    p.end();
    const Shot shot(img);
    const Rect crop(1, 0, 4, 4);
    auto at = [&](double x, double y) { return PixelMagic::pixelColor(shot.view(), crop, x, y); };

    EXPECT_EQ(at(0.5, 0.5).first, PixelMagic::pack(0, 0, 0)); // bottom-left: source (1, 3)
    EXPECT_EQ(at(1.5, 0.5).first, PixelMagic::pack(0, 0, 255));
    // y equal to the crop's height still reads the top row, although x equal to its width (4.0,
    // below) is already outside.
    const auto top = at(0.5, 4);
    EXPECT_EQ(top.first, 0x00C2FFu); // red in the low byte
    EXPECT_EQ(top.second, QColor(255, 194, 0));
    for (auto [x, y] : {std::pair{-0.1, 1.0}, {4.0, 1.0}, {1.0, 4.5}, {1.0, -1.0}})
        EXPECT_EQ(at(x, y).first, 0u) << x << "," << y;
    // Before the pixels are copied there is nothing to read.
    EXPECT_EQ(PixelMagic::pixelColor(PixelMagic::PixelView::of(img, nullptr, 0), crop, 0.5, 0.5).first, 0u);
}

TEST(PixelMagic, AveragesOrFindsTheDarkest) {
    QImage img(2, 1, QImage::Format_ARGB32_Premultiplied);
    img.setPixel(0, 0, qRgb(0, 0, 0));
    img.setPixel(1, 0, qRgb(255, 255, 255));
    const Shot shot(img);
    const Rect crop(0, 0, 2, 1);
    auto avg = [&](const Rect& r, const char* mode) {
        return PixelMagic::avgColorFast(shot.view(), crop, r, mode).first;
    };
    // (0 + 255) / 2 is 127.5 and is cut to 127, not rounded up.
    EXPECT_EQ(avg(Rect(0, 0, 2, 1), "average"), PixelMagic::pack(127, 127, 127));
    // The same rectangle given from its opposite corner, with negative sizes.
    EXPECT_EQ(avg(Rect(2, 1, -2, -1), "average"), PixelMagic::pack(127, 127, 127));
    EXPECT_EQ(avg(Rect(0, 0, 2, 1), "darkest"), 0u);
    // Reaches beyond the crop and is clipped to the one white pixel; the black one at x 0 must not
    // count.
    EXPECT_EQ(avg(Rect(1, 0, 5, 5), "darkest"), PixelMagic::pack(255, 255, 255));
    // Wholly outside, so no pixels are left to average and the result is 0.
    EXPECT_EQ(avg(Rect(5, 5, 2, 2), "average"), 0u);
}

TEST(PixelMagic, ConvertsFromTheScreenshotsColourSpace) {
    // A Display P3 red is redder than sRGB can say: it clips to full red with a little green lost.
    QImage img(1, 1, QImage::Format_ARGB32_Premultiplied);
    img.setPixel(0, 0, qRgb(255, 0, 0));
    img.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    const Shot shot(img);
    const auto p3 = PixelMagic::pixelColor(shot.view(), Rect(0, 0, 1, 1), 0.5, 0.5);
    // The low byte is red.
    EXPECT_EQ(p3.first & 255, 255u);
    // A screenshot without a valid colour space keeps its values as they are.
    const auto plain = PixelMagic::convertColorSpaces(255, 0, 0, QColorSpace());
    EXPECT_EQ(plain.first, PixelMagic::pack(255, 0, 0));
    EXPECT_EQ(PixelMagic::convertColorSpaces(12, 34, 56, QColorSpace(QColorSpace::SRgb)).second,
              QColor(12, 34, 56));
}

namespace {

// A w × h image filled row by row (top first) from a list of colours: each entry paints `count` pixels.
QImage runs(int w, int h, const std::vector<std::pair<QColor, int>>& parts) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    // Pixels after the last run stay transparent.
    img.fill(Qt::transparent);
    int i = 0;
    for (const auto& [color, count] : parts)
        for (int k = 0; k < count; ++k, ++i)
            img.setPixelColor(i % w, i / w, color);
    return img;
}

QString opaqueText(const QColor& c) {
    // The "?" marks a half-transparent result, so it can never equal an expected hex text.
    return c.alpha() == 0 ? "clear" : PixelMagic::hexString(c) + (c.alpha() == 255 ? "" : "?");
}

} // namespace

TEST(PixelMagic, DetectsTheBackgroundByClusteredSamples) {
    const QColor a(200, 200, 200), b(205, 203, 200), far(20, 40, 200);
    struct Case {
        const char* name;
        QImage image;
        int samples;
        const char* want;
    };
    // A 100 × 10 rectangle with 400 samples reads columns 0, 5, 10, ... of every row: blue in columns
    // 5, 15, ... outnumbers the red and green of columns 0, 10, ...; every tenth or every column would
    // see green win.
    QImage striped(100, 10, QImage::Format_ARGB32_Premultiplied);
    striped.fill(Qt::green);
    // Among the columns read, blue gets 10 * 10 = 100 pixels, green 60 and red 40. Reading every
    // column would add the 800 green pixels in between.
    for (int x = 0; x < 100; x += 5)
        for (int y = 0; y < 10; ++y)
            if (x % 10 == 5)
                striped.setPixelColor(x, y, Qt::blue);
            else if (y < 4)
                striped.setPixelColor(x, y, Qt::red);
    // Transparent wins only with more than half the samples, so 50 of 100 still gives green. The
    // two near greys count together, 30 + 25 against 40, and the answer is the first one's colour
    // (200 is C8), not a mean. An alpha of 250 counts as opaque and is returned as such.
    const Case cases[] = {
        {"grid steps", striped, 400, "#0000FF"},
        // 10 × 10 with 100 samples reads every pixel.
        {"51% transparent", runs(10, 10, {{Qt::transparent, 51}, {Qt::green, 49}}), 100, "clear"},
        {"50% transparent", runs(10, 10, {{Qt::transparent, 50}, {Qt::green, 50}}), 100, "#00FF00"},
        {"near colours join", runs(10, 10, {{a, 30}, {b, 25}, {far, 40}}), 100, "#C8C8C8"},
        {"nearly opaque counts", runs(10, 10, {{QColor(9, 9, 9, 250), 60}, {Qt::white, 40}}), 100, "#090909"},
        {"one sample", runs(10, 10, {{Qt::yellow, 100}}), 1, "#FFFF00"},
        {"no samples", runs(10, 10, {{Qt::yellow, 100}}), 0, "clear"},
    };
    for (const Case& c : cases) {
        const Shot shot(c.image);
        const Rect crop(0, 0, c.image.width(), c.image.height());
        EXPECT_EQ(opaqueText(PixelMagic::detectBG(shot.view(), crop, crop, c.samples)), c.want) << c.name;
    }
}

TEST(PixelMagic, DetectsTheBackgroundInsideTheCropOnly) {
    // 8 × 8 source: top half red, bottom half blue; the crop keeps the bottom six rows and columns 2-7.
    QImage img(8, 8, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::blue);
    // The temporary painter ends with this statement, so the image is complete before the Shot is
    // made.
    QPainter(&img).fillRect(0, 0, 8, 4, Qt::red);
    const Shot shot(img);
    // Source rows 2 to 7, so the crop shows two red rows above four blue ones.
    const Rect crop(2, 2, 6, 6);
    auto bg = [&](const Rect& r, const Rect& c = Rect(2, 2, 6, 6)) {
        return opaqueText(PixelMagic::detectBG(shot.view(), c, r, 400));
    };
    EXPECT_EQ(bg(Rect(0, 0, 6, 2)), "#0000FF");         // y up: the crop's bottom rows
    EXPECT_EQ(bg(Rect(0, 4, 6, 2)), "#FF0000");         // rows 2-3 of the source
    EXPECT_EQ(bg(Rect(6, 6, -6, -2)), "#FF0000");       // negative sizes: the same rows
    EXPECT_EQ(bg(Rect(-5, 5, 4, 9)), "clear");          // left of the crop
    EXPECT_EQ(bg(Rect(0.5, 0.5, 0.2, 0.2)), "#0000FF"); // a sliver still covers one pixel
    // A crop from a bigger screenshot no longer fits: nothing is read.
    EXPECT_EQ(bg(Rect(0, 0, 6, 6), Rect(4, 4, 6, 6)), "clear");
    EXPECT_EQ(bg(Rect(0, 0, 6, 6), Rect(0, 0, 9, 8)), "clear");
    EXPECT_EQ(opaqueText(PixelMagic::detectBG(PixelMagic::PixelView::of(img, nullptr, 0), crop, crop, 400)),
              "clear");
}

TEST(PixelMagic, SaturatesAndWeighsLuminance) {
    struct Case {
        QColor in;
        double r, g, b;
    };
    // The smallest component is taken away and the rest stretched to 1: (0.8, 0.4, 0.2) becomes
    // (0.6, 0.2, 0) / 0.6, so 1, 1/3, 0. A grey has no spread to divide by and comes out as pure
    // blue. The input's alpha is dropped.
    const Case cases[] = {
        {QColor::fromRgbF(0.8f, 0.4f, 0.2f), 1, 1 / 3.0, 0},
        {QColor::fromRgbF(0.5f, 0.5f, 0.5f), 0, 0, 1},
        {QColor::fromRgbF(0.2f, 0.2f, 0.8f), 0, 0, 1},
        {QColor::fromRgbF(0.1f, 0.9f, 0.5f, 0.3f), 0, 1, 0.5},
        {QColor::fromRgbF(0.6f, 0.2f, 0.9f), 4 / 7.0, 0, 1},
        {QColor::fromHsvF(0.0f, 0.5f, 0.5f), 1, 0, 0},
    };
    for (const Case& c : cases) {
        const QColor s = PixelMagic::saturated(c.in);
        EXPECT_NEAR(s.redF(), c.r, 1e-3) << c.in.name().toStdString();
        EXPECT_NEAR(s.greenF(), c.g, 1e-3) << c.in.name().toStdString();
        EXPECT_NEAR(s.blueF(), c.b, 1e-3) << c.in.name().toStdString();
        EXPECT_EQ(s.alpha(), 255);
    }
    EXPECT_FALSE(PixelMagic::saturated(QColor()).isValid());

    // A grey keeps its own value, so the three weights add up to 1. The next two lines pin green
    // at 0.587 and red at 0.299, the latter from a colour given as HSV.
    EXPECT_NEAR(PixelMagic::luminance(QColor::fromRgbF(0.7f, 0.7f, 0.7f)), 0.7, 1e-4); // QColor keeps 16 bits
    EXPECT_NEAR(PixelMagic::luminance(QColor(Qt::green)), 0.587, 1e-6);
    EXPECT_NEAR(PixelMagic::luminance(QColor::fromHsvF(0, 1, 1)), 0.299, 1e-6);
    EXPECT_EQ(PixelMagic::luminance(QColor()), 0);
}

TEST(PixelMagic, ReadsNothingThroughACropThatNoLongerFits) {
    // A 4 × 4 white screenshot replaced the one these crops were made for.
    const Shot shot(filled(4, 4, Qt::white));
    // One crop runs past two sides, one is a single column too wide, one starts a column too
    // early. As the whole image is white, a 0 can only mean that no pixel was read.
    for (const Rect& crop : {Rect(2, 2, 4, 4), Rect(0, 0, 5, 4), Rect(-1, 0, 4, 4)}) {
        EXPECT_EQ(PixelMagic::pixelColor(shot.view(), crop, 0.5, 0.5).first, 0u);
        EXPECT_EQ(PixelMagic::avgColorFast(shot.view(), crop, Rect(0, 0, 2, 2), "average").first, 0u);
        EXPECT_EQ(PixelMagic::avgColorFast(shot.view(), crop, Rect(0, 0, 2, 2), "darkest").first, 0u);
        // detectBG reports nothing read as a fully transparent colour.
        EXPECT_EQ(PixelMagic::detectBG(shot.view(), crop, Rect(0, 0, 2, 2), 400).alpha(), 0);
    }
    // The crop that fits reads white.
    EXPECT_EQ(PixelMagic::pixelColor(shot.view(), Rect(1, 1, 3, 3), 0.5, 0.5).first, 0xFFFFFFu);
}
