/*
 * Draws a numbered marker and handles its pointer, key and record input. A press places it with
 * the next number from the parent, a drag then moves it whole or turns its direction, and redraw()
 * derives outline, number and knob from rect, size, style and count. The direction vector's length
 * depends on the size, so normalizePointer() has to run after a change of either. Angle and style
 * also go to the preferences, from which the next marker starts.
 */
#include "document/ObjCounter.h"

#include "analysis/PixelMagic.h"
#include "core/Telemetry.h"
#include "core/TimerSource.h"
#include "document/ArrHelper.h"
#include "document/Document.h"
#include "document/Encode.h"
#include "document/ObjectHandlers.h"
#include "document/ObjectRegistry.h"

#include <QGuiApplication>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTurnStep = 0.05235987755982988;     // 3 degrees
constexpr double kTurnStepShift = 0.2617993877991494; // 15 degrees
const QColor kHoverBlue = QColor::fromRgbF(0, 0.495f, 0.85f, 1);

// Only the key's position is tested here; the digit itself is read from the key's characters in
// keyDown().
bool isDigitKey(int code) {
    return (code >= 18 && code <= 29 && code != 24 && code != 27) || (code >= 82 && code <= 92 && code != 90);
}

std::optional<double> parseDouble(const QString& text) {
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

// The shortest text that reads back as the same double, so an angle does not drift when saved and
// loaded repeatedly.
QString decimal(double v) {
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

} // namespace

ObjCounter::ObjCounter(ObjectHandlers* parent, const LayerPtr& canvas, const LayerPtr& controls)
    : ProtoObject(ObjectKind::Counter, parent), ltext(TextLayer::create()), shape_(ShapeLayer::create()) {
    // Only three outlines exist: a stored style outside them is clamped.
    style = std::clamp(parseInt(loadPref("counterStyle", "1")).value_or(1), 0, 2);
    layer = shape_;
    shape_->setStrokeColor(Qt::transparent);
    shape_->setLineWidth(0);
    shape_->setFillColor(color);
    shape_->setLineJoin(ShapeLayer::LineJoin::Miter);
    ltext->setShouldRasterize(true);
    ltext->setForegroundColor(Qt::white);
    QFont font = QGuiApplication::font();
    font.setWeight(QFont::Medium);
    ltext->setFont(font);
    ltext->setFontSize(11);
    // The number is a sublayer of the outline, so hiding or showing layer covers both.
    layer->addSublayer(ltext);
    knobs.push_back(std::make_unique<Knob>(lcontrol, ObjectState::rotatePoint()));
    attach(canvas, controls);
}

void ObjCounter::registerType() {
    ObjectRegistry::registerType(ObjectKind::Counter,
                                 [](ObjectHandlers* parent, const LayerPtr& layer, const LayerPtr& controls) {
                                     return std::make_unique<ObjCounter>(parent, layer, controls);
                                 });
}

// size is an index into the table, clamped so that a stored size out of range still draws. Size 2
// at dpr 2 gives 36 / 2 * 2 = 36 image pixels.
double ObjCounter::radius() const {
    return diameters[std::clamp(size, 0, int(diameters.size()) - 1)] / 2 * (parent ? view().dpr() : 1);
}

QPointF ObjCounter::normalizePointer(bool snap) {
    double theta = std::atan2(rect.height, rect.width);
    // 50 degrees is 1.11 steps of 45, which rounds to 1 and gives 45. A zero vector has angle 0
    // and comes out pointing right at full length.
    if (snap) theta = std::round(theta * 180 / 45 / M_PI) * M_PI * 45 / 180;
    const double l = 1.5 * radius();
    rect.width = l * std::cos(theta);
    rect.height = l * std::sin(theta);
    return QPointF(rect.width, rect.height);
}

QPainterPath ObjCounter::counterPath() const {
    const QPointF c(rect.x1, rect.y1);
    const double R = radius();
    QPainterPath path;
    if (style == 1 || style == 2) {
        path = ArrHelper::pinPath(ArrHelper::pinTemplates()[size_t(style - 1)], c,
                                  QPointF(rect.width, rect.height), R);
    } else {
        path.addEllipse(c, R, R);
    }
    return path;
}

Rect ObjCounter::getRect() const {
    if (isEmpty()) return doc().source;
    const double R = radius();
    return Rect(rect.x1 - R, rect.y1 - R, 2 * R, 2 * R);
}

// An empty box at the centre, so that the centre is aligned and not the edges; this is why snap()
// needs only left and bottom.
Rect ObjCounter::snapRect() const {
    return Rect(rect.x1, rect.y1, 0, 0);
}

std::array<bool, 4> ObjCounter::snap(std::optional<double> left, std::optional<double> bottom,
                                     std::optional<double>, std::optional<double>) {
    // The flags stand in the order left, bottom, right, top; the last two stay false.
    std::array<bool, 4> applied{false, false, false, false};
    if (state != ObjectState::Move && state != ObjectState::Creating) return applied;
    if (left) rect.x1 = *left, applied[0] = true;
    if (bottom) rect.y1 = *bottom, applied[1] = true;
    return applied;
}

void ObjCounter::redraw() {
    // Without a direction the marker is not placed yet; normalizePointer() gives it one.
    if (rect.width == 0 && rect.height == 0) {
        layer->setHidden(true);
        lcontrol->setHidden(true);
        return;
    }
    const CanvasView& f = view();
    const double dpr = f.dpr(), zoom = f.zoom();
    const double diameter = diameters[std::clamp(size, 0, int(diameters.size()) - 1)];
    shape_->setStrokeColor(state == ObjectState::Highlighted ? kHoverBlue : QColor(Qt::transparent));
    shape_->setFillColor(color);

    // A light fill takes a dark number.
    const bool light = PixelMagic::luminance(color) > 0.6;
    ltext->setShouldRasterize(true);
    ltext->setMagnificationFilter(Layer::Filter::Nearest);
    ltext->setString(QString::number(count));
    ltext->setForegroundColor(light ? QColor(Qt::black) : QColor(Qt::white));
    QFont font = QGuiApplication::font();
    font.setWeight(light ? QFont::Normal : QFont::Medium);
    ltext->setFont(font);
    // Two digits are set a tenth smaller to fit the circle: diameter 28 at dpr 2 gives 30.8 for 7
    // and 27.72 for 12.
    ltext->setFontSize(diameter * 0.5 * dpr * 1.1 * (count >= 10 ? 0.9 : 1));
    ltext->setContentsScale(dpr);
    const QSizeF t = ltext->preferredFrameSize();
    // The small shift of the number off the exact centre grows with the marker; at diameter 28 k
    // equals dpr.
    const double k = dpr * diameter / 28;
    ltext->setFrame(QRectF(std::round(rect.x1 - t.width() / 2) + 0.3 * k,
                           std::round(rect.y1 - t.height() / 2) + 0.5 * k, t.width(), t.height()));

    shape_->setPath(counterPath());
    // In image pixels the outline thins with the root of the zoom: at dpr 2 it is 6 wide at zoom 1
    // and 3 at zoom 4.
    shape_->setLineWidth(3 * dpr / std::sqrt(zoom));
    if (state == ObjectState::Selected) {
        const QPointF v = f.imageToView(QPointF(rect.x1, rect.y1));
        const QPointF u = QPointF(rect.width, rect.height) * zoom / dpr;
        const double phi = std::atan2(u.y(), u.x());
        // In points, along the direction: a 42 pixel vector at zoom 1 and dpr 2 is 21 points, plus
        // 8, so the knob sits 29 points from the centre.
        const double reach = 4 * dpr + std::hypot(u.x(), u.y());
        knobs[0]->place(v.x() / dpr + reach * std::cos(phi), v.y() / dpr + reach * std::sin(phi), dpr);
    }
    layer->setHidden(false);
    lcontrol->setHidden(state != ObjectState::Selected);
}

std::optional<ObjectState> ObjCounter::handleName(double x, double y) const {
    const CanvasView& f = view();
    const double dpr = f.dpr();
    // Knobs are tried before the body, so a knob close to the circle still wins.
    if (state == ObjectState::Selected || state == ObjectState::Move || state == ObjectState::Resize)
        for (const auto& k : knobs)
            if (k->hits(x, y, dpr)) return k->handle;
    const QPointF p = f.viewToImage(QPointF(x, y));
    // The extra margin is fixed on screen: 5 * dpr view pixels, which at dpr 2 and zoom 2 are 5
    // image pixels.
    if (std::hypot(p.x() - rect.x1, p.y() - rect.y1) < radius() + 5 * dpr / f.zoom())
        return ObjectState(ObjectState::Move);
    return std::nullopt;
}

void ObjCounter::mouseDown(const CanvasEvent&, double x, double y, int) {
    const QPointF p = view().viewToImage(QPointF(x, y));
    mdsx = p.x();
    mdsy = p.y();
    mouseDownRect = rect;
    if (state == ObjectState::Creating) {
        const double theta =
            parseDouble(loadPref("counterAngle", decimal(kDefaultAngle))).value_or(kDefaultAngle);
        // A pin's point lands just beyond the click; a circle sits on it.
        const double h = style == 0 ? 0 : 1.65 * radius();
        // The centre is set back from the click against the direction. At the default angle and R
        // = 28, h is 46.2 and the centre lies about 32.7 right of and above the click. The length
        // 20 only carries the angle; normalizePointer() replaces it.
        rect = Rect(std::floor(p.x()) - h * std::cos(theta), std::ceil(p.y()) - h * std::sin(theta),
                    20 * std::cos(theta), 20 * std::sin(theta));
        normalizePointer(false);
        // The number is taken at the press, not at the release.
        count = parent ? ++parent->counterCount : 1;
        // The drag that may follow has to start from the placed box, not from the one before the
        // press.
        mouseDownRect = rect;
    } else if (state == ObjectState::Selected) {
        if (const auto h = handleName(x, y)) state = *h;
    }
}

void ObjCounter::mouseDrag(const CanvasEvent& event, double x, double y, int button) {
    if (state == ObjectState::Creating) {
        // Placed already: while the button is down the counter follows the pointer whole.
        state = ObjectState::Move;
        // Move is also a state in which snap() lets the centre be aligned. Creating is put back
        // afterwards, so the next drag event takes this branch again.
        ProtoObject::mouseDrag(event, x, y, button);
        state = ObjectState::Creating;
    } else if (state == ObjectState::Move || state == ObjectState::Resize) {
        ProtoObject::mouseDrag(event, x, y, button);
    } else if (state == ObjectState::rotatePoint()) {
        const QPointF p = view().viewToImage(QPointF(x, y));
        // The vector runs from the centre to the pointer; its length is then reset, so only the
        // angle follows the drag.
        rect.width = p.x() - rect.x1;
        rect.height = p.y() - rect.y1;
        normalizePointer(event.shift());
    }
    requestRepaint(1);
}

void ObjCounter::mouseUp() {
    // Only a turn saves the angle; placing or moving a marker leaves the preference alone. The
    // state is tested before select() is called.
    if (state == ObjectState::rotatePoint())
        savePref("counterAngle", decimal(std::atan2(rect.height, rect.width)));
    select();
    requestRepaint(1);
}

void ObjCounter::keyDown(const KeyEvt& key) {
    if (isDigitKey(key.code)) {
        if (const std::optional<int> d = parseInt(key.chars.value_or("0"))) {
            // With count 1, a 2 typed 0.3 seconds later gives 12. A 3 right after that starts over
            // at 3, because count is then above 9.
            const double t = TimerSource::system()->now();
            // A second digit soon after the first extends the number.
            const int n = t - prevDigitHit < 0.5 && count <= 9 ? count * 10 + *d : *d;
            count = n;
            // The container's number is only raised here, so the next marker continues after a
            // typed 12 with 13, while typing a low number lowers nothing.
            if (parent && parent->counterCount < n) parent->counterCount = n;
            prevDigitHit = t;
            Telemetry::shared().event("edit", {{"editType", "type"}});
        }
    }
    // With Command held the base class never sees the key; the arrows turn the vector and keep its
    // length.
    if (key.command()) {
        double theta = std::atan2(rect.height, rect.width);
        const double step = key.shift() ? kTurnStepShift : kTurnStep;
        if (key.code == 124) theta += step;
        if (key.code == 123) theta -= step;
        const double l = std::hypot(rect.width, rect.height);
        rect.width = l * std::cos(theta);
        rect.height = l * std::sin(theta);
        savePref("counterAngle", decimal(theta));
        return;
    }
    ProtoObject::keyDown(key);
}

void ObjCounter::remove() {
    ProtoObject::remove();
    // Zeroed before the recount, since counterNumber() returns count and the removed marker must
    // not hold its old number.
    count = 0;
    // Removing the highest number frees it for the next counter.
    if (parent) parent->highestCounterNumber();
}

void ObjCounter::changeSize(double by) {
    ProtoObject::changeSize(by);
    // The radius has changed with the size, so the vector must be brought back to 1.5 radii before
    // the repaint.
    normalizePointer(false);
    if (parent) view().repaintNow(true);
}

void ObjCounter::setProperty(const QString& name, const QString& value) {
    if (name == "changeStyle") {
        // Cycles 0, 1, 2 and back to 0; the passed value is ignored.
        style = (style + 1) % 3;
        savePref("counterStyle", QString::number(style));
        return;
    }
    ProtoObject::setProperty(name, value);
    if (name == "size") normalizePointer(false);
}

QString ObjCounter::dump() const {
    QJsonObject o = baseRecord();
    o.insert("style", style);
    o.insert("count", count);
    return encode(o);
}

bool ObjCounter::load(const QString& json) {
    const QJsonDocument d = QJsonDocument::fromJson(json.toUtf8());
    if (!d.isObject()) return false;
    const QJsonObject o = d.object();
    // A whole number below 1e9 in magnitude, so that toInt() can hold it; 2.5 or a text is
    // refused.
    const auto isInt = [&](const char* key) {
        const QJsonValue v = o.value(key);
        return v.isDouble() && v.toDouble() == std::floor(v.toDouble()) && std::fabs(v.toDouble()) < 1e9;
    };
    // The own fields are checked before loadBaseRecord() runs, so a record failing on them changes
    // nothing in the object.
    if (!isInt("style") || !isInt("count") || !loadBaseRecord(o)) return false;
    style = std::clamp(o.value("style").toInt(), 0, 2);
    count = o.value("count").toInt();
    return true;
}
