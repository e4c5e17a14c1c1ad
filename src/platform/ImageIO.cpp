#include "platform/ImageIO.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr double kInchesPerMetre = 1 / 0.0254;
constexpr qsizetype kWindow = 32768;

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

// One source row as PNG samples (RGB or straight RGBA), from 32-bit premultiplied or plain ARGB.
void convertRow(const QImage& img, int y, bool alpha, bool premultiplied, uchar* out) {
    const QRgb* in = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    const int w = img.width();
    if (!alpha) {
        for (int x = 0; x < w; ++x) {
            const QRgb p = in[x];
            out[0] = uchar(p >> 16);
            out[1] = uchar(p >> 8);
            out[2] = uchar(p);
            out += 3;
        }
        return;
    }
    for (int x = 0; x < w; ++x) {
        QRgb p = in[x];
        if (premultiplied) p = qUnpremultiply(p);
        out[0] = uchar(p >> 16);
        out[1] = uchar(p >> 8);
        out[2] = uchar(p);
        out[3] = uchar(p >> 24);
        out += 4;
    }
}

inline uchar paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return uchar(a);
    return uchar(pb <= pc ? b : c);
}

inline quint64 cost(const uchar* row, qsizetype n) {
    quint64 sum = 0;
    for (qsizetype i = 0; i < n; ++i) sum += row[i] < 128 ? row[i] : 256 - row[i];
    return sum;
}

void filterRow(ImageIO::PngFilter filter, const uchar* raw, const uchar* prev, qsizetype n, int bpp, uchar* out,
               std::vector<uchar>& scratch) {
    using F = ImageIO::PngFilter;
    auto sub = [&](uchar* o) {
        for (qsizetype i = 0; i < bpp; ++i) o[i] = raw[i];
        for (qsizetype i = bpp; i < n; ++i) o[i] = uchar(raw[i] - raw[i - bpp]);
    };
    auto up = [&](uchar* o) {
        if (!prev) return void(std::memcpy(o, raw, size_t(n)));
        for (qsizetype i = 0; i < n; ++i) o[i] = uchar(raw[i] - prev[i]);
    };
    auto pae = [&](uchar* o) {
        if (!prev) return sub(o);
        for (qsizetype i = 0; i < bpp; ++i) o[i] = uchar(raw[i] - prev[i]);
        for (qsizetype i = bpp; i < n; ++i) o[i] = uchar(raw[i] - paeth(raw[i - bpp], prev[i], prev[i - bpp]));
    };
    switch (filter) {
    case F::None:
        out[0] = 0;
        std::memcpy(out + 1, raw, size_t(n));
        return;
    case F::Sub:
        out[0] = 1;
        return sub(out + 1);
    case F::Up:
        out[0] = 2;
        return up(out + 1);
    case F::Paeth:
        out[0] = 4;
        return pae(out + 1);
    case F::Adaptive: {
        scratch.resize(size_t(n) * 3);
        uchar* s = scratch.data();
        uchar* u = s + n;
        uchar* p = u + n;
        sub(s);
        up(u);
        pae(p);
        const quint64 costs[4] = {cost(raw, n), cost(s, n), cost(u, n), cost(p, n)};
        const int best = int(std::min_element(costs, costs + 4) - costs);
        const uchar* pick[4] = {raw, s, u, p};
        const uchar type[4] = {0, 1, 2, 4};
        out[0] = type[best];
        std::memcpy(out + 1, pick[best], size_t(n));
        return;
    }
    }
}

// Rows of 32-bit pixels.
bool translucent32(const QImage& img) {
    if (!img.hasAlphaChannel()) return false;
    for (int y = 0; y < img.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        QRgb all = 0xff000000;
        for (int x = 0; x < img.width(); ++x) all &= row[x];
        if ((all >> 24) != 0xff) return true;
    }
    return false;
}

struct Band {
    int row0 = 0, row1 = 0;
    std::vector<uchar> filtered;
    QByteArray deflated;
    uLong adler = 1;
    bool ok = true;
};

template <class Fn> void runParallel(int n, Fn fn) {
    if (n <= 1) {
        for (int i = 0; i < n; ++i) fn(i);
        return;
    }
    std::vector<std::thread> workers;
    workers.reserve(size_t(n - 1));
    for (int i = 1; i < n; ++i) workers.emplace_back(fn, i);
    fn(0);
    for (auto& t : workers) t.join();
}

