// The size-bounded encoding uploads use: which of PNG, JPEG and their half-width forms is kept for a
// limit, at pixel ratios 1 and 2, and the resolution the bytes record.
#include "export/Exporter.h"
#include "platform/ImageIO.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// Noise: its PNG is much larger than its JPEG, and half the width makes both smaller.
QImage noise() {
    QImage image(240, 160, QImage::Format_ARGB32_Premultiplied);
    QRandomGenerator rng(7);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, 0xff000000u | (rng.generate() & 0xffffffu));
    return image;
}

double mb(const std::optional<QByteArray>& bytes) {
    return double(bytes->size()) / 1024 / 1024;
}

} // namespace

TEST(UploadData, KeepsTheFirstEncodingUnderTheLimit) {
    const QImage image = noise();
    const double png = mb(Exporter::imageData(image, true, 144, std::nullopt));
    const double jpeg = mb(Exporter::imageData(image, false, 144, 0.85));
    const QImage half = Exporter::resize(image, image.width() / 2, 0);
    const double halfPng = mb(Exporter::imageData(half, true, 144, std::nullopt));
    const double halfJpeg = mb(Exporter::imageData(half, false, 144, 0.85));
    ASSERT_GT(png, jpeg);
    ASSERT_GT(jpeg, halfPng) << "the fixture needs a full-size JPEG above the half-width PNG";
    ASSERT_GT(halfPng, halfJpeg);

    const struct {
        double limit;
        double dpr;
        const char* ext;
        double size;
        int width;
    } cases[] = {
        {png, 2, ".png", png, 240}, // at the limit is below it
        {(png + jpeg) / 2, 2, ".jpeg", jpeg, 240},
        {(jpeg + halfPng) / 2, 2, "p.png", halfPng, 120},
        {halfJpeg / 2, 2, "p.jpeg", halfJpeg, 120}, // still above: the last bytes are kept
        {png, 1, "p.png", png, 240},
        {(png + jpeg) / 2, 1, "p.jpeg", jpeg, 240},
        {halfJpeg / 2, 1, "p.jpeg", jpeg, 240}, // no half-width attempt at ratio 1
    };
    for (const auto& c : cases) {
        Exporter::ImgDataBelow r = Exporter::getImgDataBelow(image, c.limit, c.dpr);
        const std::string what = std::string(c.ext) + " at ratio " + std::to_string(c.dpr);
        ASSERT_TRUE(r.data) << what;
        EXPECT_EQ(r.ext, c.ext) << what;
        EXPECT_DOUBLE_EQ(r.sizeMB, c.size) << what;
        EXPECT_DOUBLE_EQ(r.sizeMB, mb(r.data)) << what;
        QBuffer buffer(&*r.data);
        QImageReader reader(&buffer);
        EXPECT_EQ(reader.size().width(), c.width) << what;
    }
}
