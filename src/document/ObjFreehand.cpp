/*
 * Turns pointer samples into a drawn stroke. The samples stay where they were drawn, with rawRect
 * as their box, while rect is the box shown; moving changes rect alone, and resizing or restyling
 * makes rebuildOutline() derive the outline again through StrokePipeline. While drawing, a plain
 * centre line can stand in for the outline. On release the outline is built and a timer starts
 * that may correct the stroke to a recognised shape. Records hold only pointsHash, the key of the
 * samples in the document's store, so dumping has to store them and loading has to look them up.
 */
#include "document/ObjFreehand.h"

#include "analysis/PixelMagic.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "document/Document.h"
#include "document/Encode.h"
#include "document/ObjectHandlers.h"
#include "document/ObjectRegistry.h"
#include "document/StrokePipeline.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kEscape = 53, kReturn = 36, kCommandKey = 54;
constexpr int kLeft = 123, kRight = 124, kDown = 125, kUp = 126;

double roundAway(double v) {
    return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
}

const QColor kHoverBlue = QColor::fromRgbF(0, 0.495f, 0.85f, 1);

} // namespace

ObjFreehand::ObjFreehand(ObjectHandlers* parent, const LayerPtr& canvas, const LayerPtr& controls)
    : ObjFreehand(ObjectKind::Freehand, parent, canvas, controls) {}

ObjFreehand::ObjFreehand(ObjectKind kind, ObjectHandlers* parent, const LayerPtr& canvas,
                         const LayerPtr& controls)
    : ProtoObject(kind, parent), stroke_(ShapeLayer::create()) {
    // A new stroke gets its own key; load() replaces it with the one from the record.
    pointsHash = newPointsHash();
    layer = stroke_;
    stroke_->setStrokeColor(color);
    stroke_->setFillColor(color);
    stroke_->setLineWidth(nominalWidth() * (parent ? view().dpr() : 1));
    stroke_->setLineCap(ShapeLayer::LineCap::Round);
    stroke_->setLineJoin(ShapeLayer::LineJoin::Round);
    stroke_->setFillRule(ShapeLayer::FillRule::NonZero);
    addRectKnobs();
    attach(canvas, controls);
}

// The timer's callback holds a bare this, so it must not outlive the object.
ObjFreehand::~ObjFreehand() {
    if (detection_) detectionClock_->cancel(*detection_);
}

void ObjFreehand::registerType() {
    ObjectRegistry::registerType(ObjectKind::Freehand,
                                 [](ObjectHandlers* parent, const LayerPtr& layer, const LayerPtr& controls) {
                                     return std::make_unique<ObjFreehand>(parent, layer, controls);
                                 });
}

// Despite the name nothing is computed from the points: it is a random key of 25 digits and small
// letters, where 10 becomes 'a' and 35 becomes 'z'.
QString ObjFreehand::newPointsHash() {
    QString hash;
    hash.reserve(25);
    for (int i = 0; i < 25; ++i) {
        const int d = int(QRandomGenerator::system()->bounded(36u));
        hash.append(QChar(d < 10 ? '0' + d : 'a' + d - 10));
    }
    return hash;
}

// The width before scaling by dpr. The index is clamped, and an empty table gives 1.
double ObjFreehand::nominalWidth() const {
    if (widths.empty()) return 1;
    return widths[size_t(std::clamp(size, 0, int(widths.size()) - 1))];
}

double ObjFreehand::effectiveResolution() const {
    // A stroke restored from a record without a drawing zoom still needs a finite thinning distance.
    return resolution > 0 && std::isfinite(resolution) ? resolution : 1;
}

Rect ObjFreehand::pointsBounds(const Points& pts) {
    if (pts.empty()) return Rect(0, 0, 0, 0);
    double minX = pts[0].x, maxX = pts[0].x, minY = pts[0].y, maxY = pts[0].y;
    for (const Point& p : pts) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    // The corner is rounded down and the extent is measured from there and rounded up, so the box
    // covers the samples: x from 2.3 to 7.1 gives x1 = 2 and width 6. Samples on one whole
    // coordinate give an extent of 0.
    const double x1 = std::floor(minX), y1 = std::floor(minY);
    return Rect(x1, y1, std::ceil(maxX - x1), std::ceil(maxY - y1));
}

