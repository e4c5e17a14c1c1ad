/*
 * Turns colours into texts and back, and reads colours out of screenshot pixels. The pixel readers
 * get positions in a crop with y up while the buffer's rows run from the top, so each flips the
 * row and adds the crop's origin before sourcePixel() checks the bounds. They first ask CropPixels
 * whether the crop fits the view and answer with a fixed fallback colour if not. pixelColor() and
 * avgColorFast() finish in convertColorSpaces(), whereas detectBG() returns the stored values. The
 * remaining functions work on colour values without touching pixels.
 */
#include "analysis/PixelMagic.h"

#include "analysis/CropPixels.h"
#include "analysis/OKLCH.h"
#include "core/Settings.h"
#include "core/Telemetry.h"

#include <QColorSpace>
#include <QColorTransform>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace {

// Pads to two digits but does not cut longer values, so callers pass 0-255: 5 gives "05", 194
// gives "C2".
QString hex2(long v) {
    return QString::asprintf("%02lX", v);
}
QString fixed2(double v) {
    return QString::asprintf("%0.2F", v);
}
long roundAway(double v) {
    return long(std::round(v));
}

// The bytes (b, g, r, a) of a source pixel, or null when the position is outside the buffer.
const uchar* sourcePixel(const PixelMagic::PixelView& source, long column, long row) {
    if (!source.bits) return nullptr;
    if (column < 0 || row < 0 || column >= source.width || row >= source.height) return nullptr;
    // Also keeps the read inside the row when bytesPerRow is smaller than the width would need.
    if ((column + 1) * 4 > source.bytesPerRow) return nullptr;
    return source.bits + row * source.bytesPerRow + column * 4;
}

} // namespace

QString PixelMagic::hexString(const QColor& color) {
    if (!color.isValid()) return "#000000";
    const QColor c =
        color.spec() == QColor::Rgb || color.spec() == QColor::ExtendedRgb ? color : color.toRgb();
    // Components are scaled to 0-255 and rounded, not truncated, so a value stored a hair below a
    // whole byte still gives that byte.
    const auto part = [](double f) { return hex2(roundAway(float(f * 255.0))); };
    return "#" + part(c.redF()) + part(c.greenF()) + part(c.blueF());
}

QColor PixelMagic::colorFromHex(const QString& text, double alpha) {
    static const QRegularExpression sixDigits("^[A-F0-9]{6}$");
    const QString t = QString(text).remove('#').toUpper().trimmed();
    // The fallback ignores the alpha argument and is opaque.
    if (!sixDigits.match(t).hasMatch()) return QColor(0, 0, 0, 255);
    const uint n = t.toUInt(nullptr, 16);
    QColor c;
    c.setRgbF(((n >> 16) & 255) / 255.0f, ((n >> 8) & 255) / 255.0f, (n & 255) / 255.0f, float(alpha));
    return c;
}

const QList<QStringList>& PixelMagic::colorFormats() {
    // The first row doubles as the fallback of formatColor(), and the ids are compared with the
    // stored setting, so renaming one sends its users back to that fallback. Each placeholder used
    // in a template needs an entry in formatColor(), or it stays in the text as it is.
    static const QList<QStringList> rows = {
        {"HEX", "HEX #FFC200", "#%rh%gh%bh", "#%rh%gh%bh", "102"},
        {"HEXno", "HEX FFC200", "%rh%gh%bh", "%rh%gh%bh", "102"},
        {"RGBA", "CSS rgba(255, 194, 0, 1)", "%rd, %gd, %bd", "rgba(%rd, %gd, %bd, 1)", "112"},
        {"RGB1", "RGB (1.00, 0.76, 0.00)", "%rf, %gf, %bf", "(%rf, %gf, %bf)", "120"},
        {"Android", "Android 0xFFFFC200", "0xFF%rh%gh%bh", "0xFF%rh%gh%bh", "112"},
        {"UIColor", "UIColor (red: 1.00, gre...", "%rf, %gf, %bf",
         "UIColor(red: %rf, green: %gf, blue: %bf, alpha: 1.00)", "120"},
        {"CSharp", "C# Color.fromArgb()", "%rd, %gd, %bd", "Color.fromArgb(%rd, %gd, %bd);", "112"},
        {"OKLCH", "OKLCH", "L%ld C%cd H%hd", "oklch(%lf% %cf %hf)", "112"},
    };
    return rows;
}

