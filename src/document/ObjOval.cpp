/*
 * Draws and edits an oval or rounded rectangle, either as a plain stroked path or as a brush-like
 * outline that is filled. A redraw compares a stamp of the geometry with the last one and rebuilds
 * the path when they differ. In the hand-drawn case the outline points are sampled, given varying
 * widths and turned into a closed contour. The irregularities come from rnd, expanded from the
 * seed, so the same shape looks the same on each redraw. The build also leaves sampled points in
 * segments, which hit testing relies on; a change to something outside the stamp has to clear
 * pathStamp.
 */
#include "document/ObjOval.h"

#include "analysis/PixelMagic.h"
#include "core/Telemetry.h"
#include "core/TimingProbes.h"
#include "document/Document.h"
#include "document/Encode.h"
#include "document/ObjectHandlers.h"
#include "document/ObjectRegistry.h"

#include <QJsonDocument>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace {

double roundAway(double v) {
    return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
}

// One record of a chain: the point with its incoming and outgoing control points.
Point node(QPointF p, QPointF a, QPointF b) {
    Point n(p.x(), p.y());
    n.a = a;
    n.b = b;
    return n;
}

const QColor kHoverBlue = QColor::fromRgbF(0, 0.495f, 0.85f, 1);

} // namespace

// A xorshift generator with a multiplication fed back into the state. The same seed gives the same
// hundred values, which callers read at fixed indices, so changing the steps or their order
// changes existing sketches. A seed of 0 stays 0 and yields zeros.
std::vector<double> expandSeed(quint64 seed) {
    std::vector<double> out;
    out.reserve(100);
    quint64 state = seed;
    for (int i = 0; i < 100; ++i) {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        state *= 0x2545F4914F6CDD1DULL;
        // The low 32 bits divided by their largest value, so both 0 and 1 can occur.
        out.push_back(double(state & 0xFFFFFFFFULL) / 4294967295.0);
    }
    return out;
}

ObjOval::ObjOval(ObjectHandlers* parent, const LayerPtr& canvas, const LayerPtr& controls)
    : ObjOval(ObjectKind::Oval, parent, canvas, controls) {}

ObjOval::ObjOval(ObjectKind kind, ObjectHandlers* parent, const LayerPtr& canvas, const LayerPtr& controls)
    : ProtoObject(kind, parent), shape_(ShapeLayer::create()) {
    layer = shape_;
    handdrawn = loadPref("handdrawn", "true") == "true";
    shape_->setStrokeColor(color);
    // Without a parent there is no view to ask, so the ratio falls back to 1; the outline builders
    // do the same.
    shape_->setLineWidth(presetWidth() * (parent ? view().dpr() : 1));
    shape_->setFillColor(Qt::transparent);
    shape_->setLineJoin(ShapeLayer::LineJoin::Round);
    addRectKnobs();
    // The hundred values must exist before an outline is built, since roundedRectPoints indexes
    // rnd even when its wobble is 0.
    reseed();
    attach(canvas, controls);
}

void ObjOval::registerType() {
    ObjectRegistry::registerType(ObjectKind::Oval,
                                 [](ObjectHandlers* parent, const LayerPtr& layer, const LayerPtr& controls) {
                                     return std::make_unique<ObjOval>(parent, layer, controls);
                                 });
}

double ObjOval::presetWidth() const {
    // A size index outside the table takes the nearest end instead of reading past it.
    return widths[std::clamp(size, 0, int(widths.size()) - 1)];
}

// Text that changes whenever the rectangle, shape, size or seed does. Colour is left out because
// it does not alter the path; handdrawn is left out too, which is why setProperty clears the stamp
// itself.
QString ObjOval::currentStamp() const {
    const auto num = [](double v) {
        QString t = QString::number(v, 'g', 17);
        // The shortest text that reads back as the same Double.
        for (int p = 1; p <= 17; ++p) {
            const QString s = QString::number(v, 'g', p);
            if (s.toDouble() == v) {
                t = s;
                break;
            }
        }
        // A whole number printed without point or exponent gets ".0", so 5 becomes "5.0".
        return t.contains('.') || t.contains('e') ? t : t + ".0";
    };
    return num(rect.x1) + " " + num(rect.y1) + " " + num(rect.width) + " " + num(rect.height) + shape +
           QString::number(size) + QString::number(seed.value_or(0));
}

