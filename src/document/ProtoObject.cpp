/*
 * Supplies the default behaviour of an annotation, which concrete kinds override where they
 * differ. A press stores the pointer position and the rect and turns the state into a drag; each
 * drag event works the rect out from those stored values, snap() may then pull edges onto targets,
 * and mouseUp() returns to Selected. The rect is in image coordinates with y up, so y1 is the
 * bottom edge while the height is positive, and a width or height may be negative. Most of this
 * reaches the document and view through parent, which therefore must not be null there.
 */
#include "document/ProtoObject.h"

#include "analysis/PixelMagic.h"
#include "core/Settings.h"
#include "document/Document.h"
#include "document/Encode.h"
#include "document/ObjectHandlers.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

ProtoObject::ProtoObject(ObjectKind kind, ObjectHandlers* parent)
    : ProtoObject(kind, kindName(kind), parent) {}

// The class name is set before the body runs because loadPref() builds its key from it. A stored
// size of "12" becomes 7, and text that is no integer becomes 2.
ProtoObject::ProtoObject(ObjectKind kind, const QString& className, ObjectHandlers* parent)
    : layer(Layer::create()), lcontrol(Layer::create()), parent(parent), kind_(kind), className_(className) {
    color = PixelMagic::colorFromHex(Settings::shared().defaultColor(), 1);
    // Sizes index the concrete classes' tables of eight entries: a stored value outside them is clamped.
    size = std::clamp(parseInt(loadPref("size", "2")).value_or(2), 0, 7);
}

ProtoObject::~ProtoObject() = default;

QString ProtoObject::typeName() const {
    const QString key = classKey();
    const qsizetype dot = key.indexOf('.');
    return dot < 0 ? key : key.mid(dot + 1);
}

