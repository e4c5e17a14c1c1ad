/*
 * Draws, edits and stores an arrow whose rect holds the start point and a signed extent to the
 * tip. Its bend is midpa, an angle off the chord, and midpd, the distance from the start as a
 * fraction of the chord. Mouse and key handlers change these fields and request a repaint;
 * redraw() then builds the path for the current type and places the knobs. It also leaves the
 * width, centre and radius that handleName() tests against. The sketched type takes its
 * irregularities from a stored seed, and reseed() must follow a change of that seed.
 */
#include "document/ObjArrow.h"

#include "analysis/PixelMagic.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "core/TimingProbes.h"
#include "document/ArrHelper.h"
#include "document/CanvasView.h"
#include "document/Document.h"
#include "document/Encode.h"
#include "document/ObjOval.h"
#include "document/ObjectHandlers.h"

#include <QJsonDocument>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int kCurveHandle = 3; // "point-1", "point-2", then the middle handle
constexpr int kCommandKey = 54;
constexpr int kKeyR = 15;
// Width profiles a hand-drawn shaft or head picks from (cosine wave, (1 − x)², the custom curve).
constexpr std::array<int, 3> kSketchProfiles = {1, 3, 6};

using F = FreehandHelper;

QPointF rotated(QPointF v, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return {v.x() * c - v.y() * s, v.x() * s + v.y() * c};
}

// Rotation by exact sine and cosine pairs, so the head's fixed angles match their tabled values.
QPointF rotated(QPointF v, double c, double s) {
    return {v.x() * c - v.y() * s, v.x() * s + v.y() * c};
}

// Gives a straight segment whose inner control points, b of the first point and a of the second,
// the sketch code overwrites to bend it.
Points curveFrom(QPointF p, QPointF q) {
    return straightCurvePoints(p.x(), p.y(), q.x(), q.y());
}

// Corrects by one turn at most, which is enough for an angle from atan2 or the difference of two.
double wrapCoarse(double a) {
    if (a <= -3.1415926) a += 6.2831852;
    else if (a > 3.1415926) a -= 6.2831852;
    return a;
}

double wrapPi(double a) {
    if (a <= -M_PI) a += 2 * M_PI;
    else if (a > M_PI) a -= 2 * M_PI;
    return a;
}

double len(QPointF v) {
    return std::hypot(v.x(), v.y());
}

// The text reads back as the same double, so coordinates that differ even slightly give different
// path stamps.
QString shortest(double v) {
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

// 51 samples along the circle around c of radius r, from angle `from` turning by `sweep`.
Points arcPoints(QPointF c, double r, double from, double sweep) {
    Points pts;
    pts.reserve(51);
    for (int i = 0; i <= 50; ++i) {
        const double t = from + (i / 50.0) * sweep;
        Point p;
        p.setPos(c + r * QPointF(std::cos(t), std::sin(t)));
        pts.push_back(p);
    }
    return pts;
}

} // namespace

ObjArrow::ObjArrow(ObjectHandlers* parent, const LayerPtr& canvas, const LayerPtr& controls)
    : ProtoObject(ObjectKind::Arrow, parent), shape_(ShapeLayer::create()) {
    type = parseInt(loadPref("arrowType", "0")).value_or(0);
    style = parseInt(loadPref("arrowStyle", "0")).value_or(0);
    layer = shape_;
    // knobs[i - 1] carries the state point(i). redraw() and mouseDrag() rely on this order: two
    // ends first, the curve handle last.
    for (int i = 1; i <= kCurveHandle; ++i) knobs.push_back(std::make_unique<Knob>(lcontrol, ObjectState::point(i)));
    attach(canvas, controls);
    reseed();
}

void ObjArrow::registerType() {
    // Replaces whatever was registered under the name before.
    ObjectRegistry::registerType(ObjectKind::Arrow,
                                 [](ObjectHandlers* parent, const LayerPtr& layer, const LayerPtr& controls) {
                                     return std::make_unique<ObjArrow>(parent, layer, controls);
                                 });
}

// Falls back to the first profile for a style outside the table, which load() can bring in.
const ObjArrow::Profile& ObjArrow::profile() const {
    return style >= 0 && style < int(arrProfiles.size()) ? arrProfiles[size_t(style)] : arrProfiles[0];
}

quint64 ObjArrow::newSeed() {
    // Below 2^63 so the seed stays an exact integer through the JSON reader.
    return QRandomGenerator::global()->bounded(quint64(std::numeric_limits<qint64>::max()));
}