// --- Drawing --------------------------------------------------------------------------------------------

StrokeStyle ObjFreehand::style() const {
    // Centre line and outline both take their settings from here, so the line shown while drawing
    // and the final stroke agree on them.
    StrokeStyle s;
    s.resolution = effectiveResolution();
    s.dpr = parent ? view().dpr() : 1;
    s.baseWidth = nominalWidth();
    s.smoothing = smoothing;
    s.variability = variability;
    s.capStyle = capStyle;
    s.correction = shapeCorrection;
    return s;
}

// Sets only the path and points. shape stays as it was, and as long as it is empty redraw()
// strokes the path instead of filling it.
void ObjFreehand::buildPoints() {
    points = StrokePipeline::centreLine(rawPoints, style());
    stroke_->setPath(FreehandHelper::chainPath(points, rect));
}

// Has to follow a change of the box's size, the width, smoothing, variability, cap or correction.
// It is not needed after a move, which redraw() handles through the layer's frame.
void ObjFreehand::rebuildOutline() {
    // A level or upright stroke has no extent on one axis; the outline needs a box to scale into.
    if (rect.width == 0) rect.width = 1;
    if (rect.height == 0) rect.height = 1;
    // rawRect and rect together give the scale and any flip; rect may have a negative width or
    // height.
    StrokeOutline out = StrokePipeline::outline(rawPoints, rawRect, rect, style());
    rawPoints = std::move(out.rawPoints);
    segmentizedPoints = std::move(out.segmentizedPoints);
    shape = std::move(out.shape);
    pathOutline = out.path;
    stroke_->setPath(out.path);
}

void ObjFreehand::redraw() {
    if (rect.width == 0 && rect.height == 0) {
        layer->setHidden(true);
        lcontrol->setHidden(true);
        return;
    }
    const double dpr = view().dpr();
    // Only the frame's corner matters, as the path is drawn relative to it. That is why a move
    // needs no new path.
    stroke_->setFrame(QRectF(rect.x1, rect.y1, 1, 1));
    // More than two points make an area, which is filled without a line; its highlight therefore
    // colours the fill.
    if (shape.size() > 2) {
        stroke_->setLineWidth(0);
        stroke_->setFillColor(state == ObjectState::Highlighted ? kHoverBlue : color);
    } else {
        // The centre line of a stroke being drawn.
        stroke_->setLineWidth(nominalWidth() * dpr);
        stroke_->setFillColor(Qt::transparent);
        stroke_->setStrokeColor(color);
    }
    if (state == ObjectState::Selected) placeKnobs();
    layer->setHidden(false);
    // The knobs of a selected stroke stay hidden while createOnClick is set or an object is being
    // created, so they do not get in the way of drawing the next one.
    const bool drawing = parent && (!parent->createOnClick.isEmpty() || parent->anyCreating());
    lcontrol->setHidden(state != ObjectState::Selected || drawing);
}

void ObjFreehand::placeKnobs() {
    const CanvasView& f = view();
    const double dpr = f.dpr(), zoom = f.zoom();
    // After a resize past the opposite edge the stored box is flipped; the knobs need its real
    // left and bottom.
    const Rect box = rect.normalized();
    const QPointF v = f.imageToView(QPointF(box.x1, box.y1));
    const double W = box.width * zoom, H = box.height * zoom;
    // The widest the stroke can swell to, plus six points.
    const double mg = (1 + variability) * nominalWidth() / 2 * dpr * zoom + 6 * dpr;
    // Rounded to whole view pixels first and only then turned into points, so the knobs stay
    // sharp.
    const double xl = roundAway(v.x() - mg) / dpr, yb = roundAway(v.y() - mg) / dpr;
    const double xr = roundAway(v.x() + W + mg) / dpr, yt = roundAway(v.y() + H + mg) / dpr;
    const double mx = (xl + xr) / 2, my = (yb + yt) / 2;
    // Knobs are matched by index, so this order (bottom left, top left, bottom right, top right,
    // left, top, right, bottom) must agree with the one addRectKnobs() creates.
    const QPointF at[8] = {{xl, yb}, {xl, yt}, {xr, yb}, {xr, yt}, {xl, my}, {mx, yt}, {xr, my}, {mx, yb}};
    for (size_t i = 0; i < knobs.size() && i < 8; ++i)
        knobs[i]->place(at[i].x(), at[i].y(), dpr);
}

