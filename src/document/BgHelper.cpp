// Colour maps, noise fields and the displacement steps of the mesh textures.
#include "document/BgHelper.h"

#include "analysis/PixelMagic.h"
#include "core/Telemetry.h"
#include "platform/Noise.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

// Diagnostic lines, off by default: QT_LOGGING_RULES="glimra.backdrop.info=true" shows them.
Q_LOGGING_CATEGORY(lcBgHelper, "glimra.backdrop", QtWarningMsg)

namespace {

// setPixel, shiftPixels and shiftGradient address pixels as four bytes with red first, so images
// are brought to this layout before their bytes are touched.
constexpr QImage::Format kFormat = QImage::Format_RGBA8888_Premultiplied;

// Each channel must already lie in 0 to 255: nothing is masked here, and a larger value would
// spill into the next channel's byte.
quint32 pack(int r, int g, int b) {
    return quint32(r) | quint32(g) << 8 | quint32(b) << 16 | 255u << 24;
}

std::array<double, 3> rgb(const QColor& color) {
    // An invalid colour counts as black. Alpha is dropped in either case, so maps are built from
    // opaque colours.
    if (!color.isValid()) return {0, 0, 0};
    const QColor c = color.toRgb();
    return {c.redF(), c.greenF(), c.blueF()};
}

// A texture's pixels written as map entries: the entry's bytes are the pixel's bytes.
void setPixel(QImage& image, int x, int y, quint32 entry) {
    uchar* p = image.scanLine(y) + size_t(x) * 4;
    p[0] = uchar(entry & 255);
    p[1] = uchar(entry >> 8 & 255);
    p[2] = uchar(entry >> 16 & 255);
    p[3] = uchar(entry >> 24 & 255);
}

// One noise field of size × size through a colour map, levels spread over the samples' own range.
std::optional<QImage> noiseField(int size, double frequency, qint64 seed, const BgHelper::ColorMap& map) {
    if (size <= 0) return std::nullopt;
    Noise::Params params;
    params.frequency = frequency;
    params.octaves = 1;
    params.persistence = 0.01;
    params.lacunarity = 1;
    // The seed is narrowed to 32 bits, so seeds that differ by a multiple of 2^32 give the same
    // field.
    params.seed = qint32(seed);
    const std::vector<float> values = Noise::map(params, size, size);
    double lo = 1e9, hi = -1e9;
    for (const float v : values) {
        lo = std::min<double>(lo, v);
        hi = std::max<double>(hi, v);
    }
    // A flat field would divide by zero below; with this span of 1 its samples all take level 0.
    if (hi <= lo) hi = lo + 1;
    QImage image(size, size, kFormat);
    if (image.isNull()) return std::nullopt;
    for (int i = 0; i < size * size; ++i) {
        // Truncation leaves level 255 to the very highest samples. With samples from -0.5 to 0.5,
        // a sample of 0 gives 127.5 and so level 127.
        const int level = std::clamp(int((values[size_t(i)] - lo) / (hi - lo) * 255), 0, 255);
        setPixel(image, i % size, i / size, map[size_t(level)]);
    }
    return image;
}

BgHelper::ColorMap greyMap() {
    return BgHelper::gradientMap({PixelMagic::colorFromHex(QStringLiteral("#000000"), 1),
                                  PixelMagic::colorFromHex(QStringLiteral("#FFFFFF"), 1)},
                                 {0, 1});
}

// Multiplying before dividing keeps the precision of the whole-number arithmetic. With maxShift
// 26, red 0 gives -13, red 128 gives 13 - 13 = 0 and red 255 gives 13.
int displacement(const uchar* templatePixel, int maxShift) {
    return maxShift * int(templatePixel[0]) / 255 - maxShift / 2;
}

} // namespace

// Walks the 256 positions upwards once, moving to the next pair of stops as it reaches them, so
// the stops are expected in ascending order.
BgHelper::ColorMap BgHelper::gradientMap(const QList<QColor>& colors, const QList<double>& stops) {
    ColorMap map{};
    QList<double> s = stops;
    // Three colours with the single stop 0.5 become 0, 0.5, 1, and two colours without stops
    // become 0, 1. The size is tested again before the append, so one colour without stops ends
    // with the single stop 0 and fills the whole map.
    if (s.size() < colors.size() && (s.isEmpty() || s.first() != 0)) s.prepend(0);
    if (s.size() < colors.size() && (s.isEmpty() || s.last() != 1)) s.append(1);
    // The empty list must be turned away here because colors[0] is read next.
    if (s.size() != colors.size() || colors.isEmpty()) {
        qCInfo(lcBgHelper, "\nWRONG number of stops and colors\n");
        return map;
    }
    int j = 0;
    // Both ends start as the first colour, so positions before the first stop show it unmixed.
    std::array<double, 3> lower = rgb(colors[0]), upper = lower;
    double from = 0, to = 1;
    for (int k = 0; k < 256; ++k) {
        const double p = k / 255.0;
        // At most one segment is entered per entry, so when several stops are passed at once the
        // later ones take effect on the following entries. With stops 0, 0.5, 1 the first segment
        // starts at k = 0 and the second at k = 128, where p is about 0.502.
        if (j < s.size() - 1 && p >= s[j]) {
            from = s[j];
            to = s[j + 1];
            lower = upper;
            upper = rgb(colors[j + 1]);
            ++j;
        }
        // A segment of no length has no inside: it shows its upper colour.
        const double span = to - from;
        const double t = std::abs(span) > 1e-12 ? (p - from) / span : 1.0;
        int c[3];
        for (int i = 0; i < 3; ++i) {
            const double v = (lower[i] + (upper[i] - lower[i]) * t) * 255;
            // Converting a non-finite or far too large double to int is undefined, hence the
            // finite test before the cast. The clamp catches t above 1, which occurs past a last
            // stop that lies below 1.
            c[i] = std::isfinite(v) ? std::clamp(int(v), 0, 255) : 0;
        }
        map[size_t(k)] = pack(c[0], c[1], c[2]);
    }
    return map;
}

