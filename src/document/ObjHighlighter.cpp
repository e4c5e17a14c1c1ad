/*
 * Lays a wide pen stroke over the screenshot and fits its blend to the pixels beneath it. The base
 * class makes and moves the stroke; recolor() then reads the screenshot at the vertices in
 * `shape`, averages their luminance and sets the layer's opacity and blend mode. baseColor keeps
 * the chosen colour while `color` is derived from it, so a newly set colour has to reach baseColor
 * before recolor() runs, or it is overwritten.
 */
#include "document/ObjHighlighter.h"

#include "analysis/PixelMagic.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "document/Document.h"
#include "document/ObjectHandlers.h"
#include "document/ObjectRegistry.h"
#include "platform/Defaults.h"
#include "render/Transaction.h"

#include <algorithm>
#include <cmath>

namespace {

double roundAway(double v) {
    return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
}

} // namespace

ObjHighlighter::ObjHighlighter(ObjectHandlers* parent, const LayerPtr& canvas, const LayerPtr& controls)
    : ObjFreehand(ObjectKind::Highlighter, parent, canvas, controls) {
    // Replaced before nominalWidth() is asked below, so that the line width comes from the
    // marker's own table.
    widths.assign(markerWidths.begin(), markerWidths.end());
    variability = 0.05;
    smoothing = 0.9;
    realtimeShape = true;
    capStyle = std::clamp(parseInt(loadPref("capStyle", "3")).value_or(3), 0, 3);
    // Never corrected into a shape: only a nearly level start is straightened.
    shapeCorrection = "h";
    baseColor = color = PixelMagic::colorFromHex(loadPref("color", "FFF68D"), 1);
    preferredPalette =
        QStringList{"#ADF6FF", "#C2EAFE", "#E6E6FF", "#FFDAEF", "#FFF68D", "#F2FE01", "#D8FF55", "#DDF5C6"};
    const auto stroke = strokeLayer();
    stroke->setStrokeColor(color);
    stroke->setFillColor(color);
    stroke->setLineWidth(nominalWidth() * (parent ? view().dpr() : 1));
    stroke->setCompositingFilter(Layer::BlendMode::Multiply);
}

void ObjHighlighter::registerType() {
    ObjectRegistry::registerType(ObjectKind::Highlighter,
                                 [](ObjectHandlers* parent, const LayerPtr& layer, const LayerPtr& controls) {
                                     return std::make_unique<ObjHighlighter>(parent, layer, controls);
                                 });
}

void ObjHighlighter::mouseDrag(const CanvasEvent& event, double x, double y, int) {
    applyDrag(event, x, y);
    recolor();
}

void ObjHighlighter::mouseUp() {
    ObjFreehand::mouseUp();
    recolor();
}

void ObjHighlighter::dblClick() {
    capStyle = (capStyle + 1) % 4;
    savePref("capStyle", QString::number(capStyle));
    rebuildOutline();
    requestRepaint(1);
}

QString ObjHighlighter::getCursor(double x, double y) const {
    if (state == ObjectState::Creating) return "crosshair";
    return ObjFreehand::getCursor(x, y);
}

void ObjHighlighter::keyDown(const KeyEvt& key) {
    nudge(key);
    recolor();
}

std::optional<QString> ObjHighlighter::getProperty(const QString& name) const {
    // Reports the chosen colour, since `color` may hold the saturated variant.
    if (name == "color") return PixelMagic::hexString(baseColor);
    return ObjFreehand::getProperty(name);
}

void ObjHighlighter::setProperty(const QString& name, const QString& value) {
    // The base goes first because the new colour is then picked up from `color`.
    ObjFreehand::setProperty(name, value);
    if (name != "color") return;
    baseColor = color;
    savePref("color", value);
    recolor();
}

bool ObjHighlighter::load(const QString& json) {
    if (!ObjFreehand::load(json)) return false;
    baseColor = color;
    recolor();
    return true;
}

ObjHighlighter::Blend ObjHighlighter::blendFor(double m) {
    // Both limits belong to the darker side: 0.33 is still screened, 0.5 is drawn plainly at a
    // quarter opacity, 0.9 is multiplied.
    if (m <= 0.33) return {0.33, Layer::BlendMode::Screen, true};
    if (m <= 0.66) return {0.25, Layer::BlendMode::Normal, true};
    return {1, Layer::BlendMode::Multiply, false};
}