// --- Pointer --------------------------------------------------------------------------------------------

QString ObjFreehand::getCursor(double x, double y) const {
    if (state == ObjectState::Creating) return "pen";
    return ProtoObject::getCursor(x, y);
}

std::optional<ObjectState> ObjFreehand::handleName(double x, double y) const {
    const CanvasView& f = view();
    const double dpr = f.dpr();
    if (state == ObjectState::Selected || state.isDrag())
        for (const auto& k : knobs)
            if (k->hits(x, y, dpr)) return k->handle;
    // Only the stroke itself grabs: a press inside the box but off the ink passes through.
    const QPointF p = f.viewToImage(QPointF(x, y));
    // Half the width plus one point, and a margin that is constant on screen: width 8 at dpr 2 and
    // zoom 2 gives 10 + 5 = 15 image pixels.
    const double r = (nominalWidth() / 2 + 1) * dpr + 5 * dpr / f.zoom();
    const Rect box = rect.normalized();
    // A cheap test that spares the walk over the points for a pointer far from the stroke.
    if (p.x() < box.minX() - r || p.x() > box.maxX() + r || p.y() < box.minY() - r || p.y() > box.maxY() + r)
        return std::nullopt;
    // The outline's points keep the position of rawRect, so a moved stroke is compared with the
    // shift added: rawRect.x1 = 10 and rect.x1 = 35 give 25.
    const QPointF offset(rect.x1 - rawRect.x1, rect.y1 - rawRect.y1);
    const double r2 = r * r;
    // Distances are taken to the points and not to the lines between them, so the area that grabs
    // depends on their spacing. Squares are compared to avoid a root for each point.
    for (const Point& s : segmentizedPoints) {
        const double dx = s.x + offset.x() - p.x(), dy = s.y + offset.y() - p.y();
        if (dx * dx + dy * dy < r2) return ObjectState(ObjectState::Move);
    }
    return std::nullopt;
}

void ObjFreehand::mouseDown(const CanvasEvent& event, double x, double y, int) {
    const QPointF p = view().viewToImage(QPointF(x, y));
    mdsx = p.x();
    mdsy = p.y();
    mouseDownRect = rect;
    // mouseUp() receives no event, so the Command key is noted at the press and at each drag for
    // it to read.
    commandAtRelease_ = event.command();
    if (state == ObjectState::Creating) {
        resolution = view().zoom() / view().dpr();
        // A box that is not empty, or redraw() would hide the stroke being drawn. Its corner at 0,
        // 0 leaves the line in image coordinates until the release sets the real box.
        rect = Rect(0, 0, 1, 1);
        rawPoints = {Point(p.x(), p.y())};
        lockDirection = 0;
    } else if (state == ObjectState::Selected) {
        if (const auto h = handleName(x, y)) state = *h;
    }
}

void ObjFreehand::mouseDrag(const CanvasEvent& event, double x, double y, int) {
    applyDrag(event, x, y);
}

void ObjFreehand::applyDrag(const CanvasEvent& event, double x, double y) {
    commandAtRelease_ = event.command();
    QPointF p = view().viewToImage(QPointF(x, y));
    if (state == ObjectState::Creating) {
        if (!rawPoints.empty()) {
            const Point& last = rawPoints.back();
            if (!event.shift()) {
                lockDirection = 0;
            } else {
                // The first Shift-held move picks the axis; it holds while Shift stays down.
                if (lockDirection == 0)
                    lockDirection = std::fabs(p.x() - last.x) > std::fabs(p.y() - last.y) ? 1 : 2;
                // 1 locks to a level line and 2 to an upright one; the other coordinate is copied
                // from the last sample. Equal distances choose upright.
                if (lockDirection == 1)
                    p.setY(last.y);
                else
                    p.setX(last.x);
            }
        }
        rawPoints.emplace_back(p.x(), p.y());
        // With realtimeShape the full outline is rebuilt on each move; otherwise the centre line
        // is enough until the release.
        if (realtimeShape)
            rebuildOutline();
        else
            buildPoints();
    } else if (state == ObjectState::Move || state == ObjectState::Resize) {
        dragBox(p, event.shift());
    }
    requestRepaint(1);
}

