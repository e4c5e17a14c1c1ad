/*
 * Draws a straight line with optional end caps or a dotted pattern, and lets the mouse reshape it.
 * rect holds the start point and a signed width and height, so the end is start plus size in any
 * direction. Mouse handlers change rect and request a repaint; redraw() then builds the path with
 * linePath() and places the two knobs. handleName() also serves cycleCap(), which uses it to
 * decide whether a cap or the line style changes. The last pointer position is kept in pointer_,
 * because mouseUp() and dblClick() are given none.
 */
#include "document/ObjLine.h"

#include "analysis/PixelMagic.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "document/Document.h"
#include "document/Encode.h"
#include "document/ObjectHandlers.h"
#include "document/ObjectRegistry.h"

#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kCommandKey = 54;
constexpr int kSpaceKey = 49;
const QColor kHoverBlue = QColor::fromRgbF(0, 0.495f, 0.85f, 1);

// An unknown cap is returned as it is; load() accepts any string, so such a value survives
// cycling.
QString nextCap(const QString& cap) {
    if (cap == "arrow") return "bullet";
    if (cap == "bullet") return "none";
    if (cap == "none") return "arrow";
    return cap;
}

// The open V of an arrow cap at p, pointing outward along phi.
void addArrowHead(QPainterPath& path, QPointF p, double phi, double chord, double lw, double dpr) {
    // Half the opening angle: 45° on lines shorter than 20, 50° on longer ones.
    const double a = chord < 20 ? 0.78539815 : 0.8726646111111112;
    const double h = std::min(0.25 * chord, 0.7 * lw + 7 * std::sqrt(lw) + 0.2 * dpr);
    // Both strokes run back from the tip: for phi = 0 and a = 45° they point to 135° and 225°.
    const double t1 = phi + (3.1415926 - a), t2 = t1 + 2 * a;
    path.moveTo(p + h * QPointF(std::cos(t1), std::sin(t1)));
    path.lineTo(p);
    path.lineTo(p + h * QPointF(std::cos(t2), std::sin(t2)));
}

void addBullet(QPainterPath& path, QPointF p, double chord, double lw) {
    const double r = std::min(chord / 10, 0.5 * lw + 1);
    path.addEllipse(QRectF(p.x() - r, p.y() - r, 2 * r, 2 * r));
}

} // namespace

ObjLine::ObjLine(ObjectHandlers* parent, const LayerPtr& canvas, const LayerPtr& controls)
    : ProtoObject(ObjectKind::Line, parent), shape_(ShapeLayer::create()) {
    layer = shape_;
    shape_->setStrokeColor(color);
    shape_->setLineWidth(presetWidth() * (parent ? view().dpr() : 1));
    // Without this the open arrowhead would be filled as a triangle.
    shape_->setFillColor(Qt::transparent);
    shape_->setLineCap(ShapeLayer::LineCap::Round);
    shape_->setLineJoin(ShapeLayer::LineJoin::Round);
    // The order matters: redraw() places knobs[0] at the start and knobs[1] at the end.
    knobs.push_back(std::make_unique<Knob>(lcontrol, ObjectState::point(1)));
    knobs.push_back(std::make_unique<Knob>(lcontrol, ObjectState::point(2)));
    attach(canvas, controls);
}

void ObjLine::registerType() {
    ObjectRegistry::registerType(ObjectKind::Line,
                                 [](ObjectHandlers* parent, const LayerPtr& layer, const LayerPtr& controls) {
                                     return std::make_unique<ObjLine>(parent, layer, controls);
                                 });
}

double ObjLine::presetWidth() const {
    return widths[std::clamp(size, 0, int(widths.size()) - 1)];
}

QPainterPath ObjLine::linePath(double zoom, double dpr, double& lw) const {
    // Below 100 % an even width keeps the line's ends on whole view pixels.
    const double W = zoom < 1 ? 2 * std::round(rect.width / 2) : rect.width;
    const double H = rect.height;
    const double L = std::hypot(rect.width, rect.height);
    // Short lines are thinned to a tenth of their length: 20 long with a preset of 5 is drawn 2
    // wide.
    lw = std::min(L / 10, presetWidth()) * dpr;
    // On a plain display an odd or fractional width would straddle pixel edges: shift it onto them.
    double o = 0;
    // The odd part adds a half and the hundredths add half of themselves. Width 2 gives 0, 3 gives
    // 0.5, and 2.5 rounds to the odd 3 and gives 0.5 + 0.25 = 0.75.
    if (dpr == 1) o = (int(std::round(lw)) % 2 ? 0.5 : 0) + (int(std::round(100 * lw)) % 100) / 100.0 * 0.5;
    const QPointF S(rect.x1 + o, rect.y1 + o), E(rect.x1 + W + o, rect.y1 + H + o);
    QPainterPath path;
    path.moveTo(S);
    path.lineTo(E);
    // Dotted lines show no caps, but startCap and endCap keep their values and reappear when
    // cycleCap() makes the line solid again.
    if (dotted) return path;
    const double chord = std::hypot(W, H);
    // Each angle points away from the line's middle, so the start's is the reverse of the end's.
    const double outS = std::atan2(-H, -W), outE = std::atan2(H, W);
    if (startCap == "arrow") addArrowHead(path, S, outS, chord, lw, dpr);
    if (startCap == "bullet") addBullet(path, S, chord, lw);
    if (endCap == "arrow") addArrowHead(path, E, outE, chord, lw, dpr);
    if (endCap == "bullet") addBullet(path, E, chord, lw);
    return path;
}

