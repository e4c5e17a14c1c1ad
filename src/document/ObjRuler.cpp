/*
 * Draws a measuring line with end caps and a length label, all filled as one path in one shape
 * layer. The line lies along one axis of the box; the label's place is a fraction of the length
 * along it (tperc) and a distance in points across it (tdist). Input methods change these fields,
 * and redraw limits them, lays out the label and stores its rectangle, which handleName then uses
 * for hits. The ruler's own dpr only picks the unit of the label, while the view's ratio sets the
 * drawing scale.
 */
#include "document/ObjRuler.h"

#include "analysis/PixelMagic.h"
#include "document/CanvasView.h"
#include "document/Document.h"
#include "document/Encode.h"
#include "document/ObjectHandlers.h"
#include "document/ObjectRegistry.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

const QColor kHoverBlue = QColor::fromRgbF(0, 0.495f, 0.85f, 1);

// A whole number without decimals, else the shortest text that reads back as the same double.
QString shortNumber(double v) {
    // Going through an integer keeps large whole lengths free of an exponent, which the general
    // format could give.
    if (v == std::round(v)) return QString::number(qint64(std::round(v)));
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

} // namespace

ObjRuler::ObjRuler(ObjectHandlers* parent, const LayerPtr& canvas, const LayerPtr& controls)
    : ProtoObject(ObjectKind::Ruler, parent), ltext(TextLayer::create()), shape_(ShapeLayer::create()) {
    // Both pointers now name the same layer, so visibility set through layer and paths set through
    // shape_ reach one object. The stroke is off because line, caps and label background are all
    // fills.
    layer = shape_;
    shape_->setFillColor(color);
    shape_->setStrokeColor(Qt::transparent);
    shape_->setLineWidth(0);
    ltext->setShouldRasterize(true);
    ltext->setMagnificationFilter(Layer::Filter::Nearest);
    ltext->setForegroundColor(Qt::white);
    QFont font = QGuiApplication::font();
    font.setWeight(QFont::Medium);
    ltext->setFont(font);
    ltext->setFontSize(11);
    shape_->addSublayer(ltext);
    // The first knob belongs to the end with the lower coordinate, the second to the other.
    // setVertical and redraw address them by index, so exactly these two must exist in this order.
    knobs.push_back(std::make_unique<Knob>(lcontrol, ObjectState::resize(ObjectState::Edge::B)));
    knobs.push_back(std::make_unique<Knob>(lcontrol, ObjectState::resize(ObjectState::Edge::T)));
    attach(canvas, controls);
}

void ObjRuler::registerType() {
    ObjectRegistry::registerType(ObjectKind::Ruler,
                                 [](ObjectHandlers* parent, const LayerPtr& layer, const LayerPtr& controls) {
                                     return std::make_unique<ObjRuler>(parent, layer, controls);
                                 });
}

// Also renames the knobs' handles, since a vertical ruler is resized at bottom and top and a
// horizontal one at left and right. Writing the field alone would leave the old handles in place.
void ObjRuler::setVertical(bool v) {
    vertical = v;
    using E = ObjectState::Edge;
    knobs[0]->handle = ObjectState::resize(v ? E::B : E::L);
    knobs[1]->handle = ObjectState::resize(v ? E::T : E::R);
}

// Works in points and scales back to pixels in box. A vertical ruler at x1 100, y1 40 with height
// 200 and r 2 has px 50, py 20 and H 100, so its line covers 100 to 102 across and 40 to 240
// along.
QPainterPath ObjRuler::linePath(double r) const {
    const double X = std::round(vertical ? rect.x1 - 0.5 : rect.x1);
    const double Y = std::round(vertical ? rect.y1 : rect.y1 - 0.5);
    // The thickness in the box is 0 when redraw calls this, so the lower limit of 1 is what makes
    // the line one point thick.
    const double W = std::max(1.0, std::round(rect.width) / r);
    const double H = std::max(1.0, std::round(rect.height) / r);
    const double px = X / r, py = Y / r;
    QPainterPath path;
    const auto box = [&path, r](double x, double y, double w, double h) {
        path.addRect(QRectF(x * r, y * r, w * r, h * r));
    };
    box(px, py, W, H);
    if (vertical) {
        // Each cap is 7 points long, 3 on either side of the line. The far one starts a point
        // before the end, so the caps stay within the measured length.
        box(px - 3, py, 7, 1);
        box(px - 3, py + H - 1, 7, 1);
    } else {
        box(px, py - 3, 1, 7);
        box(px + W - 1, py - 3, 1, 7);
    }
    return path;
}