void ObjFreehand::dragBox(QPointF p, bool shift) {
    // Each event starts again from the box at the press and applies the whole distance since then,
    // so rounding does not add up over a drag.
    rect = mouseDownRect;
    double dx = roundAway(p.x() - mdsx), dy = roundAway(p.y() - mdsy);
    if (state == ObjectState::Move) {
        // Shift keeps the axis with the larger distance, the horizontal one when both are equal.
        if (shift) {
            if (std::fabs(dx) >= std::fabs(dy))
                dy = 0;
            else
                dx = 0;
        }
        rect.x1 += dx;
        rect.y1 += dy;
        return;
    }
    using E = ObjectState::Edge;
    // Reading the edge relies on applyDrag() letting only Move and Resize in, and Move has
    // returned by now.
    const E edge = *state.edge();
    bool l = edge == E::TL || edge == E::L || edge == E::BL;
    bool r = edge == E::TR || edge == E::R || edge == E::BR;
    bool t = edge == E::TL || edge == E::T || edge == E::TR;
    bool b = edge == E::BL || edge == E::B || edge == E::BR;
    // Handles lie on the normalised box: on a flipped box the named edge is the other stored one.
    if (rect.width < 0 && (l || r)) std::swap(l, r);
    if (rect.height < 0 && (t || b)) std::swap(t, b);
    // The guard excludes 0 / 0. With only the height at 0, q is infinite and dy becomes 0, so the
    // box just widens.
    if ((l || r) && (t || b) && (rect.width != 0 || rect.height != 0)) {
        // Corners keep the box's proportions.
        const double q = rect.width / rect.height;
        // On the rising diagonal dx and dy share a sign, on the other they differ. The longer side
        // leads: a 200 x 100 box pulled by 20 at the top right has q = 2, takes dy = 10 and
        // becomes 220 x 110.
        const bool rising = (t && r) || (b && l);
        if (std::fabs(q) > 1)
            dy = rising ? dx / q : -dx / q;
        else
            dx = rising ? dy * q : -dy * q;
    }
    // Moving the left or bottom edge shifts the corner and takes the same amount off the extent,
    // so the opposite edge stays put: x1 50 and width 200 with dx = -20 give 30 and 220, both
    // ending at 250.
    if (l) rect.x1 += dx, rect.width -= dx;
    if (r) rect.width += dx;
    if (b) rect.y1 += dy, rect.height -= dy;
    if (t) rect.height += dy;
    rebuildOutline();
}

void ObjFreehand::mouseUp() {
    if (state == ObjectState::Creating) {
        // A click draws a dot.
        if (rawPoints.size() == 1) {
            Point copy = rawPoints.front();
            copy.x += 1;
            rawPoints.push_back(copy);
        }
        // Taken again because the zoom may have changed during the stroke; thinning and the
        // statistics use the value at release.
        resolution = view().zoom() / view().dpr();
        // Both boxes start out equal, so a fresh stroke is drawn unscaled; from here on only rect
        // changes with moves and resizes.
        rect = rawRect = pointsBounds(rawPoints);
        if (!rawPoints.empty()) {
            // This order matters: both calls set the layer's path, and the outline must be the one
            // that remains.
            buildPoints();
            rebuildOutline();
            scheduleDetection();
            Telemetry::shared().preset("draw", FreehandHelper::strokeStats(rawPoints, resolution));
        }
    }
    const bool command = commandAtRelease_ || (parent && view().isKeyPressed(kCommandKey));
    select();
    requestRepaint(1);
    // Releasing with Command held works like a double click and moves on to the next variability.
    if (command) dblClick();
}

void ObjFreehand::scheduleDetection() {
    if (!parent) return;
    // At most one detection is pending, and it is cancelled on the clock that started it, which is
    // why detectionClock_ is kept.
    if (detection_) detectionClock_->cancel(*detection_);
    detectionClock_ = &doc().timers();
    detection_ = detectionClock_->after(0.2, [this] {
        // Cleared first, so that neither a later remove() nor the destructor cancels a timer that
        // has already fired.
        detection_.reset();
        // The object may have left the document since; then the correction is nobody's.
        const auto& list = parent->objects;
        if (std::none_of(list.begin(), list.end(), [this](const auto& o) { return o.get() == this; })) return;
        detectShape();
    });
}