std::vector<double> ObjArrow::randomValues(quint64 x) {
    // The same generator as the ovals' wobble.
    return expandSeed(x);
}

void ObjArrow::reseed() {
    // An existing seed is kept, so a loaded arrow repeats its wobble. To get a new look, assign a
    // new seed before calling this.
    if (!seed) seed = newSeed();
    rnd = randomValues(*seed);
}

// Joins the values that decide whether redraw() rebuilds a sketched path. The separators keep
// neighbouring numbers apart, so 1 and 23 cannot read like 12 and 3.
QString ObjArrow::pathStamp(QPointF s, QPointF d) const {
    return shortest(s.x()) + ' ' + shortest(s.y()) + ' ' + shortest(d.x()) + ' ' + shortest(d.y()) + '|' +
           QString::number(style) + '|' + QString::number(type) + '|' + shortest(midpa) + '|' + shortest(midpd) +
           '|' + QString::number(size) + '|' + QString::number(seed.value_or(0));
}

// Finds the circle through start, bend point and tip. With d = (100, 0), midpa 45 degrees and
// midpd 0.7071, the bend point is 50 along and 50 to the left, so the centre is the chord's middle
// and the radius 50.
void ObjArrow::updateBendCircle(QPointF s, QPointF d) {
    const double theta = std::atan2(d.y(), d.x());
    const QPointF m = s + len(d) * midpd * QPointF(std::cos(theta + midpa), std::sin(theta + midpa));
    center = ArrHelper::circumcenter(s, m, s + d);
    radius = len(s - center);
    // Points in line have no finite circle; radius 0 tells the path builders that there is no arc.
    if (!std::isfinite(radius)) radius = 0;
}

// Draws the shaft as a tapered arc and sets a straight template head on its end. A positive bend
// lies left of the chord, so the arc then runs clockwise from start to tip, with falling angles;
// sg carries that sense through the formulas.
QPainterPath ObjArrow::bentTemplatePath(int templateStyle, QPointF s, QPointF d, double hs, double ts) {
    const Profile& p = profile();
    const double m = wrapPi(midpa);
    const double sg = m > 0 ? 1 : -1;
    updateBendCircle(s, d);
    const QPointF c = center;
    const double r = radius;
    const QPointF e = s + d;
    const double k = ArrHelper::sizeFactor(size) * view().dpr() * 0.5;
    const double lh = p.h * hs * k, wt = p.w1 * ts * k, wh = p.w2 * hs * k;
    if (r <= 0) return QPainterPath();
    const double a0 = std::atan2(s.y() - c.y(), s.x() - c.x());
    const double a1 = std::atan2(e.y() - c.y(), e.x() - c.x());
    // The shaft ends one head length before the tip, converted from arc length to angle: a head of
    // 10 on a radius of 50 takes 0.2 radians.
    const double b = a1 + sg * lh / r;
    // The direction of travel at the shaft's end, a quarter turn from the radius there, so the
    // head continues the arc without a kink.
    const double hd = a1 - sg * M_PI / 2 + sg * lh / r;
    const double n = a0 - 0.1 * sg * wt / r;
    // Unwraps the angles into a positive sweep. Running clockwise from n = -3 to b = 3 crosses the
    // seam, so b becomes -3.28 and the sweep 0.28 instead of -6.
    const double sw = m > 0 ? n - (n < b ? b - 2 * M_PI : b) : (b < n ? b + 2 * M_PI : b) - n;

    Points pts = arcPoints(c, r, n, -sg * sw);
    // The shaft tapers linearly along its length from the tail width to the head-side width.
    pts = F::computeLengths(std::move(pts));
    const double total = pts.back().cumLen;
    for (Point& p : pts) {
        p.weight = total > 0 ? p.cumLen / total : 0;
        p.width = wt + p.weight * (wh - wt);
    }
    const QPainterPath body = F::chainPath(F::outlinePath(pts, 5, (wt + wh) / 2));

    QPainterPath head;
    const auto& templates = ArrHelper::arrowTemplates();
    // A style beyond the table leaves the shaft without a head.
    if (templateStyle >= 0 && templateStyle < int(templates.size())) {
        // The head runs along the tangent, so its tip falls slightly outside the circle: about 1
        // pixel for a head of 10 on a radius of 50.
        const QPointF tip = c + r * QPointF(std::cos(b), std::sin(b)) + lh * QPointF(std::cos(hd), std::sin(hd));
        head = ArrHelper::headPath(size, templates[size_t(templateStyle)], s, tip - s, hd, hs, view().dpr());
    }
    QPainterPath out = body.united(head);
    out.setFillRule(Qt::WindingFill);
    return out;
}

