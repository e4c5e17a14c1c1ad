/*
 * Keeps the object list, the active index and the layers in step while annotations are made,
 * selected, removed and restored. Making, selecting and restoring all pass through deselectAll,
 * which also deletes empty objects, so an index taken before such a call may name another object
 * after it. active is the working selection; selectedIndex remembers the one last announced to the
 * view by syncToolWithActive. For the undo history, encodeObjectList writes pairs of class key and
 * dump, and restore reads them back through decodeObjectList, makeObject and the object's load.
 */
#include "document/ObjectHandlers.h"

#include "analysis/PixelMagic.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "core/TimingProbes.h"
#include "document/Document.h"
#include "document/Encode.h"
#include "document/ObjectRegistry.h"
#include "document/ObjectState.h"
#include "document/Undo.h"
#include "render/Transaction.h"

#include <QDateTime>
#include <QJsonArray>
#include <QPainterPath>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace {


// Smallest rectangle holding both. (0, 0, 100, 50) with (80, -10, 40, 20) spans x 0 to 120 and y
// -10 to 50, giving (0, -10, 120, 60).
Rect unionOf(const Rect& a, const Rect& b) {
    const double l = std::min(a.minX(), b.minX()), r = std::max(a.maxX(), b.maxX());
    const double bo = std::min(a.minY(), b.minY()), t = std::max(a.maxY(), b.maxY());
    return Rect(l, bo, r - l, t - bo);
}

} // namespace

QStringList ObjectHandlers::defaultPalette() {
    return {"#00A490", "#00AFEE", "#1C2B41", "#F7F4E7", "#FF0C01", "#7758EF", "#FFDC2C", "#FA3C63"};
}

// snapping is handed a layer out of layers, so layers must stay declared before it: members are
// built in declaration order, whatever this list says.
ObjectHandlers::ObjectHandlers(Document& doc)
    : doc(doc), layers(doc), snapping(doc, layers.lcontrol), mouse(doc), keys(doc) {}

// The pointer is borrowed from the list and ends with removeObject. No selection is a normal null;
// an index past the list is reported first.
ProtoObject* ObjectHandlers::activeObj() {
    if (!active) return nullptr;
    if (!validIndex(*active)) {
        Telemetry::shared().oops("activeObj()", ObjectHandlers::outOfRange);
        return nullptr;
    }
    return objects[*active].get();
}

// Also disarms the drawing tool and deletes each empty object, not just the active one. Callers
// must look indices up again afterwards.
void ObjectHandlers::deselectAll() {
    createOnClick.clear();
    if (active && validIndex(*active) && objects[*active]->isEmpty()) {
        doc.view().scheduleSelectionStatus("default");
        selectedIndex.reset();
        active.reset();
    }
    // Backwards, so an erase shifts only entries already visited. removeObject moves active along:
    // with active 4 and empty objects at 1 and 2 it becomes 3, then 2, still the same object,
    // which is then unselected.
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
        Telemetry::shared().oops("escEvent()", ObjectHandlers::outOfRange);
        return;
    }
    objects[*active]->escEvent();
}

// Deselects even when the type turns out to be unknown. The new object is last in the list, which
// owns it; the returned pointer survives growth of the vector, since the vector holds unique_ptrs.
ProtoObject* ObjectHandlers::makeObject(const QString& type) {
    const ObjectRegistry::Factory* factory = ObjectRegistry::find(type);
    deselectAll();
    if (!factory) return nullptr;
    std::unique_ptr<ProtoObject> obj = (*factory)(this, layers.layer, layers.lcontrol);
    if (!obj) return nullptr;
    qreal top = 0;
    for (const auto& o : objects)
        top = std::max(top, o->layer->zPosition());
    // The new layer's own height counts too, so the result is above both: others at 1 and 2 and a
    // new one at 0 put it at 3.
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
    // The rectangle has to be set before select, whose deselectAll deletes an object that is still
    // empty. makeObject has already dropped the other empty ones, so in that case index equals the
    // list size and the answer is null.
    obj->rect = rect;
    select(index);
    return validIndex(index) ? objects[index].get() : nullptr;
}

void ObjectHandlers::removeAllObjects() {
    deselectAll();
    layers.resetCurtainColor();
    for (int i = int(objects.size()) - 1; i >= 0; --i)
        removeObject(i);
    snapping.hideSnapGuides();
}

// Without a usable active object the screenshot's own rectangle is the answer, so callers get a
// rectangle in each case.
Rect ObjectHandlers::getRect() {
    if (!active) {
        Telemetry::shared().oops("getRect()", "ObjectHandlers: no active layer");
        return doc.source;
    }
    if (!validIndex(*active)) {
        Telemetry::shared().oops("getRect()", ObjectHandlers::outOfRange);
        return doc.source;
    }
    return objects[*active]->getRect();
}

// Starts from the screenshot, so the result never gets smaller than it. Uses boundingRect, where
// imageObjectsBounds takes the plain rect.
Rect ObjectHandlers::objectsBounds() const {
    Rect r = doc.source;
    for (const auto& o : objects)
        r = unionOf(r, o->boundingRect());
    return r;
}

Rect ObjectHandlers::imageObjectsBounds() const {
    Rect r = doc.source;
    for (const auto& o : objects)
        if (o->kind() == ObjectKind::Image) r = unionOf(r, o->rect);
    return r;
}