void ObjFreehand::detectShape() {
    // A correction chosen during the delay wins over the detected one.
    if (!shapeCorrection.isEmpty()) return;
    const QString code = StrokePipeline::detectShape(rawPoints);
    if (code.isEmpty()) return;
    shapeCorrection = code;
    rebuildOutline();
    if (!parent) return;
    // This runs from the timer, after the release has been dealt with, so it has to record the
    // undo step and refresh the controls and the view itself.
    doc().undo.record("");
    view().syncSelectedObjectUI();
    view().repaintNow(false);
}

// Cancels the pending detection before the base class takes the object out.
void ObjFreehand::remove() {
    if (detection_) detectionClock_->cancel(*detection_);
    detection_.reset();
    ProtoObject::remove();
}

void ObjFreehand::dblClick() {
    variability += 0.25;
    // From 0.05 the steps are 0.30, 0.55 and 0.80, then back to 0.05. The small tolerance catches
    // sums that land just under 1 through rounding.
    if (variability >= 1 - 1e-9) variability = 0.05;
    rebuildOutline();
    if (parent) view().syncSelectedObjectUI();
    requestRepaint(1);
}

// --- Keys and options -----------------------------------------------------------------------------------

void ObjFreehand::keyDown(const KeyEvt& key) {
    nudge(key);
}

void ObjFreehand::nudge(const KeyEvt& key) {
    // Escape works in any state; the other keys need a selected stroke.
    if (key.code == kEscape) {
        if (parent) parent->deselectAll();
        return;
    }
    if (state != ObjectState::Selected) return;
    const Rect before = rect;
    // One point by default, or one image pixel with the realPixels setting; at dpr 2 the arrows
    // move by 2, and with Shift by 20.
    double step = Settings::shared().realPixels() ? 1 : view().dpr();
    if (key.shift()) step *= 10;
    // Command resizes: left and right move the right edge, up and down move the bottom edge while
    // the top stays. A side that reaches 0 is set to 1 by rebuildOutline(), and going further
    // flips the stroke.
    if (key.command()) {
        switch (key.code) {
        case kLeft:
            rect.width -= step;
            break;
        case kRight:
            rect.width += step;
            break;
        case kDown:
            rect.y1 -= step;
            rect.height += step;
            break;
        case kUp:
            rect.y1 += step;
            rect.height -= step;
            break;
        case kReturn:
            dblClick();
            return;
        default:
            return;
        }
        rebuildOutline();
    } else if (!key.option()) {
        // A plain move changes only the corner, so the outline is kept.
        switch (key.code) {
        case kLeft:
            rect.x1 -= step;
            break;
        case kRight:
            rect.x1 += step;
            break;
        case kDown:
            rect.y1 -= step;
            break;
        case kUp:
            rect.y1 += step;
            break;
        default:
            break;
        }
    } else if (key.code == kUp || key.code == kDown) {
        // Four steps of 0.225 lead from 0 to the upper limit of 0.9, the same range load()
        // accepts.
        smoothing = std::clamp(smoothing + (key.code == kUp ? 0.225 : -0.225), 0.0, 0.9);
        rebuildOutline();
    }
    if (rect.width == 0 && rect.height == 0) rect = before;
    requestRepaint(1);
}

void ObjFreehand::changeSize(double by) {
    ProtoObject::changeSize(by);
    // The width table is read by size, so the outline is out of date after the base class changes
    // it.
    rebuildOutline();
}

std::optional<QString> ObjFreehand::getProperty(const QString& name) const {
    // Only the letter is reported, not how hard it pulls: "ss" reads as "s", and no correction
    // reads as "x".
    if (name == "correction") return shapeCorrection.isEmpty() ? QString("x") : shapeCorrection.left(1);
    return ProtoObject::getProperty(name);
}

