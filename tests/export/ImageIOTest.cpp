#include "platform/ImageIO.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>
#include <QImageReader>
#include <QPainter>
#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>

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

namespace {

quint32 be32(const uchar* p) { return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]; }

// Checks the file the strict way, apart from any PNG reader's leniency: every chunk's CRC, IEND last, and
// the IDAT data one zlib stream (its Adler-32 checked by inflate) that ends exactly where the data ends and
// holds one filter byte plus the samples for every row. Empty when sound, else what is wrong.
std::string pngStreamFault(const QByteArray& png, int w, int h, int channels) {
    const auto* p = reinterpret_cast<const uchar*>(png.constData());
    if (!png.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8))) return "signature";
    QByteArray idat;
    qsizetype i = 8;
    bool ended = false;
    while (!ended && i + 12 <= png.size()) {
        const quint32 len = be32(p + i);
        if (i + 12 + qsizetype(len) > png.size()) return "truncated chunk";
        if (crc32(0, p + i + 4, len + 4) != be32(p + i + 8 + len)) return "chunk CRC";
        if (std::memcmp(p + i + 4, "IDAT", 4) == 0) idat.append(png.constData() + i + 8, len);
        ended = std::memcmp(p + i + 4, "IEND", 4) == 0;
        i += 12 + qsizetype(len);
    }
    if (!ended || i != png.size()) return "IEND";
    const qsizetype expected = qsizetype(h) * (qsizetype(w) * channels + 1);
    QByteArray raw(expected + 1, 0);
    z_stream z{};
    inflateInit(&z);
    z.next_in = reinterpret_cast<Bytef*>(idat.data());
    z.avail_in = uInt(idat.size());
    z.next_out = reinterpret_cast<Bytef*>(raw.data());
    z.avail_out = uInt(raw.size());
    const int rc = inflate(&z, Z_FINISH);
    const qsizetype produced = qsizetype(z.total_out);
    const bool allRead = z.avail_in == 0;
    inflateEnd(&z);
    if (rc != Z_STREAM_END) return "zlib " + std::to_string(rc) + (z.msg ? std::string(" ") + z.msg : "");
    if (!allRead) return "data after the zlib stream";
    if (produced != expected) return "row bytes " + std::to_string(produced) + " != " + std::to_string(expected);
    return {};
}

QImage pattern(int w, int h, bool translucent, bool noisy) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    quint32 seed = 12345;
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525 + 1013904223;
            const int v = noisy ? int(seed >> 8) : (x * 7 + y * 3) & 0xff;
            const int a = translucent ? (x + 3 * y) % 256 : 255;
            row[x] = qPremultiply(qRgba(v & 0xff, (v >> 8) & 0xff, (v >> 16) & 0xff, a));
        }
    }
    return img;
}

} // namespace

// The bands are deflated apart and joined; the stream must be sound for every way the rows split: one
// pixel, one column, one row, widths off the byte grid, fewer rows than bands, bands smaller than the
// deflate window, incompressible rows.
TEST(ImageIO, PngIsOneValidZlibStreamForEveryBandSplit) {
    const QSize sizes[] = {{1, 1}, {1, 300}, {300, 1}, {7, 129}, {13, 200}, {3, 5}, {1, 129}, {257, 1030}};
    const ImageIO::PngFilter filters[] = {ImageIO::PngFilter::None, ImageIO::PngFilter::Sub, ImageIO::PngFilter::Up,
                                          ImageIO::PngFilter::Paeth, ImageIO::PngFilter::Adaptive};
    int round = 0;
    for (const QSize& size : sizes) {
        for (const bool translucent : {false, true}) {
            for (const int threads : {1, 2, 3, 8}) {
                ++round;
                const bool noisy = round % 3 == 0;
                const QImage src = pattern(size.width(), size.height(), translucent, noisy);
                ImageIO::Options o;
                o.threads = threads;
                o.pngFilter = filters[round % 5];
                o.pngLevel = (round % 4) * 3; // 0, 3, 6, 9
                o.pngRunLength = round % 7 == 0;
                const auto png = ImageIO::encode(src, o);
                const auto where = testing::Message() << size.width() << "x" << size.height() << " alpha "
                                                      << translucent << " threads " << threads << " filter "
                                                      << int(o.pngFilter) << " level " << o.pngLevel;
                ASSERT_TRUE(png.has_value()) << where;
                EXPECT_EQ(pngStreamFault(*png, size.width(), size.height(), translucent ? 4 : 3), "") << where;
                EXPECT_TRUE(samePixels(decode(*png), src)) << where;
            }
        }
    }
}

