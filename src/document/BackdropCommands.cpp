// What the user does to the backdrop as a whole: switching it on and off, a new texture, reversed
// colours, the smart adjust, the backdrop's keys, and the canvas colour taken from the screenshot's border.
#include "document/Backdrop.h"

#include "analysis/PixelMagic.h"
#include "core/Settings.h"
#include "core/Str.h"
#include "core/Telemetry.h"
#include "core/TimingProbes.h"
#include "document/Document.h"
#include "document/KeyEvt.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int kRightBracket = 30, kLeftBracket = 33, kApostrophe = 39;

// The shortest decimal text that reads back to the same double (1 − 0.8 → 0.19999999999999996).
QString shortest(double v) {
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

} // namespace

Backdrop::SwitchOn Backdrop::switchOn(const QString& method) {
    // Checked before anything changes, so a refusal leaves the configuration and the undo history
    // alone. It also applies to a backdrop that is already on.
    if (canvasMegapixels() > 15) return SwitchOn::TooLarge;
    CanvasView& view = doc_.view();
    if (c.isOn == 1) {
        view.backdropShown();
        view.repaintNow(false);
        return SwitchOn::Shown;
    }
    // The stored settings must be in c before setup(), which builds everything from it.
    applyPreset(QJsonObject::fromVariantMap(Str::jsonObject(Settings::shared().bdrConfig())));
    setup(false);
    view.backdropShown();
    Telemetry::shared().event("backdrop:on",
                              {{"method", method}, {"backdrop", c.name}, {"canvasmp", canvasMegapixels()}});
    doc_.undo.record("");
    view.repaintNow(false);
    return SwitchOn::SwitchedOn;
}

void Backdrop::reset() {
    padBT = padBB = padBL = padBR = 0;
    padCT = padCB = padCL = padCR = 0;
    c.inset = -1;
    c.isOn = 0;
    c.innerRadius = 0;
    c.outerRadius = 0;
    {
        std::lock_guard<std::mutex> lock(bestCanvasColorLock);
        // A real key contains spaces, so an empty one matches no crop and the next
        // bestCanvasColor() computes the colour again.
        cachedCrop.clear();
    }
    // Runs after the inset is back to automatic, so only annotations that stick out can still
    // claim padding.
    updateCanvasPaddings();
}

void Backdrop::randomize(const QString& method) {
    if (c.isOn != 1) return;
    // drawMesh() makes its texture from the seed, so a full setup is needed to show the change.
    c.seed = Config::randomSeed();
    setup(false);
    Telemetry::shared().eventDedup("backdrop:randomize", {{"method", method}});
    doc_.undo.record("");
}

QString Backdrop::reversedColors(const QString& colors) {
    QStringList pieces = colors.split(',', Qt::SkipEmptyParts);
    std::reverse(pieces.begin(), pieces.end());
    return pieces.join(',');
}