// The pattern decides the form and toInt() the range: "+7" gives 7, while "7.5", empty text and
// digits too large for an int give nothing.
std::optional<int> ProtoObject::parseInt(const QString& text) {
    static const QRegularExpression integer("^[+-]?[0-9]+$");
    if (!integer.match(text).hasMatch()) return std::nullopt;
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

void ProtoObject::requestRepaint(int kind) const {
    view().requestRepaint(kind);
}

CanvasView& ProtoObject::view() const {
    return parent->doc.view();
}

Document& ProtoObject::doc() const {
    return parent->doc;
}

void ProtoObject::attach(const LayerPtr& canvas, const LayerPtr& controls) {
    layer->setShouldRasterize(false);
    layer->setMagnificationFilter(Layer::Filter::Nearest);
    if (canvas) canvas->addSublayer(layer);
    if (controls) controls->addSublayer(lcontrol);
}

// The handles live on the control layer, which shows in the Selected state alone, so they vanish
// during a drag and return on mouseUp().
void ProtoObject::redraw() {
    if (isEmpty()) {
        layer->setHidden(true);
        lcontrol->setHidden(true);
        return;
    }
    layer->setHidden(false);
    lcontrol->setHidden(state != ObjectState::Selected);
}

void ProtoObject::select() {
    state = ObjectState::Selected;
    layer->setShouldRasterize(false);
    if (parent) parent->syncToolWithActive();
    requestRepaint(1);
}

// Rasterizing goes on here and off in select(), so an override of either has to keep the pair
// matched.
void ProtoObject::unselect() {
    state = ObjectState::Unselected;
    layer->setShouldRasterize(true);
    if (parent) {
        doc().view().scheduleSelectionStatus("default");
        // Clears the container's selected index as well, so a caller that still needs the index
        // must read it before unselecting.
        parent->selectedIndex.reset();
    }
    requestRepaint(1);
}

void ProtoObject::escEvent() {
    if (state != ObjectState::Unselected && parent) parent->deselectAll();
}

// Whatever drag was running, Creating included, ends in Selected, the state from which mouseDown()
// can start the next one.
void ProtoObject::mouseUp() {
    select();
    requestRepaint(1);
}

// Takes the two layers off the canvas; the object itself and its fields stay as they are.
void ProtoObject::remove() {
    layer->removeFromSuperlayer();
    lcontrol->removeFromSuperlayer();
}

// An object without extent answers with the whole image's rect, so a caller that must tell the two
// apart asks isEmpty() first.
Rect ProtoObject::getRect() const {
    return isEmpty() ? doc().source : rect;
}

// The argument gives a direction, not an amount: 0.5 steps one size down, 1 and 3 both step one
// up, and the ends 0 and 7 hold. The result is saved as the class's preference, which the
// constructor reads for the next object.
void ProtoObject::changeSize(double by) {
    size = std::clamp(by < 1 ? size - 1 : size + 1, 0, 7);
    savePref("size", QString::number(size));
    requestRepaint(2);
}

std::optional<QString> ProtoObject::getProperty(const QString& name) const {
    if (name == "size") return QString::number(size);
    if (name == "color") return PixelMagic::hexString(color);
    return std::nullopt;
}

void ProtoObject::setProperty(const QString& name, const QString& value) {
    if (name == "size") {
        // Unreadable text gives 1 here, not the constructor's 2; "9" gives 7.
        size = std::clamp(parseInt(value).value_or(1), 0, 7);
        savePref("size", QString::number(size));
    } else if (name == "color") {
        color = PixelMagic::colorFromHex(value, 1);
    }
}

QJsonObject ProtoObject::baseRecord() const {
    return QJsonObject{{"rect", rect.toJson()}, {"size", size}, {"color", PixelMagic::hexString(color)}};
}

// The three values are checked before the first is assigned, so a refused record leaves the object
// unchanged. JSON numbers are doubles: 2.5 is refused, while 12 is accepted and becomes 7.
bool ProtoObject::loadBaseRecord(const QJsonObject& o) {
    const auto r = Rect::fromJson(o.value("rect"));
    const QJsonValue s = o.value("size");
    if (!r || !s.isDouble() || s.toDouble() != std::floor(s.toDouble()) || !o.value("color").isString())
        return false;
    rect = *r;
    // Clamped while still a double, because converting a huge value to int first would be
    // undefined.
    size = int(std::clamp(s.toDouble(), 0.0, 7.0));
    color = PixelMagic::colorFromHex(o.value("color").toString(), 1);
    return true;
}

QString ProtoObject::dump() const {
    return encode(baseRecord());
}

bool ProtoObject::load(const QString& json) {
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    return doc.isObject() && loadBaseRecord(doc.object());
}

void ProtoObject::savePref(const QString& name, const QString& value) {
    // setString() takes the value first and the key second; getString() below takes the key first.
    Settings::shared().setString(value, prefKey(name));
}

QString ProtoObject::loadPref(const QString& name, const QString& def) const {
    return Settings::shared().getString(prefKey(name), def);
}

namespace {

// The two ends in ascending order, as std::clamp requires. A rect with x1 = 10 and width -4 spans
// 6 to 10.
struct Span {
    double lo, hi;
};

Span xSpan(const Rect& r) {
    return {std::min(r.x1, r.x1 + r.width), std::max(r.x1, r.x1 + r.width)};
}
Span ySpan(const Rect& r) {
    return {std::min(r.y1, r.y1 + r.height), std::max(r.y1, r.y1 + r.height)};
}

// Step 1 of both: no side longer than the image's, sign kept.
void limitExtent(Rect& r, const Rect& image) {
    // With an image 100 wide, a width of -150 becomes -100, so a rect drawn leftwards still points
    // left.
    if (std::fabs(r.width) > image.width) r.width = std::copysign(image.width, r.width);
    if (std::fabs(r.height) > image.height) r.height = std::copysign(image.height, r.height);
}

} // namespace

// Moves the rect and keeps its size, unless it is larger than the image. The near corner is
// clamped first, then the far one, and the origin is worked back from the far one. In an image
// from 0 to 100, x1 = 90 with width 30 has its far end at 120, clamped to 100, so x1 becomes 70.
void ProtoObject::keepInsideImage() {
    const Rect& image = doc().source;
    const Span xs = xSpan(image), ys = ySpan(image);
    limitExtent(rect, image);
    rect.x1 = std::clamp(rect.x1, xs.lo, xs.hi);
    rect.y1 = std::clamp(rect.y1, ys.lo, ys.hi);
    const double fx = std::clamp(rect.x1 + rect.width, xs.lo, xs.hi);
    const double fy = std::clamp(rect.y1 + rect.height, ys.lo, ys.hi);
    rect.x1 = fx - rect.width;
    rect.y1 = fy - rect.height;
}

// Cuts the rect instead of moving it: in an image from 0 to 100, x1 = 90 with width 30 keeps x1
// and gets width 10. A rect wholly outside ends with no extent on that axis.
void ProtoObject::trimToImage() {
    const Rect& image = doc().source;
    const Span xs = xSpan(image), ys = ySpan(image);
    limitExtent(rect, image);
    // Taken before x1 is clamped. For x1 = -20 and width 30 the far end is 10, giving width 10;
    // computed afterwards it would be 30.
    const double farX = rect.x1 + rect.width, farY = rect.y1 + rect.height;
    rect.x1 = std::clamp(rect.x1, xs.lo, xs.hi);
    rect.y1 = std::clamp(rect.y1, ys.lo, ys.hi);
    rect.width = std::clamp(farX, xs.lo, xs.hi) - rect.x1;
    rect.height = std::clamp(farY, ys.lo, ys.hi) - rect.y1;
}

// --- Handles and direct editing ---------------------------------------------------------------------------

void ProtoObject::addRectKnobs() {
    using E = ObjectState::Edge;
    // The order is a contract with the position table in placeRectKnobs(), which pairs knobs by
    // index. Corners come first, so handleName() prefers them where handles overlap on a small
    // rect.
    for (E edge : {E::BL, E::TL, E::BR, E::TR, E::L, E::T, E::R, E::B})
        knobs.push_back(std::make_unique<Knob>(lcontrol, ObjectState::resize(edge)));
}

// Positions follow the rect's own ends, not their order on screen: with a negative width the L
// handle still sits on x1, the edge mouseDrag() moves for it.
void ProtoObject::placeRectKnobs() {
    const CanvasView& f = doc().view();
    const double d = f.dpr();
    const QPointF a = f.imageToView(QPointF(rect.x1, rect.y1));
    const QPointF b = f.imageToView(QPointF(rect.x1 + rect.width, rect.y1 + rect.height));
    const double l = a.x() / d, r = b.x() / d, bot = a.y() / d, t = b.y() / d;
    const double mx = (l + r) / 2, my = (bot + t) / 2;
    const QPointF at[8] = {{l, bot}, {l, t}, {r, bot}, {r, t}, {l, my}, {mx, t}, {r, my}, {mx, bot}};
    // Both bounds matter: an object may have fewer than eight knobs, and knobs after the eighth
    // are not placed here.
    for (size_t i = 0; i < knobs.size() && i < 8; ++i)
        knobs[i]->place(at[i].x(), at[i].y(), view().dpr());
}

std::optional<ObjectState> ProtoObject::handleName(double x, double y) const {
    // During a move or resize the answer is the drag itself, so the cursor holds even when the
    // pointer runs ahead of the object.
    if (state == ObjectState::Move || state == ObjectState::Resize) return state;
    if (state == ObjectState::Selected || state == ObjectState::Point)
        for (const auto& k : knobs)
            if (k->hits(x, y, view().dpr())) return k->handle;
    // The knobs were tried before the body, since a handle's inner part overlaps it. The
    // comparisons are strict, so a point exactly on the border is not inside.
    const QPointF p = doc().view().viewToImage(QPointF(x, y));
    const bool inside = p.x() > rect.minX() && p.x() < rect.maxX() && p.y() > rect.minY() && p.y() < rect.maxY();
    if (inside) return ObjectState(ObjectState::Move);
    return std::nullopt;
}

QString ProtoObject::getCursor(double x, double y) const {
    if (state == ObjectState::Unselected || state == ObjectState::Highlighted) return "default";
    if (state == ObjectState::Move) return "move";
    if (state == ObjectState::Creating) return "crosshair";
    const std::optional<ObjectState> h = handleName(x, y);
    if (!h) return "default";
    if (*h == ObjectState::Point) return "point";
    if (*h == ObjectState::Move) return "move";
    return h->name(); // the resize cursors carry the handles' names
}

// Rewrites the flag on every knob, so one the pointer has left loses its highlight at the next
// call.
void ProtoObject::highlightKnob(double x, double y) {
    for (const auto& k : knobs)
        k->isHighlighted = k->shown && k->hits(x, y, view().dpr());
}

void ProtoObject::mouseDown(const CanvasEvent&, double x, double y, int) {
    const QPointF p = doc().view().viewToImage(QPointF(x, y));
    mdsx = p.x();
    mdsy = p.y();
    // Move and resize start from this copy on each drag event.
    mouseDownRect = rect;
    if (state == ObjectState::Creating) {
        // Snaps the first corner to whole pixels, outward for a drag to the lower right. A press
        // at (10.6, 20.3) gives (10, 21); dragging to (14.2, 17.8) then gives width 15 - 10 = 5
        // and height 17 - 21 = -4.
        rect = Rect(std::floor(p.x()), std::ceil(p.y()), 0, 0);
    } else if (state == ObjectState::Selected) {
        // A press beside every handle and the body leaves the object chosen.
        if (const auto h = handleName(x, y)) state = *h;
    }
}

// Handles drawing, moving and resizing; in a Point state the rect stays as it is and only a
// repaint is requested.
void ProtoObject::mouseDrag(const CanvasEvent& event, double x, double y, int) {
    const QPointF p = doc().view().viewToImage(QPointF(x, y));
    if (state == ObjectState::Creating) {
        // While this key is down the size is frozen and the origin follows, keeping the far corner
        // at the pointer; on release, sizing goes on from the new origin.
        if (doc().view().isKeyPressed(49)) {
            rect.x1 = std::ceil(p.x()) - rect.width;
            rect.y1 = std::floor(p.y()) - rect.height;
        } else {
            rect.width = std::ceil(p.x()) - rect.x1;
            rect.height = std::floor(p.y()) - rect.y1;
        }
        // Shift makes a square from the longer side, each side keeping its sign: 30 by -10 becomes
        // 30 by -30. A zero side counts as negative.
        if (event.shift()) {
            if (std::fabs(rect.width) <= std::fabs(rect.height))
                rect.width = rect.width > 0 ? std::fabs(rect.height) : -std::fabs(rect.height);
            else
                rect.height = rect.height > 0 ? std::fabs(rect.width) : -std::fabs(rect.width);
        }
    } else if (state == ObjectState::Move || state == ObjectState::Resize) {
        // The offset runs from the press, not from the last event, and is applied to the rect
        // saved then, so rounding and snapping do not add up over a long drag.
        double dx = std::round(p.x() - mdsx), dy = std::round(p.y() - mdsy);
        rect = mouseDownRect;
        if (state == ObjectState::Move && event.shift()) {
            // The smaller offset is dropped; on a tie the move is vertical.
            if (std::fabs(dy) < std::fabs(dx))
                dy = 0;
            else
                dx = 0;
        }
        Rect& r = rect;
        using E = ObjectState::Edge;
        if (state == ObjectState::Move) {
            r.x1 += dx;
            r.y1 += dy;
        } else {
            // The state is Resize here, so edge() holds a value. Top handles change the height
            // alone; left and bottom ones move the origin and take the same amount off the size,
            // which keeps the opposite edge still. For BL, (10, 10, 20, 20) dragged by (3, 2)
            // becomes (13, 12, 17, 18), its far corner still at (30, 30).
            switch (*state.edge()) {
            case E::TR:
                r.width += dx;
                r.height += dy;
                break;
            case E::TL:
                r.x1 += dx;
                r.width -= dx;
                r.height += dy;
                break;
            case E::BR:
                r.y1 += dy;
                r.width += dx;
                r.height -= dy;
                break;
            case E::BL:
                r.x1 += dx;
                r.y1 += dy;
                r.width -= dx;
                r.height -= dy;
                break;
            case E::L:
                r.x1 += dx;
                r.width -= dx;
                break;
            case E::T:
                r.height += dy;
                break;
            case E::R:
                r.width += dx;
                break;
            case E::B:
                r.y1 += dy;
                r.height -= dy;
                break;
            }
        }
    }
    requestRepaint(1);
}

void ProtoObject::keyDown(const KeyEvt& key) {
    // Tested before the state, so it deselects even an object that is not in Selected.
    if (key.code == 53) {
        if (parent) parent->deselectAll();
        return;
    }
    if (state != ObjectState::Selected) return;
    // One image pixel, or as many as the display scale: at scale 2 the step is 2, and 20 with
    // Shift.
    double step = Settings::shared().realPixels() ? 1 : doc().view().dpr();
    if (key.shift()) step *= 10;
    if (!key.command()) {
        switch (key.code) {
        case 123: rect.x1 -= step; break;
        case 124: rect.x1 += step; break;
        case 125: rect.y1 -= step; break;
        case 126: rect.y1 += step; break;
        default: break;
        }
    } else {
        switch (key.code) {
        case 123: rect.width -= step; break;
        case 124: rect.width += step; break;
        // With Command these two codes move the bottom edge: y1 and height change by opposite
        // amounts, so the top stays put.
        case 125:
            rect.y1 -= step;
            rect.height += step;
            break;
        case 126:
            rect.y1 += step;
            rect.height -= step;
            break;
        default: break;
        }
    }
}

// Subtracts because the origin itself moved: after it goes 10 to the right, an object at x = 50 is
// at 40, over the same pixels.
void ProtoObject::shift(double dx, double dy) {
    rect.x1 -= dx;
    rect.y1 -= dy;
}

void ProtoObject::translate(double dx, double dy) {
    rect.x1 += dx;
    rect.y1 += dy;
}

std::array<bool, 4> ProtoObject::snap(std::optional<double> X1, std::optional<double> Y1,
                                      std::optional<double> X2, std::optional<double> Y2) {
    std::array<bool, 4> applied{false, false, false, false};
    Rect& r = rect;
    using E = ObjectState::Edge;
    const bool firstPoint = state == ObjectState::point(1), secondPoint = state == ObjectState::point(2);
    // A far target is applied after a near one and wins. With width 20, targets 10 and 40 leave x1
    // at 20, so the right edge is reported and the left is not.
    if (state == ObjectState::Move) {
        if (X1) r.x1 = *X1, applied[0] = true;
        if (Y1) r.y1 = *Y1, applied[1] = true;
        if (X2) r.x1 = *X2 - r.width, applied[2] = true;
        if (Y2) r.y1 = *Y2 - r.height, applied[3] = true;
    }
    // The first corner is fixed in these states, so just the far targets count.
    if (state == ObjectState::Creating || secondPoint) {
        if (X2) r.width = *X2 - r.x1, applied[2] = true;
        if (Y2) r.height = *Y2 - r.y1, applied[3] = true;
    }
    if (X1 && (state.isResizeOf({E::TL, E::L, E::BL}) || firstPoint)) {
        // The far edge is noted before x1 changes so that it can stay in place: x1 = 10, width 20
        // and target 12 give width 18.
        const double far = r.x1 + r.width;
        r.x1 = *X1;
        r.width = far - r.x1;
        applied[0] = true;
    }
    if (Y1 && (state.isResizeOf({E::BL, E::B, E::BR}) || firstPoint)) {
        const double far = r.y1 + r.height;
        r.y1 = *Y1;
        r.height = far - r.y1;
        applied[1] = true;
    }
    if (X2 && state.isResizeOf({E::TR, E::R, E::BR})) r.width = *X2 - r.x1, applied[2] = true;
    if (Y2 && state.isResizeOf({E::TL, E::T, E::TR})) r.height = *Y2 - r.y1, applied[3] = true;
    // Compared again because a later step may have moved an edge off its target. The applied flag
    // comes first, as it guards the dereference of an absent target.
    return {applied[0] && r.x1 == *X1, applied[1] && r.y1 == *Y1, applied[2] && r.x1 + r.width == *X2,
            applied[3] && r.y1 + r.height == *Y2};
}

bool ProtoObject::nudgeEnds(const KeyEvt& key) {
    if (key.code < 123 || key.code > 126) return false;
    const Rect before = rect;
    double step = Settings::shared().realPixels() ? 1 : doc().view().dpr();
    if (key.shift()) step *= 10;
    // The far end is origin plus size, so changing the size alone moves it while the start stays;
    // changing the origin carries both ends along.
    double& along = key.command() ? rect.width : rect.x1;
    double& up = key.command() ? rect.height : rect.y1;
    if (key.code == 123)
        along -= step;
    else if (key.code == 124)
        along += step;
    else if (key.code == 125)
        up -= step;
    else
        up += step;
    // A line of width 2 and height 0 shortened by 2 would vanish, so the old rect returns; the key
    // still counts as handled.
    if (rect.width == 0 && rect.height == 0) rect = before;
    return true;
}
