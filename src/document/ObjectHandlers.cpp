#include "document/ObjectHandlers.h"

#include "backdrop/Backdrop.h"
#include "core/Telemetry.h"
#include "document/Encode.h"
#include "document/Undo.h"
#include "editor/EditorStatus.h"
#include "editor/Framer.h"
#include "editor/Painter.h"
#include "platform/Transaction.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace {

const char* const kOutOfRange = "ObjectHandlers: Active index is out fo range";

// The factory's substring tests run in this order and the last match wins, so "ObjRectangleBasic" makes
// an ObjRectangle and "Glimra.ObjArrow" an arrow.
const QStringList& factoryOrder() {
    static const QStringList order = {
        "ObjOval",    "ObjSpotlight", "ObjRectangle", "ObjLine",  "ObjText",     "ObjRuler",      "ObjArrow",
        "ObjConceal", "ObjCounter",   "ObjMagnifier", "ObjImage", "ObjFreehand", "ObjHighlighter"};
    return order;
}

std::vector<std::pair<QString, ObjectHandlers::Factory>>& registry() {
    static std::vector<std::pair<QString, ObjectHandlers::Factory>> entries;
    return entries;
}

int rank(const QString& name) {
    const qsizetype i = factoryOrder().indexOf(name);
    return i < 0 ? int(factoryOrder().size()) : int(i);
}

QColor curtainColor() {
    return QColor::fromRgbF(0, 0, 0, 0.214f);
}

Rect unionOf(const Rect& a, const Rect& b) {
    const double l = std::min(a.minX(), b.minX()), r = std::max(a.maxX(), b.maxX());
    const double bo = std::min(a.minY(), b.minY()), t = std::max(a.maxY(), b.maxY());
    return Rect(l, bo, r - l, t - bo);
}

QRectF toQRect(const Rect& r) {
    return QRectF(r.x1, r.y1, r.width, r.height);
}

} // namespace

void ObjectHandlers::registerType(const QString& className, Factory factory) {
    auto& entries = registry();
    const auto same =
        std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == className; });
    if (same != entries.end()) {
        same->second = std::move(factory);
        return;
    }
    entries.emplace_back(className, std::move(factory));
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return rank(a.first) < rank(b.first); });
}

QStringList ObjectHandlers::registeredTypes() {
    QStringList names;
    for (const auto& e : registry())
        names << e.first;
    return names;
}

ObjectHandlers& ObjectHandlers::shared() {
    static ObjectHandlers* instance = new ObjectHandlers();
    return *instance;
}

QStringList ObjectHandlers::defaultPalette() {
    return {"#00A490", "#00AFEE", "#1C2B41", "#F7F4E7", "#FF0C01", "#7758EF", "#FFDC2C", "#FA3C63"};
}

ObjectHandlers::ObjectHandlers()
    : layer(Layer::create()), lcurtain(ShapeLayer::create()), lcontrol(Layer::create()),
      lplaceholder(ShapeLayer::create()), lcanvas(Layer::create()) {
    // The objects layer has no size of its own: its transform alone maps image coordinates to view points.
    layer->setAnchorPoint(QPointF(0, 0));
    auto mask = Layer::create();
    mask->setBackgroundColor(Qt::black);
    mask->setFrame(toQRect(Framer::shared().crop));
    layer->setMask(mask);

    lcurtain->setFillColor(curtainColor());
    lcurtain->setFillRule(ShapeLayer::FillRule::EvenOdd);

    lplaceholder->setHidden(true);
    lplaceholder->setFillColor(Qt::transparent);
    lplaceholder->setLineWidth(1);
    lplaceholder->setStrokeColor(QColor::fromRgbF(0, 0, 0, 0.4f));
    auto inner = ShapeLayer::create();
    inner->setFillColor(Qt::transparent);
    inner->setLineWidth(1);
    inner->setStrokeColor(QColor::fromRgbF(1, 1, 1, 0.4f));
    lplaceholder->addSublayer(inner);
    lcontrol->addSublayer(lplaceholder);

    lcanvas->setZPosition(-200);
    layer->addSublayer(lcanvas);

    for (auto& guide : lsnap) {
        guide = ShapeLayer::create();
        guide->setStrokeColor(QColor::fromRgbF(1, 0, 0.55f, 1));
        guide->setFillColor(Qt::transparent);
        guide->setLineWidth(1);
        guide->setLineDashPattern({3, 2});
        lcontrol->addSublayer(guide);
    }
}

ProtoObject* ObjectHandlers::activeObj() {
    if (!active) return nullptr;
    if (!validIndex(*active)) {
        Telemetry::shared().oops("activeObj()", kOutOfRange);
        return nullptr;
    }
    return objects[*active].get();
}

void ObjectHandlers::deselectAll() {
    createOnClick.clear();
    if (active && validIndex(*active) && objects[*active]->isEmpty()) {
        EditorStatus::scheduleSelectionStatus("default");
        selectedIndex.reset();
        active.reset();
    }
    for (int i = int(objects.size()) - 1; i >= 0; --i)
        if (objects[i]->isEmpty()) removeObject(i);
    if (active) {
        if (ProtoObject* obj = activeObj()) obj->unselect();
        active.reset();
    }
}