void ObjLine::redraw() {
    // A line without length has nothing to show, and its knobs would lie on top of each other.
    if (rect.width == 0 && rect.height == 0) {
        layer->setHidden(true);
        lcontrol->setHidden(true);
        return;
    }
    const CanvasView& f = view();
    const double zoom = f.zoom(), dpr = f.dpr();
    shape_->setStrokeColor(state == ObjectState::Highlighted ? kHoverBlue : color);
    const double L = std::hypot(rect.width, rect.height);
    shape_->setLineJoin(L < 20 ? ShapeLayer::LineJoin::Miter : ShapeLayer::LineJoin::Round);
    double lw = 0;
    // linePath() also fills in lw, so it must run before the width is set.
    shape_->setPath(linePath(zoom, dpr, lw));
    shape_->setLineWidth(lw);
    // Round caps turn each short dash into a dot.
    const double w = presetWidth();
    // For w = 4 and dpr 1 the pattern is 1.5 on and 8 off; the round caps add 2 at each end,
    // leaving dots 5.5 long with gaps of 4.
    shape_->setLineDashPattern(dotted ? QList<qreal>{1.5 * dpr, (1.5 * w + 2) * dpr} : QList<qreal>{});
    if (state == ObjectState::Selected) {
        const QPointF v = f.imageToView(QPointF(rect.x1, rect.y1));
        QPointF out(0, 0);
        // Below 200 % the knobs are pushed 7 points outward along the line, so they do not cover
        // its ends.
        if (zoom < 2) {
            const double theta = std::atan2(rect.height, rect.width);
            out = 7 * QPointF(std::cos(theta), std::sin(theta));
        }
        knobs[0]->place(v.x() / dpr - out.x(), v.y() / dpr - out.y(), dpr);
        knobs[1]->place((v.x() + rect.width * zoom) / dpr + out.x(),
                        (v.y() + rect.height * zoom) / dpr + out.y(), dpr);
    }
    layer->setHidden(false);
    lcontrol->setHidden(state != ObjectState::Selected);
}

std::optional<ObjectState> ObjLine::handleName(double x, double y) const {
    const CanvasView& f = view();
    const double dpr = f.dpr();
    // Knobs are tried before the line itself, since they sit close to its ends and would otherwise
    // be taken for a move.
    if (state == ObjectState::Selected || state == ObjectState::Move || state == ObjectState::Resize ||
        state == ObjectState::Point)
        for (const auto& k : knobs)
            if (k->hits(x, y, dpr)) return k->handle;
    const QPointF p = f.viewToImage(QPointF(x, y));
    // The reach around the line in image pixels: 5 view points plus half the width and a margin.
    // Preset 4 at dpr 1 gives 8 at zoom 1 and 5.5 at zoom 2.
    const double T = 5 * dpr / f.zoom() + (presetWidth() * 0.5 + 1) * dpr;
    const QPointF s(rect.x1, rect.y1), e(rect.x1 + rect.width, rect.y1 + rect.height);
    const bool inBox = p.x() > std::min(s.x(), e.x()) - T && p.x() < std::max(s.x(), e.x()) + T &&
                       p.y() > std::min(s.y(), e.y()) - T && p.y() < std::max(s.y(), e.y()) + T;
    if (!inBox) return std::nullopt;
    const double L = std::hypot(rect.width, rect.height);
    // The cross product over the length is the distance to the endless line; the box test above is
    // what stops hits beyond the ends. Without length, the distance to the start point is used.
    const double dist = L > 0 ? std::fabs((p.x() - s.x()) * rect.height - (p.y() - s.y()) * rect.width) / L
                              : std::hypot(p.x() - s.x(), p.y() - s.y());
    return dist < T ? std::optional<ObjectState>(ObjectState::Move) : std::nullopt;
}

void ObjLine::mouseDown(const CanvasEvent& event, double x, double y, int button) {
    pointer_ = QPointF(x, y);
    commandHeld_ = event.command();
    ProtoObject::mouseDown(event, x, y, button);
}

