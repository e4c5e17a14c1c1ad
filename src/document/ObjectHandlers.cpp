#include "document/ObjectHandlers.h"

#include "analysis/PixelMagic.h"
#include "document/Document.h"
#include "document/ObjectState.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "core/TimingProbes.h"
#include "document/Encode.h"
#include "document/Undo.h"
#include "render/Transaction.h"

#include <QDateTime>
#include <QJsonArray>
#include <QPainterPath>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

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


QStringList ObjectHandlers::defaultPalette() {
    return {"#00A490", "#00AFEE", "#1C2B41", "#F7F4E7", "#FF0C01", "#7758EF", "#FFDC2C", "#FA3C63"};
}

ObjectHandlers::ObjectHandlers(Document& doc)
    : doc(doc), layer(Layer::create()), lcurtain(ShapeLayer::create()), lcontrol(Layer::create()),
      lplaceholder(ShapeLayer::create()), lcanvas(Layer::create()) {
    // The objects layer has no size of its own: its transform alone maps image coordinates to view points.
    layer->setAnchorPoint(QPointF(0, 0));
    auto mask = Layer::create();
    mask->setBackgroundColor(Qt::black);
    mask->setFrame(toQRect(doc.crop));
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
        doc.view().scheduleSelectionStatus("default");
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

    const CanvasView& f = doc.view();
    const double zoom = f.zoom(), dpr = f.dpr();
    layer->setTransform(QTransform::fromScale(zoom / dpr, zoom / dpr) *
                        QTransform::fromTranslate(f.bx() / dpr, f.by() / dpr));

    const Backdrop& backdrop = doc.backdrop;
    const QRectF canvas = toQRect(doc.canvasFrameWithCanvasPaddings());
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
        return doc.source;
    }
    if (!validIndex(*active)) {
        Telemetry::shared().oops("getRect()", kOutOfRange);
        return doc.source;
    }
    return objects[*active]->getRect();
}

Rect ObjectHandlers::objectsBounds() const {
    Rect r = doc.source;
    for (const auto& o : objects)
        r = unionOf(r, o->boundingRect());
    return r;
}

Rect ObjectHandlers::imageObjectsBounds() const {
    Rect r = doc.source;
    for (const auto& o : objects)
        if (o->typeName() == "ObjImage") r = unionOf(r, o->rect);
    return r;
}

void ObjectHandlers::syncToolWithActive() {
    if (!active) return;
    if (selectedIndex && *selectedIndex == *active) return;
    selectedIndex = active;
    doc.view().scheduleSelectionStatus(validIndex(*active) ? objects[*active]->typeName() : QString());
}