// Gives the centre line an uneven pen width and returns its outline. The width is 0.8 w where the
// profile is 0 and 1.2 w where it is 1; fewer than two samples skip this step.
QPainterPath ObjArrow::sketchOutline(Points samples, double w) const {
    if (samples.size() >= 2) {
        // Scales the draw to an index from 0 to 2: 0.5 gives floor(1.495) = 1. The clamp keeps the
        // index inside the table at the extremes.
        const int profileType = kSketchProfiles[size_t(std::clamp(int(std::floor(2.99 * random(18))), 0, 2))];
        samples = F::computeLengths(std::move(samples));
        const double total = samples.back().cumLen;
        for (Point& p : samples) {
            const double x = total > 0 ? p.cumLen / total : 0;
            p.weight = x;
            p.width = F::widthProfile(profileType, x) * 0.4 * w + 0.8 * w;
        }
    }
    return F::chainPath(F::outlinePath(samples, 0, w));
}

// Builds a hand-drawn straight arrow, a shaft that ends short of the tip plus a separately drawn
// head. The head length k grows with the root of the pen width: w = 4 and hs = 1 give 40.
QPainterPath ObjArrow::sketchPath(QPointF s, QPointF d, double hs, double w) {
    const double k = 20 * std::sqrt(w) * hs;
    const double l = len(d);
    // Written as a negation so that a length that is not a number is rejected along with zero.
    if (!(l > 0)) return QPainterPath();
    const QPointF u = d / l;
    double shaft = l - 0.8 * w;
    // The same draw closes the head further down. A closed head needs the shaft to stop near its
    // base, so both tests must keep the same index and threshold.
    if (random(62) < 0.25) shaft = l - 0.3 * w - 0.89 * k;
    if (random(10) < 0.25) shaft -= 2 * w;
    const QPointF end = s + shaft * u;

    Points pts;
    if (random(11) < 0.25) {
        // A wavy shaft: nine points jittered off the line, calmer next to its ends.
        const double a = 0.03 * len(end - s) / 8;
        for (int i = 0; i <= 8; ++i) {
            // The draw index wraps at 100, so i = 7 uses draws 1 and 2.
            QPointF o(2 * a * random(size_t(87 + 2 * i) % 100) - a, 2 * a * random(size_t(88 + 2 * i) % 100) - a);
            if (i == 0 || i == 8) o = QPointF(0, 0);
            else if (i == 1 || i == 7) o *= 0.3;
            Point p;
            p.setPos(s + (i / 8.0) * (end - s) + o);
            pts.push_back(p);
        }
        pts = F::computeControlPoints(std::move(pts));
    } else {
        pts = curveFrom(s, end);
        // Bows the shaft by turning its control handles. This branch has draw 11 at 0.25 or more,
        // so the start handle turns between -2.7 and 5.4 degrees; the end handle stays within 1.8
        // degrees.
        pts[0].b = s + rotated(0.33 * (end - s), (0.06 * random(11) - 0.03) * M_PI);
        pts[1].a = end + rotated(0.33 * (s - end), (0.02 * random(12) - 0.01) * M_PI);
    }
    QPainterPath path = sketchOutline(F::sampleCurve(std::move(pts), 2 * view().dpr()), w);
    // Head and shaft may overlap as separate subpaths. redraw() sets the non-zero fill rule, which
    // keeps the overlap filled.
    path.addPath(sketchHead(random(62) < 0.25, s + d, s + d - k * u, w));
    return path;
}