std::pair<QString, QString> PixelMagic::formatColor(int r, int g, int b) {
    QList<std::pair<QString, QString>> subs = {
        {"%rh", hex2(r)},
        {"%gh", hex2(g)},
        {"%bh", hex2(b)},
        {"%rd", QString::number(r)},
        {"%gd", QString::number(g)},
        {"%bd", QString::number(b)},
        {"%rf", fixed2(r / 255.0)},
        {"%gf", fixed2(g / 255.0)},
        {"%bf", fixed2(b / 255.0)},
    };
    const QString id = Settings::shared().colorFormat();
    QStringList row = colorFormats().first();
    for (const QStringList& candidate : colorFormats())
        if (candidate[0] == id) {
            row = candidate;
            break;
        }
    // The OKLCH placeholders are filled in just for this row, which saves the conversion for the
    // other notations. The display text shows chroma times 100 as a whole number, while the copy
    // text has the plain value with two decimals.
    if (row[0].contains("OKLCH")) {
        const auto lch = OKLCH::fromSRGB(r, g, b);
        subs.append({{"%ld", QString::number(roundAway(lch[0] * 100))},
                     {"%cd", QString::number(roundAway(lch[1] * 100))},
                     {"%hd", QString::number(roundAway(lch[2]))},
                     {"%lf", fixed2(lch[0] * 100)},
                     {"%cf", fixed2(lch[1])},
                     {"%hf", fixed2(lch[2])}});
    }
    QString display = row[2], copy = row[3];
    // No inserted value contains a percent sign, so a replacement cannot create a new placeholder
    // and the order of the list does not matter.
    for (const auto& [key, value] : subs) {
        display.replace(key, value);
        copy.replace(key, value);
    }
    return {display, copy};
}

PixelMagic::Sample PixelMagic::convertColorSpaces(int r, int g, int b, const QColorSpace& space) {
    QColor color = QColor::fromRgbF(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f);
    // An image without a colour profile is sRGB, as Qt itself reads it.
    if (space.isValid() && space != QColorSpace(QColorSpace::SRgb)) {
        // If the conversion fails, the error is reported and the unconverted values are used.
        const QColor converted = space.transformationToColorSpace(QColorSpace::SRgb).map(color);
        if (converted.isValid())
            color = converted;
        else
            Telemetry::shared().oops("convertColorSpaces(r:g:b:)", "Color conversion failed");
    }
    // Rounds and clamps, so that pack(), which keeps just the low 8 bits, cannot wrap a component
    // outside 0-1. For example 255, 194, 0 packs to 0x00C2FF, red lowest.
    const auto byte = [](float f) { return int(std::clamp(roundAway(f * 255.0), 0L, 255L)); };
    const int cr = byte(color.redF()), cg = byte(color.greenF()), cb = byte(color.blueF());
    return {pack(cr, cg, cb), QColor(cr, cg, cb)};
}

PixelMagic::Sample PixelMagic::pixelColor(const PixelView& source, const Rect& crop, double x, double y) {
    const Sample fallback{0, QColor(0, 0, 0)};
    // A crop left from another screenshot would read the wrong pixels: no answer instead.
    if (!CropPixels(source, crop).fits()) return fallback;
    const long w = long(crop.width), h = long(crop.height);
    const long column = long(std::floor(x));
    // With h = 100, a y above 0 and up to 1 gives the bottom row 99, and y = 100 gives row 0. A y
    // of exactly 0 gives row 100, which the next test turns away.
    const long row = h - long(std::ceil(y));
    if (column < 0 || column > w - 1 || row < 0 || row > h - 1) return fallback;
    const uchar* p = sourcePixel(source, column + long(crop.x1), row + long(crop.y1));
    if (!p) return fallback;
    return convertColorSpaces(p[2], p[1], p[0], source.colorSpace);
}