// Raw deflate of one band. A band after the first is primed with the previous band's tail; all but the
// last end on a byte boundary without a final block, so that the pieces join into one stream.
bool deflateBand(const std::vector<uchar>& data, const std::vector<uchar>* before, bool last, int level,
                 bool rle, QByteArray& out) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, rle ? Z_RLE : Z_DEFAULT_STRATEGY) != Z_OK) return false;
    if (before && !before->empty()) {
        const qsizetype n = std::min<qsizetype>(kWindow, qsizetype(before->size()));
        deflateSetDictionary(&z, before->data() + before->size() - size_t(n), uInt(n));
    }
    out.resize(qsizetype(deflateBound(&z, uLong(data.size()))) + 64);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    // A flush that used up the output space may still hold data inside zlib: not a whole band.
    const bool ok = last ? rc == Z_STREAM_END : (rc == Z_OK && z.avail_in == 0 && z.avail_out > 0);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return ok;
}

} // namespace

bool ImageIO::hasTransparency(const QImage& image) {
    if (!image.hasAlphaChannel()) return false;
    const QImage::Format f = image.format();
    if (f == QImage::Format_ARGB32_Premultiplied || f == QImage::Format_ARGB32) return translucent32(image);
    return translucent32(image.convertToFormat(QImage::Format_ARGB32));
}

std::optional<QByteArray> ImageIO::encodePng(const QImage& source, const Options& options) {
    if (source.isNull()) return std::nullopt;
    QImage img = source;
    const QImage::Format f = img.format();
    if (f != QImage::Format_ARGB32_Premultiplied && f != QImage::Format_ARGB32 && f != QImage::Format_RGB32)
        img = img.convertToFormat(img.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const bool premultiplied = img.format() == QImage::Format_ARGB32_Premultiplied;
    const bool alpha = translucent32(img);
    const int w = img.width(), h = img.height();
    const int bpp = alpha ? 4 : 3;
    const qsizetype rowBytes = qsizetype(w) * bpp;
    const int level = std::clamp(options.pngLevel, 0, 9);

    int threads = options.threads > 0 ? options.threads : int(std::thread::hardware_concurrency());
    threads = std::clamp(threads, 1, 8);
    threads = std::max(1, std::min(threads, h / 64));
    std::vector<Band> bands(static_cast<size_t>(threads));
    for (int i = 0; i < threads; ++i) {
        Band& b = bands[size_t(i)];
        b.row0 = int(qint64(h) * i / threads);
        b.row1 = int(qint64(h) * (i + 1) / threads);
        // The band buffers come from this thread's heap, not the workers': memory a short-lived worker
        // thread allocates stays with its malloc arena after the thread is gone, and the process grows
        // with every save. The workers only fill them (deflate's bound for any level and strategy).
        const size_t n = size_t(b.row1 - b.row0) * size_t(rowBytes + 1);
        b.filtered.reserve(n);
        b.deflated.reserve(qsizetype(n + n / 8 + n / 64 + 256));
    }

    runParallel(threads, [&](int i) {
        Band& b = bands[size_t(i)];
        b.filtered.resize(size_t(b.row1 - b.row0) * size_t(rowBytes + 1));
        std::vector<uchar> raw(static_cast<size_t>(rowBytes)), prev(static_cast<size_t>(rowBytes)), scratch;
        bool havePrev = false;
        if (b.row0 > 0) {
            convertRow(img, b.row0 - 1, alpha, premultiplied, prev.data());
            havePrev = true;
        }
        uchar* out = b.filtered.data();
        for (int y = b.row0; y < b.row1; ++y) {
            convertRow(img, y, alpha, premultiplied, raw.data());
            filterRow(options.pngFilter, raw.data(), havePrev ? prev.data() : nullptr, rowBytes, bpp, out, scratch);
            out += rowBytes + 1;
            std::swap(raw, prev);
            havePrev = true;
        }
        b.adler = adler32(1, b.filtered.data(), uInt(b.filtered.size()));
    });
    runParallel(threads, [&](int i) {
        Band& b = bands[size_t(i)];
        b.ok = deflateBand(b.filtered, i > 0 ? &bands[size_t(i - 1)].filtered : nullptr, i == threads - 1, level,
                           options.pngRunLength, b.deflated);
    });

    QByteArray out;
    qsizetype total = 0;
    for (const Band& b : bands) {
        if (!b.ok) return std::nullopt;
        total += b.deflated.size();
    }
    out.reserve(total + 256);
    out.append("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr;
    putU32(ihdr, quint32(w));
    putU32(ihdr, quint32(h));
    ihdr.append(char(8)).append(char(alpha ? 6 : 2)).append(char(0)).append(char(0)).append(char(0));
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
    for (const Band& b : bands)
        adler = adler32_combine(adler, b.adler, z_off_t(b.filtered.size()));
    QByteArray idat;
    idat.reserve(total + 6);
    idat.append(char(0x78)).append(char(0x9C)); // deflate, 32 KiB window
    for (const Band& b : bands) idat.append(b.deflated);
    putU32(idat, quint32(adler));
    putChunk(out, "IDAT", idat);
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
