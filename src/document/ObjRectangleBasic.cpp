/*
 * Shows a box by pushing its fields into the layer's frame, border, background and corner radius.
 * The input and property methods change only the fields, and redraw turns them into what is seen.
 * The box is held in image pixels while border widths and radii are in points, so these are
 * multiplied by the view's pixel ratio on the way to the layer. Knobs and hit-testing convert
 * between view and image coordinates themselves.
 */
#include "document/ObjRectangleBasic.h"

#include "analysis/PixelMagic.h"
#include "document/Document.h"
#include "document/Encode.h"
#include "document/ObjectHandlers.h"

#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace {

const QColor kHoverBlue = QColor::fromRgbF(0, 0.495f, 0.85f, 1);

// Replaces the colour's own alpha instead of multiplying it: a half-transparent colour with alpha
// 0.3 gives 0.3, not 0.15.
QColor transparentColor(const QColor& c, double alpha) {
    QColor t = c.toRgb();
    t.setAlphaF(float(alpha));
    return t;
}

const QList<int>& digitKeys() {
    static const QList<int> digits = {18, 19, 20, 21, 22, 23, 25, 26, 28, 29,
                                      82, 83, 84, 85, 86, 87, 88, 89, 91, 92};
    return digits;
}

} // namespace

ObjRectangleBasic::ObjRectangleBasic(ObjectHandlers* parent, const LayerPtr& canvas, const LayerPtr& controls)
    : ObjRectangleBasic(ObjectKind::RectangleBasic, parent, canvas, controls) {}

ObjRectangleBasic::ObjRectangleBasic(ObjectKind kind, ObjectHandlers* parent, const LayerPtr& canvas,
                                     const LayerPtr& controls)
    : ProtoObject(kind, parent) {
    // Without a parent there is no view to ask, so the ratio is 1. A subclass that replaces the
    // width table does so after this constructor has run; its widths reach the layer at the next
    // redraw.
    const double dpr = parent ? view().dpr() : 1;
    layer->setBorderWidth(presetWidth() * dpr);
    layer->setBorderColor(color);
    layer->setCornerRadius(3 * dpr);
    addRectKnobs();
    attach(canvas, controls);
    wantsSpotlight = false;
}

// An index outside the table takes the nearest end: with the default table -2 gives 1 and 12 gives
// 30. The empty table needs its own exit, since the clamp's upper bound would be -1, below its
// lower one.
double ObjRectangleBasic::presetWidth() const {
    if (widths.empty()) return 0;
    return widths[size_t(std::clamp(size, 0, int(widths.size()) - 1))];
}

// An eighth of the shorter side in points less 1, capped at the border width plus 2. A box of 200
// by 80 pixels at ratio 2 gives 80 / 2 / 8 - 1 = 4; with a border of 1 the cap makes it 3. Sides
// up to 8 points give 0.
double ObjRectangleBasic::cornerRadius() const {
    const double dpr = view().dpr();
    const double minSide = std::min(std::fabs(rect.width), std::fabs(rect.height));
    return std::min(presetWidth() + 2, std::max(minSide / dpr / 8 - 1, 0.0));
}

void ObjRectangleBasic::redraw() {
    // Only a box with both sides zero is hidden; one with a single zero side is still drawn.
    if (rect.width == 0 && rect.height == 0) {
        layer->setHidden(true);
        lcontrol->setHidden(true);
        return;
    }
    const double dpr = view().dpr();
    const double w = presetWidth();
    // The highlight touches the border alone, even one switched off, and leaves the background as
    // it was. The next redraw in another state puts the object's own border colour back.
    if (state == ObjectState::Highlighted) {
        layer->setBorderColor(kHoverBlue);
    } else {
        layer->setBorderColor(showBorder ? color : QColor(Qt::transparent));
        layer->setBackgroundColor(showBackground ? transparentColor(color, backgroundAlpha)
                                                 : QColor(Qt::transparent));
    }
    // The border is centred on the box's edge; on a display whose scale has an odd whole part the frame
    // keeps to whole pixels by half a pixel in from each side.
    const Rect box = rect.normalized();
    // The frame grows by half the border on each side. With width 4 at ratio 2, a box from 100 to
    // 300 gets a frame from 96 to 304, and the 8-pixel border covers 96 to 104, centred on 100.
    const double h = w / 2;
    const double odd = int(dpr) % 2 == 1 ? 0.5 : 0;
    layer->setFrame(QRectF(box.x1 - h * dpr + odd, box.y1 - h * dpr + odd, box.width + w * dpr - 2 * odd,
                           box.height + w * dpr - 2 * odd));
    // A plain filled box has square corners.
    layer->setCornerRadius(!showBorder && showBackground ? 0 : cornerRadius() * dpr);
    layer->setBorderWidth(w * dpr);
    if (state == ObjectState::Selected) placeKnobs();
    layer->setHidden(false);
    lcontrol->setHidden(state != ObjectState::Selected);
}