PixelMagic::Sample PixelMagic::avgColorFast(const PixelView& source, const Rect& crop, const Rect& selection,
                                            const QString& mode) {
    const Sample fallback{0, QColor(0, 0, 0)};
    // Rounding to whole pixels comes before the clipping, so a selection that rounds to no width
    // or height ends in the fallback below.
    Rect r(std::round(selection.x1), std::round(selection.y1), std::round(selection.width),
           std::round(selection.height));
    r.intersect(Rect(0, 0, crop.width, crop.height));
    if (r.width == 0 || r.height == 0) return fallback;
    if (!source.bits) {
        Telemetry::shared().oops("avgColorFast(selection:mode:)", "Can't get appl.pixels");
        return fallback;
    }
    if (!CropPixels(source, crop).fits()) return fallback;
    // 64-bit sums are needed: at 255 per pixel a 32-bit int would overflow after about 8.4 million
    // pixels.
    qint64 sr = 0, sg = 0, sb = 0, count = 0;
    // 765 is the sum of a white pixel, 3 × 255. A wholly white selection never gets below it and
    // keeps the white starting values; among equally dark pixels the first one read wins.
    int best = 765;
    int dr = 255, dg = 255, db = 255;
    for (long x = long(r.x1); x < long(r.x1 + r.width); ++x) {
        for (long y = long(r.y1); y < long(r.y1 + r.height); ++y) {
            const uchar* p =
                sourcePixel(source, long(crop.x1) + x, long(crop.y1) + (long(crop.height) - 1 - y));
            if (!p) continue;
            sr += p[2];
            sg += p[1];
            sb += p[0];
            ++count;
            if (p[2] + p[1] + p[0] < best) {
                best = p[2] + p[1] + p[0];
                dr = p[2];
                dg = p[1];
                db = p[0];
            }
        }
    }
    if (mode == "darkest") return convertColorSpaces(dr, dg, db, source.colorSpace);
    if (count == 0) return fallback;
    // The mean is taken over the stored values with the fraction dropped, and converted once at
    // the end rather than per pixel.
    return convertColorSpaces(int(sr / count), int(sg / count), int(sb / count), source.colorSpace);
}

