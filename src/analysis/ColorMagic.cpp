/*
 * Reduces many colours to a few representative ones. An image is shrunk and its pixels filtered, a
 * list of texts is parsed and filtered, and both fill the same table of packed colours and counts.
 * The shared clustering then drops rare colours, sorts by frequency, merges near ones into earlier
 * clusters, cuts the number of clusters and sorts again. The order of these steps decides which
 * colours found clusters and which survive.
 */
#include "analysis/ColorMagic.h"

#include "analysis/AnalysisLog.h"
#include "analysis/PixelMagic.h"
#include "core/TimingProbes.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kScale = 0.2;
constexpr int kMinAlpha = 150;
// Limits for the sum of the three 8-bit channels, both inclusive: a pixel at 49 or 749 is still
// counted.
constexpr int kMinSum = 49, kMaxSum = 749;
constexpr int kMinSpread = 10;
constexpr qsizetype kMaxColors = 500;
constexpr double kMergeDistance = 0.2;
constexpr double kMinColourfulness = 0.1;

} // namespace

QString ColorMagic::ColorFrequency::text() const {
    return "Color: " + color().name() + " - Frequency: " + QString::number(frequency);
}

void ColorMagic::sortByFrequency(QList<ColorFrequency>& list) {
    std::stable_sort(list.begin(), list.end(), [](const ColorFrequency& a, const ColorFrequency& b) {
        return a.frequency > b.frequency;
    });
}

std::optional<QImage> ColorMagic::resizeImage(const QImage& image, int width, int height) {
    if (image.isNull() || width <= 0 || height <= 0) return std::nullopt;
    // The dominant-colour scan steps through this result four bytes at a time, red first, so the
    // format must stay in line with it.
    QImage out = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (out.isNull()) return std::nullopt;
    // Only labels the pixels with the source's colour space; no values are converted.
    out.setColorSpace(image.colorSpace());
    return out;
}

std::optional<QImage> ColorMagic::scaleImage(const QImage& image, double factor) {
    // A side can round to zero, which resizeImage refuses: at a factor of 0.2 a width of 2 gives
    // 0, while 3 gives 1.
    return resizeImage(image, int(std::round(image.width() * factor)),
                       int(std::round(image.height() * factor)));
}

QList<QColor> ColorMagic::dominantColors(const QImage& image, int clusters, int areaThreshold) {
    const std::optional<QImage> small = scaleImage(image, kScale);
    if (!small) {
        qCInfo(lcAnalysis).noquote() << "Error while resizing the image";
        return {};
    }
    timerStart("Color get");
    Counts counts;
    counts.reserve(size_t(small->width()) * size_t(small->height()) / 8);
    for (int y = 0; y < small->height(); ++y) {
        const uchar* p = small->constScanLine(y);
        for (int x = 0; x < small->width(); ++x, p += 4) {
            const int r = p[0], g = p[1], b = p[2];
            // Alpha must be at least 151. The channels are premultiplied, so the limits below see
            // translucent pixels darker than their plain colour.
            if (p[3] <= kMinAlpha) continue;
            const int sum = r + g + b;
            if (sum < kMinSum || sum > kMaxSum) continue;
            // Greys have nearly equal channels: (100, 105, 110) spreads by 10 and is dropped,
            // (100, 105, 111) is kept.
            if (std::max({r, g, b}) - std::min({r, g, b}) <= kMinSpread) continue;
            ++counts[pack(r, g, b)];
        }
    }
    timerEnd("Color get");
    return dominantColorFrequencies(counts, clusters, qint64(small->width()) * small->height(),
                                    areaThreshold);
}