QString ObjRuler::labelText() const {
    // A length of 200 pixels reads "100pt" with dpr 2 and "200px" with dpr 1.
    const double length = vertical ? rect.height : rect.width;
    // A ratio of 0 or less would read infinite: such a ruler shows its pixels in points.
    return shortNumber(dpr > 0 ? length / dpr : length) + (dpr == 1 ? "px" : "pt");
}

// Sets the box's thickness to zero each time, so only the length counts. The label has to be
// styled and measured before it can be placed, and its background joins the path last.
void ObjRuler::redraw() {
    if (rect.width == 0 && rect.height == 0) {
        layer->setHidden(true);
        lcontrol->setHidden(true);
        return;
    }
    const CanvasView& f = view();
    const double r = f.dpr(), z = f.zoom();
    (vertical ? rect.width : rect.height) = 0;
    layer->setShouldRasterize(z < 1 || state == ObjectState::Unselected || state == ObjectState::Highlighted);
    shape_->setFillColor(state == ObjectState::Highlighted ? kHoverBlue : color);
    QPainterPath path = linePath(r);

    // Label style first: its size depends on the weight.
    const bool light = PixelMagic::luminance(color) > 0.6;
    // The label stands on the ruler's own colour, so a light colour gets black text and others get
    // white text in a heavier weight.
    ltext->setForegroundColor(light ? QColor(Qt::black) : QColor(Qt::white));
    QFont font = QGuiApplication::font();
    font.setWeight(light ? QFont::Normal : QFont::Medium);
    ltext->setFont(font);
    ltext->setFontSize(11 * r);
    ltext->setContentsScale(r);
    ltext->setShouldRasterize(true);
    ltext->setMagnificationFilter(Layer::Filter::Nearest);
    ltext->setString(labelText());
    // In pixels, because the font size was multiplied by r; the code below divides by r where it
    // needs points.
    const QSizeF t = ltext->preferredFrameSize();
    const double tw = t.width(), th = t.height();

    // Done once, then the flag is cleared, so later drags of the label aren't overruled. With r 2,
    // x1 900, tdist 12, a label 40 points wide and a source 1000 wide, 900 + 56 * 2 = 1012 is too
    // far. The distance becomes -52 and the label spans 796 to 876.
    if (flipIfNeeded) {
        // The label's size in points, so it ends 12 points before the line on the other side.
        const double source = vertical ? doc().source.width : doc().source.height;
        const double extent = vertical ? tw / r : th / r;
        const double origin = vertical ? rect.x1 : rect.y1;
        if (origin + (tdist + extent + 4) * r > source) tdist = -12 - extent;
        flipIfNeeded = false;
    }

    // A zero length divides by nothing: the label then stays where it is along the line.
    const double length = vertical ? rect.height : rect.width;
    const double reach = (vertical ? 30 : 50) * r;
    // Lets the label's anchor go past either end by 30 points on a vertical ruler and 50 on a
    // horizontal one. A vertical length of 200 at r 2 has a reach of 60, so tperc stays within
    // -0.3 and 1.3.
    if (length != 0) tperc = std::clamp(tperc, -reach / length, 1 + reach / length);

    // Along the line the anchor is the label's middle, hence the half size taken off below; across
    // it, the anchor is the label's near edge.
    const QPointF anchor = vertical ? QPointF(rect.x1 + tdist * r, rect.y1 + tperc * rect.height)
                                    : QPointF(rect.x1 + tperc * rect.width, rect.y1 + tdist * r);
    const double lx = std::round(vertical ? anchor.x() : anchor.x() - tw / 2);
    const double ly = std::round(vertical ? anchor.y() - th / 2 : anchor.y());
    ltext->setFrame(QRectF(lx, ly, tw, th));
    // The text's frame with 4 points added left and right and 2 above and below. Hits on the label
    // test this rectangle, so it is only as current as the last redraw.
    textRect = Rect(lx - 4 * r, ly - 2 * r, tw + 8 * r, th + 4 * r);
    path.addRoundedRect(QRectF(textRect.x1, textRect.y1, textRect.width, textRect.height), 2 * r, 2 * r);
    shape_->setPath(path);

    if (state == ObjectState::Selected) {
        // The knobs sit 6 points beyond the ends, and z * r / 2 centres them on the one-point
        // line. Normalizing makes O the lower end even for a negative length, which matches the
        // first knob.
        const QPointF v = f.imageToView(QPointF(rect.x1, rect.y1));
        QRectF line(v, QSizeF(rect.width * z, rect.height * z));
        line = line.normalized();
        const QPointF O = line.topLeft();
        const auto place = [r](Knob& k, double x, double y) {
            k.place(std::round(x) / r, std::round(y) / r, r);
        };
        if (vertical) {
            place(*knobs[0], O.x() + z * r / 2, O.y() - 6 * r);
            place(*knobs[1], O.x() + z * r / 2, O.y() + line.height() + 6 * r);
        } else {
            place(*knobs[0], O.x() - 6 * r, O.y() + z * r / 2);
            place(*knobs[1], O.x() + line.width() + 6 * r, O.y() + z * r / 2);
        }
    }
    layer->setHidden(false);
    lcontrol->setHidden(state != ObjectState::Selected);
}