void ObjectHandlers::escEvent() {
    createOnClick.clear();
    if (!active) return;
    if (!validIndex(*active)) {
        Telemetry::shared().oops("escEvent()", kOutOfRange);
        return;
    }
    objects[*active]->escEvent();
}

ProtoObject* ObjectHandlers::makeObject(const QString& type) {
    const Factory* factory = nullptr;
    for (const auto& [name, make] : registry())
        if (type.contains(name)) factory = &make;
    deselectAll();
    if (!factory) return nullptr;
    std::unique_ptr<ProtoObject> obj = (*factory)(this, layer, lcontrol);
    if (!obj) return nullptr;
    qreal top = 0;
    for (const auto& o : objects)
        top = std::max(top, o->layer->zPosition());
    top = std::max(top, obj->layer->zPosition());
    obj->layer->setZPosition(1 + top);
    objects.push_back(std::move(obj));
    return objects.back().get();
}

ProtoObject* ObjectHandlers::addObject(const QString& type, const Rect& rect) {
    deselectAll();
    ProtoObject* obj = makeObject(type);
    if (!obj) {
        Telemetry::shared().oops("addObject(type:rect:)", "Failed to add object");
        return nullptr;
    }
    const int index = int(objects.size()) - 1;
    active = index;
    obj->rect = rect;
    select(index);
    return validIndex(index) ? objects[index].get() : nullptr;
}

void ObjectHandlers::resetCurtainColor() {
    lcurtain->setFillColor(curtainColor());
}

void ObjectHandlers::removeAllObjects() {
    deselectAll();
    resetCurtainColor();
    for (int i = int(objects.size()) - 1; i >= 0; --i)
        removeObject(i);
    for (auto& guide : lsnap)
        guide->setHidden(true);
}

void ObjectHandlers::layoutAll() {
    for (const auto& o : objects)
        o->redraw();

    Framer& f = Framer::shared();
    const double zoom = f.zoom.get(), dpr = f.dpr.get();
    layer->setTransform(QTransform::fromScale(zoom / dpr, zoom / dpr) *
                        QTransform::fromTranslate(f.bx.get() / dpr, f.by.get() / dpr));

    const Backdrop& backdrop = Backdrop::shared();
    const QRectF canvas = toQRect(canvasFrameWithCanvasPaddings());
    const double radius = backdrop.innerRadiusEffective();
    if (layer->mask()) {
        layer->mask()->setFrame(canvas);
        layer->mask()->setCornerRadius(radius);
    }
    lcanvas->setFrame(canvas);
    lcanvas->setMasksToBounds(true);
    lcanvas->setCornerRadius(radius);

    lcanvas->setBorderColor(QColor::fromRgbF(0, 0, 0, 0.08f));
    lcanvas->setBorderWidth(backdrop.c.isOn == 1 ? 0 : 1 / zoom);

    // The brush preview belongs to the highlighter tool, which draws it while armed.
    lplaceholder->setHidden(true);

    QPainterPath holes;
    bool anySpotlight = false;
    for (const auto& o : objects) {
        if (!o->wantsSpotlight) continue;
        anySpotlight = true;
        if (const auto path = o->spotlightPath()) holes.addPath(*path);
    }
    if (!anySpotlight) {
        lcurtain->setHidden(true);
        return;
    }
    QPainterPath outer;
    outer.addRoundedRect(canvas, radius, radius);
    lcurtain->setPath(outer.subtracted(holes));
    lcurtain->setHidden(false);
}

void ObjectHandlers::sortLayersByZ() {
    std::vector<LayerPtr> subs = layer->sublayers();
    std::stable_sort(subs.begin(), subs.end(),
                     [](const LayerPtr& a, const LayerPtr& b) { return a->zPosition() < b->zPosition(); });
    for (const LayerPtr& sub : subs) {
        sub->removeFromSuperlayer();
        layer->addSublayer(sub);
    }
}

Rect ObjectHandlers::getRect() {
    if (!active) {
        Telemetry::shared().oops("getRect()", "ObjectHandlers: no active layer");
        return Framer::shared().source;
    }
    if (!validIndex(*active)) {
        Telemetry::shared().oops("getRect()", kOutOfRange);
        return Framer::shared().source;
    }
    return objects[*active]->getRect();
}

Rect ObjectHandlers::objectsBounds() const {
    Rect r = Framer::shared().source;
    for (const auto& o : objects)
        r = unionOf(r, o->boundingRect());
    return r;
}

Rect ObjectHandlers::imageObjectsBounds() const {
    Rect r = Framer::shared().source;
    for (const auto& o : objects)
        if (o->typeName() == "ObjImage") r = unionOf(r, o->rect);
    return r;
}

void ObjectHandlers::syncToolWithActive() {
    if (!active) return;
    if (selectedIndex && *selectedIndex == *active) return;
    selectedIndex = active;
    EditorStatus::scheduleSelectionStatus(validIndex(*active) ? objects[*active]->typeName() : QString());
}