// Works by pulling: each output pixel looks up its source column in the same row, so no output
// pixel is left unset, while a source pixel may appear several times or not at all.
QImage BgHelper::shiftPixels(const QImage& img, const QImage& tpl, int maxShift) {
    const QString function = QStringLiteral("shiftPixels(img:tpl:maxShift:)");
    // Two null images have equal sizes and pass this test, which is why the null test follows
    // separately.
    if (img.size() != tpl.size()) {
        Telemetry::shared().oops(function, QStringLiteral("Image and Template size mismatch"));
        return img;
    }
    if (img.isNull()) {
        Telemetry::shared().oops(function, QStringLiteral("Unable to get image data"));
        return img;
    }
    const QImage source = img.convertToFormat(kFormat), shape = tpl.convertToFormat(kFormat);
    QImage out(img.size(), kFormat);
    if (out.isNull() || source.isNull() || shape.isNull()) {
        Telemetry::shared().oops(function, QStringLiteral("Unable to create context"));
        return img;
    }
    const int w = img.width(), h = img.height();
    for (int i = 0; i < h; ++i) {
        const uchar* src = source.constScanLine(i);
        const uchar* t = shape.constScanLine(i);
        quint32* dst = reinterpret_cast<quint32*>(out.scanLine(i));
        for (int j = 0; j < w; ++j) {
            // Near the sides the clamp repeats the border pixel: column 5 with a displacement of
            // -13 reads column 0.
            const int column = std::clamp(j + displacement(t + size_t(j) * 4, maxShift), 0, w - 1);
            dst[j] = reinterpret_cast<const quint32*>(src)[column];
        }
    }
    return out;
}

std::optional<QImage> BgHelper::shiftGradient(const ColorMap& cmap, const QImage& tpl, int maxShift) {
    const QString function = QStringLiteral("shiftGradient(cmap:tpl:maxShift:)");
    const QImage shape = tpl.convertToFormat(kFormat);
    if (shape.isNull()) {
        Telemetry::shared().oops(function, QStringLiteral("Unable to get image data"));
        return std::nullopt;
    }
    const int w = shape.width(), h = shape.height();
    QImage out(w, h, kFormat);
    if (out.isNull()) {
        Telemetry::shared().oops(function, QStringLiteral("Unable to create output context"));
        return std::nullopt;
    }
    for (int i = 0; i < h; ++i) {
        const uchar* t = shape.constScanLine(i);
        for (int j = 0; j < w; ++j) {
            // The height cannot be 0 here, as a null template was turned away above. For height 80
            // and maxShift 53, row 40 under red 128 has displacement 26 - 26 = 0 and index 40 *
            // 255 / 80 = 127.
            int index = (i + displacement(t + size_t(j) * 4, maxShift)) * 255 / h;
            if (index < 1) index = 0;
            if (index > 254) index = 255;
            // Forcing alpha makes the all-0 map come out as opaque black; noiseField writes
            // entries unchanged, so there the same map gives transparent pixels.
            setPixel(out, j, i, cmap[size_t(index)] | 255u << 24);
        }
    }
    return out;
}

std::optional<QImage> BgHelper::noiseTexture(int size, const QList<QColor>& colors,
                                             const QList<double>& stops, qint64 seed) {
    // size / 2 below is a whole-number division, so size 1 would divide by zero.
    if (size <= 1) return std::nullopt;
    const ColorMap map = gradientMap(colors, stops);
    const std::optional<QImage> colour = noiseField(size, 1.0 / (size / 2), seed, map);
    // For an even size both fields have the same frequency, so the seed offset is what sets the
    // displacement field apart from the colour field.
    const std::optional<QImage> shape = noiseField(size, 1.0 / (0.5 * size), seed + 1000, greyMap());
    if (!colour || !shape) return std::nullopt;
    const QImage shifted = shiftPixels(*colour, *shape, size / 3);
    // When the blur cannot be made, the plain colour field is returned instead, neither displaced
    // nor cropped, so callers can receive size × size pixels.
    if (const std::optional<QImage> done = blurCrop(shifted, size * 0.0375)) return done;
    return colour;
}

std::optional<QImage> BgHelper::noiseGradient(int size, const QList<QColor>& colors,
                                              const QList<double>& stops, qint64 seed) {
    if (size <= 0) return std::nullopt;
    const ColorMap map = gradientMap(colors, stops);
    const std::optional<QImage> shape = noiseField(size, 1.0 / (size / 1.3), seed + 1000, greyMap());
    if (!shape) return std::nullopt;
    // For size 80 the range is 53, so rows move by -26 to 27, about a third of the height either
    // way. Unlike noiseTexture, a failure from here on has no fallback image.
    const std::optional<QImage> shifted = shiftGradient(map, *shape, (2 * size) / 3);
    if (!shifted) return std::nullopt;
    return blurCrop(*shifted, size * 0.0375);
}
