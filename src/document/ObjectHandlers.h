#pragma once
// The annotation objects lying over the current screenshot: their layers, the object list with the
// active object, the factory that makes objects from a type name, layout for the current zoom and pan,
// the spotlight curtain, and the document operations (select, remove, restore, bounds, properties).
#include "document/ProtoObject.h"
#include "core/Rect.h"
#include "document/CanvasEvent.h"
#include "document/KeyEvt.h"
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
    using Factory = std::function<std::unique_ptr<ProtoObject>(ObjectHandlers* parent, const LayerPtr& layer,
                                                               const LayerPtr& controls)>;
    // One entry of an objects list: [class key, the object's dump()].
    using ObjectRecord = std::pair<QString, QString>;

    explicit ObjectHandlers(Document& doc);
    ObjectHandlers(const ObjectHandlers&) = delete;
    ObjectHandlers& operator=(const ObjectHandlers&) = delete;

    Document& doc;
    // The annotation classes register their constructors here under their class names.
    static void registerType(const QString& className, Factory factory);
    static QStringList registeredTypes();

    LayerPtr layer;
    std::shared_ptr<ShapeLayer> lcurtain;
    LayerPtr lcontrol;
    std::shared_ptr<ShapeLayer> lplaceholder;
    LayerPtr lcanvas;
    std::array<std::shared_ptr<ShapeLayer>, 4> lsnap;
    std::optional<int> active;
    std::vector<std::unique_ptr<ProtoObject>> objects;
    int counterCount = 0;
    QString createOnClick;
    QString prevCreated;
    bool continuousCreation = true;
    double tsMouseDown = 0;
    std::optional<QString> copiedString;
    std::optional<QString> copiedType;
    std::optional<int> selectedIndex;

    ProtoObject* activeObj();
    void deselectAll();
    void escEvent();
    // Made by the last registered class whose name the type contains; appended, raised, not made active.
    ProtoObject* makeObject(const QString& type);
    ProtoObject* addObject(const QString& type, const Rect& rect);
    void removeAllObjects();
    void layoutAll();
    void sortLayersByZ();

    Rect getRect();
    Rect objectsBounds() const;
    Rect imageObjectsBounds() const;
    void syncToolWithActive();
    void setProperty(const QString& key, const QString& value);
    QStringList activePalette();
    void select(int index);
    void removeObject(int index);
    int highestCounterNumber();
    bool isEditing();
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

    // --- Mouse routing (points in canvas pixels) ---
    // The object that takes a click at the point; none when the click creates or hits nothing.
    std::optional<int> getResponder(QPointF point);
    bool takesMouseDown(int button, QPointF point);
    void mouseDown(const CanvasEvent& event, QPointF point, int button);
    void mouseDrag(const CanvasEvent& event, QPointF point, int button);
    void mouseUp(const CanvasEvent& event, QPointF point, int button);
    void hover(QPointF point);
    QString getCursor(QPointF point);

    // --- Snapping ---
    void dragWithSnapping(int index);
    void drawSnapGuides(int guide, std::optional<double> x, std::optional<double> y);
    void hideSnapGuides();

    // --- Keys and copies ---
    void keyDown(const KeyEvt& key);
    void keyUp(const KeyEvt& key);
    void duplicate(int shift);
    void insertObject(const QString& type, const QString& json, const QString& source, int offset);

private:
    bool validIndex(int i) const { return i >= 0 && i < int(objects.size()); }
    bool anyCreating() const;
    void resetCurtainColor();
};