QPainterPath ObjArrow::bentSketchPath(QPointF s, QPointF d, double hs, double w) {
    updateBendCircle(s, d);
    const QPointF c = center;
    const double r = radius;
    // Without a usable circle, or with almost no bend, the arrow is drawn straight.
    if (!(r > 0) || !std::isfinite(r) || std::fabs(midpa) < 1e-6) return sketchPath(s, d, hs, w);
    const QPointF e = s + d;
    double a0 = std::atan2(s.y() - c.y(), s.x() - c.x());
    double a1 = std::atan2(e.y() - c.y(), e.x() - c.x());
    double sg = 1;
    // Brings the end angles into the order of travel, falling for a positive bend and rising for a
    // negative one, so their difference does not jump by a full turn.
    if (midpa > 0) {
        if (a0 < a1) a0 += 2 * M_PI;
    } else {
        sg = -1;
        if (a0 > a1) a1 += 2 * M_PI;
    }
    const double k = 20 * std::sqrt(w) * hs;
    // The body stops short of the tip, further when the head is closed or the draw says so.
    double q = random(10) < 0.25 ? 2.7 * w : 0.7 * w;
    if (random(62) < 0.25) q += 0.9 * k - 0.5 * w;
    const double end = a1 + sg * q / r;
    const double sw = sg > 0 ? a0 - (a0 < end ? end - 2 * M_PI : end) : (a0 > end ? end + 2 * M_PI : end) - a0;

    Points pts = arcPoints(c, r, a0, -sg * sw);
    pts.front().b = pts[0].pos() + (pts[1].pos() - pts[0].pos()) / 3;
    pts.back().a = pts[50].pos() - (pts[50].pos() - pts[49].pos()) / 3;
    const QPainterPath body = sketchOutline(F::sampleCurve(std::move(pts), 2 * view().dpr()), w);

    // Points from the tip back to the head's base. It reverses the tangent at the tip and adds
    // half the angle that k spans on the circle, which is the direction of a chord: k = 40 on a
    // radius of 200 adds 0.1 radians.
    const double g = a1 - sg * M_PI / 2 - M_PI + sg * k / (2 * r);
    const QPainterPath head = sketchHead(random(62) < 0.25, e, e + k * QPointF(std::cos(g), std::sin(g)), w);
    QPainterPath out = body.united(head);
    out.setFillRule(Qt::WindingFill);
    return out;
}

// Draws the head as wings on both sides of the line from tip to base. An open head has wings of
// unequal angle and length; a closed one is symmetric and gets a third stroke across its back.
QPainterPath ObjArrow::sketchHead(bool closed, QPointF tip, QPointF base, double w) {
    const QPointF v = base - tip;
    const double alpha = std::atan2(v.y(), v.x());
    const double l = len(v);
    // The wing angle opens with pen width: 9 up to w = 4, and 11 at w = 16. The conversion below
    // includes an extra factor of pi, so 9 comes out as 0.49 radians, about 28 degrees.
    const double g0 = std::max(std::sqrt(w) - 2, 0.0) + 9;
    double deg1 = g0 + 2 * random(13), deg2 = g0 + 2 * random(14);
    if (closed) deg2 = deg1 = 0.66 * deg1;
    const double t1 = deg1 * M_PI * M_PI / 180, t2 = deg2 * M_PI * M_PI / 180;
    const double k1 = closed ? 1 : 0.8 + 0.4 * random(15);
    const double k2 = closed ? 1 : 0.8 + 0.4 * random(16);
    const QPointF w1 = tip + l * k1 * QPointF(std::cos(alpha + t1), std::sin(alpha + t1));
    const QPointF w2 = tip + l * k2 * QPointF(std::cos(alpha - t2), std::sin(alpha - t2));

    Points pts = curveFrom(w1, tip);
    const Points second = curveFrom(tip, w2);
    pts.insert(pts.end(), second.begin(), second.end());
    pts[0].b = w1 + rotated(0.5 * (tip - w1), (0.1 * random(19) - 0.08) * M_PI);
    pts[1].a = tip + rotated(0.1 * (w1 - tip), 0.8090169943749475, 0.5877852522924731);
    pts[1].b = tip + rotated(0.1 * (w2 - tip), 0.8090169943749475, -0.5877852522924731);
    pts[2].a = w2 + rotated(0.5 * (tip - w2), (0.1 * random(20) - 0.02) * M_PI);
    if (closed) {
        // About a quarter of the range of this draw ends the back stroke at 66 % of the way,
        // leaving the head slightly open.
        const QPointF w3 = random(88) < 0.25 ? w2 + 0.66 * (w1 - w2) : w1;
        const Points third = curveFrom(w2, w3);
        pts.insert(pts.end(), third.begin(), third.end());
        pts[2].b = w2 + rotated(0.3 * (w3 - w2), 0.9210609940028851, 0.3894183423086505);
        pts[3].a = w3 + rotated(0.3 * (w2 - w3), 0.9210609940028851, -0.3894183423086505);
    }
    const double dpr = view().dpr();
    return sketchOutline(F::decimate(F::sampleCurve(std::move(pts), 2 * dpr), dpr), w);
}

