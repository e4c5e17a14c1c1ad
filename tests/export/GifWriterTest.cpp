// The Before/After GIF read back with the GIF decoder: two frames at the larger size of the two, 40
// hundredths of a second each, looping for ever, first frame first; few-colour frames keep their colours
// exactly and a many-colour one stays close; names in a folder never overwrite.
#include "export/GifWriter.h"

#include "document/Document.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <gif_lib.h>

namespace {

struct Decoded {
    int width = 0, height = 0, frames = 0;
    std::vector<int> delays;
    std::optional<int> loops;
    std::vector<QImage> images;
};

Decoded decode(const QString& path) {
    Decoded out;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(QFile::encodeName(path).constData(), &error);
    if (!gif) return out;
    if (DGifSlurp(gif) != GIF_OK) {
        DGifCloseFile(gif, &error);
        return out;
    }
    out.width = gif->SWidth;
    out.height = gif->SHeight;
    out.frames = gif->ImageCount;
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& s = gif->SavedImages[i];
        GraphicsControlBlock gcb;
        if (DGifSavedExtensionToGCB(gif, i, &gcb) == GIF_OK) out.delays.push_back(gcb.DelayTime);
        for (int e = 0; e + 1 < s.ExtensionBlockCount; ++e) {
            const ExtensionBlock& a = s.ExtensionBlocks[e];
            if (a.Function == APPLICATION_EXT_FUNC_CODE && a.ByteCount == 11 &&
                std::string(reinterpret_cast<char*>(a.Bytes), 11) == "NETSCAPE2.0") {
                const ExtensionBlock& d = s.ExtensionBlocks[e + 1];
                out.loops = d.Bytes[1] | (d.Bytes[2] << 8);
            }
        }
        const ColorMapObject* map = s.ImageDesc.ColorMap ? s.ImageDesc.ColorMap : gif->SColorMap;
        QImage img(s.ImageDesc.Width, s.ImageDesc.Height, QImage::Format_RGB32);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const GifColorType c = map->Colors[s.RasterBits[y * img.width() + x]];
                img.setPixel(x, y, qRgb(c.Red, c.Green, c.Blue));
            }
        out.images.push_back(img);
    }
    DGifCloseFile(gif, &error);
    return out;
}

QImage flat(int w, int h, QColor c) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(c);
    return img;
}

} // namespace

TEST(GifWriter, TwoFramesAtTheLargerSizeWithTheDelayAndEndlessLoop) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.gif");
    QImage first = flat(30, 50, QColor(200, 10, 10));
    first.setPixelColor(0, 0, QColor(0, 0, 255));
    const QImage second = flat(60, 20, QColor(10, 200, 10));
    ASSERT_TRUE(GifWriter::writeTwoFrames(first, second, 40, path));
    const Decoded d = decode(path);
    EXPECT_EQ(d.width, 60);
    EXPECT_EQ(d.height, 50);
    ASSERT_EQ(d.frames, 2);
    EXPECT_EQ(d.delays, std::vector<int>({40, 40}));
    EXPECT_EQ(d.loops, 0);
    // The first is the first frame, stretched without interpolation: its corner pixel became a 2 x 1 block.
    EXPECT_EQ(d.images[0].pixelColor(0, 0), QColor(0, 0, 255));
    EXPECT_EQ(d.images[0].pixelColor(1, 0), QColor(0, 0, 255));
    EXPECT_EQ(d.images[0].pixelColor(2, 0), QColor(200, 10, 10));
    EXPECT_EQ(d.images[1].pixelColor(59, 49), QColor(10, 200, 10));

    EXPECT_FALSE(GifWriter::writeTwoFrames(first, second, 40, dir.filePath("missing/a.gif")));
    EXPECT_FALSE(GifWriter::writeTwoFrames(QImage(), second, 40, dir.filePath("b.gif")));
}

TEST(GifWriter, AManyColourFrameIsReducedToItsOwnCloseFitPalette) {
    QImage img(256, 64, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x)
            img.setPixelColor(x, y, QColor(x, y * 4, 255 - x));
    const GifWriter::Indexed q = GifWriter::quantize(img);
    ASSERT_LE(q.palette.size(), 256u);
    ASSERT_EQ(q.indices.size(), size_t(256 * 64));
    double err = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x) {
            const QRgb p = q.palette[q.indices[size_t(y * 256 + x)]];
            const QColor want = img.pixelColor(x, y);
            err += std::abs(qRed(p) - want.red()) + std::abs(qGreen(p) - want.green()) +
                   std::abs(qBlue(p) - want.blue());
        }
    EXPECT_LT(err / (256 * 64), 16.0); // mean channel-sum error; one fixed colour would give about 300
}

TEST(GifWriter, SavingToAFolderMakesItAndNeverOverwrites) {
    QTemporaryDir dir;
    Document doc;
    const QString folder = dir.filePath("new/sub");
    const QImage a = flat(10, 10, Qt::red), b = flat(10, 10, Qt::blue);
    const SaveResult one = GifWriter::saveToFolder(doc, a, b, 40, folder);
    const SaveResult two = GifWriter::saveToFolder(doc, a, b, 40, folder);
    ASSERT_TRUE(one);
    ASSERT_TRUE(two);
    EXPECT_TRUE(one.path->endsWith(".gif"));
    EXPECT_TRUE(two.path->endsWith("-2.gif"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 2);
}