void ObjectHandlers::setProperty(const QString& key, const QString& value) {
    ProtoObject* obj = activeObj();
    if (!obj) return;
    obj->setProperty(key, value);
    Painter& painter = Painter::shared();
    painter.repaintRequested = 2;
    painter.repaint(true);
    painter.repaintRequested = 0;
    Telemetry::shared().eventDedup("edit", {{"editType", key == "size" ? QString("thickness") : key},
                                            {"value", value},
                                            {"object", obj->typeName()},
                                            {"method", "toolbar"}});
    Undo::shared().record("");
}

QStringList ObjectHandlers::activePalette() {
    if (active && validIndex(*active) && objects[*active]->preferredPalette)
        return *objects[*active]->preferredPalette;
    return defaultPalette();
}

void ObjectHandlers::select(int index) {
    if (!validIndex(index)) {
        Telemetry::shared().oops("select(index:)", "Attempting to select an index out of range");
        return;
    }
    deselectAll();
    if (index < int(objects.size())) {
        active = index;
        objects[index]->select();
    } else {
        Telemetry::shared().oops("select(index:)", "NOTE: Object was empty, removed during deactivation");
    }
}

void ObjectHandlers::removeObject(int index) {
    createOnClick.clear();
    if (!validIndex(index)) return;
    {
        Transaction t;
        t.setDisableActions(true);
        if (active && *active == index)
            active.reset();
        else if (active && index < *active)
            active = *active - 1;
        objects[index]->remove();
        objects.erase(objects.begin() + index);
    }
    EditorStatus::scheduleSelectionStatus("default");
    selectedIndex.reset();
}

int ObjectHandlers::highestCounterNumber() {
    int highest = 0;
    for (const auto& o : objects)
        if (o->typeName().contains("Counter")) highest = std::max(highest, o->counterNumber());
    counterCount = highest;
    return highest;
}

bool ObjectHandlers::isEditing() {
    if (!active) return false;
    if (!validIndex(*active)) {
        Telemetry::shared().oops("isEditing()", kOutOfRange);
        return false;
    }
    const ProtoObject& obj = *objects[*active];
    return obj.typeName().contains("ObjText") && obj.state == "editing";
}

std::optional<QList<ObjectHandlers::ObjectRecord>> ObjectHandlers::decodeObjectList(const QString& json) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
    QList<ObjectRecord> records;
    for (const QJsonValue& element : doc.array()) {
        if (!element.isArray()) return std::nullopt;
        const QJsonArray pair = element.toArray();
        for (const QJsonValue& s : pair)
            if (!s.isString()) return std::nullopt;
        // Pairs are all the history ever writes; a shorter element is unreadable and skipped.
        if (pair.size() < 2) continue;
        records.append({pair.at(0).toString(), pair.at(1).toString()});
    }
    return records;
}

QString ObjectHandlers::encodeObjectList() const {
    QJsonArray list;
    for (const auto& o : objects)
        if (o->state != "creating") list.append(QJsonArray{o->classKey(), o->dump()});
    return encode(list);
}

bool ObjectHandlers::restore(const QString& json, std::optional<int> activeIndex) {
    // Read the list before anything is removed: an unreadable list must leave the document as it is.
    const auto records = decodeObjectList(json);
    if (!records) {
        Telemetry::shared().oops("restore(json:active:)", "Cannot decode JSON");
        return false;
    }
    deselectAll();
    EditorStatus::selectCropTool();
    removeAllObjects();
    {
        Transaction t;
        t.setDisableActions(true);
        for (const auto& [type, record] : *records) {
            if (ProtoObject* obj = makeObject(type)) {
                obj->load(record);
                obj->unselect();
            }
        }
    }
    deselectAll();
    if (activeIndex) select(*activeIndex);
    Painter::shared().repaintRequested = 1;
    return true;
}

void ObjectHandlers::clearHighlights() {
    for (const auto& o : objects)
        if (o->state == "highlighted") o->state = "unselected";
    if (!objects.empty()) Painter::shared().repaintRequested = 1;
}

QString ObjectHandlers::drawingsSignature() const {
    QList<QChar> letters;
    for (const auto& o : objects) {
        const QString d = o->classKey();
        const qsizetype at = d.indexOf(".Obj");
        QChar letter = at >= 0 && at + 4 < d.size() ? d.at(at + 4) : (d.isEmpty() ? QChar() : d.at(0));
        if (d.contains("Ruler")) letter = 'I';
        if (d.contains("Conceal")) letter = 'B';
        if (d.contains("Image")) letter = 'P';
        letters.append(letter);
    }
    std::sort(letters.begin(), letters.end());
    QString out;
    for (QChar c : letters)
        out.append(c);
    return out;
}

QString ObjectHandlers::allTexts() const {
    QStringList texts;
    for (const auto& o : objects)
        if (o->typeName().contains("Text")) texts << o->textContent();
    return texts.join("\n\n");
}