QString Backdrop::reversedStops(const QString& stops) {
    QStringList out;
    for (const QString& piece : stops.split(',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const double s = piece.trimmed().toDouble(&ok);
        // Prepending reverses the order while 1 - s mirrors the position: "0.2,0.5" becomes
        // "0.5,0.8". An unreadable item counts as 0 and so becomes 1.0.
        out.prepend(ok ? shortest(1 - s) : QStringLiteral("1.0"));
    }
    return out.join(',');
}

void Backdrop::reverseColors() {
    // Colours and stops must be turned together; reversing only one would pair the colours with
    // the wrong positions.
    c.colors = reversedColors(c.colors);
    c.stops = reversedStops(c.stops);
    setup(false);
    doc_.undo.record("");
}

void Backdrop::smartAdjust() {
    if (!doc_.imgSource) return;
    CropTool& crop = doc_.selection;
    Rect r = doc_.source;
    timerStart("Smart Adjust");
    const QImage& img = *doc_.imgSource;
    const auto px = PixelMagic::PixelView::of(img, img.constBits(), img.bytesPerLine());
    // Each call starts from the rectangle the one before returned, so the four edges are settled
    // one after another.
    r = PixelMagic::snapMinX(px, doc_.crop, r);
    r = PixelMagic::snapMaxX(px, doc_.crop, r);
    r = PixelMagic::snapMinY(px, doc_.crop, r);
    r = PixelMagic::snapMaxY(px, doc_.crop, r);
    timerEnd("Smart Adjust");
    const double s = scale();
    // One scale unit of air on each side: with a scale of 2, x1 moves left by 2 and the width
    // grows by 4. This can reach past the image, hence the clamping below.
    const Rect grown(r.x1 - s, r.y1 - s, r.width + 2 * s, r.height + 2 * s);
    crop.on = true;
    if (grown.width > 0 && grown.height > 0) {
        crop.selection = grown;
        crop.clampToImage();
        for (CropTool::Edge e : {CropTool::Edge::X, CropTool::Edge::X2, CropTool::Edge::Y, CropTool::Edge::Y2})
            crop.clampEdge(e);
    } else {
        crop.selection = r;
    }
    // The crop has to be applied before the paddings are computed, because they depend on the
    // image area it leaves.
    doc_.view().cropToSelection(true);
    c.inset = 32;
    updateCanvasPaddings();
    // The crop and the margin are one step back.
    doc_.undo.record("");
    doc_.view().repaintNow(false);
}

void Backdrop::handleKey(int code, quint32 modifiers, const std::optional<QString>& chars) {
    const QString name = "hotkey:" + keyName(code, KeyEvt{code, modifiers, std::nullopt}.flags());
    const bool bracket = code == kRightBracket || code == kLeftBracket;
    // Either the typed character or the key code is enough, so an event without characters still
    // works. randomize() does nothing while the backdrop is off.
    if ((chars && chars->toLower() == QStringLiteral("'")) || code == kApostrophe) randomize(name);
    if (bracket) {
        // With the backdrop off there is no shadow to change, and the key leaves without an undo
        // entry.
        if (c.isOn != 1) return;
        // Rounded, so that steps of 0.1 land on 0 exactly rather than on a faint leftover shadow.
        const double k = std::round((c.shadowIntensity + (code == kRightBracket ? 0.1 : -0.1)) * 1e6) / 1e6;
        c.shadowIntensity = std::clamp(k, 0.0, 1.0);
        saveConfig();
        Telemetry::shared().eventDedup("backdrop:shadow", {{"method", name}});
        // Shown at once, not at the next repaint.
        doc_.view().requestRepaint(1);
    }
    doc_.undo.record("");
}

QColor Backdrop::dominantBorderColor(const uchar* pixels, qsizetype bytesPerRow, int x0, int y0, int w, int h) {
    // The step in whole pixels, padding included; it can be larger than the width of the image.
    const qsizetype perRow = bytesPerRow / 4;
    const auto at = [&](int col, int row) { return pixels + (row * perRow + col) * 4; };
    if (w <= 0 || h <= 0) return QColor(0, 0, 0);
    // One pixel, the left end of the last row, stands for the whole border: an alpha of 249 or
    // less makes the result clear without counting.
    if (at(x0, y0 + h - 1)[3] <= 249) return Qt::transparent;
    QHash<RGBColor, qint64> counts;
    const auto count = [&](int col, int row) {
        const uchar* p = at(col, row);
        ++counts[RGBColor{p[2], p[1], p[0]}];
    };
    // The corners are counted here and again in the loop over the rows, so they weigh double.
    for (int col = x0; col <= x0 + w - 1; ++col) {
        count(col, y0 + h - 1);
        count(col, y0);
    }
    for (int row = y0 + h - 1; row >= y0; --row) {
        count(x0, row);
        count(x0 + w - 1, row);
    }
    std::vector<std::pair<RGBColor, qint64>> sorted;
    sorted.reserve(size_t(counts.size()));
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) sorted.push_back({it.key(), it.value()});
    // Going from frequent to rare makes the common colours found the groups and the rare shades
    // join them.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<std::pair<RGBColor, qint64>> groups;
    for (const auto& [color, n] : sorted) {
        int best = -1, bestD = 0;
        for (int g = 0; g < int(groups.size()); ++g) {
            const RGBColor& f = groups[size_t(g)].first;
            // A weighted difference in which green counts most. White against (225, 225, 225)
            // gives (90 + 150 + 60) / 10 = 30 and joins; against (215, 215, 215) it gives 40 and
            // starts its own group.
            const int d = (3 * std::abs(int(color.red) - f.red) + 5 * std::abs(int(color.green) - f.green) +
                           2 * std::abs(int(color.blue) - f.blue)) /
                          10;
            if (best < 0 || d < bestD) {
                best = g;
                bestD = d;
            }
        }
        if (best >= 0 && bestD <= 39)
            groups[size_t(best)].second += n;
        else
            groups.push_back({color, n});
    }
    if (groups.empty()) return QColor(0, 0, 0);
    size_t top = 0;
    // Looked up again because merging can lift a later group above the first. On a tie the earlier
    // group wins.
    for (size_t g = 1; g < groups.size(); ++g)
        if (groups[g].second > groups[top].second) top = g;
    const RGBColor& f = groups[top].first;
    return QColor(f.red, f.green, f.blue);
}

