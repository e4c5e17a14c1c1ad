// The coloured frame around the canvas, the aspect menu's entries and the corner radii.
#include "document/Backdrop.h"

#include "core/Telemetry.h"
#include "document/Document.h"

#include <algorithm>
#include <cmath>

namespace {

// Halves away from zero.
double roundHalfAway(double v) {
    return std::round(v);
}

} // namespace

void Backdrop::applyPaddings(double ratio, double padding) {
    applyPaddings(ratio, padding, scale(), doc_.source.width, doc_.source.height);
}

// Starts from an equal frame p on every side, then widens one pair of sides to reach ratio r. It
// reads the canvas paddings, so these must be current before the call.
void Backdrop::applyPaddings(double r, double p, double scale, double width, double height) {
    // A frame is needed to reach the ratio.
    if (r > 0 && p == 0) p = 20 * scale;
    padBT = padBB = padBL = padBR = p;
    if (r <= 0) return;
    double W = width + padCL + padCR + padBL + padBR;
    if (c.minWidth > W) {
        padBL = padBR = roundHalfAway((c.minWidth - width - padCL - padCR) / 2);
        W = width + padCL + padCR + padBL + padBR;
    }
    const double H = height + padCT + padCB + padBT + padBB;
    // Only the axis that falls short is widened. A 1000 × 1000 source with p = 20 and no canvas
    // paddings has W = H = 1040; for r = 1.5 the sides become (1560 - 1000) / 2 = 280.
    if (r > W / H)
        padBL = padBR = roundHalfAway((r * H - width - padCL - padCR) / 2);
    else
        padBT = padBB = roundHalfAway((W / r - height - padCT - padCB) / 2);
}

Backdrop::Aspect Backdrop::aspectFor(const QString& title) {
    const QString t = title.toLower();
    static const struct {
        const char* keyword;
        Aspect aspect;
    } keywords[] = {{"twi", {1.777777778, 1200}},
                    {"you", {1.777777778, 1280}},
                    {"pin", {0.666666667, 1000}},
                    {"fac", {1.904761905, 1200}},
                    {"lin", {1.913875598, 1200}}};
    for (const auto& k : keywords)
        if (t.contains(QLatin1String(k.keyword))) return k.aspect;
    if (!t.contains(':')) return {};
    const QStringList pieces = t.split(':', Qt::SkipEmptyParts);
    if (pieces.size() < 2) return {};
    const auto number = [](const QString& s) {
        bool ok = false;
        // A piece that is not a number counts as 1, so "2:x" gives 2.
        const double v = s.trimmed().toDouble(&ok);
        return ok ? v : 1.0;
    };
    const double a = number(pieces[0]), b = number(pieces[1]);
    if (b == 0) return {};
    const double q = a / b;
    // "3:2" gives 1.5, while "4:1" falls outside the range and becomes 0, which applyPaddings
    // takes as no ratio.
    return {q >= 0.3 && q <= 3 ? q : 0, 0};
}

void Backdrop::setAspect(const QString& preset) {
    const Aspect a = aspectFor(preset);
    c.ratio = a.ratio;
    // layoutLayers shows the frame when padding, ratio or minimum width is set, so without a ratio
    // the width must be 0 too.
    c.minWidth = a.ratio == 0 ? 0 : a.minWidth;
    setup(false);
    Telemetry::shared().eventDedup("backdrop:aspect", {{"value", preset.toLower()}});
    doc_.undo.record("");
    doc_.view().repaintNow(false);
}

qint64 Backdrop::canvasPixelCount() const {
    const Rect& s = doc_.source;
    return qint64((s.width + padCL + padCR) * (s.height + padCT + padCB));
}

double Backdrop::canvasMegapixels() const {
    // Rounded to one decimal: 12,345,678 pixels give 12.3. The frame is not counted.
    return std::round(double(canvasPixelCount()) / 100000) / 10;
}

double Backdrop::outerRadiusEffective() const {
    const Rect b = doc_.canvasFrameWithBackdrop();
    return std::min(c.outerRadius * scale(), std::min(std::abs(b.width), std::abs(b.height)) / 2);
}

double Backdrop::innerRadiusEffective() const {
    const double o = outerRadiusEffective();
    const double m = std::min({padBT, padBB, padBL, padBR});
    // With no frame on some side the two outlines touch there, so they share one radius.
    if (m == 0) return o;
    const Rect canvas = doc_.canvasFrameWithCanvasPaddings();
    double r = std::min(c.innerRadius * scale(), std::min(std::abs(canvas.width), std::abs(canvas.height)) / 2);
    // The inner corner never looks sharper than the outer corner allows.
    r = std::max(r, o - m);
    // With o = 40 and m = 20 the radius stays between 20 and 40 - 20^0.9, about 25.2.
    if (o > 0 && o > m) r = std::min(o - std::pow(m, 0.9), r);
    if (o > 0 && o <= m) r = std::min(o / 2, r);
    return r;
}