void ObjRectangleBasic::placeKnobs() {
    const CanvasView& f = view();
    const double dpr = f.dpr(), zoom = f.zoom();
    const auto snap = [dpr](double v) { return std::round(v * dpr) / dpr; };
    const QPointF v = f.imageToView(QPointF(rect.x1, rect.y1));
    double left = v.x(), bottom = v.y(), W = rect.width * zoom, H = rect.height * zoom;
    // A negative size runs from x1 or y1 towards lower coordinates. The origin must move before
    // the sign is flipped, because it needs the negative value.
    if (W < 0) left += W, W = -W;
    if (H < 0) bottom += H, H = -H;
    // Knobs stand clear of the border by half its width plus 6 points: width 4 at ratio 2 and zoom
    // 1 gives 4 + 12 = 16 pixels, or 8 points.
    const double mg = presetWidth() * 0.5 * dpr * zoom + 6 * dpr;
    const double xl = snap(left - mg) / dpr, xr = snap(left + W + mg) / dpr;
    const double yb = snap(bottom - mg) / dpr, yt = snap(bottom + H + mg) / dpr;
    const double mx = (xl + xr) / 2, my = (yb + yt) / 2;
    // Corners come first, then the middles of the sides. Positions go to knobs by index, so this
    // order has to match the one in which addRectKnobs creates them.
    const QPointF at[8] = {{xl, yb}, {xl, yt}, {xr, yb}, {xr, yt}, {xl, my}, {mx, yt}, {xr, my}, {mx, yb}};
    for (size_t i = 0; i < knobs.size() && i < 8; ++i)
        knobs[i]->place(at[i].x(), at[i].y(), dpr);
}

std::optional<QPainterPath> ObjRectangleBasic::spotlightPath() {
    const double r = cornerRadius() * view().dpr();
    QPainterPath path;
    path.addRoundedRect(QRectF(rect.x1, rect.y1, rect.width, rect.height).normalized(), r, r);
    return path;
}

// Knobs are tested first, in view coordinates, so they win over the fill and border, which are
// tested in image pixels. The inside of a box without a fill gives no handle.
std::optional<ObjectState> ObjRectangleBasic::handleName(double x, double y) const {
    const CanvasView& f = view();
    const double dpr = f.dpr();
    if (state == ObjectState::Selected || state == ObjectState::Move || state == ObjectState::Resize)
        for (const auto& k : knobs)
            if (k->hits(x, y, dpr)) return k->handle;
    const QPointF p = f.viewToImage(QPointF(x, y));
    // Half the border plus 1 point scales with the image, while the further 5 points keep their
    // size on screen. Width 4 at ratio 2 gives 6 + 10 = 16 image pixels at zoom 1 and 6 + 5 = 11
    // at zoom 2.
    const double A = (presetWidth() * 0.5 + 1) * dpr + 5 * dpr / f.zoom();
    const double x1 = rect.x1, x2 = rect.x1 + rect.width, y1 = rect.y1, y2 = rect.y1 + rect.height;
    const bool inside =
        p.x() > rect.minX() && p.x() < rect.maxX() && p.y() > rect.minY() && p.y() < rect.maxY();
    if (showBackground && inside) return ObjectState(ObjectState::Move);
    const bool nearVertical =
        (std::fabs(p.x() - x1) < A || std::fabs(p.x() - x2) < A) && p.y() > y1 - A && p.y() < y2 + A;
    const bool nearHorizontal =
        (std::fabs(p.y() - y1) < A || std::fabs(p.y() - y2) < A) && p.x() > x1 - A && p.x() < x2 + A;
    if (nearVertical || nearHorizontal) return ObjectState(ObjectState::Move);
    return std::nullopt;
}