std::optional<double> ObjHighlighter::middleMean(std::vector<double> values) {
    const size_t n = values.size();
    if (n < 4) return std::nullopt;
    std::sort(values.begin(), values.end());
    double sum = 0;
    // Dropping the outer quarters keeps a few very dark or bright pixels from deciding the blend.
    // Ten values use indices 2 to 6 and divide by 7 − 2 = 5; four values use the middle two.
    for (size_t i = n / 4; i < 3 * n / 4; ++i)
        sum += values[i];
    return sum / double(3 * n / 4 - n / 4);
}

void ObjHighlighter::recolor() {
    if (!parent || shape.empty()) return;
    // The screenshot as loaded, read on the main thread that owns it (the buffer copied for background
    // readers may not be made yet).
    const Document& d = doc();
    // The reads below step four bytes per pixel, so any other depth must stop here.
    if (!d.imgSource || d.imgSource->isNull() || d.imgSource->depth() != 32) return;
    const QImage& img = *d.imgSource;
    const uchar* bits = img.constBits();
    const qsizetype bpr = img.bytesPerLine();
    const long w = img.width(), h = img.height();
    const Rect& crop = d.crop;
    // Adds the stroke's move since release and the crop's origin, then flips y, because image rows
    // count down from the top. With a crop of height 600 at (0, 0) and an unmoved stroke, a vertex
    // at y = 100 reads row 500.
    const double ox = rect.x1 - rawRect.x1 + crop.x1, top = crop.y1 + crop.height;
    const double oy = rect.y1 - rawRect.y1;
    std::vector<double> lum;
    lum.reserve(shape.size());
    for (const Point& v : shape) {
        const double x = v.x + ox, y = top - (v.y + oy);
        if (!std::isfinite(x) || !std::isfinite(y)) continue;
        const double row = roundAway(y), column = std::trunc(x);
        // Both coordinates inside the image: a vertex beside it must not read the neighbouring row.
        if (row < 0 || row >= h || column < 0 || column >= w) continue;
        const uchar* p = bits + qsizetype(row) * bpr + qsizetype(column) * 4;
        lum.push_back(0.299 * p[2] / 255 + 0.587 * p[1] / 255 + 0.114 * p[0] / 255);
    }
    const std::optional<double> m = middleMean(std::move(lum));
    // Fewer than four vertices on the image: the previous blend and colour stay.
    if (!m) {
        Telemetry::shared().oops("recolor()", "No lum data points");
        return;
    }
    const Blend blend = blendFor(*m);
    Transaction t;
    t.setDisableActions(true);
    const auto stroke = strokeLayer();
    stroke->setOpacity(blend.opacity);
    stroke->setCompositingFilter(blend.mode);
    // Derived from baseColor each time, so repeated calls during a drag never saturate an already
    // saturated colour.
    color = blend.saturate ? PixelMagic::saturated(baseColor) : baseColor;
}

void ObjHighlighter::setCursorShape(ShapeLayer& preview, ShapeLayer* outline, QPointF p, double zoom) {
    // Read without storing a default: until a size is chosen the tip shows size 1.
    const QString key = QStringLiteral("Glimra.ObjHighlighter: size");
    const QString text = Settings::shared().storage().stringForKey(key).value_or("1");
    // A stored size beyond the table is pulled back in: 20 becomes 7, which is 154 wide.
    const int size = std::clamp(parseInt(text).value_or(1), 0, int(markerWidths.size()) - 1);
    const double w = markerWidths[size_t(size)] * zoom;
    QPainterPath tip;
    // The radius is half the tip's width, so its ends are half circles: size 1 at zoom 1 gives a
    // box 10 by 20 with radius 5.
    tip.addRoundedRect(QRectF(p.x() - 0.25 * w, p.y() - 0.5 * w, 0.5 * w, w), 0.25 * w, 0.25 * w);
    preview.setPath(tip);
    if (!outline) return;
    QPainterPath ring;
    ring.addRoundedRect(QRectF(p.x() - 0.25 * w - 1, p.y() - 0.5 * w - 1, 0.5 * w + 2, w + 2), 0.25 * w + 1,
                        0.25 * w + 1);
    outline->setPath(ring);
}
