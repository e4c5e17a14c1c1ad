#include "platform/ImageIO.h"

#include "platform/PngBand.h"

#include <QSemaphore>
#include <QThreadPool>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr double kInchesPerMetre = 1 / 0.0254;

void putU32(QByteArray& out, quint32 v) {
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(b, 4);
}

quint32 readU32(const uchar* p) { return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]; }

void putChunk(QByteArray& out, const char type[4], const QByteArray& data) {
    putU32(out, quint32(data.size()));
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(out.constData() + start), uInt(out.size() - start));
    putU32(out, quint32(crc));
}

// Rows [row0, row1) of 32-bit pixels.
bool translucent32(const QImage& img, int row0, int row1) {
    if (!img.hasAlphaChannel()) return false;
    for (int y = row0; y < row1; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        QRgb all = 0xff000000;
        for (int x = 0, w = img.width(); x < w; ++x) all &= row[x];
        if ((all >> 24) != 0xff) return true;
    }
    return false;
}

// The band threads: at most maxPngThreads with the caller, kept a while between saves and then let go,
// so an idle program holds none. A pool of its own: the caller may itself run on Qt's global pool.
QThreadPool& bandPool() {
    struct Pool : QThreadPool {
        Pool() {
            setMaxThreadCount(ImageIO::maxPngThreads - 1);
            setExpiryTimeout(10000);
        }
    };
    static Pool pool;
    return pool;
}

// Runs fn(0) ... fn(n - 1), on up to `threads` threads with this one, in the order of i as work is taken.
template <class Fn> void runParallel(int n, int threads, const Fn& fn) {
    const int helpers = std::min(threads, n) - 1;
    if (helpers <= 0) {
        for (int i = 0; i < n; ++i) fn(i);
        return;
    }
    QThreadPool& pool = bandPool();
    std::atomic<int> next{0};
    QSemaphore done;
    auto work = [&] {
        for (int i; (i = next.fetch_add(1)) < n;) fn(i);
    };
    for (int h = 0; h < helpers; ++h)
        pool.start([&] {
            work();
            done.release();
        });
    work();
    // The helpers touch this frame until they are through, even those that found nothing left.
    done.acquire(helpers);
}

// Bands of at least this many filtered bytes, and at most kMaxBands: enough for threads that run at
// different speeds (photographs deflate slower than text) to share the work, few enough that the seams
// cost little (a sync flush and fresh code tables each).
constexpr qsizetype kMinBandBytes = 128 * 1024;
constexpr int kMaxBands = 128;

} // namespace

bool ImageIO::hasTransparency(const QImage& image) {
    if (!image.hasAlphaChannel()) return false;
    const QImage::Format f = image.format();
    if (f == QImage::Format_ARGB32_Premultiplied || f == QImage::Format_ARGB32)
        return translucent32(image, 0, image.height());
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    return translucent32(argb, 0, argb.height());
}

std::optional<QByteArray> ImageIO::encodePng(const QImage& source, const Options& options) {
    if (source.isNull()) return std::nullopt;
    QImage img = source;
    const QImage::Format f = img.format();
    if (f != QImage::Format_ARGB32_Premultiplied && f != QImage::Format_ARGB32 && f != QImage::Format_RGB32)
        img = img.convertToFormat(img.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    png::Rows rows;
    rows.image = &img;
    rows.premultiplied = img.format() == QImage::Format_ARGB32_Premultiplied;
    rows.filter = options.pngFilter;
    rows.level = options.pngLevel == pngLevelByContent ? pngLevelByContent : std::clamp(options.pngLevel, 0, 9);
    rows.runLength = options.pngRunLength;
    const int w = img.width(), h = img.height();
    int threads = options.threads > 0 ? options.threads : int(std::thread::hardware_concurrency());
    threads = std::clamp(threads, 1, maxPngThreads);

    // Whether any pixel is translucent decides the samples of every row: asked of all rows first.
    const int scanParts = std::min(h, threads * 4);
    std::atomic<bool> translucent{false};
    if (img.hasAlphaChannel())
        runParallel(scanParts, threads, [&](int i) {
            if (!translucent.load(std::memory_order_relaxed) &&
                translucent32(img, int(qint64(h) * i / scanParts), int(qint64(h) * (i + 1) / scanParts)))
                translucent = true;
        });
    rows.alpha = translucent;

    // The split depends on the image alone, so the file is the same for any number of threads.
    const qsizetype total = rows.filteredBytes(0, h);
    const int count = int(std::clamp<qsizetype>(total / kMinBandBytes, 1, std::min(kMaxBands, h)));
    std::vector<png::Band> bands(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        png::Band& b = bands[size_t(i)];
        b.row0 = int(qint64(h) * i / count);
        b.row1 = int(qint64(h) * (i + 1) / count);
        b.first = i == 0;
        b.last = i == count - 1;
        // From this thread's heap, not the workers': memory a worker thread allocates stays with its
        // malloc arena. The workers only fill it.
        b.chunk.reserve(png::chunkBound(rows, b));
    }
    runParallel(count, threads, [&](int i) { png::encode(rows, bands[size_t(i)]); });

    qsizetype size = 0;
    for (const png::Band& b : bands) {
        if (!b.ok) return std::nullopt;
        size += b.chunk.size();
    }
    QByteArray out;
    out.reserve(size + 128);
    out.append("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr;
    putU32(ihdr, quint32(w));
    putU32(ihdr, quint32(h));
    ihdr.append(char(8)).append(char(rows.alpha ? 6 : 2)).append(char(0)).append(char(0)).append(char(0));
    putChunk(out, "IHDR", ihdr);
    if (options.dpi && *options.dpi > 0) {
        QByteArray phys;
        const quint32 ppm = quint32(std::lround(*options.dpi * kInchesPerMetre));
        putU32(phys, ppm);
        putU32(phys, ppm);
        phys.append(char(1));
        putChunk(out, "pHYs", phys);
    }
    uLong adler = 1;
    for (png::Band& b : bands) {
        adler = adler32_combine(adler, b.adler, z_off_t(rows.filteredBytes(b.row0, b.row1)));
        out.append(b.chunk);
        b.chunk = QByteArray();
    }
    // The stream's checksum closes the last chunk.
    const char tail[4] = {char(adler >> 24), char(adler >> 16), char(adler >> 8), char(adler)};
    out.append(tail, 4);
    putU32(out, quint32(crc32(bands.back().crc, reinterpret_cast<const Bytef*>(tail), 4)));
    putChunk(out, "IEND", QByteArray());
    return out;
}

std::optional<std::pair<quint32, quint32>> ImageIO::pngPixelsPerMetre(const QByteArray& png) {
    const auto* p = reinterpret_cast<const uchar*>(png.constData());
    qsizetype i = 8;
    while (i + 12 <= png.size()) {
        const quint32 len = readU32(p + i);
        if (std::memcmp(p + i + 4, "pHYs", 4) == 0 && len == 9 && i + 17 <= png.size())
            return std::make_pair(readU32(p + i + 8), readU32(p + i + 12));
        if (std::memcmp(p + i + 4, "IDAT", 4) == 0) break;
        i += 12 + qsizetype(len);
    }
    return std::nullopt;
}