void ObjectHandlers::setProperty(const QString& key, const QString& value) {
    ProtoObject* obj = activeObj();
    if (!obj) return;
    obj->setProperty(key, value);
    doc.view().repaintNow(true);
    Telemetry::shared().eventDedup("edit", {{"editType", key == "size" ? QString("thickness") : key},
                                            {"value", value},
                                            {"object", obj->typeName()},
                                            {"method", "toolbar"}});
    doc.undo.record("");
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
    // Deselecting drops empty objects, which can shift the chosen one down the list: follow the object.
    const ProtoObject* chosen = objects[index].get();
    deselectAll();
    const auto it = std::find_if(objects.begin(), objects.end(), [&](const auto& o) { return o.get() == chosen; });
    if (it != objects.end()) {
        active = int(it - objects.begin());
        (*it)->select();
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
    doc.view().scheduleSelectionStatus("default");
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
    return obj.typeName().contains("ObjText") && obj.state == ObjectState::Editing;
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
        if (o->state != ObjectState::Creating) list.append(QJsonArray{o->classKey(), o->dump()});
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
    doc.view().selectCropTool();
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
    doc.view().requestRepaint(1);
    return true;
}

void ObjectHandlers::clearHighlights() {
    for (const auto& o : objects)
        if (o->state == ObjectState::Highlighted) o->state = ObjectState::Unselected;
    if (!objects.empty()) doc.view().requestRepaint(1);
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

// --- Mouse routing ----------------------------------------------------------------------------------------

bool ObjectHandlers::anyCreating() const {
    for (const auto& o : objects)
        if (o->state == ObjectState::Creating) return true;
    return false;
}

std::optional<int> ObjectHandlers::getResponder(QPointF point) {
    if (createOnClick == "ObjFreehand" || createOnClick == "ObjHighlighter") return std::nullopt;
    std::vector<std::pair<double, int>> keyed;
    for (int i = 0; i < int(objects.size()); ++i)
        keyed.emplace_back(i + 1000 * objects[i]->layer->zPosition(), i);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::optional<int> candidate;
    for (const auto& [key, i] : keyed) {
        const ProtoObject& o = *objects[i];
        if (o.state == ObjectState::Creating || o.handleName(point.x(), point.y())) candidate = i;
    }
    const bool otherTool = !createOnClick.isEmpty() && createOnClick != "ObjCounter";
    if (!active) return otherTool ? std::nullopt : candidate;
    if (otherTool && (!candidate || *candidate != *active)) return std::nullopt;
    if (!validIndex(*active)) {
        Telemetry::shared().oops("getResponder(point:)", "ObjectHandlers: Active index is out of range");
        return candidate;
    }
    const ProtoObject& a = *objects[*active];
    if ((a.typeName() == "ObjImage" || a.typeName() == "ObjConceal") && candidate &&
        a.getCursor(point.x(), point.y()) == "move")
        return candidate;
    if (a.state == ObjectState::Creating) return *active;
    if (a.handleName(point.x(), point.y())) return *active;
    return candidate;
}

bool ObjectHandlers::takesMouseDown(int button, QPointF point) {
    if (!createOnClick.isEmpty()) return true;
    if (anyCreating()) return true;
    if (button != 0) return false;
    for (const auto& o : objects)
        if (o->state == ObjectState::Creating || o->handleName(point.x(), point.y())) return true;
    return false;
}

QString ObjectHandlers::getCursor(QPointF point) {
    const bool creates = !createOnClick.isEmpty() || anyCreating();
    const std::optional<int> r = getResponder(point);
    if (creates && !r) {
        if (createOnClick.contains("Text")) return "ibeam";
        if (createOnClick.contains("Freehand")) return "pen";
        return "crosshair";
    }
    if (!active) return "default";
    if (!validIndex(*active)) {
        Telemetry::shared().oops("getCursor(dx:dy:)", "ObjectHandlers: Active index is out of range");
        return "default";
    }
    const int i = r && validIndex(*r) ? *r : *active;
    return objects[i]->getCursor(point.x(), point.y());
}

void ObjectHandlers::mouseDown(const CanvasEvent& event, QPointF point, int button) {
    tsMouseDown = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    lplaceholder->setHidden(true);
    doc.view().requestRepaint(1);
    std::optional<int> r = getResponder(point);
    prevCreated = createOnClick;
    if (!createOnClick.isEmpty() && !r) {
        const QString type = createOnClick;
        deselectAll();
        if (makeObject(type)) {
            active = int(objects.size()) - 1;
            r = active;
        } else {
            deselectAll();
            doc.view().resetPointerMode();
            return;
        }
    }
    createOnClick.clear();
    if (!r) return;
    if (!active || *r != *active) {
        select(*r);
        if (!active || !validIndex(*active)) return;
        ProtoObject& o = *objects[*active];
        // A newly chosen object moves, wherever on it the press landed.
        o.state = ObjectState::Move;
        if (!o.typeName().contains("Conceal") && !o.typeName().contains("Image")) {
            qreal top = 0;
            for (const auto& other : objects)
                top = std::max(top, other->layer->zPosition());
            o.layer->setZPosition(1 + top);
        }
    }
    ProtoObject* obj = activeObj();
    if (!obj) return;
    obj->mouseDown(event, point.x(), point.y(), button);
    for (const auto& o : objects)
        if (o->state == ObjectState::Highlighted) o->state = ObjectState::Unselected;
    doc.view().requestRepaint(1);
    if (event.option() && obj->state == ObjectState::Move) {
        Telemetry::shared().preset("duplicate", {{"method", "Opt+Drag"}});
        duplicate(0);
        if (ProtoObject* copy = activeObj()) {
            copy->state = ObjectState::Move;
            copy->mouseDown(event, point.x(), point.y(), button);
        }
    }
}

void ObjectHandlers::mouseDrag(const CanvasEvent& event, QPointF point, int button) {
    if (!active) {
        Telemetry::shared().oops("mouseDrag(event:point:button:)", "ObjectHandlers: no active layer");
        return;
    }
    if (!validIndex(*active)) {
        Telemetry::shared().oops("mouseDrag(event:point:button:)", "ObjectHandlers: Active index is out of range");
        return;
    }
    ProtoObject& o = *objects[*active];
    o.mouseDrag(event, point.x(), point.y(), button);
    if (!event.command() && !event.shift() && Settings::shared().getInt("snappingMode", 2) > 0)
        dragWithSnapping(*active);
    else
        hideSnapGuides();
    const CanvasView& f = doc.view();
    const double d = f.dpr(), z = f.zoom();
    const double top = f.area().height - 60 * d, right = f.area().width - 300 * d;
    const QPointF v = f.imageToView(QPointF(o.rect.x1, o.rect.y1));
    const bool pointerInZone = point.y() > top && point.x() > right;
    const bool objectInZone = std::max(v.y(), v.y() + o.rect.height * z) > top &&
                              std::max(v.x(), v.x() + o.rect.width * z) > right;
    if (pointerInZone || objectInZone) doc.view().muteOptionsBarSoon();
}

void ObjectHandlers::mouseUp(const CanvasEvent&, QPointF, int) {
    if (!active) {
        Telemetry::shared().oops("mouseUp(event:point:button:)", "ObjectHandlers: no active layer");
        return;
    }
    if (!validIndex(*active)) {
        Telemetry::shared().oops("mouseUp(event:point:button:)", kOutOfRange);
        return;
    }
    hideSnapGuides();
    ProtoObject* obj = objects[*active].get();
    const ObjectState prevState = obj->state;
    const bool wasCreating = !createOnClick.isEmpty() || anyCreating();
    obj->mouseUp();
    const CanvasView& f = doc.view();
    const double d = f.dpr(), z = f.zoom();
    if (wasCreating && obj->typeName() != "ObjFreehand" &&
        QDateTime::currentMSecsSinceEpoch() / 1000.0 - tsMouseDown < 1 && std::fabs(obj->rect.width) / d * z < 5 &&
        std::fabs(obj->rect.height) / d * z < 5) {
        obj->rect.width = 0;
        obj->rect.height = 0;
    }
    for (int i = int(objects.size()) - 1; i >= 0; --i)
        if (objects[i]->isEmpty()) removeObject(i);
    doc.view().unmuteOptionsBar();
    obj = activeObj();
    if (obj) {
        if (obj->state == ObjectState::Editing) {
            doc.view().selectCropTool();
            return;
        }
        const QString type = obj->typeName();
        if (wasCreating)
            Telemetry::shared().event("draw", {{"object", type},
                                               {"color", PixelMagic::hexString(obj->color)},
                                               {"width", obj->rect.width},
                                               {"height", obj->rect.height}});
        else
            Telemetry::shared().event(
                "edit",
                {{"editType", prevState.name()}, {"object", type}, {"width", obj->rect.width}, {"height", obj->rect.height}});
        if (continuousCreation && !prevCreated.contains("Text") && type == prevCreated &&
            *active == int(objects.size()) - 1) {
            createOnClick = prevCreated;
            prevCreated.clear();
        }
    }
    if (createOnClick.isEmpty()) doc.view().selectCropTool();
    doc.undo.record("");
}

void ObjectHandlers::hover(QPointF point) {
    const std::optional<int> r = getResponder(point);
    for (int i = 0; i < int(objects.size()); ++i) {
        ProtoObject& o = *objects[i];
        if ((!r || *r != i) && o.state == ObjectState::Highlighted) o.state = ObjectState::Unselected;
        if (r && *r == i && o.state == ObjectState::Unselected) o.state = ObjectState::Highlighted;
    }
    doc.view().requestRepaint(1);
    if (active && validIndex(*active)) objects[*active]->highlightKnob(point.x(), point.y());
    hideSnapGuides();
}

// --- Snapping ---------------------------------------------------------------------------------------------

void ObjectHandlers::hideSnapGuides() {
    for (auto& guide : lsnap)
        guide->setHidden(true);
}

void ObjectHandlers::dragWithSnapping(int index) {
    const qint64 mode = Settings::shared().getInt("snappingMode", 2);
    if (mode <= 0 || !validIndex(index)) return;
    const CanvasView& f = doc.view();
    const double threshold = 5 * f.dpr() / f.zoom();
    ProtoObject& dragged = *objects[index];
    const Rect& e = dragged.rect;
    const double edges[4] = {e.x1, e.y1, e.x1 + e.width, e.y1 + e.height};
    double best[4] = {threshold, threshold, threshold, threshold};
    std::optional<double> value[4];
    const auto compare = [&](const Rect& r) {
        const double xs[2] = {r.x1, r.x1 + r.width}, ys[2] = {r.y1, r.y1 + r.height};
        for (int edge = 0; edge < 4; ++edge) {
            const double* candidates = edge % 2 == 0 ? xs : ys;
            for (int c = 0; c < 2; ++c) {
                const double dist = std::fabs(edges[edge] - candidates[c]);
                if (dist < best[edge]) {
                    best[edge] = dist;
                    value[edge] = candidates[c];
                }
            }
        }
    };
    const QString type = dragged.typeName();
    for (int i = 0; i < int(objects.size()); ++i) {
        if (i == index) continue;
        if (mode == 2 && objects[i]->typeName() != type) continue;
        compare(objects[i]->snapRect());
    }
    compare(doc.source);
    const std::array<bool, 4> snapped = dragged.snap(value[0], value[1], value[2], value[3]);
    const double d = f.dpr();
    const QPointF v1 = f.imageToView(QPointF(value[0].value_or(0), value[1].value_or(0)));
    const QPointF v2 = f.imageToView(QPointF(value[2].value_or(0), value[3].value_or(0)));
    if (snapped[1]) drawSnapGuides(0, std::nullopt, v1.y() / d); else lsnap[0]->setHidden(true);
    if (snapped[3]) drawSnapGuides(1, std::nullopt, v2.y() / d); else lsnap[1]->setHidden(true);
    if (snapped[0]) drawSnapGuides(2, v1.x() / d, std::nullopt); else lsnap[2]->setHidden(true);
    if (snapped[2]) drawSnapGuides(3, v2.x() / d, std::nullopt); else lsnap[3]->setHidden(true);
}

void ObjectHandlers::drawSnapGuides(int guide, std::optional<double> x, std::optional<double> y) {
    if (guide < 0 || guide >= int(lsnap.size())) return;
    const Rect& a = doc.view().area();
    const QPointF from(x.value_or(a.x1), y.value_or(a.y1));
    const QPointF to(x.value_or(a.x1 + a.width), y.value_or(a.y1 + a.height));
    QPainterPath path;
    path.moveTo(from);
    path.lineTo(to);
    lsnap[guide]->setPath(path);
    lsnap[guide]->setHidden(false);
}

// --- Keys and copies --------------------------------------------------------------------------------------

void ObjectHandlers::keyDown(const KeyEvt& key) {
    const bool armed = !createOnClick.isEmpty() || anyCreating();
    if (key.code == 53 && armed) {
        if (active && validIndex(*active)) objects[*active]->escEvent();
        doc.view().resetPointerMode();
        doc.view().selectCropTool();
        return;
    }
    if (!active) {
        Telemetry::shared().oops("keyDown(event:key:)", "ObjectHandlers: no active layer");
        return;
    }
    if (!validIndex(*active)) {
        Telemetry::shared().oops("keyDown(event:key:)", kOutOfRange);
        return;
    }
    objects[*active]->keyDown(key);
    const auto tail = [this] {
        if (createOnClick.isEmpty() && !anyCreating()) doc.view().selectCropTool();
        doc.view().requestRepaint(1);
    };
    if (createOnClick.isEmpty() && !anyCreating()) doc.view().selectCropTool();
    if (!active) return;
    const bool editing = isEditing();
    if (editing) return; // the text editor has the key
    const QString keyText = keyName(key.code, key.flags());
    ProtoObject* obj = activeObj();
    if (!obj) return;
    switch (key.code) {
    case 2:
        if (key.command()) {
            Telemetry::shared().preset("duplicate", {{"method", keyText}});
            duplicate(10);
        }
        break;
    case 33:
    case 30:
        if (key.command()) {
            obj->changeSize(key.code == 30 ? 1 : -1);
            Telemetry::shared().event("edit", {{"editType", "size"},
                                               {"value", obj->size},
                                               {"object", obj->typeName()},
                                               {"method", keyText}});
            doc.view().syncSelectedObjectUI();
            doc.undo.record("");
        }
        break;
    case 48: select(*active + 1 < int(objects.size()) ? *active + 1 : 0); break;
    case 51:
    case 117:
        Telemetry::shared().event("delete", {{"object", obj->typeName()}, {"method", "hotkey:" + keyText}});
        removeObject(*active);
        doc.undo.record("");
        break;
    default: break;
    }
    tail();
}

void ObjectHandlers::keyUp(const KeyEvt& key) {
    if (!active) {
        Telemetry::shared().oops("keyUp(event:key:)", "ObjectHandlers: no active layer");
        return;
    }
    if (!validIndex(*active)) {
        Telemetry::shared().oops("keyUp(event:key:)", kOutOfRange);
        return;
    }
    objects[*active]->keyUp(key);
    if (!isEditing()) doc.undo.record("");
}

void ObjectHandlers::duplicate(int shift) {
    if (!active) {
        Telemetry::shared().oops("duplicate(shift:)", "ObjectHandlers: no active layer");
        return;
    }
    if (!validIndex(*active)) {
        Telemetry::shared().oops("duplicate(shift:)", kOutOfRange);
        return;
    }
    const ProtoObject& o = *objects[*active];
    insertObject(o.typeName(), o.dump(), "duplicate", shift);
}

void ObjectHandlers::insertObject(const QString& type, const QString& json, const QString& source, int offset) {
    Transaction t;
    t.setDisableActions(true);
    createOnClick.clear();
    prevCreated.clear();
    ProtoObject* obj = makeObject(type);
    if (!obj) return;
    obj->load(json);
    double d = offset;
    if (!Settings::shared().getBool("realPixels", false)) d *= doc.view().dpr();
    obj->translate(d, -d);
    const CanvasView& f = doc.view();
    const QPointF p0 = f.viewToImage(QPointF(0, 0));
    const QPointF p1 = f.viewToImage(QPointF(f.area().maxX(), f.area().maxY()));
    const Rect& r = obj->rect;
    if (p0.x() > r.maxX() || p0.y() > r.maxY() || r.minX() > p1.x() || r.minY() > p1.y()) {
        obj->rect.x1 = (p0.x() + p1.x()) / 2 - r.width / 2;
        obj->rect.y1 = (p0.y() + p1.y()) / 2 - r.height / 2;
    }
    select(int(objects.size()) - 1);
    Telemetry::shared().event(source, {{"object", activeObj() ? activeObj()->typeName() : QString()}});
}