// Rebuilds the visible shape from the arrow's fields. Width and scale factors come first because
// the type branches use them; the knobs come last and are placed only while the arrow is selected.
void ObjArrow::redraw() {
    if (rect.width == 0 && rect.height == 0) {
        layer->setHidden(true);
        lcontrol->setHidden(true);
        return;
    }
    const CanvasView& v = view();
    const double zoom = v.zoom(), dpr = v.dpr();
    QPointF s(rect.x1, rect.y1);
    QPointF d(rect.width, rect.height);
    // When zoomed out, the drawn width snaps to an even number, so 101 becomes 102. The stored
    // rect is left alone.
    if (zoom < 1) d.setX(2 * std::round(d.x() / 2));
    // Until the mouse is released, reversal only swaps the drawn ends; mouseUp() writes it into
    // rect.
    if (state == ObjectState::Creating && reversed) {
        s += d;
        d = -d;
    }
    const int sizeIndex = std::clamp(size, 0, int(arrowLineWidths.size()) - 1);
    const double l = len(d);
    // The line is at most a tenth of the arrow's length, so a short arrow does not turn into a
    // block.
    double w = std::min(l / 10, arrowLineWidths[size_t(sizeIndex)]) * dpr;
    // Longer arrows get thicker lines: the factor is 1 at a length of 50 points and reaches its
    // limit of 1.5 at 800. Below 50 the width is left as it is.
    const double o = std::sqrt((l / dpr + 550) / 600);
    if (o >= 1.5) w *= 1.5;
    else if (o >= 1) w *= o;
    if (w > 4 && dpr == 1) w = std::round(w);
    width = w;

    const QColor clr = state == ObjectState::Highlighted ? QColor::fromRgbF(0, 0.495f, 0.85f) : color;

    const double stored = std::hypot(rect.width, rect.height);
    double hs = 1, ts = 1;
    // Long arrows get a slimmer shaft and a larger head: 620 gives ts = 0.9 and hs = 1.11. From
    // 720 on, ts stays at 0.8.
    if (stored > 520) {
        ts = std::max(1 - (stored - 520) / 1000, 0.8);
        hs = 1 / ts;
    }
    const double T = 56 * ArrHelper::sizeFactor(size);
    // Short arrows shrink head and tail together and replace the factors set above. With T below
    // 100, a length of 100 gives 0.5 for both.
    if (T >= 100 && stored < 2 * T) hs = ts = stored / (2 * T);
    if (T < 100 && stored < 200) hs = ts = stored / 200;

    if (type == 0) {
        // A negative style is clamped to the first; one past the table draws nothing.
        const int st = std::max(style, 0);
        const auto& templates = ArrHelper::arrowTemplates();
        shape_->setStrokeColor(Qt::transparent);
        shape_->setFillColor(clr);
        if (midpa != 0) {
            shape_->setFillRule(ShapeLayer::FillRule::NonZero);
            shape_->setPath(bentTemplatePath(st, s, d, hs, ts));
        } else if (st < int(templates.size())) {
            shape_->setPath(ArrHelper::arrowPath(size, templates[size_t(st)], s, d, hs, ts, dpr));
        } else {
            shape_->setPath(QPainterPath());
        }
    } else if (type == 1 || type == 2) {
        QPointF m(0, 0);
        if (midpa != 0) {
            // This branch does not go through updateBendCircle(), so it has to refresh centre and
            // radius itself for hit testing.
            const double theta = std::atan2(d.y(), d.x());
            m = s + l * midpd * QPointF(std::cos(theta + midpa), std::sin(theta + midpa));
            center = ArrHelper::circumcenter(s, m, s + d);
            radius = len(s - center);
            if (!std::isfinite(radius)) radius = 0;
        }
        ArrHelper::strokedArrow(*shape_, clr, type, s, d, w, m, midpa, dpr, zoom);
    } else if (type == 4) {
        // Sampling and outlining are costly, so the path is only rebuilt when one of its inputs changed.
        const QString stamp = pathStamp(s, d);
        if (stamp != pathStamp_) {
            const double f = std::min((arrowLineWidths[size_t(sizeIndex)] * 0.7 + 1.3) * dpr, stored / 15);
            shape_->setPath(midpa == 0 ? sketchPath(s, d, hs, f) : bentSketchPath(s, d, hs, f));
        }
        // Colour is not part of the stamp, so it is set on each pass and a new colour needs no new
        // path.
        shape_->setStrokeColor(Qt::transparent);
        shape_->setFillColor(clr);
        shape_->setFillRule(ShapeLayer::FillRule::NonZero);
    }
    // Recorded for the other types too. Switching from a sketch to another type and back therefore
    // finds a different stamp and rebuilds the path.
    pathStamp_ = pathStamp(s, d);

    if (state == ObjectState::Selected) {
        const QPointF q = v.imageToView(QPointF(rect.x1, rect.y1));
        const double W = rect.width * zoom, H = rect.height * zoom, c = 1 / dpr;
        double ox = 0, oy = 0;
        // At low zoom the end knobs move 7 points outwards along the arrow, which keeps them off
        // its ends and apart from each other.
        if (zoom < 2) {
            const double phi = std::atan2(rect.height, rect.width);
            ox = 7 * std::cos(phi);
            oy = 7 * std::sin(phi);
        }
        double g = 0;
        // On a display with dpr 1, a straight arrow of odd width shifts its knobs by half an image
        // pixel: width 5 gives 0.5 times zoom.
        if (midpa == 0 && dpr == 1)
            g = ((std::fmod(std::round(width), 2) == 1 ? 0.5 : 0) + std::fmod(std::round(100 * width), 100) / 100 * 0.5) *
                zoom;
        knobs[0]->place(q.x() * c - ox + g, q.y() * c - oy + g, dpr);
        knobs[1]->place(q.x() * c + W * c + ox + g, q.y() * c + H * c + oy + g, dpr);
        knobs[2]->shown = true;
        const double a = std::atan2(H * c, W * c) + midpa, r = std::hypot(W * c, H * c) * midpd;
        knobs[2]->place(q.x() * c + r * std::cos(a) + g, q.y() * c + r * std::sin(a) + g, dpr);
    }
    layer->setHidden(false);
    lcontrol->setHidden(state != ObjectState::Selected);
}