namespace {

// Stripes of grain and of flat colour with lines, 64 rows each: stretches that zlib codes one way and
// the other by turns, inside bands and across their seams.
QImage mixedStripes(int w, int h, bool translucent) {
    QImage img = pattern(w, h, translucent, true);
    QPainter p(&img);
    for (int y = 0; y < h; y += 128) {
        p.fillRect(0, y, w, 64, QColor(236, 238, 242, translucent ? 200 : 255));
        p.setPen(QColor(20, 20, 30));
        for (int x = 0; x < w; x += 9) p.drawLine(x, y + 4, x + 5, y + 18);
    }
    return img;
}

} // namespace

// The default writer picks zlib's way per stretch of rows by what they hold; whatever it picks, the file
// is one sound stream that gives back every pixel, and the same bytes for any number of threads.
TEST(ImageIO, PngByContentKeepsEveryPixelAndIsTheSameForAnyThreadCount) {
    struct Case {
        QSize size;
        bool translucent;
    };
    const Case cases[] = {
        {{1, 1}, false},     {{1, 3000}, true},  {{3000, 1}, false},  {{333, 777}, false},
        {{600, 601}, true},  {{601, 600}, false}, {{11000, 40}, false}, {{9000, 33}, true},
    };
    for (const Case& c : cases) {
        const QImage src = mixedStripes(c.size.width(), c.size.height(), c.translucent);
        ASSERT_EQ(ImageIO::Options{}.pngLevel, ImageIO::pngLevelByContent);
        std::optional<QByteArray> first;
        for (const int threads : {1, 3, 8}) {
            ImageIO::Options o;
            o.threads = threads;
            const auto png = ImageIO::encode(src, o);
            const auto where = testing::Message() << c.size.width() << "x" << c.size.height() << " alpha "
                                                  << c.translucent << " threads " << threads;
            ASSERT_TRUE(png.has_value()) << where;
            EXPECT_EQ(pngStreamFault(*png, c.size.width(), c.size.height(), c.translucent ? 4 : 3), "") << where;
            EXPECT_TRUE(samePixels(decode(*png), src)) << where;
            if (!first) first = png;
            else EXPECT_TRUE(*first == *png) << where;
        }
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

TEST(ImageIO, JpegOfAScreenshotIsWhatTheWriterMakesOfItAndLeavesItAsItWas) {
    // The encoder reads a 32-bit screenshot in place; the file is the one Qt's writer makes of a copy
    // carrying the resolution, and the screenshot keeps its own resolution and pixels.
    QImage shot = fixture(160, 100, false).convertToFormat(QImage::Format_RGB32);
    shot.setColorSpace(QColorSpace::SRgb);
    const QImage before = shot.copy();
    for (const double dpi : {72.0, 144.0, 96.0}) {
        ImageIO::Options o;
        o.format = ImageIO::Format::Jpeg;
        o.dpi = dpi;
        o.quality = 0.92;
        const auto jpeg = ImageIO::encode(shot, o);
        ASSERT_TRUE(jpeg);
        QImage reference = shot.copy();
        const int dpm = int(std::lround(dpi / 0.0254));
        reference.setDotsPerMeterX(dpm);
        reference.setDotsPerMeterY(dpm);
        QByteArray expected;
        QBuffer buffer(&expected);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(92);
        ASSERT_TRUE(writer.write(reference));
        EXPECT_EQ(*jpeg, expected) << dpi << " dpi";
        EXPECT_EQ(ImageIO::jpegDensityDpi(*jpeg), std::make_pair(int(dpi), int(dpi)));
    }
    EXPECT_EQ(shot.dotsPerMeterX(), before.dotsPerMeterX());
    EXPECT_EQ(shot, before);
}

TEST(ImageIO, EmptyImageEncodesToNothing) {
    EXPECT_FALSE(ImageIO::encode(QImage(), {}));
    ImageIO::Options o;
    o.format = ImageIO::Format::Jpeg;
    EXPECT_FALSE(ImageIO::encode(QImage(), o));
}