QColor Backdrop::bestCanvasColor() {
    const Rect& crop = doc_.crop;
    const auto text = [](double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); };
    const QString key = text(crop.x1) + ' ' + text(crop.y1) + ' ' + text(crop.width) + ' ' + text(crop.height);
    {
        std::lock_guard<std::mutex> cache(bestCanvasColorLock);
        if (key == cachedCrop) return cachedCanvasColor;
    }
    // White is only a provisional answer here and is not cached, so a later call can still find
    // the real colour.
    if (!doc_.imgPrecompiled) return QColor(255, 255, 255);
    timerStart("bestCanvasColor");
    // The cache lock is never held while the image lock is being taken: a reader holding the image lock
    // may ask the cache meanwhile.
    std::lock_guard<std::mutex> image(doc_.lockImageData);
    {
        std::lock_guard<std::mutex> cache(bestCanvasColorLock);
        // Another thread may have computed the same crop while this one waited for the image lock.
        if (key == cachedCrop) {
            timerEnd("bestCanvasColor");
            return cachedCanvasColor;
        }
    }
    const int x0 = int(crop.x1), y0 = int(crop.y1), w = int(crop.width), h = int(crop.height);
    // The screenshot's own bits: the loader replaces them only under the image lock held here.
    const QImage* src = doc_.imgSource ? &*doc_.imgSource : nullptr;
    // dominantBorderColor() reads four bytes per pixel without bounds checks, so the depth and the
    // whole crop are verified first.
    const bool fits = src && src->depth() == 32 && x0 >= 0 && y0 >= 0 && x0 + w <= src->width() &&
                      y0 + h <= src->height();
    if (!fits) {
        timerEnd("bestCanvasColor");
        return QColor(255, 255, 255);
    }
    const QColor color = dominantBorderColor(src->constBits(), src->bytesPerLine(), x0, y0, w, h);
    {
        std::lock_guard<std::mutex> cache(bestCanvasColorLock);
        // Key and colour change under one lock, so no reader sees the new key with the old colour.
        cachedCrop = key;
        cachedCanvasColor = color;
    }
    timerEnd("bestCanvasColor");
    return color;
}

QVariantMap Backdrop::telemetryProps() const {
    QVariantMap props{{"insetmax", std::max({padCT, padCB, padCL, padCR})}};
    // With the backdrop off only the largest canvas padding is reported, since annotations can
    // cause one without a backdrop.
    if (c.isOn != 1) return props;
    props.insert("backdrop", c.name);
    props.insert("mode", c.mode);
    props.insert("padding", std::round(c.padding));
    // Two decimals are kept: 16:9 is reported as 1.78.
    props.insert("ratio", std::round(c.ratio * 100) / 100);
    props.insert("shadow", std::round(c.shadowIntensity * 100) / 100);
    return props;
}