// Tells the view only when the index differs from the last one announced. removeObject clears
// selectedIndex, so the next selection is announced even if it lands on the same number.
void ObjectHandlers::syncToolWithActive() {
    if (!active) return;
    if (selectedIndex && *selectedIndex == *active) return;
    selectedIndex = active;
    doc.view().scheduleSelectionStatus(validIndex(*active) ? objects[*active]->typeName() : QString());
}

// Does nothing without an active object. The view is repainted before the undo entry is recorded.
void ObjectHandlers::setProperty(const QString& key, const QString& value, bool debounced) {
    ProtoObject* obj = activeObj();
    if (!obj) return;
    obj->setProperty(key, value);
    doc.view().repaintNow(true);
    Telemetry::shared().eventDedup("edit", {{"editType", key == "size" ? QString("thickness") : key},
                                            {"value", value},
                                            {"object", obj->typeName()},
                                            {"method", "toolbar"}});
    if (debounced)
        doc.undo.recordDebounced();
    else
        doc.undo.record("");
}

QStringList ObjectHandlers::activePalette() {
    if (active && validIndex(*active) && objects[*active]->preferredPalette)
        return *objects[*active]->preferredPalette;
    return defaultPalette();
}

// An index out of range leaves the current selection alone, as the check comes before deselectAll.
void ObjectHandlers::select(int index) {
    if (!validIndex(index)) {
        Telemetry::shared().oops("select(index:)", "Attempting to select an index out of range");
        return;
    }
    // Deselecting drops empty objects, which can shift the chosen one down the list: follow the object.
    const ProtoObject* chosen = objects[index].get();
    deselectAll();
    // chosen may already be deleted here, so it is only compared as an address and not
    // dereferenced.
    const auto it = std::find_if(objects.begin(), objects.end(), [&](const auto& o) { return o.get() == chosen; });
    if (it != objects.end()) {
        active = int(it - objects.begin());
        (*it)->select();
    } else {
        Telemetry::shared().oops("select(index:)", "NOTE: Object was empty, removed during deactivation");
    }
}

// Leaves undo to the caller. A bad index still disarms the tool.
void ObjectHandlers::removeObject(int index) {
    createOnClick.clear();
    if (!validIndex(index)) return;
    {
        Transaction t;
        t.setDisableActions(true);
        // Indices above the removed one drop by one: removing 1 while 3 is active makes 2 active.
        // The object's remove() must run before the erase, which destroys it.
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

// Recounts from the list and stores the result in counterCount as a side effect; 0 when there are
// no counters.
int ObjectHandlers::highestCounterNumber() {
    int highest = 0;
    for (const auto& o : objects)
        if (o->kind() == ObjectKind::Counter) highest = std::max(highest, o->counterNumber());
    counterCount = highest;
    return highest;
}

bool ObjectHandlers::isEditing() {
    if (!active) return false;
    if (!validIndex(*active)) {
        Telemetry::shared().oops("isEditing()", ObjectHandlers::outOfRange);
        return false;
    }
    const ProtoObject& obj = *objects[*active];
    return obj.kind() == ObjectKind::Text && obj.state == ObjectState::Editing;
}

// "[]" is a valid empty list, distinct from nothing. One element that is not an array, or one
// value that is not a string, rejects the whole text; values after the second are ignored.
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

// Keeps list order, which restore follows when it makes the objects again.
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
        // makeObject raises each object over those before it, so list order becomes stacking
        // order. Types without a factory are skipped, and an object that loads empty is dropped by
        // the next deselectAll.
        for (const auto& [type, record] : *records) {
            if (ProtoObject* obj = makeObject(type)) {
                obj->load(record);
                obj->unselect();
            }
        }
    }
    deselectAll();
    // Counts positions in the list as it now stands, after skipped and empty entries are gone. An
    // index past the end is reported by select and leaves nothing active.
    if (activeIndex) select(*activeIndex);
    doc.view().requestRepaint(1);
    return true;
}

void ObjectHandlers::clearHighlights() {
    for (const auto& o : objects)
        if (o->state == ObjectState::Highlighted) o->state = ObjectState::Unselected;
    if (!objects.empty()) doc.view().requestRepaint(1);
}

// One letter for each object, sorted so that drawing order does not matter: T, A, A gives "AAT".
QString ObjectHandlers::drawingsSignature() const {
    QList<QChar> letters;
    for (const auto& o : objects) {
        const QString d = o->classKey();
        const qsizetype at = d.indexOf(".Obj");
        // Takes the letter after ".Obj", so "Foo.ObjArrow" gives A; a key without that part gives
        // its first letter, and an empty key a null character. A letter set for the kind replaces
        // either.
        QChar letter = at >= 0 && at + 4 < d.size() ? d.at(at + 4) : (d.isEmpty() ? QChar() : d.at(0));
        if (const QChar own = signatureLetterOverride(o->kind()); !own.isNull()) letter = own;
        letters.append(letter);
    }
    std::sort(letters.begin(), letters.end());
    QString out;
    for (QChar c : letters)
        out.append(c);
    return out;
}

// Texts come in list order with a blank line between them.
QString ObjectHandlers::allTexts() const {
    QStringList texts;
    for (const auto& o : objects)
        if (o->kind() == ObjectKind::Text) texts << o->textContent();
    return texts.join("\n\n");
}

bool ObjectHandlers::anyCreating() const {
    for (const auto& o : objects)
        if (o->state == ObjectState::Creating) return true;
    return false;
}