// Keeps an existing seed and merely expands it again. For a new look the caller stores a new seed
// first, as keyDown does.
void ObjOval::reseed() {
    if (!seed) seed = QRandomGenerator::system()->generate64();
    rnd = expandSeed(*seed);
}

// The clean outline, also used by ObjMagnifier for its lens. Wobble is passed only for a
// hand-drawn rectangle; the oval here has none.
Points ObjOval::outlinePoints(std::optional<Rect> in) const {
    const Rect box = in.value_or(rect).normalized();
    if (shape == "rect")
        return roundedRectPoints(box, handdrawn ? 1.3 : 0, presetWidth() == 0 ? 12 : 2 * presetWidth());
    return ovalPoints(box);
}

// Eight nodes and a repeat of the first to close the loop, each row holding point, incoming and
// outgoing control as fractions of the box. Controls at -0.02 make the curve touch the edge
// exactly: halfway between two nodes at 0.06 it is at (0.06 - 0.06 - 0.06 + 0.06) / 8 = 0.
Points ObjOval::ovalPoints(std::optional<Rect> in) const {
    static const double table[9][6] = {
        {0.22, 0.06, 0.1533, 0.0934, 0.38, -0.02},    {0.78, 0.06, 0.62, -0.02, 0.8467, 0.0934},
        {0.94, 0.22, 0.9066, 0.1533, 1.02, 0.38},     {0.94, 0.78, 1.02, 0.62, 0.9066, 0.8467},
        {0.78, 0.94, 0.8467, 0.9066, 0.62, 1.02},     {0.22, 0.94, 0.38, 1.02, 0.1533, 0.9066},
        {0.06, 0.78, 0.0934, 0.8467, -0.02, 0.62},    {0.06, 0.22, -0.02, 0.38, 0.0934, 0.1533},
        {0.22, 0.06, 0.1533, 0.0934, 0.1533, 0.0934}};
    const Rect raw = in.value_or(rect);
    const Rect box = raw.normalized();
    const double aw = std::fabs(raw.width), H = std::fabs(raw.height);
    // Zoomed out, the width is rounded to an even number, so 101 becomes 102.
    const double W = parent && view().zoom() < 1 ? 2 * roundAway(aw / 2) : aw;
    // Along the long axis the fractions move toward its ends, so the rounded ends keep their proportions.
    double sx = 1, sy = 1;
    // For 200 x 100, sx is 0.75 * 0.5 + 0.25 = 0.625, which moves 0.22 to 0.1375 and 0.78 to
    // 0.8625, while 0.5 stays. The height test avoids a division by zero.
    if (H > 0 && aw / H > 1) sx = 0.75 * (H / aw) + 0.25;
    if (H > 0 && aw / H < 1) sy = 0.75 * (aw / H) + 0.25;
    const auto pull = [](double f, double s) { return f < 0.5 ? f * s : f > 0.5 ? 1 - (1 - f) * s : f; };
    const auto at = [&](double f, double g) {
        return QPointF(box.x1 + pull(f, sx) * W, box.y1 + pull(g, sy) * H);
    };
    Points chain;
    for (const auto& r : table)
        chain.push_back(node(at(r[0], r[1]), at(r[2], r[3]), at(r[4], r[5])));
    return chain;
}