// Returns the state a press at this canvas point would start, or nothing for a miss. Knobs are
// tested before the body, so an end can be grabbed where both lie under the pointer.
std::optional<ObjectState> ObjArrow::handleName(double x, double y) const {
    const CanvasView& v = view();
    const double dpr = v.dpr(), zoom = v.zoom();
    if (state == ObjectState::Selected || state.isDrag())
        for (const auto& k : knobs)
            if (k->hits(x, y, dpr)) return k->handle;
    const QPointF p = v.viewToImage(QPointF(x, y));
    const QPointF s(rect.x1, rect.y1), e(rect.x1 + rect.width, rect.y1 + rect.height);
    const double body = ArrHelper::sizeFactor(size) * 10 * dpr;
    if (midpa != 0) {
        // Five points on screen, expressed in image pixels, plus the body allowance; zooming in
        // makes the margin smaller in the image.
        const double t = 5 * dpr / zoom + (type != 0 && type != 4 ? width / 2 : body);
        const double dist = len(p - center);
        if (!(dist > radius - t && dist < radius + t)) return std::nullopt;
        const auto angle = [&](QPointF q) { return wrapCoarse(std::atan2(q.y() - center.y(), q.x() - center.x())); };
        const double ap = angle(p), as = angle(s), ae = angle(e);
        // The circle test also accepts the part of the circle that is not drawn. A positive bend
        // runs clockwise, so with as = 3.1 and ae = 0 the angles between them hit; a negative bend
        // hits outside that interval.
        const bool onArc = as > ae ? (midpa > 0) == (ae < ap && ap < as) : (midpa < 0) == (as < ap && ap < ae);
        return onArc ? std::optional<ObjectState>(ObjectState::Move) : std::nullopt;
    }
    const double t = 5 * dpr / zoom + (type == 1 || type == 2 ? width / 2 : body);
    // The distance below is measured to an endless line, so this box is what limits hits to the
    // arrow's own length.
    const bool inBox = p.x() > std::min(s.x(), e.x()) - t && p.x() < std::max(s.x(), e.x()) + t &&
                       p.y() > std::min(s.y(), e.y()) - t && p.y() < std::max(s.y(), e.y()) + t;
    if (!inBox) return std::nullopt;
    const double l = len(e - s);
    // The cross product divided by the length is the distance from the line: for an arrow from (0,
    // 0) to (100, 0), the point (50, 4) gives 400 / 100 = 4.
    const double dist = l > 0 ? std::fabs((p.x() - s.x()) * (e.y() - s.y()) - (p.y() - s.y()) * (e.x() - s.x())) / l
                              : len(p - s);
    return dist < t ? std::optional<ObjectState>(ObjectState::Move) : std::nullopt;
}