std::optional<ObjectState> ObjRuler::handleName(double x, double y) const {
    // While a drag is under way its state is the answer, wherever the pointer is, so a fast
    // movement off the ruler doesn't change what is being dragged.
    if (state == ObjectState::Move || state == ObjectState::Resize || state == labelState()) return state;
    const CanvasView& f = view();
    const double r = f.dpr(), z = f.zoom();
    if (state == ObjectState::Selected)
        for (const auto& k : knobs)
            if (k->hits(x, y, r)) return k->handle;
    const QPointF p = f.viewToImage(QPointF(x, y));
    if (p.x() > textRect.minX() && p.x() < textRect.maxX() && p.y() > textRect.minY() &&
        p.y() < textRect.maxY())
        return labelState();
    // Ten points on screen whatever the zoom: at r 2 this is 20 image pixels at zoom 1 and 10 at
    // zoom 2. It widens the band across the line only, not past its ends.
    const double E = 10 * r / z;
    const bool inBand = vertical ? p.x() > rect.x1 - 1 - E && p.x() < rect.x1 + rect.width + 3 + E &&
                                       p.y() > rect.minY() && p.y() < rect.maxY()
                                 : p.y() > rect.y1 - 1 - E && p.y() < rect.y1 + rect.height + 3 + E &&
                                       p.x() > rect.minX() && p.x() < rect.maxX();
    if (inBand) return ObjectState(ObjectState::Move);
    return std::nullopt;
}

QString ObjRuler::getCursor(double x, double y) const {
    if (state == ObjectState::Selected || state == labelState()) {
        const std::optional<ObjectState> h = handleName(x, y);
        if (h && *h == labelState()) return "move";
    }
    return ProtoObject::getCursor(x, y);
}

void ObjRuler::mouseDown(const CanvasEvent& event, double x, double y, int button) {
    ProtoObject::mouseDown(event, x, y, button);
    // The label's place at the press is the base for the whole drag; mouseDrag adds the full
    // offset from the press to it, so rounding doesn't build up.
    mdPerc_ = tperc;
    mdDist_ = tdist;
    const std::optional<ObjectState> h = handleName(x, y);
    pressOnLabel_ = h && *h == labelState();
    if (event.command() && pressOnLabel_) toggleUnits();
}

void ObjRuler::mouseDrag(const CanvasEvent& event, double x, double y, int button) {
    ProtoObject::mouseDrag(event, x, y, button);
    double& length = vertical ? rect.height : rect.width;
    // The reference writes straight into the box after the base has resized it. The floor of one
    // pixel keeps a resize from reaching zero or turning the ruler round.
    if (state == ObjectState::Resize && length < 1) length = 1;
    if (state == labelState()) {
        const QPointF p = view().viewToImage(QPointF(x, y));
        const double r = view().dpr();
        const double dx = std::round(p.x() - mdsx), dy = std::round(p.y() - mdsy);
        const double along = vertical ? dy : dx, across = vertical ? dx : dy;
        // With length 200 and a start of 0.5, moving 20 pixels along gives 0.6, and 10 pixels
        // across at r 2 adds 5 points. The limits on tperc are applied in redraw.
        if (length != 0) tperc = mdPerc_ + along / length;
        tdist = mdDist_ + across / r;
        requestRepaint(1);
    }
}