// Builds two nodes per corner plus a closing repeat. J scales the irregularity, and 0 gives
// straight sides and exact corners; C is the wished corner radius in points. A zero side counts as
// 1 to keep the divisions valid.
Points ObjOval::roundedRectPoints(std::optional<Rect> in, double J, double C) const {
    const Rect box = in.value_or(rect).normalized();
    const double W1 = box.width == 0 ? 1 : box.width, H1 = box.height == 0 ? 1 : box.height;
    const double dpr = parent ? view().dpr() : 1;
    // One offset per corner, shared by its nodes and controls so that the corner moves as a whole.
    // At J = 1.3 and a height of 400, x shifts by at most 0.65 pixels.
    QPointF o[4];
    for (int k = 0; k < 4; ++k)
        o[k] = QPointF((rnd[56 + 2 * k] - 0.5) * J * H1 / 400, (rnd[57 + 2 * k] - 0.5) * J * W1 / 400);
    // The radius takes at most a third of the shorter side. For 300 x 90 with C = 8 at dpr 2 it is
    // min(30, 16) = 16.
    const double R = std::min(std::min(W1, H1) / 3, C * dpr);
    const double rx = R / W1, ry = R / H1;
    // The side controls sit halfway between the corner's end and the middle of the side.
    const double qx = 0.25 + 0.5 * rx, qy = 0.25 + 0.5 * ry;
    // The floor limits the slopes below: at rx = 1/3 the difference would be just 0.083.
    const double dx = std::max(qx - rx, 0.1), dy = std::max(qy - ry, 0.1);
    const double ratio = std::min(W1 / H1, H1 / W1);
    // How far the sides bow outward, as a fraction of the width here and of the height in the next
    // line; long thin boxes bow less.
    const double A1 = J * ratio * std::min(0.7 * dpr / W1, H1 / (80000 * dpr));
    const double A2 = J * ratio * std::min(0.7 * dpr / H1, W1 / (80000 * dpr));
    // Extends the bowed side's tangent back to the corner, so the corner control lies in line with
    // it and the join has no kink.
    const double tY = ry * A1 / dy, tX = rx * A2 / dx;
    const double f[9][6] = {{rx, 0, rx, 0, qx, -A2},
                            {1 - rx, 0, 1 - qx, -A2, 1 - tY, tX},
                            {1, ry, 1 - tY, tX, 1 + A1, qy},
                            {1, 1 - ry, 1 + A1, 1 - qy, 1 - tY, 1 - tX},
                            {1 - rx, 1, 1 - tY, 1 - tX, 1 - qx, 1 + A2},
                            {rx, 1, qx, 1 + A2, tY, 1 - tX},
                            {0, 1 - ry, tY, 1 - tX, -A1, 1 - qy},
                            {0, ry, -A1, qy, tY, tX},
                            {rx, 0, tY, tX, tY, tX}};
    const auto at = [&](double fx, double gy) {
        QPointF p(box.x1 + fx * W1, box.y1 + gy * H1);
        // Which corner a point belongs to follows from its half of the box. The side controls
        // reach at most 0.25 + 0.5 / 3 = 0.417, so they stay on their corner's side of the middle.
        if (fx < 0.5 && gy < 0.5) p += o[0];
        else if (fx < 0.5 && gy > 0.5) p += o[1];
        else if (fx > 0.5 && gy > 0.5) p += o[2];
        else if (fx > 0.5 && gy < 0.5) p += o[3];
        return p;
    };
    Points chain;
    for (const auto& r : f)
        chain.push_back(node(at(r[0], r[1]), at(r[2], r[3]), at(r[4], r[5])));
    return chain;
}

// One lap around an inner ellipse, pushed outward along its normal. Both sides must be nonzero, as
// k divides by one half-axis and is itself a divisor; redraw calls this only when the shorter side
// exceeds 40.
Points ObjOval::sketchOvalPoints(std::optional<Rect> in, bool wobble, double sw) const {
    const Rect raw = in.value_or(rect);
    const Rect box = raw.normalized();
    const double cx = box.x1 + box.width / 2, cy = box.y1 + box.height / 2;
    const double W = std::fabs(raw.width), H = std::fabs(raw.height);
    const double r0 = std::min(W, H) / 2;
    // For 200 x 100, r0 is 50 and the half-axes are 75 and 25; the outward push of r0 / 2 = 25
    // brings them to 100 and 50, the edges of the box.
    const double a = (W - r0) / 2, b = (H - r0) / 2, k = b / a;
    // With wobble the lap covers 98 to 104 percent of a circle, so its ends may fall short or
    // overlap.
    const double sweep = wobble ? (0.98 + 0.06 * rnd[8]) * 2 * 3.1415926 : 6.2831852;
    // The push grows steadily over the lap by this amount, so start and end do not meet: at a
    // stroke of 4 it runs from -5.2 to +5.2.
    const double amp = wobble ? 2.6 * sw : 0;
    const double theta0 = 6.28 * rnd[37];
    Points pts;
    pts.reserve(1000);
    for (int j = 0; j < 1000; ++j) {
        const double t = j / 999.0, th = theta0 + sweep * t, d = r0 / 2 + (t - 0.5) * amp;
        const double c = std::cos(th), s = std::sin(th);
        const double n = std::sqrt(c * c + s * s / (k * k));
        const QPointF p(cx + a * c + d * c / n, cy + b * s + d * s / (k * n));
        pts.push_back(node(p, p, p));
    }
    const double dpr = parent ? view().dpr() : 1;
    return FreehandHelper::computeControlPoints(FreehandHelper::buildPoints(pts, dpr * 0.125));
}

