#include "platform/PngBand.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace png {
namespace {

constexpr qsizetype kWindow = 32768;
constexpr qsizetype kStretch = 65536;

// Order-0 entropy below which a stretch is flat colour, text and lines, where zlib's lazy matching at
// level 6 finds the repeats at a fair speed. Above it the rows are photographic: there the search of
// levels 2 to 9 costs much and finds little, and of the two fast ways, level 1's matching and the
// run-length strategy, either may be the smaller by a tenth or more (grain alike in the three channels
// repeats as matches; grain that is not does not), so a sample of the stretch is deflated both ways.
constexpr double kFlatBitsPerByte = 2.0;
constexpr qsizetype kSamplePiece = 2048;
constexpr int kSamplePieces = 4;

// One source row as PNG samples (RGB or straight RGBA), from 32-bit premultiplied or plain ARGB.
void convertRow(const Rows& rows, int y, uchar* out) {
    const QRgb* in = reinterpret_cast<const QRgb*>(rows.image->constScanLine(y));
    const int w = rows.image->width();
    if (!rows.alpha) {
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
        if (rows.premultiplied) p = qUnpremultiply(p);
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
    for (qsizetype i = 0; i < n; ++i)
        sum += row[i] < 128 ? row[i] : 256 - row[i];
    return sum;
}

// Writes the filter type byte and the n filtered bytes of a row; prev is the row above, or null.
void filterRow(ImageIO::PngFilter filter, const uchar* raw, const uchar* prev, qsizetype n, int bpp,
               uchar* out, std::vector<uchar>& scratch) {
    using F = ImageIO::PngFilter;
    auto sub = [&](uchar* o) {
        for (qsizetype i = 0; i < bpp; ++i)
            o[i] = raw[i];
        for (qsizetype i = bpp; i < n; ++i)
            o[i] = uchar(raw[i] - raw[i - bpp]);
    };
    auto up = [&](uchar* o) {
        if (!prev) return void(std::memcpy(o, raw, size_t(n)));
        for (qsizetype i = 0; i < n; ++i)
            o[i] = uchar(raw[i] - prev[i]);
    };
    auto pae = [&](uchar* o) {
        if (!prev) return sub(o);
        for (qsizetype i = 0; i < bpp; ++i)
            o[i] = uchar(raw[i] - prev[i]);
        for (qsizetype i = bpp; i < n; ++i)
            o[i] = uchar(raw[i] - paeth(raw[i - bpp], prev[i], prev[i - bpp]));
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

// Filters rows [row0, row1) into out, one after another.
class RowFilter {
public:
    explicit RowFilter(const Rows& rows) : rows_(rows), raw_(size_t(rows.rowBytes())), prev_(raw_.size()) {}

    void run(int row0, int row1, uchar* out) {
        if (row0 > 0 && next_ != row0) convertRow(rows_, row0 - 1, prev_.data());
        const qsizetype n = rows_.rowBytes();
        for (int y = row0; y < row1; ++y) {
            convertRow(rows_, y, raw_.data());
            filterRow(rows_.filter, raw_.data(), y > 0 ? prev_.data() : nullptr, n, rows_.bytesPerPixel(),
                      out, scratch_);
            out += n + 1;
            std::swap(raw_, prev_);
        }
        next_ = row1;
    }

private:
    const Rows& rows_;
    std::vector<uchar> raw_, prev_, scratch_;
    int next_ = -1; // the row after the last filtered: prev_ holds the one above it
};

double bitsPerByte(const uchar* data, qsizetype n) {
    // Four tallies, so that runs of one byte value do not wait on their own increments.
    quint32 counts[4][256] = {};
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        ++counts[0][data[i]];
        ++counts[1][data[i + 1]];
        ++counts[2][data[i + 2]];
        ++counts[3][data[i + 3]];
    }
    for (; i < n; ++i)
        ++counts[0][data[i]];
    double sum = 0;
    for (int v = 0; v < 256; ++v) {
        const double c = double(counts[0][v]) + counts[1][v] + counts[2][v] + counts[3][v];
        if (c > 0) sum += c * std::log2(c);
    }
    return n > 0 ? std::log2(double(n)) - sum / double(n) : 0;
}

struct Params {
    int level, strategy;
    bool operator==(const Params&) const = default;
};

Params fixedParams(const Rows& rows) {
    return {std::clamp(rows.level, 0, 9), rows.runLength ? Z_RLE : Z_DEFAULT_STRATEGY};
}

// A small deflate of a few pieces spread over a stretch, to compare two ways of coding it.
class Sampler {
public:
    Sampler() { ok_ = deflateInit2(&z_, 1, Z_DEFLATED, -12, 3, Z_RLE) == Z_OK; }
    ~Sampler() {
        if (ok_) deflateEnd(&z_);
    }
    Sampler(const Sampler&) = delete;
    Sampler& operator=(const Sampler&) = delete;

    // Bytes the sample deflates to with the strategy, or none.
    std::optional<uLong> size(int strategy, const uchar* data, qsizetype n) {
        if (!ok_ || deflateReset(&z_) != Z_OK || deflateParams(&z_, 1, strategy) != Z_OK) return std::nullopt;
        const qsizetype piece = std::min(kSamplePiece, n / kSamplePieces);
        z_.next_out = out_;
        z_.avail_out = sizeof out_;
        for (int k = 0; k < kSamplePieces; ++k) {
            z_.next_in = const_cast<Bytef*>(data) + (n - piece) * k / (kSamplePieces - 1);
            z_.avail_in = uInt(piece);
            const int rc = deflate(&z_, k == kSamplePieces - 1 ? Z_FINISH : Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END) return std::nullopt;
        }
        return z_.total_out;
    }

private:
    z_stream z_{};
    bool ok_ = false;
    // Room for the sample deflated at worst (stored blocks).
    Bytef out_[kSamplePiece * kSamplePieces + 1024];
};

// How to deflate each stretch of a band's rows.
class Chooser {
public:
    explicit Chooser(const Rows& rows) : rows_(rows) {}

    Params operator()(const uchar* stretch, qsizetype n) {
        if (rows_.level != ImageIO::pngLevelByContent) return fixedParams(rows_);
        if (bitsPerByte(stretch, n) < kFlatBitsPerByte) return {6, Z_DEFAULT_STRATEGY};
        // Grain keeps its kind down a photograph: one sample serves a few stretches.
        if (photoStretches_++ % kStretchesPerSample == 0) {
            const auto runs = sampler_.size(Z_RLE, stretch, n);
            const auto matches = sampler_.size(Z_DEFAULT_STRATEGY, stretch, n);
            photo_ = runs && matches && *matches < *runs ? Params{1, Z_DEFAULT_STRATEGY} : Params{1, Z_RLE};
        }
        return photo_;
    }

private:
    static constexpr int kStretchesPerSample = 4;
    const Rows& rows_;
    Sampler sampler_;
    Params photo_{1, Z_RLE};
    int photoStretches_ = 0;
};

// More room at the end of the chunk for deflate's output.
void grow(z_stream& z, QByteArray& chunk, qsizetype atLeast) {
    const qsizetype used = reinterpret_cast<char*>(z.next_out) - chunk.data();
    chunk.resize(chunk.size() + std::max(atLeast, chunk.size() / 4));
    z.next_out = reinterpret_cast<Bytef*>(chunk.data()) + used;
    z.avail_out = uInt(chunk.size() - used);
}

// Runs deflate until the input is used and, for a flush, until nothing is held back (zlib may keep output
// when the room ran out); grows the chunk when the room set aside is short.
bool pump(z_stream& z, QByteArray& chunk, int flush) {
    for (;;) {
        if (z.avail_out == 0) grow(z, chunk, kStretch);
        const int rc = deflate(&z, flush);
        if (flush == Z_FINISH) {
            if (rc == Z_STREAM_END) return true;
            if (rc != Z_OK && !(rc == Z_BUF_ERROR && z.avail_out == 0)) return false;
            continue;
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR) return false;
        if (z.avail_in == 0 && z.avail_out > 0) return true;
    }
}

// Changing how zlib matches ends the block under way, which needs room for it.
bool switchParams(z_stream& z, QByteArray& chunk, const Params& params) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (z.avail_out < 2 * kStretch + 1024) grow(z, chunk, 2 * kStretch + 1024);
        const int rc = deflateParams(&z, params.level, params.strategy);
        if (rc == Z_OK) return true;
        if (rc != Z_BUF_ERROR) return false;
        z.avail_out = 0; // short of room: more, and again
    }
    return false;
}

} // namespace

