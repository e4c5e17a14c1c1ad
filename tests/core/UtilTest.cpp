// JSON-safe values, JSON text and image rescaling.
#include "core/Util.h"

#include <QColorSpace>
#include <QPainter>
#include <QPointF>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Two by two: red, green / blue, white.
QImage quad(QImage::Format format = QImage::Format_ARGB32_Premultiplied) {
    // Painted in a 32-bit format and converted at the end, because setPixel on an indexed image
    // takes a palette index instead of a colour.
    QImage img(2, 2, QImage::Format_ARGB32_Premultiplied);
    img.setPixel(0, 0, qRgb(255, 0, 0));
    img.setPixel(1, 0, qRgb(0, 255, 0));
    img.setPixel(0, 1, qRgb(0, 0, 255));
    img.setPixel(1, 1, qRgb(255, 255, 255));
    return img.convertToFormat(format);
}

} // namespace

TEST(Util, JsonSafeReplacesNonFiniteNumbersAndDescribesTheRest) {
    // Covers each way a value is treated: non-finite doubles and floats become null, also inside a
    // nested list, plain JSON values pass through, and other types turn into text. A byte array is
    // described by its length, so five bytes give "5 bytes".
    const QVariantMap in{{"zoom", kInf},
                         {"n", 3},
                         {"list", QVariantList{kNaN, "x"}},
                         {"f", float(-kInf)},
                         {"ok", true},
                         {"point", QPointF(1, 2)},
                         {"blob", QByteArray(5, 'x')},
                         {"none", QVariant()}};
    const QVariantMap out = Util::jsonSafe(in).toMap();
    EXPECT_TRUE(out["zoom"].isNull());
    EXPECT_EQ(out["n"].toInt(), 3);
    ASSERT_EQ(out["list"].toList().size(), 2);
    EXPECT_TRUE(out["list"].toList()[0].isNull());
    EXPECT_EQ(out["list"].toList()[1].toString(), "x");
    EXPECT_TRUE(out["f"].isNull());
    // The type is checked as well as the value, since a bool turned into a number or a string
    // would be written differently as JSON.
    EXPECT_EQ(out["ok"].typeId(), QMetaType::Bool);
    EXPECT_EQ(out["point"].typeId(), QMetaType::QString);
    EXPECT_FALSE(out["point"].toString().isEmpty());
    EXPECT_EQ(out["blob"].toString(), "5 bytes");
    EXPECT_TRUE(out["none"].isNull());
    // The whole result is accepted by the writer.
    EXPECT_EQ(Util::encodeAny(
                  Util::jsonSafe(QVariantMap{{"zoom", kInf}, {"n", 3}, {"list", QVariantList{kNaN, "x"}}})),
              QString(R"({"list":[null,"x"],"n":3,"zoom":null})"));
}

TEST(Util, EncodeAnyWritesCompactJsonWithSortedKeys) {
    // QVariantMap keeps its keys in order, so "b" inserted first still comes out after "a". The
    // float 0.1f must be written as 0.1, not with the extra digits it gets when widened to double.
    EXPECT_EQ(
        Util::encodeAny(QVariantMap{{"b", 1}, {"a", QVariantList{true, "t", 0.1f}}, {"c", QVariantMap{}}}),
        QString(R"({"a":[true,"t",0.1],"b":1,"c":{}})"));
    EXPECT_EQ(Util::encodeAny(QVariantList{1, 2.5, "x"}), QString(R"([1,2.5,"x"])"));
    // The largest 64-bit integer must keep each digit; going through a double would round it up to
    // 9223372036854775808.
    EXPECT_EQ(Util::encodeAny(QVariantMap{{"big", std::numeric_limits<qint64>::max()}}),
              QString(R"({"big":9223372036854775807})"));
}