QPainterPath ObjOval::sketchRectPath(double sw) {
    double c = presetWidth() == 0 ? 12 : 6 * presetWidth();
    // The radius flattens out for thick strokes: a width of 4 gives 24.1, a width of 30 gives 68.4
    // instead of 180, and thin ones get at least 10.
    c = std::max(-0.004 * c * c + 1.1 * c, 10.0);
    Points pts = roundedRectPoints(rect, 1.3, c);
    const double dpr = view().dpr();
    const QPointF shift((rnd[27] - 0.5) * dpr, (rnd[28] - 0.5) * dpr);
    // The first and last nodes are skipped, so the loop's start stays in place while the rest
    // moves by up to half a point, controls included.
    for (size_t i = 1; i + 1 < pts.size(); ++i) {
        pts[i].setPos(pts[i].pos() + shift);
        pts[i].a += shift;
        pts[i].b += shift;
    }
    Points s = FreehandHelper::sampleCurve(pts, 2 * dpr);
    if (s.size() < 2) return QPainterPath();
    // The width variation shrinks as the stroke grows: 0.2 at 15 pixels, and 0.08 from 33 on.
    const double v = std::min(std::max(0.3 - sw / 150, 0.08), 0.3);
    return brushOutline(std::move(s), true, sw, v);
}

// Turns a sampled centre line into a filled contour and stores the samples with their widths in
// segments. The weights are smoothed before they become widths, so single random values do not
// show as notches.
QPainterPath ObjOval::brushOutline(Points s, bool corners, double sw, double v) {
    const int n = int(s.size());
    for (int i = 0; i < n; ++i) {
        double w = 12 * rnd[(i + 84) % 100] + std::cos(9.42 * i / n) + 1;
        if (corners) {
            const QPointF here = s[i].pos();
            const QPointF d1 = s[std::max(i - 1, 0)].pos() - here, d2 = s[std::min(i + 1, n - 1)].pos() - here;
            const double l1 = std::hypot(d1.x(), d1.y()), l2 = std::hypot(d2.x(), d2.y());
            // On a straight run the neighbours point in opposite directions and the term is 0; at
            // a right angle it is 4000, far above the random part, which stays within 14. At the
            // two ends one neighbour is the point itself, so the length test skips the term.
            if (l1 > 0 && l2 > 0) w += (1 - std::fabs((d1.x() * d2.x() + d1.y() * d2.y()) / (l1 * l2))) * 4000;
        }
        s[i].weight = w;
    }
    for (int pass = 0; pass < 4; ++pass)
        s = FreehandHelper::movingAverage(std::move(s), 41);
    s = FreehandHelper::spreadWeights(std::move(s), 0, 1, 1);
    segments = FreehandHelper::applyWidths(std::move(s), sw, v);
    QPainterPath path = FreehandHelper::chainPath(FreehandHelper::outlinePath(segments, 0, sw));
    path.closeSubpath();
    // The loop's ends overlap; winding keeps the overlap filled.
    path.setFillRule(Qt::WindingFill);
    return path;
}