void ObjLine::mouseDrag(const CanvasEvent& event, double x, double y, int) {
    pointer_ = QPointF(x, y);
    commandHeld_ = event.command();
    const CanvasView& f = view();
    const QPointF p = f.viewToImage(QPointF(x, y));
    if (state == ObjectState::Creating) {
        if (f.isKeyPressed(kSpaceKey)) {
            // While this key is held the size stays and the whole line follows, with its end under
            // the pointer.
            rect.x1 = std::ceil(p.x()) - rect.width;
            rect.y1 = std::floor(p.y()) - rect.height;
        } else {
            rect.width = std::ceil(p.x()) - rect.x1;
            rect.height = std::floor(p.y()) - rect.y1;
        }
        if (event.shift()) {
            if (std::fabs(rect.width) > std::fabs(rect.height))
                rect.height = 0;
            else
                rect.width = 0;
        }
    } else if (state == ObjectState::Move || state == ObjectState::Point) {
        double dx = std::round(p.x() - mdsx), dy = std::round(p.y() - mdsy);
        // Every drag starts again from the box at the press, so rounding does not add up and
        // releasing Shift brings the free position back.
        rect = mouseDownRect;
        if (event.shift()) {
            if (std::fabs(dy) < std::fabs(dx))
                dy = 0;
            else
                dx = 0;
        }
        // Moving point 1 shifts the origin and takes the same amount off the size, which keeps the
        // end fixed: start 10 and width 50 with dx = 5 become 15 and 45, still ending at 60.
        if (state == ObjectState::Move || state.pointNumber() == 1) {
            rect.x1 += dx;
            rect.y1 += dy;
        }
        if (state.pointNumber() == 1) {
            rect.width -= dx;
            rect.height -= dy;
        } else if (state.pointNumber() == 2) {
            rect.width += dx;
            rect.height += dy;
        }
    }
    requestRepaint(1);
}

void ObjLine::mouseUp() {
    // Selected before cycleCap(), because handleName() does not test the knobs while the line is
    // still being created.
    select();
    requestRepaint(1);
    if (commandHeld_ || (parent && view().isKeyPressed(kCommandKey))) cycleCap(pointer_.x(), pointer_.y());
    commandHeld_ = false;
}

void ObjLine::dblClick() {
    cycleCap(pointer_.x(), pointer_.y());
}

void ObjLine::cycleCap(double x, double y) {
    const std::optional<ObjectState> name = handleName(x, y);
    QString object;
    if (parent)
        if (ProtoObject* active = parent->activeObj()) object = active->typeName();
    QString editType;
    // Point 1 or 2 cycles the cap at that end, the body switches between solid and dotted, and a
    // miss changes nothing.
    if (name && name->pointNumber() == 1) {
        startCap = nextCap(startCap);
        editType = "lineCap";
    } else if (name && name->pointNumber() == 2) {
        endCap = nextCap(endCap);
        editType = "lineCap";
    } else if (name && *name == ObjectState::Move) {
        dotted = !dotted;
        editType = "lineStyle";
    }
    if (!editType.isEmpty()) {
        Telemetry::shared().event("edit",
                                  {{"editType", editType}, {"object", object}, {"method", "Cmd+Click"}});
        requestRepaint(1);
    }
    if (parent) view().syncSelectedObjectUI();
}

void ObjLine::keyDown(const KeyEvt& key) {
    if (key.code == 53) {
        if (parent) parent->deselectAll();
        return;
    }
    if (state == ObjectState::Selected) nudgeEnds(key);
}

std::optional<QString> ObjLine::getProperty(const QString& name) const {
    if (name == "lineType") return QString(dotted ? "dash" : "line");
    return ProtoObject::getProperty(name);
}

void ObjLine::setProperty(const QString& name, const QString& value) {
    if (name != "lineType") {
        ProtoObject::setProperty(name, value);
        return;
    }
    // Unknown values are refused before anything changes; either valid one also removes both caps.
    if (value != "line" && value != "dash") return;
    dotted = value == "dash";
    startCap = "none";
    endCap = "none";
}

QString ObjLine::dump() const {
    QJsonObject o = baseRecord();
    o.insert("startCap", startCap);
    o.insert("endCap", endCap);
    o.insert("dotted", dotted);
    return encode(o);
}

bool ObjLine::load(const QString& json) {
    const QJsonDocument d = QJsonDocument::fromJson(json.toUtf8());
    if (!d.isObject()) return false;
    const QJsonObject o = d.object();
    // The line's own fields are checked before loadBaseRecord(), so a record lacking one of them
    // leaves the object as it was.
    if (!o.value("startCap").isString() || !o.value("endCap").isString() || !o.value("dotted").isBool())
        return false;
    if (!loadBaseRecord(o)) return false;
    startCap = o.value("startCap").toString();
    endCap = o.value("endCap").toString();
    dotted = o.value("dotted").toBool();
    return true;
}