qsizetype chunkBound(const Rows& rows, const Band& band) {
    const qsizetype n = rows.filteredBytes(band.row0, band.row1);
    // zlib's bound for stored blocks, a block end for each change of parameters, the room a change wants,
    // the header, the flush and the chunk's length, type and CRC.
    return n + n / 1024 + (n / kStretch + 1) * 16 + 2 * kStretch + 2048;
}

void encode(const Rows& rows, Band& band) {
    band.ok = false;
    band.adler = 1;
    const qsizetype rowBytes = rows.rowBytes();
    const int stretchRows = int(std::max<qsizetype>(1, kStretch / (rowBytes + 1)));
    RowFilter filter(rows);
    Chooser choose(rows);
    std::vector<uchar> stretch(size_t(std::min(stretchRows, band.row1 - band.row0)) * size_t(rowBytes + 1));

    z_stream z{};
    Params params = fixedParams(rows);
    if (rows.level == ImageIO::pngLevelByContent) params = {6, Z_DEFAULT_STRATEGY};
    if (deflateInit2(&z, params.level, Z_DEFLATED, -15, 8, params.strategy) != Z_OK) return;
    struct End {
        z_stream& z;
        ~End() { deflateEnd(&z); }
    } end{z};

    if (band.row0 > 0) {
        // The filtered rows just before the band, as the band before it wrote them.
        const int before = int(std::min<qsizetype>(band.row0, (kWindow + rowBytes) / (rowBytes + 1)));
        std::vector<uchar> dictionary(size_t(rows.filteredBytes(band.row0 - before, band.row0)));
        filter.run(band.row0 - before, band.row0, dictionary.data());
        const qsizetype n = std::min<qsizetype>(kWindow, qsizetype(dictionary.size()));
        if (deflateSetDictionary(&z, dictionary.data() + dictionary.size() - size_t(n), uInt(n)) != Z_OK)
            return;
    }

    QByteArray& chunk = band.chunk;
    chunk.resize(std::max(chunk.capacity(), chunkBound(rows, band)));
    qsizetype head = 8; // length and type, filled in at the end
    if (band.first) {
        chunk[8] = char(0x78); // deflate, 32 KiB window
        chunk[9] = char(0x9C);
        head = 10;
    }
    z.next_out = reinterpret_cast<Bytef*>(chunk.data()) + head;
    z.avail_out = uInt(chunk.size() - head);

    for (int y = band.row0; y < band.row1; y += stretchRows) {
        const int y1 = std::min(band.row1, y + stretchRows);
        const qsizetype n = rows.filteredBytes(y, y1);
        filter.run(y, y1, stretch.data());
        band.adler = adler32_z(band.adler, stretch.data(), size_t(n));
        const Params want = choose(stretch.data(), n);
        if (!(want == params)) {
            if (!switchParams(z, chunk, want)) return;
            params = want;
        }
        z.next_in = stretch.data();
        z.avail_in = uInt(n);
        if (!pump(z, chunk, Z_NO_FLUSH)) return;
    }
    if (!pump(z, chunk, band.last ? Z_FINISH : Z_SYNC_FLUSH)) return;

    const qsizetype used = reinterpret_cast<char*>(z.next_out) - chunk.constData();
    // The last chunk's length counts the Adler-32 the caller adds.
    const quint32 length = quint32(used - 8 + (band.last ? 4 : 0));
    const char lengthAndType[8] = {
        char(length >> 24), char(length >> 16), char(length >> 8), char(length), 'I', 'D', 'A', 'T'};
    std::memcpy(chunk.data(), lengthAndType, 8);
    band.crc = crc32_z(0, reinterpret_cast<const Bytef*>(chunk.constData()) + 4, size_t(used - 4));
    chunk.resize(used);
    if (!band.last) {
        const char crc[4] = {char(band.crc >> 24), char(band.crc >> 16), char(band.crc >> 8), char(band.crc)};
        chunk.append(crc, 4);
    }
    band.ok = true;
}

} // namespace png