void ObjOval::redraw() {
    const double w = rect.width, h = rect.height;
    if (w == 0 && h == 0) {
        layer->setHidden(true);
        lcontrol->setHidden(true);
        return;
    }
    const double dpr = view().dpr();
    const double m = std::min(std::fabs(w), std::fabs(h));
    // Small shapes get a thinner stroke: with a shorter side of 30 and a preset of 4, it is 3
    // times dpr.
    const double sw = std::min(m / 10, presetWidth()) * dpr;
    // At 40 pixels or less on the shorter side the sketch gives way to the plain outline.
    const bool hand = handdrawn && m > 40;
    // A hand-drawn path is already the contour of the stroke, so it is filled and gets no line of
    // its own.
    shape_->setLineWidth(hand ? 0 : sw);
    if (state == ObjectState::Highlighted && hand) {
        shape_->setFillColor(kHoverBlue);
    } else if (state == ObjectState::Highlighted) {
        shape_->setLineWidth(std::max(2 * dpr, sw));
        shape_->setStrokeColor(kHoverBlue);
    } else if (hand) {
        shape_->setFillColor(color);
    } else {
        shape_->setStrokeColor(showBorder ? color : QColor(Qt::transparent));
        QColor tint = color;
        tint.setAlphaF(float(backgroundAlpha));
        shape_->setFillColor(showBackground ? tint : QColor(Qt::transparent));
    }
    const QString stamp = currentStamp();
    if (stamp != pathStamp) {
        if (hand && shape == "rect") {
            path_ = sketchRectPath(sw);
        } else if (hand) {
            // The wobble is dropped when the stroke is heavy for the shape. At a shorter side of
            // 50, dpr 2 and a preset of 8, sw is 10 and 5 * sw equals 50, so the loop is drawn
            // even.
            Points s = FreehandHelper::sampleCurve(sketchOvalPoints(rect, m > 5 * sw, sw), 2 * dpr);
            path_ = s.size() > 1 ? brushOutline(std::move(s), false, sw, 0.25) : QPainterPath();
        } else {
            const Points pts = outlinePoints(rect);
            // The plain path does not need these samples; handleName and the magnifier's connector
            // do.
            segments = FreehandHelper::sampleCurve(pts, 2 * dpr);
            path_ = FreehandHelper::chainPath(pts);
        }
        pathStamp = stamp;
    }
    // The layer covers the outline and its stroke, so a rasterised copy holds all of it.
    const double grow = std::max(2 * dpr, sw) + 2;
    const QRectF frame = path_.boundingRect().adjusted(-grow, -grow, grow, grow);
    layer->setFrame(frame);
    // The layer wants the path relative to its own corner, while path_ stays in image pixels for
    // spotlightPath.
    shape_->setPath(path_.translated(-frame.topLeft()));
    if (state == ObjectState::Selected) placeKnobs();
    layer->setHidden(false);
    lcontrol->setHidden(state != ObjectState::Selected);
}

void ObjOval::placeKnobs() {
    const CanvasView& f = view();
    const double dpr = f.dpr(), zoom = f.zoom();
    const QPointF v = f.imageToView(QPointF(rect.x1, rect.y1));
    double left = v.x(), bottom = v.y(), W = rect.width * zoom, H = rect.height * zoom;
    // During a drag the size may be negative; the box is turned around here so left and bottom are
    // true edges.
    if (W < 0) left += W, W = -W;
    if (H < 0) bottom += H, H = -H;
    // Half the stroke scales with the zoom, the gap of 6 points does not. A width of 4 at dpr 2
    // and zoom 0.5 gives 2 + 12 = 14.
    const double mg = presetWidth() * 0.5 * dpr * zoom + 6 * dpr;
    const double xl = roundAway(left - mg) / dpr, yb = roundAway(bottom - mg) / dpr;
    const double xr = roundAway(left + W + mg) / dpr, yt = roundAway(bottom + H + mg) / dpr;
    const double mx = (xl + xr) / 2, my = (yb + yt) / 2;
    // The positions go to the knobs by index, so this order must match the one in which
    // addRectKnobs creates them: four corners, then left, top, right, bottom.
    const QPointF at[8] = {{xl, yb}, {xl, yt}, {xr, yb}, {xr, yt}, {xl, my}, {mx, yt}, {xr, my}, {mx, yb}};
    for (size_t i = 0; i < knobs.size() && i < 8; ++i)
        knobs[i]->place(at[i].x(), at[i].y(), dpr);
}

std::optional<ObjectState> ObjOval::handleName(double x, double y) const {
    const CanvasView& f = view();
    const double dpr = f.dpr();
    // During a move or resize the answer stays the same wherever the pointer goes.
    if (state == ObjectState::Move || state == ObjectState::Resize) return state;
    if (state == ObjectState::Selected || state == ObjectState::Point)
        for (const auto& k : knobs)
            if (k->hits(x, y, dpr)) return k->handle;
    const QPointF p = f.viewToImage(QPointF(x, y));
    const double A = (presetWidth() * 0.5 + 1) * dpr + 5 * dpr / f.zoom();
    const bool inside = p.x() > rect.minX() - A && p.x() < rect.maxX() + A && p.y() > rect.minY() - A &&
                        p.y() < rect.maxY() + A;
    if (!inside) return std::nullopt;
    // With a fill the whole box can be grabbed. Without one, only points near the sampled outline
    // count and the empty middle gives nothing.
    if (showBackground) return ObjectState(ObjectState::Move);
    for (const Point& s : segments)
        if (std::hypot(s.x - p.x(), s.y - p.y()) < A) return ObjectState(ObjectState::Move);
    return std::nullopt;
}

