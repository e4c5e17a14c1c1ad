#pragma once
// The annotation objects lying over the current screenshot: the object list with the active object and the
// document operations on it (make, select, remove, restore, bounds, properties). Its parts do the rest:
// the layers they lie on, pointer input, snapping, and keys and copies.
#include "core/Rect.h"
#include "document/CanvasEvent.h"
#include "document/KeyEvt.h"
#include "document/ObjectKeys.h"
#include "document/ObjectLayers.h"
#include "document/ObjectMouse.h"
#include "document/ObjectRegistry.h"
#include "document/ObjectSnapping.h"
#include "document/ProtoObject.h"
#include "render/Layer.h"
#include "render/ShapeLayer.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class Document;

class ObjectHandlers {
public:
    using Factory = ObjectRegistry::Factory;
    // One entry of an objects list: [class key, the object's dump()].
    using ObjectRecord = std::pair<QString, QString>;

    explicit ObjectHandlers(Document& doc);
    ObjectHandlers(const ObjectHandlers&) = delete;
    ObjectHandlers& operator=(const ObjectHandlers&) = delete;

    Document& doc;
    // Made first and gone last: the objects lie on their layers.
    ObjectLayers layers;
    ObjectSnapping snapping;
    ObjectMouse mouse;
    ObjectKeys keys;

    std::optional<int> active;
    std::vector<std::unique_ptr<ProtoObject>> objects;
    int counterCount = 0;
    // The kind the next press creates ("ObjArrow"); empty when no drawing tool is armed.
    QString createOnClick;
    QString prevCreated;
    // The kind the armed tool creates; none when no tool is armed.
    std::optional<ObjectKind> armedKind() const { return ObjectRegistry::kindOf(createOnClick); }
    bool continuousCreation = true;
    std::optional<int> selectedIndex;

    ProtoObject* activeObj();
    void deselectAll();
    void escEvent();
    // Made by the last registered class whose name the type contains; appended, raised, not made active.
    ProtoObject* makeObject(const QString& type);
    ProtoObject* addObject(const QString& type, const Rect& rect);
    void removeAllObjects();

    Rect getRect();
    Rect objectsBounds() const;
    Rect imageObjectsBounds() const;
    void syncToolWithActive();
    // debounced: a slider or the colour dialog sends many values in one drag, which make one undo entry.
    void setProperty(const QString& key, const QString& value, bool debounced = false);
    QStringList activePalette();
    void select(int index);
    void removeObject(int index);
    int highestCounterNumber();
    bool isEditing();
    // An object is still being drawn.
    bool anyCreating() const;
    bool validIndex(int i) const { return i >= 0 && i < int(objects.size()); }
    // Replaces every object by those of the list. A text that is not an objects list changes nothing and
    // answers false.
    bool restore(const QString& json, std::optional<int> activeIndex);
    void clearHighlights();
    QString drawingsSignature() const;
    QString allTexts() const;

    // The objects list as written by the undo history, or nothing when the text is not one.
    static std::optional<QList<ObjectRecord>> decodeObjectList(const QString& json);
    // The objects list of the document, without objects still being drawn.
    QString encodeObjectList() const;

    static QStringList defaultPalette();

    // What the container and its parts report when the active index points past the list.
    static constexpr const char* outOfRange = "ObjectHandlers: Active index is out fo range";
};