QColor PixelMagic::detectBG(const PixelView& source, const Rect& crop, const Rect& rect, int maxSamples) {
    const QColor clear(0, 0, 0, 0);
    if (!source.bits) {
        Telemetry::shared().oops("detectBG(rect:maxSamples:)", "Can't get appl.pixels");
        return clear;
    }
    if (!CropPixels(source, crop).fits() || maxSamples <= 0) return clear;
    const long cropW = long(std::floor(crop.width)), cropH = long(std::floor(crop.height));
    // Rounds outward so that partly covered pixels count, then clips to the crop.
    const long minX = std::max(0L, long(std::floor(rect.minX())));
    const long maxX = std::min(long(std::ceil(rect.maxX())), cropW);
    const long minY = std::max(0L, long(std::floor(rect.minY())));
    const long maxY = std::min(long(std::ceil(rect.maxY())), cropH);
    if (maxX <= minX || maxY <= minY) return clear;

    const long w = maxX - minX, h = maxY - minY;
    // Spreads the samples over a roughly square grid; a narrow rectangle gives its spare columns
    // to the rows. With maxSamples 100, a 200 × 50 area gets 10 × 10 samples at steps 20 and 5, a
    // 4 × 50 area 4 × 25 at steps 1 and 2. Steps round down, so the real number can be higher.
    const long side = long(std::round(std::sqrt(double(maxSamples))));
    const long columns = std::max(1L, std::min(side, w));
    const long rows = std::max(1L, std::min(long(maxSamples) / columns, h));
    const long stepX = std::max(1L, w / columns), stepY = std::max(1L, h / rows);

    std::unordered_map<quint32, long> counts;
    long transparent = 0;
    for (long y = minY; y < maxY; y += stepY) {
        for (long x = minX; x < maxX; x += stepX) {
            const uchar* p = sourcePixel(source, long(crop.x1) + x, long(crop.y1) + (cropH - 1 - y));
            if (!p || p[3] < 250) {
                ++transparent;
                continue;
            }
            ++counts[pack(p[2], p[1], p[0])];
        }
    }
    // Equals the number of positions the loops visited, each division rounded up. Of 100
    // positions, 50 transparent ones still give a colour and 51 do not.
    const long positions = std::max(1L, ((w + stepX - 1) / stepX) * ((h + stepY - 1) / stepY));
    if (positions < 2 * transparent) return clear;

    std::vector<std::pair<quint32, long>> byCount(counts.begin(), counts.end());
    // Ties go by colour value so the same picture always gives the same answer.
    std::sort(byCount.begin(), byCount.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    struct Cluster {
        int r, g, b;
        long count;
    };
    // Colours are taken from the most frequent down, so each cluster is founded by its commonest
    // colour. It keeps that colour when others join, and the answer is therefore a colour really
    // present in the picture, not a mixture.
    std::vector<Cluster> clusters;
    for (const auto& [rgb, count] : byCount) {
        const int r = rgb & 255, g = (rgb >> 8) & 255, b = (rgb >> 16) & 255;
        Cluster* nearest = nullptr;
        int best = 0;
        for (Cluster& c : clusters) {
            // A weighted difference in which green counts most, with the fraction dropped. Green
            // alone may differ by 79 (395 / 10 = 39) and still join; 80 gives 40 and founds a new
            // cluster.
            const int d = (3 * std::abs(r - c.r) + 5 * std::abs(g - c.g) + 2 * std::abs(b - c.b)) / 10;
            if (!nearest || d < best) {
                nearest = &c;
                best = d;
            }
        }
        if (nearest && best <= 39)
            nearest->count += count;
        else
            clusters.push_back({r, g, b, count});
    }
    const Cluster* winner = nullptr;
    for (const Cluster& c : clusters)
        if (!winner || c.count > winner->count) winner = &c;
    if (!winner) return clear;
    return QColor::fromRgbF(winner->r / 255.0f, winner->g / 255.0f, winner->b / 255.0f, 1.0f);
}

double PixelMagic::luminance(const QColor& c) {
    if (!c.isValid()) return 0;
    const QColor rgb = c.spec() == QColor::Rgb || c.spec() == QColor::ExtendedRgb ? c : c.toRgb();
    return 0.299 * rgb.redF() + 0.587 * rgb.greenF() + 0.114 * rgb.blueF();
}

QColor PixelMagic::saturated(const QColor& c) {
    if (!c.isValid()) return c;
    const QColor rgb = c.spec() == QColor::Rgb || c.spec() == QColor::ExtendedRgb ? c : c.toRgb();
    const double v[3] = {rgb.redF(), rgb.greenF(), rgb.blueF()};
    enum { R, G, B };
    const double r = v[R], g = v[G], b = v[B];
    // Equal red and green count as green for both the smaller and the larger.
    const int m1 = r < g ? R : G;
    const int big1 = r > g ? R : G;
    // The channels are ranked by index, so the stretched values can be written back to their
    // places. For (200, 100, 50) blue is smallest, red largest and green in the middle.
    const int minCh = b <= v[m1] ? B : m1;
    int maxCh, midCh;
    if (v[big1] > b) {
        maxCh = big1;
        midCh = b <= v[m1] ? (r > g ? G : R) : B;
    } else {
        maxCh = B;
        midCh = v[m1] >= b || r < g ? G : R;
    }
    // For the same example this is (100 - 50) / (200 - 50), about 0.33, computed on the 0-1
    // components. The floor of 0.01 prevents a division by zero when all channels are equal.
    const double mid = (v[midCh] - v[minCh]) / std::max(v[maxCh] - v[minCh], 0.01);
    double out[3] = {0, 0, 0};
    out[minCh] = 0;
    out[maxCh] = 1;
    out[midCh] = mid;
    return QColor::fromRgbF(float(out[R]), float(out[G]), float(out[B]), 1.0f);
}