std::array<bool, 4> ObjRuler::snap(std::optional<double> left, std::optional<double> bottom,
                                   std::optional<double> right, std::optional<double> top) {
    // Snapping an end onto a neighbour's edge may not take the length below one pixel either.
    const std::array<bool, 4> on = ProtoObject::snap(left, bottom, right, top);
    double& length = vertical ? rect.height : rect.width;
    if (state == ObjectState::Resize && length < 1) length = 1;
    return on;
}

void ObjRuler::mouseUp() {
    // A ruler drawn backwards keeps its place and gets a positive length: x1 200 with width -80
    // becomes x1 120 with width 80.
    if (rect.width < 0) rect.x1 += rect.width, rect.width = -rect.width;
    if (rect.height < 0) rect.y1 += rect.height, rect.height = -rect.height;
    select();
    requestRepaint(1);
}

void ObjRuler::dblClick() {
    // Relies on the latest mouseDown, which recorded whether the press hit the label; the
    // double-click carries no position.
    if (pressOnLabel_) toggleUnits();
}

void ObjRuler::toggleUnits() {
    // Any ratio other than 1 goes back to pixels. From pixels it takes the view's ratio, so on a
    // view with ratio 1 the label stays in "px".
    dpr = dpr == 1 ? view().dpr() : 1;
    if (parent) {
        view().syncSelectedObjectUI();
        view().repaintNow(false);
    }
}

void ObjRuler::keyDown(const KeyEvt& key) {
    const Rect before = rect;
    ProtoObject::keyDown(key);
    // The thickness is zero after a redraw, so this test comes down to the length: a key that
    // shrinks it to nothing is undone, position included.
    if (rect.width <= 0 && rect.height <= 0) rect = before;
}

std::optional<QString> ObjRuler::getProperty(const QString& name) const {
    if (name == "rulerPixels") return QString(dpr == 1 ? "px" : "pt");
    return ProtoObject::getProperty(name);
}

void ObjRuler::setProperty(const QString& name, const QString& value) {
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (name == "rulerPixels") {
        // Any text but "px" selects a ratio of 2; the name "dpr" can set another.
        dpr = value == "px" ? 1 : 2;
    } else if (name == "vertical") {
        setVertical(value == "true");
    } else if (name == "flipIfNeeded") {
        flipIfNeeded = value == "true";
    } else if (name == "dpr" || name == "tperc" || name == "tdist") {
        // Creators write these once; a text that is no number leaves the field as it was.
        if (!ok || !std::isfinite(number)) return;
        (name == "dpr" ? dpr : name == "tperc" ? tperc : tdist) = number;
    } else {
        ProtoObject::setProperty(name, value);
    }
}

QString ObjRuler::dump() const {
    // flipIfNeeded isn't recorded; a flip that redraw has made is already part of tdist.
    QJsonObject o = baseRecord();
    o.insert("vertical", vertical);
    o.insert("tperc", tperc);
    o.insert("tdist", tdist);
    o.insert("dpr", dpr);
    return encode(o);
}

bool ObjRuler::load(const QString& json) {
    const QJsonDocument d = QJsonDocument::fromJson(json.toUtf8());
    if (!d.isObject()) return false;
    const QJsonObject o = d.object();
    if (!o.value("vertical").isBool() || !o.value("tperc").isDouble() || !o.value("tdist").isDouble() ||
        !o.value("dpr").isDouble())
        return false;
    // Runs after the type checks and before the first assignment, so a refused record leaves the
    // ruler's own fields alone.
    if (!loadBaseRecord(o)) return false;
    setVertical(o.value("vertical").toBool());
    tperc = o.value("tperc").toDouble();
    tdist = o.value("tdist").toDouble();
    dpr = o.value("dpr").toDouble();
    // Comes last because the label's text, place and hit rectangle are all worked out from the
    // fields just loaded.
    redraw();
    return true;
}