// While the arrow is being created, the pointer sets its far end. Afterwards the drag moves the
// whole arrow, one end or the bend, depending on the state.
void ObjArrow::mouseDrag(const CanvasEvent& event, double x, double y, int) {
    const CanvasView& v = view();
    const QPointF p = v.viewToImage(QPointF(x, y));
    if (state == ObjectState::Creating) {
        // While key code 49 is held, the start follows the pointer and the extent stays, so the
        // unfinished arrow moves as a whole.
        if (v.isKeyPressed(49)) {
            rect.x1 = std::ceil(p.x()) - rect.width;
            rect.y1 = std::floor(p.y()) - rect.height;
        } else {
            rect.width = std::ceil(p.x()) - rect.x1;
            rect.height = std::floor(p.y()) - rect.y1;
        }
        if (event.shift()) {
            if (std::fabs(rect.width) > std::fabs(rect.height)) rect.height = 0;
            else rect.width = 0;
        }
        reversed = event.command();
    } else if (state == ObjectState::Move || state == ObjectState::Point) {
        double dx = std::round(p.x() - mdsx), dy = std::round(p.y() - mdsy);
        // Starting again from the rect at mouse-down applies the total offset once, so rounding
        // errors do not add up over a drag.
        rect = mouseDownRect;
        if (event.shift()) {
            if (std::fabs(dy) < std::fabs(dx)) dy = 0;
            else dx = 0;
        }
        if (state == ObjectState::Move) {
            rect.x1 += dx;
            rect.y1 += dy;
        } else if (state.pointNumber() == 1) {
            rect.x1 += dx;
            rect.y1 += dy;
            // Shrinking the extent by the start's movement keeps the other end in place.
            rect.width -= dx;
            rect.height -= dy;
        } else if (state.pointNumber() == 2) {
            rect.width += dx;
            rect.height += dy;
        } else if (state.pointNumber() == kCurveHandle) {
            const double chord = std::hypot(rect.width, rect.height);
            if (chord > 0) {
                midpd = len(p - QPointF(rect.x1, rect.y1)) / chord;
                const double k =
                    std::fabs((rect.y1 - p.y()) * rect.width - (rect.x1 - p.x()) * rect.height) / chord;
                // Within 7 screen points of the chord the arrow snaps straight, which is 14 image
                // pixels at dpr 2 and zoom 1. The handle then stays between 5 % and 95 % of the
                // length, clear of the end knobs.
                if (7 * v.dpr() / v.zoom() > k) {
                    midpa = 0;
                    midpd = std::clamp(midpd, 0.05, 0.95);
                } else {
                    // The sign of midpa decides the side of the bend, so the difference must be
                    // wrapped: a pointer at -3.0 and a chord at 3.0 give -6.0, which becomes 0.28.
                    midpa = wrapCoarse(std::atan2(p.y() - rect.y1, p.x() - rect.x1) -
                                       std::atan2(rect.height, rect.width));
                }
            }
        }
    }
    requestRepaint(1);
}

void ObjArrow::mouseUp() {
    const double chord = std::hypot(rect.width, rect.height);
    // Chord over radius, to three decimals, is 2 for a half circle; the guard reports 0 when there
    // is no usable circle.
    const double l2r = radius > 1e-9 && std::isfinite(radius) ? std::round(1000 * chord / radius) / 1000 : 0;
    // Read before select() is called, because the last check asks about the gesture that just
    // ended.
    const bool creating = state == ObjectState::Creating;
    if (creating && reversed) {
        // The start must move to the far end before the extent changes sign, or it would move the
        // wrong way.
        rect.x1 += rect.width;
        rect.y1 += rect.height;
        rect.width = -rect.width;
        rect.height = -rect.height;
    }
    reversed = false;
    Telemetry::shared().preset("edit", {{"midpa", midpa}, {"midpd", midpd}, {"l2r", l2r}});
    Telemetry::shared().preset("draw", {{"arrowStyle", style}, {"arrowType", type}});
    select();
    requestRepaint(1);
    if (!creating && view().isKeyPressed(kCommandKey)) cycleStyle("Cmd+Click");
}

void ObjArrow::dblClick() {
    cycleStyle("Cmd+Click");
}

