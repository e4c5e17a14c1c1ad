#include "analysis/PixelMagic.h"

#include "analysis/OKLCH.h"
#include "core/Settings.h"
#include "core/Telemetry.h"

#include <QColorSpace>
#include <QColorTransform>
#include <QRegularExpression>

#include <cmath>

namespace {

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
    if ((column + 1) * 4 > source.bytesPerRow) return nullptr;
    return source.bits + row * source.bytesPerRow + column * 4;
}

} // namespace

QString PixelMagic::hexString(const QColor& color) {
    if (!color.isValid()) return "#000000";
    const QColor c =
        color.spec() == QColor::Rgb || color.spec() == QColor::ExtendedRgb ? color : color.toRgb();
    const auto part = [](double f) { return hex2(roundAway(float(f * 255.0))); };
    return "#" + part(c.redF()) + part(c.greenF()) + part(c.blueF());
}

QColor PixelMagic::colorFromHex(const QString& text, double alpha) {
    static const QRegularExpression sixDigits("^[A-F0-9]{6}$");
    const QString t = QString(text).remove('#').toUpper().trimmed();
    if (!sixDigits.match(t).hasMatch()) return QColor(0, 0, 0, 255);
    const uint n = t.toUInt(nullptr, 16);
    QColor c;
    c.setRgbF(((n >> 16) & 255) / 255.0f, ((n >> 8) & 255) / 255.0f, (n & 255) / 255.0f, float(alpha));
    return c;
}

const QList<QStringList>& PixelMagic::colorFormats() {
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
    const QString id = Settings::shared().getString("colorFormat", "HEX");
    QStringList row = colorFormats().first();
    for (const QStringList& candidate : colorFormats())
        if (candidate[0] == id) {
            row = candidate;
            break;
        }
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
        const QColor converted = space.transformationToColorSpace(QColorSpace::SRgb).map(color);
        if (converted.isValid())
            color = converted;
        else
            Telemetry::shared().oops("convertColorSpaces(r:g:b:)", "Color conversion failed");
    }
    const auto byte = [](float f) { return int(std::clamp(roundAway(f * 255.0), 0L, 255L)); };
    const int cr = byte(color.redF()), cg = byte(color.greenF()), cb = byte(color.blueF());
    return {pack(cr, cg, cb), QColor(cr, cg, cb)};
}

PixelMagic::Sample PixelMagic::pixelColor(const PixelView& source, const Rect& crop, double x, double y) {
    const Sample fallback{0, QColor(0, 0, 0)};
    if (!source.bits) return fallback;
    const long w = long(crop.width), h = long(crop.height);
    const long column = long(std::floor(x));
    const long row = h - long(std::ceil(y));
    if (column < 0 || column > w - 1 || row < 0 || row > h - 1) return fallback;
    const uchar* p = sourcePixel(source, column + long(crop.x1), row + long(crop.y1));
    if (!p) return fallback;
    return convertColorSpaces(p[2], p[1], p[0], source.colorSpace);
}

PixelMagic::Sample PixelMagic::avgColorFast(const PixelView& source, const Rect& crop, const Rect& selection,
                                            const QString& mode) {
    const Sample fallback{0, QColor(0, 0, 0)};
    Rect r(std::round(selection.x1), std::round(selection.y1), std::round(selection.width),
           std::round(selection.height));
    r.intersect(Rect(0, 0, crop.width, crop.height));
    if (r.width == 0 || r.height == 0) return fallback;
    if (!source.bits) {
        Telemetry::shared().oops("avgColorFast(selection:mode:)", "Can't get appl.pixels");
        return fallback;
    }
    qint64 sr = 0, sg = 0, sb = 0, count = 0;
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
    return convertColorSpaces(int(sr / count), int(sg / count), int(sb / count), source.colorSpace);
}