TEST(Util, EncodeAnyRefusesWhatTheWriterDoesNotTake) {
    // A lone number, string or null is refused because the top level has to be a map or a list.
    // The last two are containers refused for what they hold: a NaN and a point.
    const QVariant refused[] = {QVariant(3), QVariant("text"), QVariant(), QVariant(QVariantList{kNaN}),
                                QVariant(QVariantMap{{"p", QPointF(1, 2)}})};
    for (const QVariant& v : refused) {
        // Capture is opened anew for each value, so each refusal must print the message exactly
        // once.
        testing::internal::CaptureStdout();
        EXPECT_EQ(Util::encodeAny(v), std::nullopt);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Not JSON-compatible\n");
    }
}

TEST(Util, RescaleWithoutSmoothingKeepsWholePixels) {
    const auto big = Util::rescale(quad(), 4.9, 4.2, false); // sizes are truncated
    ASSERT_TRUE(big);
    EXPECT_EQ(big->size(), QSize(4, 4));
    EXPECT_EQ(big->format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(big->pixel(0, 0), qRgb(255, 0, 0));
    // Going from 2 to 4 pixels a side, each source pixel fills a 2 by 2 block, so (1, 1) is still
    // pure red and green starts at x = 2.
    EXPECT_EQ(big->pixel(1, 1), qRgb(255, 0, 0));
    EXPECT_EQ(big->pixel(3, 0), qRgb(0, 255, 0));
    EXPECT_EQ(big->pixel(0, 3), qRgb(0, 0, 255));
    EXPECT_EQ(big->pixel(3, 3), qRgb(255, 255, 255));
}

TEST(Util, RescaleSmoothBlendsNeighbours) {
    QImage strip(2, 1, QImage::Format_RGB32);
    strip.setPixel(0, 0, qRgb(0, 0, 0));
    strip.setPixel(1, 0, qRgb(255, 255, 255));
    const auto wide = Util::rescale(strip, 8, 1, true);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->format(), QImage::Format_RGB32);
    // Without blending, pixel 4 would be the first of the white half and read 255. The range is
    // wide so that the exact filter does not matter.
    const int mid = qRed(wide->pixel(4, 0));
    EXPECT_GT(mid, 40);
    EXPECT_LT(mid, 215);
    EXPECT_LT(qRed(wide->pixel(0, 0)), qRed(wide->pixel(7, 0)));
}

TEST(Util, RescaleKeepsColourSpaceAndDrawsPaletteImagesToo) {
    QImage p3 = quad();
    p3.setColorSpace(QColorSpace::DisplayP3);
    EXPECT_EQ(Util::rescale(p3, 3, 3, true)->colorSpace(), QColorSpace(QColorSpace::DisplayP3));

    // QPainter cannot paint on an indexed image, so the result needs another format, and the
    // palette colours must survive the change.
    const auto fromPalette = Util::rescale(quad(QImage::Format_Indexed8), 4, 4, false);
    ASSERT_TRUE(fromPalette);
    EXPECT_EQ(fromPalette->pixel(3, 3), qRgb(255, 255, 255));

    QImage hidpi = quad();
    // At ratio 2 the 2 by 2 image has a logical size of only 1 by 1, so drawing it by logical size
    // would leave the far corner uncovered.
    hidpi.setDevicePixelRatio(2);
    EXPECT_EQ(Util::rescale(hidpi, 4, 4, false)->pixel(3, 3),
              qRgb(255, 255, 255)); // whole image, not a quarter
}

TEST(Util, RescaleToNoSizeGivesNoImage) {
    // 0.9 is truncated to 0, which counts as no size. The lines below cover a negative side, a NaN
    // side and an empty source image.
    EXPECT_EQ(Util::rescale(quad(), 0.9, 5, true), std::nullopt);
    EXPECT_EQ(Util::rescale(quad(), 5, -1, true), std::nullopt);
    EXPECT_EQ(Util::rescale(quad(), kNaN, 5, true), std::nullopt);
    EXPECT_EQ(Util::rescale(QImage(), 5, 5, true), std::nullopt);
}