void ObjFreehand::setProperty(const QString& name, const QString& value) {
    // Choosing "s" twice gives "ss". A chosen "x" is stored as text, so unlike an empty correction
    // it also keeps detectShape() from setting one.
    if (name == "correction") {
        // Choosing the letter in force again pulls harder.
        if ((value == "s" || value == "c") && shapeCorrection.startsWith(value))
            shapeCorrection += value;
        else
            shapeCorrection = value;
    } else {
        ProtoObject::setProperty(name, value);
    }
    rebuildOutline();
}

// --- Records ------------------------------------------------------------------------------------------

QJsonObject ObjFreehand::record() const {
    // The outline is not recorded, as it can be rebuilt; rawRect is, because the scale from the
    // samples to the shown box depends on it.
    QJsonObject o = baseRecord();
    o.insert("color", PixelMagic::hexString(recordColor()));
    o.insert("resolution", resolution);
    o.insert("smoothing", smoothing);
    o.insert("capStyle", capStyle);
    o.insert("shapeCorrection", shapeCorrection);
    o.insert("rawRect", rawRect.toJson());
    o.insert("pointsHash", pointsHash);
    return o;
}

// Both dumps call this, so that the key they write can be found in the document's store. A stroke
// without samples writes nothing and cannot replace an entry.
void ObjFreehand::storeSamples() const {
    if (!parent || rawPoints.empty()) return;
    // Samples never move once drawn: an entry of the same length under this hash holds them already.
    auto& store = doc().freehandPoints;
    const auto it = store.constFind(pointsHash);
    if (it == store.constEnd() || it->size() != rawPoints.size()) store.insert(pointsHash, rawPoints);
}

QString ObjFreehand::dump() const {
    storeSamples();
    return encode(record());
}

// Carries the samples themselves, since the document it is pasted into may not know the key.
QString ObjFreehand::copyDump() const {
    storeSamples();
    QJsonObject o = record();
    QJsonArray samples;
    for (const Point& p : rawPoints)
        samples.append(p.toJson());
    o.insert("rawPoints", samples);
    return encode(o);
}

bool ObjFreehand::load(const QString& json) {
    const QJsonDocument d = QJsonDocument::fromJson(json.toUtf8());
    if (!d.isObject()) return false;
    const QJsonObject o = d.object();
    // A JSON number without a fraction; 1.5 or a text fails.
    const auto whole = [](const QJsonValue& v) {
        return v.isDouble() && v.toDouble() == std::floor(v.toDouble());
    };
    const auto raw = Rect::fromJson(o.value("rawRect"));
    if (!o.value("resolution").isDouble() || !o.value("smoothing").isDouble() ||
        !whole(o.value("capStyle")) || !o.value("shapeCorrection").isString() || !raw ||
        !o.value("pointsHash").isString())
        return false;
    // The clipboard's form carries the samples; every one must read, or none is taken.
    std::optional<Points> carried;
    if (o.contains("rawPoints")) {
        if (!o.value("rawPoints").isArray()) return false;
        Points pts;
        for (const QJsonValue& v : o.value("rawPoints").toArray()) {
            const auto p = Point::fromJson(v);
            if (!p) return false;
            pts.push_back(*p);
        }
        carried = std::move(pts);
    }
    // Comes after the stroke's own checks, so a record that fails those leaves the object as it
    // was.
    if (!loadBaseRecord(o)) return false;
    resolution = o.value("resolution").toDouble();
    smoothing = std::clamp(o.value("smoothing").toDouble(), 0.0, 0.9);
    // Clamped as a double before the conversion, because a huge number would not fit an int.
    capStyle = int(std::clamp(o.value("capStyle").toDouble(), 0.0, double(maxCapStyle())));
    shapeCorrection = o.value("shapeCorrection").toString();
    rawRect = *raw;
    pointsHash = o.value("pointsHash").toString();
    if (parent) {
        auto& store = doc().freehandPoints;
        // Carried samples go into the store first and are then read back like stored ones. A key
        // the store does not know gives an empty list.
        if (carried && !carried->empty()) store.insert(pointsHash, *carried);
        rawPoints = store.value(pointsHash);
    } else {
        // Without a parent there is no store, so only carried samples can be used.
        rawPoints = carried.value_or(Points());
    }
    // Needs the samples, both boxes and the style fields, so it comes last. No detection is
    // scheduled: a restored stroke keeps the correction it was saved with.
    rebuildOutline();
    return true;
}