QList<QColor> ColorMagic::dominantColors(const QStringList& hexColors, int clusters) {
    Counts counts;
    for (const QString& text : hexColors) {
        const QColor c = hexToCGColor(text, 1);
        const int hi = std::max({c.red(), c.green(), c.blue()});
        const int lo = std::min({c.red(), c.green(), c.blue()});
        // Black would make the next line divide zero by zero. Unreadable texts also end here,
        // because the reader turns them into black.
        if (hi == 0 && lo == 0) continue;
        // The spread is relative to brightness: (200, 170, 160) gives 40 / 360 = 0.11 and stays,
        // (200, 180, 170) gives 30 / 370 = 0.08 and goes.
        if (double(hi - lo) / double(hi + lo) <= kMinColourfulness) continue;
        ++counts[pack(c.red(), c.green(), c.blue())];
    }
    return dominantColorFrequencies(counts, clusters, hexColors.size(), 0);
}

QList<QColor> ColorMagic::dominantColorFrequencies(const Counts& counts, int clusters, qint64 area,
                                                   int areaThreshold) {
    // The fraction is cut off: an area of 125000 gives 12, so a colour needs 13 sightings. Below
    // 10000 the minimum is 0 and one sighting is enough.
    const qint64 minimum = qint64(double(area) * 0.0001);
    std::vector<std::pair<quint32, qint64>> kept;
    for (const auto& entry : counts)
        if (entry.second > minimum) kept.push_back(entry);
    // The counts come in no order; order them by colour first so equal frequencies always sort alike.
    std::sort(kept.begin(), kept.end());
    QList<ColorFrequency> list;
    list.reserve(qsizetype(kept.size()));
    for (const auto& [rgb, count] : kept)
        list.append(
            {(rgb & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, ((rgb >> 16) & 255) / 255.0, double(count)});
    sortByFrequency(list);
    // Bounds the merge below, which compares each colour with every cluster so far.
    if (list.size() > kMaxColors) list.resize(kMaxColors);

    QList<ColorFrequency> merged;
    // Colours arrive most frequent first, so a cluster keeps the colour of its most frequent
    // member. The limit of 0.2 equals 51 steps of 255 summed over the channels: (200, 40, 40) and
    // (190, 60, 50) differ by 40 and merge.
    for (const ColorFrequency& c : list) {
        ColorFrequency* nearest = nullptr;
        double best = 0;
        for (ColorFrequency& m : merged) {
            const double d = std::fabs(c.r - m.r) + std::fabs(c.g - m.g) + std::fabs(c.b - m.b);
            if (!nearest || d < best) {
                nearest = &m;
                best = d;
            }
        }
        // A merged colour adds one to its cluster, not its own count.
        if (nearest && best < kMergeDistance)
            nearest->frequency += 1;
        else
            merged.append(c);
    }
    // The cut comes before the second sort, so clusters survive by founding order; the weight
    // gained from merging only reorders those left. A negative number gives an empty list.
    if (clusters < merged.size()) merged.resize(std::max(clusters, 0));
    sortByFrequency(merged);
    QList<QColor> out;
    for (const ColorFrequency& c : merged)
        if (c.frequency > double(areaThreshold)) out.append(c.color());
    return out;
}

QColor ColorMagic::hexToCGColor(const QString& text, double alpha) {
    const QColor fallback(0, 0, 0, 255);
    // Every '#' goes, wherever it stands, but only outer spaces do, so a text with a space inside
    // is refused.
    const QString t = QString(text).remove('#').toUpper().trimmed();
    if (t.size() != 6) return fallback;
    static const QString allowed = QStringLiteral("ABCDEF01234567890");
    bool ok = true;
    for (const QChar ch : t)
        if (!allowed.contains(ch)) {
            qCInfo(lcAnalysis).noquote() << t;
            ok = false;
        }
    if (!ok) return fallback;
    // "FF8000" becomes 255, 128 and 0, taken from the high byte down.
    const uint n = t.toUInt(nullptr, 16);
    return QColor::fromRgbF(((n >> 16) & 255) / 255.0f, ((n >> 8) & 255) / 255.0f, (n & 255) / 255.0f,
                            float(alpha));
}

QString cg2hex(const QColor& color) {
    return PixelMagic::hexString(color);
}
