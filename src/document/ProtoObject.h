#pragma once
// Base class of every annotation on the canvas: its two layers, its rect in image coordinates, its state,
// colour and size index, and the operations through which the object container drives it.
#include "core/Rect.h"
#include "document/CanvasEvent.h"
#include "document/KeyEvt.h"
#include "document/Knob.h"
#include "document/ObjectKind.h"
#include "document/ObjectState.h"
#include "render/Layer.h"

#include <QColor>
#include <QPainterPath>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class CanvasView;
class Document;
class ObjectHandlers;

class ProtoObject {
public:
    // kind is the concrete class's own kind; the base reads that class's preferences under its name, so it
    // must be known before the concrete constructor runs.
    ProtoObject(ObjectKind kind, ObjectHandlers* parent);
    virtual ~ProtoObject();
    ProtoObject(const ProtoObject&) = delete;
    ProtoObject& operator=(const ProtoObject&) = delete;

    // What the object is: every decision about the object asks this.
    ObjectKind kind() const { return kind_; }
    // "ObjArrow", for records, preferences and telemetry; the class key stored in undo snapshots is
    // "Glimra.ObjArrow", the type name the text after its first ".".
    const QString& className() const { return className_; }
    QString classKey() const { return "Glimra." + className_; }
    QString typeName() const;

    LayerPtr layer;
    LayerPtr lcontrol;
    Rect rect;
    ObjectState state = ObjectState::Creating;
    ObjectHandlers* parent = nullptr;
    double mdsx = 0;
    double mdsy = 0;
    Rect mouseDownRect{0, 0, 100, 100};
    QColor color;
    int size = 2;
    std::optional<QStringList> preferredPalette;
    bool wantsSpotlight = false;
    std::vector<std::unique_ptr<Knob>> knobs;

    // Puts the object on the canvas; concrete constructors call it last.
    virtual void attach(const LayerPtr& canvas, const LayerPtr& controls);
    virtual Rect boundingRect() const { return getRect(); }
    virtual Rect snapRect() const { return getRect(); }
    virtual void redraw();
    virtual std::optional<QPainterPath> spotlightPath() { return std::nullopt; }
    virtual void unselect();
    virtual void select();
    virtual void escEvent();
    virtual void mouseUp();
    // Pointer input in canvas pixels (the container passes the event and the button along).
    virtual void mouseDown(const CanvasEvent& event, double x, double y, int button);
    virtual void mouseDrag(const CanvasEvent& event, double x, double y, int button);
    virtual void keyDown(const KeyEvt& key);
    // For objects drawn from one end to the other (lines, arrows): an arrow key moves the object by a device
    // pixel (ten with Shift), with Command it moves the far end; a change that would leave no length is
    // undone. False for other keys.
    bool nudgeEnds(const KeyEvt& key);
    virtual void keyUp(const KeyEvt&) {}
    // What a press at a canvas point grabs: a handle, the body (move) or nothing.
    virtual std::optional<ObjectState> handleName(double x, double y) const;
    virtual QString getCursor(double x, double y) const;
    void highlightKnob(double x, double y);
    // Moves the edges onto the given targets (x1, y1, x1 + width, y1 + height) as the state allows and
    // answers which edges now lie exactly on theirs.
    virtual std::array<bool, 4> snap(std::optional<double> left, std::optional<double> bottom,
                                     std::optional<double> right, std::optional<double> top);
    // The image origin moved by (dx, dy): crop and uncrop.
    virtual void shift(double dx, double dy);
    // Paste and duplicate offsets.
    virtual void translate(double dx, double dy);
    virtual void dblClick() {}
    virtual void remove();
    virtual bool isEmpty() const { return rect.width == 0 && rect.height == 0; }
    virtual Rect getRect() const;
    virtual void prepareForCompile() {}
    virtual void changeSize(double by);
    virtual std::optional<QString> getProperty(const QString& name) const;
    virtual void setProperty(const QString& name, const QString& value);
    virtual QString dump() const;
    // The record the object clipboard keeps: the dump plus whatever the object keeps outside it (a stroke's
    // samples), so a paste after a new screenshot, which empties the stores, still rebuilds the object.
    virtual QString copyDump() const { return dump(); }
    // Ignores a record it cannot read and keeps its fields.
    virtual bool load(const QString& json);

    // The number a step counter shows and the text a text object holds; other kinds have neither.
    virtual int counterNumber() const { return 0; }
    virtual QString textContent() const { return QString(); }

    // Per-class options in the user defaults under "Glimra.<class>: <name>".
    void savePref(const QString& name, const QString& value);
    QString loadPref(const QString& name, const QString& def) const;
    QString prefKey(const QString& name) const { return classKey() + ": " + name; }

    void keepInsideImage();
    void trimToImage();

    // The base record: "rect", "size", "color".
    QJsonObject baseRecord() const;
    // Reads "rect", "size" and "color" from a record; all three are required.
    bool loadBaseRecord(const QJsonObject& record);

protected:
    // The eight handles of a rect-shaped object: corners and edge midpoints.
    void addRectKnobs();
    void placeRectKnobs();
    // A decimal integer with an optional sign, or nothing.
    static std::optional<int> parseInt(const QString& text);
    void requestRepaint(int kind) const;
    // The view that shows the object's document.
    CanvasView& view() const;
    Document& doc() const;
    // A stand-in class (a test double) stored under a name of its own that behaves as the given kind.
    ProtoObject(ObjectKind kind, const QString& className, ObjectHandlers* parent);

private:
    ObjectKind kind_;
    QString className_;
};