void ObjRectangleBasic::mouseUp() {
    // A box dragged backwards keeps its place but gets positive sizes: x1 100 with width -30
    // becomes x1 70 with width 30. The edge bands in handleName rely on x1 and y1 being the lower
    // ends.
    if (rect.width < 0) rect.x1 += rect.width, rect.width = -rect.width;
    if (rect.height < 0) rect.y1 += rect.height, rect.height = -rect.height;
    select();
    requestRepaint(1);
}

void ObjRectangleBasic::keyDown(const KeyEvt& key) {
    // Kept so that a key that takes both sides to zero or below can be undone as a whole, position
    // included.
    const Rect before = rect;
    ProtoObject::keyDown(key);
    if (rect.width <= 0 && rect.height <= 0) rect = before;
    // Border and fill are never both off through these keys.
    if (key.code == 11) {
        if (!showBorder)
            showBorder = true;
        else if (showBackground)
            showBorder = false;
    }
    if (key.code == 3) {
        if (!showBackground)
            showBackground = true;
        else if (showBorder)
            showBackground = false;
    }
    // The key code only decides whether this is a digit key; the digit itself is read from the
    // typed text. Combinations with the command key leave the fill alone.
    if (key.command() || !digitKeys().contains(key.code)) return;
    const std::optional<int> digit = parseInt(key.chars.value_or("0"));
    if (!digit) return;
    // Digits 1 to 9 mean tenths, so 3 gives 0.3, and 0 means fully opaque. Missing text counts as
    // 0.
    backgroundAlpha = *digit == 0 ? 1 : std::clamp(*digit, 1, 9) / 10.0;
    showBackground = true;
}

std::optional<QString> ObjRectangleBasic::getProperty(const QString& name) const {
    if (name == "fill") {
        // The answer is coarse: each visible tint below full reads "40", even 0.3. Only dump keeps
        // the exact alpha.
        if (showBackground && backgroundAlpha != 0) return QString(backgroundAlpha == 1 ? "100" : "40");
        return QString("0");
    }
    return ProtoObject::getProperty(name);
}

void ObjRectangleBasic::setProperty(const QString& name, const QString& value) {
    if (name != "fill") {
        ProtoObject::setProperty(name, value);
        return;
    }
    bool ok = false;
    const double v = value.toDouble(&ok);
    // "40" gives 0.4, and text that is no number gives a faint 0.01. Zero or less turns the fill
    // off, so the border is switched on below to keep the box visible.
    backgroundAlpha = ok ? v / 100 : 0.01;
    showBackground = backgroundAlpha > 0;
    showBorder = true;
}

QString ObjRectangleBasic::dump() const {
    QJsonObject o = baseRecord();
    o.insert("showBackground", showBackground);
    o.insert("showBorder", showBorder);
    o.insert("backgroundAlpha", backgroundAlpha);
    return encode(o);
}

bool ObjRectangleBasic::load(const QString& json) {
    const QJsonDocument d = QJsonDocument::fromJson(json.toUtf8());
    if (!d.isObject()) return false;
    const QJsonObject o = d.object();
    // The types are checked before loadBaseRecord runs, and this class's fields are written only
    // after it succeeds, so a refused record leaves these three as they were.
    if (!o.value("showBackground").isBool() || !o.value("showBorder").isBool() ||
        !o.value("backgroundAlpha").isDouble() || !loadBaseRecord(o))
        return false;
    showBackground = o.value("showBackground").toBool();
    showBorder = o.value("showBorder").toBool();
    backgroundAlpha = o.value("backgroundAlpha").toDouble();
    return true;
}