void ObjOval::mouseUp() {
    // Drags may leave negative sizes; at release they are turned positive, so x1 = 100 with width
    // -30 becomes 70 with width 30.
    if (rect.width < 0) rect.x1 += rect.width, rect.width = -rect.width;
    if (rect.height < 0) rect.y1 += rect.height, rect.height = -rect.height;
    select();
    requestRepaint(1);
}

void ObjOval::keyDown(const KeyEvt& key) {
    const Rect before = rect;
    ProtoObject::keyDown(key);
    // Undoes a key step that left neither side positive.
    if (rect.width <= 0 && rect.height <= 0) rect = before;
    if (key.code == 15 && key.command() && handdrawn) {
        seed = QRandomGenerator::system()->generate64();
        reseed();
        Telemetry::shared().event(
            "edit", {{"editType", "randomize"}, {"object", typeName()}, {"method", keyName(15, key.flags())}});
    }
    // Keys 11 and 3 toggle border and fill, but one is switched off only while the other is on, so
    // these keys cannot hide the shape entirely.
    if (key.code == 11) {
        if (!showBorder) showBorder = true;
        else if (showBackground) showBorder = false;
    }
    if (key.code == 3) {
        if (!showBackground) showBackground = true;
        else if (showBorder) showBackground = false;
    }
    if (key.command()) return;
    static const QList<int> digits = {18, 19, 20, 21, 22, 23, 25, 26, 28, 29,
                                      82, 83, 84, 85, 86, 87, 88, 89, 91, 92};
    if (!digits.contains(key.code)) return;
    // Missing text counts as 0, which stands for full opacity; 4 gives 0.4. Text that is not a
    // number changes nothing.
    const std::optional<int> digit = parseInt(key.chars.value_or("0"));
    if (!digit) return;
    backgroundAlpha = *digit == 0 ? 1 : std::clamp(*digit, 1, 9) / 10.0;
    showBackground = true;
}

std::optional<QString> ObjOval::getProperty(const QString& name) const {
    // Reports a choice, not the exact opacity: -1 for hand-drawn, 100 for exactly opaque, and 40
    // for any other visible fill, even 0.7.
    if (name == "fill") {
        if (handdrawn) return QString("-1");
        if (showBackground && backgroundAlpha != 0) return QString(backgroundAlpha == 1 ? "100" : "40");
        return QString("0");
    }
    return ProtoObject::getProperty(name);
}

void ObjOval::setProperty(const QString& name, const QString& value) {
    if (name != "fill") {
        ProtoObject::setProperty(name, value);
        return;
    }
    bool ok = false;
    const double v = value.toDouble(&ok);
    // A percentage: "40" gives 0.4 and "0" removes the fill. A negative number selects the
    // hand-drawn look without fill; unreadable text gives a faint 0.01.
    backgroundAlpha = ok ? std::max(v / 100, 0.0) : 0.01;
    showBackground = backgroundAlpha > 0;
    showBorder = true;
    handdrawn = ok && v < 0;
    savePref("handdrawn", handdrawn ? "true" : "false");
    pathStamp.clear();
    requestRepaint(1);
    view().repaintNow(false);
}

std::optional<QPainterPath> ObjOval::spotlightPath() {
    // Brings path_ up to date with the current geometry before it is handed out.
    redraw();
    return path_;
}

QString ObjOval::dump() const {
    QJsonObject o = baseRecord();
    o.insert("showBackground", showBackground);
    o.insert("showBorder", showBorder);
    o.insert("backgroundAlpha", backgroundAlpha);
    o.insert("shape", shape);
    return encode(o);
}

bool ObjOval::load(const QString& json) {
    const QJsonDocument d = QJsonDocument::fromJson(json.toUtf8());
    if (!d.isObject()) return false;
    const QJsonObject o = d.object();
    // The types are checked before anything is assigned, so a record of the wrong form leaves
    // these fields untouched.
    if (!o.value("showBackground").isBool() || !o.value("showBorder").isBool() ||
        !o.value("backgroundAlpha").isDouble() || !o.value("shape").isString())
        return false;
    if (!loadBaseRecord(o)) return false;
    showBackground = o.value("showBackground").toBool();
    showBorder = o.value("showBorder").toBool();
    backgroundAlpha = o.value("backgroundAlpha").toDouble();
    // Taken as it stands; a value other than "rect" is drawn as an oval.
    shape = o.value("shape").toString();
    pathStamp.clear();
    // A virtual call, so a loaded magnifier lays out its lens here as well.
    redraw();
    return true;
}
