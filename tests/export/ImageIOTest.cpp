#include "platform/ImageIO.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// A screenshot-like fixture: flat panels, text, a gradient and, optionally, translucent pixels.
QImage fixture(int w, int h, bool translucent) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(translucent ? Qt::transparent : Qt::white);
    QPainter p(&img);
    p.fillRect(0, 0, w, 20, QColor(40, 44, 52));
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(255, 0, 0, translucent ? 128 : 255));
    g.setColorAt(1, QColor(0, 0, 255, translucent ? 30 : 255));
    p.fillRect(10, 30, w / 2, h / 2, g);
    p.setPen(Qt::black);
    p.drawText(QRect(0, h / 2, w, h / 2), Qt::AlignCenter, "Glimra 0123456789");
    return img;
}

QImage decode(const QByteArray& data) {
    QBuffer b;
    b.setData(data);
    b.open(QIODevice::ReadOnly);
    QImageReader r(&b);
    return r.read();
}

// Equal as premultiplied pixels: a straight-alpha file decodes back to what was encoded.
bool samePixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return false;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int row = 0; row < x.height(); ++row)
        if (memcmp(x.constScanLine(row), y.constScanLine(row), size_t(x.width()) * 4) != 0) return false;
    return true;
}

} // namespace

TEST(ImageIO, PngKeepsEveryPixelWithEachFilterLevelAndBandCount) {
    struct Case {
        ImageIO::PngFilter filter;
        int level;
        int threads;
        bool translucent;
    };
    const Case cases[] = {
        {ImageIO::PngFilter::None, 0, 1, false},     {ImageIO::PngFilter::Sub, 1, 4, false},
        {ImageIO::PngFilter::Up, 6, 3, true},        {ImageIO::PngFilter::Paeth, 9, 8, true},
        {ImageIO::PngFilter::Adaptive, 2, 5, false}, {ImageIO::PngFilter::Sub, 2, 0, true},
    };
    const QImage opaque = fixture(301, 517, false), translucent = fixture(301, 517, true);
    for (const Case& c : cases) {
        ImageIO::Options o;
        o.pngFilter = c.filter;
        o.pngLevel = c.level;
        o.threads = c.threads;
        const QImage& src = c.translucent ? translucent : opaque;
        const auto png = ImageIO::encode(src, o);
        ASSERT_TRUE(png.has_value());
        const QImage back = decode(*png);
        EXPECT_EQ(back.hasAlphaChannel(), c.translucent) << int(c.filter);
        // Straight alpha in the file: compare after the same unpremultiplying.
        EXPECT_TRUE(samePixels(back, src)) << "filter " << int(c.filter) << " level " << c.level;
    }
}

TEST(ImageIO, PngRecordsTheResolutionOnlyWhenGiven) {
    const QImage img = fixture(64, 80, false);
    ImageIO::Options o;
    o.dpi = 144;
    const auto png = ImageIO::encode(img, o);
    ASSERT_TRUE(png);
    const auto ppm = ImageIO::pngPixelsPerMetre(*png);
    ASSERT_TRUE(ppm);
    EXPECT_EQ(ppm->first, 5669u); // 144 / 0.0254 = 5669.29
    EXPECT_EQ(ppm->second, 5669u);
    EXPECT_EQ(decode(*png).dotsPerMeterX(), 5669);

    o.dpi.reset();
    EXPECT_FALSE(ImageIO::pngPixelsPerMetre(*ImageIO::encode(img, o)));
}

TEST(ImageIO, JpegCarriesDensityAndTheUserComment) {
    const QImage img = fixture(120, 90, false);
    ImageIO::Options o;
    o.format = ImageIO::Format::Jpeg;
    o.dpi = 144;
    o.quality = 0.92;
    o.exifUserComment = "Screenshot";
    const auto jpeg = ImageIO::encode(img, o);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(ImageIO::jpegDensityDpi(*jpeg), std::make_pair(144, 144));
    EXPECT_EQ(ImageIO::jpegUserComment(*jpeg), QString("Screenshot"));
    const QImage back = decode(*jpeg);
    EXPECT_EQ(back.size(), img.size());

    o.exifUserComment.clear();
    EXPECT_FALSE(ImageIO::jpegUserComment(*ImageIO::encode(img, o)));
}

TEST(ImageIO, EmptyImageEncodesToNothing) {
    EXPECT_FALSE(ImageIO::encode(QImage(), {}));
    ImageIO::Options o;
    o.format = ImageIO::Format::Jpeg;
    EXPECT_FALSE(ImageIO::encode(QImage(), o));
}
