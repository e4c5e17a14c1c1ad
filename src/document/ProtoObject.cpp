#include "document/ProtoObject.h"

#include "analysis/PixelMagic.h"
#include "core/Settings.h"
#include "document/Encode.h"
#include "document/ObjectHandlers.h"
#include "editor/EditorStatus.h"
#include "editor/Framer.h"
#include "editor/Painter.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

ProtoObject::ProtoObject(const QString& className, ObjectHandlers* parent)
    : layer(Layer::create()), lcontrol(Layer::create()), parent(parent), className_(className) {
    color = PixelMagic::colorFromHex(Settings::shared().getString("defaultColor", "#FF0C01"), 1);
    // Sizes index the concrete classes' tables of eight entries: a stored value outside them is clamped.
    size = std::clamp(parseInt(loadPref("size", "2")).value_or(2), 0, 7);
}

ProtoObject::~ProtoObject() = default;

QString ProtoObject::typeName() const {
    const QString key = classKey();
    const qsizetype dot = key.indexOf('.');
    return dot < 0 ? key : key.mid(dot + 1);
}

std::optional<int> ProtoObject::parseInt(const QString& text) {
    static const QRegularExpression integer("^[+-]?[0-9]+$");
    if (!integer.match(text).hasMatch()) return std::nullopt;
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

void ProtoObject::requestRepaint(int kind) {
    Painter::shared().repaintRequested = kind;
}

void ProtoObject::attach(const LayerPtr& canvas, const LayerPtr& controls) {
    layer->setShouldRasterize(false);
    layer->setMagnificationFilter(Layer::Filter::Nearest);
    if (canvas) canvas->addSublayer(layer);
    if (controls) controls->addSublayer(lcontrol);
}

void ProtoObject::redraw() {
    if (isEmpty()) {
        layer->setHidden(true);
        lcontrol->setHidden(true);
        return;
    }
    layer->setHidden(false);
    lcontrol->setHidden(state != "selected");
}

void ProtoObject::select() {
    state = "selected";
    layer->setShouldRasterize(false);
    if (parent) parent->syncToolWithActive();
    requestRepaint(1);
}

void ProtoObject::unselect() {
    state = "unselected";
    layer->setShouldRasterize(true);
    if (parent) {
        EditorStatus::scheduleSelectionStatus("default");
        parent->selectedIndex.reset();
    }
    requestRepaint(1);
}

void ProtoObject::escEvent() {
    if (state != "unselected" && parent) parent->deselectAll();
}

void ProtoObject::mouseUp() {
    select();
    requestRepaint(1);
}

void ProtoObject::remove() {
    layer->removeFromSuperlayer();
    lcontrol->removeFromSuperlayer();
}

Rect ProtoObject::getRect() const {
    return isEmpty() ? Framer::shared().source : rect;
}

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
        size = std::clamp(parseInt(value).value_or(1), 0, 7);
        savePref("size", QString::number(size));
    } else if (name == "color") {
        color = PixelMagic::colorFromHex(value, 1);
    }
}

QJsonObject ProtoObject::baseRecord() const {
    return QJsonObject{{"rect", rect.toJson()}, {"size", size}, {"color", PixelMagic::hexString(color)}};
}

bool ProtoObject::loadBaseRecord(const QJsonObject& o) {
    const auto r = Rect::fromJson(o.value("rect"));
    const QJsonValue s = o.value("size");
    if (!r || !s.isDouble() || s.toDouble() != std::floor(s.toDouble()) || !o.value("color").isString())
        return false;
    rect = *r;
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
    Settings::shared().setString(value, prefKey(name));
}

QString ProtoObject::loadPref(const QString& name, const QString& def) const {
    return Settings::shared().getString(prefKey(name), def);
}

namespace {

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
    if (std::fabs(r.width) > image.width) r.width = std::copysign(image.width, r.width);
    if (std::fabs(r.height) > image.height) r.height = std::copysign(image.height, r.height);
}

} // namespace

void ProtoObject::keepInsideImage() {
    const Rect& image = Framer::shared().source;
    const Span xs = xSpan(image), ys = ySpan(image);
    limitExtent(rect, image);
    rect.x1 = std::clamp(rect.x1, xs.lo, xs.hi);
    rect.y1 = std::clamp(rect.y1, ys.lo, ys.hi);
    const double fx = std::clamp(rect.x1 + rect.width, xs.lo, xs.hi);
    const double fy = std::clamp(rect.y1 + rect.height, ys.lo, ys.hi);
    rect.x1 = fx - rect.width;
    rect.y1 = fy - rect.height;
}

void ProtoObject::trimToImage() {
    const Rect& image = Framer::shared().source;
    const Span xs = xSpan(image), ys = ySpan(image);
    limitExtent(rect, image);
    const double farX = rect.x1 + rect.width, farY = rect.y1 + rect.height;
    rect.x1 = std::clamp(rect.x1, xs.lo, xs.hi);
    rect.y1 = std::clamp(rect.y1, ys.lo, ys.hi);
    rect.width = std::clamp(farX, xs.lo, xs.hi) - rect.x1;
    rect.height = std::clamp(farY, ys.lo, ys.hi) - rect.y1;
}