void ObjArrow::cycleStyle(const QString& method) {
    // The second modulo brings negative styles into 0 to 3: -6 gives -5 % 4 = -1 and then 3.
    style = ((style + 1) % 4 + 4) % 4;
    savePref("arrowStyle", QString::number(style));
    if (parent) view().syncSelectedObjectUI();
    QString object;
    if (parent) {
        if (ProtoObject* active = parent->activeObj()) object = active->typeName();
    }
    Telemetry::shared().event("edit",
                              {{"editType", "arrowStyle"}, {"value", style}, {"object", object}, {"method", method}});
    requestRepaint(1);
}

// Key code 53 deselects in whatever state the arrow is. During creation, Command only flips the
// direction, and once selected, nudgeEnds() sees a key before the shuffle does.
void ObjArrow::keyDown(const KeyEvt& key) {
    if (key.code == 53) {
        if (parent) parent->deselectAll();
        return;
    }
    if (state == ObjectState::Creating) {
        if (key.command()) reversed = true;
        return;
    }
    if (state != ObjectState::Selected || nudgeEnds(key)) return;
    if (key.code == kKeyR && key.command() && type == 4) {
        // reseed() keeps a seed that is already set, so the new one must be assigned first. It
        // also changes the path stamp, which makes redraw() build a new sketch.
        seed = newSeed();
        reseed();
        QString object;
        if (ProtoObject* active = parent ? parent->activeObj() : nullptr) object = active->typeName();
        const VirtualKeys::Modifiers held{key.shift(), true, false, false};
        Telemetry::shared().event("edit", {{"editType", "randomize"},
                                           {"object", object},
                                           {"method", keyName(kKeyR, held)}});
        requestRepaint(1);
    }
}

void ObjArrow::keyUp(const KeyEvt& key) {
    if (state == ObjectState::Creating && key.code == kCommandKey) reversed = false;
}

std::optional<QString> ObjArrow::getProperty(const QString& name) const {
    if (name == "arrowType") return QString::number(type);
    return ProtoObject::getProperty(name);
}

void ObjArrow::setProperty(const QString& name, const QString& value) {
    if (name == "arrowType") {
        type = parseInt(value).value_or(0);
        view().repaintNow(false);
        savePref("arrowType", QString::number(type));
    } else if (name == "changeStyle") {
        // A sketched arrow gets a new random look and a template arrow the next template; other
        // types have nothing to change here.
        if (type == 4) {
            seed = newSeed();
            reseed();
        } else if (type == 0) {
            style = ((style + 1) % 4 + 4) % 4;
            savePref("arrowStyle", QString::number(style));
        }
    } else {
        ProtoObject::setProperty(name, value);
    }
}

QString ObjArrow::dump() const {
    QJsonObject o = baseRecord();
    o.insert("type", type);
    o.insert("style", style);
    o.insert("midpa", midpa);
    o.insert("midpd", midpd);
    // Seeds from newSeed() are below 2^63, so the signed cast keeps their value.
    o.insert("seed", qint64(seed.value_or(0)));
    return encode(o);
}

bool ObjArrow::load(const QString& json) {
    const QJsonObject o = QJsonDocument::fromJson(json.toUtf8()).object();
    const auto isInt = [&](const char* key) {
        const QJsonValue v = o.value(key);
        // Accepts 2 and 2.0 but not 2.5. A missing key is not a number and fails as well, so text
        // that does not parse is rejected here.
        return v.isDouble() && v.toDouble() == std::floor(v.toDouble());
    };
    const bool fieldsOk = isInt("type") && isInt("style") && o.value("midpa").isDouble() && o.value("midpd").isDouble() &&
                    isInt("seed") && o.value("seed").toDouble() >= 0;
    // The base fields are only taken with the arrow's own: a record is read whole or not at all.
    const bool ok = fieldsOk && loadBaseRecord(o);
    if (ok) {
        // Clamped while still a double, because converting an out-of-range double to int is
        // undefined.
        type = int(std::clamp(o.value("type").toDouble(), -1e6, 1e6));
        style = int(std::clamp(o.value("style").toDouble(), -1e6, 1e6));
        midpa = o.value("midpa").toDouble();
        midpd = o.value("midpd").toDouble();
        seed = quint64(o.value("seed").toInteger());
    }
    // Runs for a rejected record too, using the rect as it then stands. A bent arrow needs its
    // circle for hit testing even before the next redraw().
    updateBendCircle(QPointF(rect.x1, rect.y1), QPointF(rect.width, rect.height));
    // Expands the seed just read, or the previous one if the record was refused.
    reseed();
    return ok;
}
