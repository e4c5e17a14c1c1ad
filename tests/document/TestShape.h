#pragma once
// A small annotation kind for the tests: a filled box of its colour over its rect, with the eight handles
// of a rect-shaped object. Registered under the
// class names the tests need, so the container's factory, stacking and records can be exercised without
// the real annotation kinds. Under a name of its own it behaves as the plain rectangle, which no family
// takes in; under a real kind's name, as that kind.
#include "document/BuiltKinds.h"
#include "document/CanvasView.h"
#include "document/Document.h"
#include "document/Encode.h"
#include "document/ObjectHandlers.h"
#include "document/ProtoObject.h"
#include "render/Transaction.h"

#include <QJsonDocument>
#include <QSet>

#include <optional>

class TestShape : public ProtoObject {
public:
    TestShape(const QString& name, ObjectHandlers* parent, const LayerPtr& canvas, const LayerPtr& controls)
        : ProtoObject(standInKind(name), name, parent) {
        addRectKnobs();
        attach(canvas, controls);
    }

    static ObjectKind standInKind(const QString& name) {
        for (ObjectKind k : allObjectKinds)
            if (kindName(k) == name) return k;
        return ObjectKind::RectangleBasic;
    }

    QString text;
    int count = 0;

    void redraw() override {
        ProtoObject::redraw();
        const Rect r = rect.normalized();
        layer->setFrame(QRectF(r.x1, r.y1, r.width, r.height));
        layer->setBackgroundColor(color);
        placeRectKnobs();
    }
    int counterNumber() const override { return count; }
    QString textContent() const override { return text; }
    QString dump() const override {
        QJsonObject o = baseRecord();
        o.insert("text", text);
        o.insert("count", count);
        return encode(o);
    }
    bool load(const QString& json) override {
        const QJsonObject o = QJsonDocument::fromJson(json.toUtf8()).object();
        if (!loadBaseRecord(o) || !o.value("text").isString()) return false;
        text = o.value("text").toString();
        count = o.value("count").toInt();
        return true;
    }
};

inline void registerTestShapes(const QStringList& names = {"ObjTestBox", "ObjTestOval"}) {
    registerBuiltKinds();
    for (const QString& name : names)
        ObjectRegistry::registerType(
            name, TestShape::standInKind(name),
            [name](ObjectHandlers* parent, const LayerPtr& layer, const LayerPtr& controls) {
                return std::make_unique<TestShape>(name, parent, layer, controls);
            });
}

inline TestShape* shapeAt(Document& doc, int i) {
    return static_cast<TestShape*>(doc.objects.objects.at(i).get());
}

// Adds a finished (unselected) shape of the given kind.
inline TestShape* addShape(Document& doc, const QString& type, const Rect& rect) {
    return static_cast<TestShape*>(doc.objects.addObject(type, rect));
}

// What a press grabs, by the name the pointer's shape goes by: "default" for nothing.
inline QString handleText(const std::optional<ObjectState>& handle) {
    return handle ? handle->name() : QStringLiteral("default");
}

// A view of a document for its own tests: the viewport's numbers are set by the test, the repaint
// requests and status updates are counted. The editor's tests use the real editor session instead.
class TestView : public CanvasView {
public:
    double zoomValue = 1, dprValue = 1, bxValue = 0, byValue = 0;
    Rect areaValue{0, 0, 1000, 1000};
    int repaintRequested = 0; // the pending kind, as the editor keeps it
    int repaintsNow = 0;
    int cropToolSelections = 0;
    std::optional<Rect> croppedTo;
    int backdropRestores = 0;
    QSet<int> pressed;

    double zoom() const override { return zoomValue; }
    double dpr() const override { return dprValue; }
    double bx() const override { return bxValue; }
    double by() const override { return byValue; }
    Rect visible() const override {
        const QPointF a = viewToImage(QPointF(0, 0)),
                      b = viewToImage(QPointF(areaValue.width, areaValue.height));
        return Rect(a.x(), a.y(), b.x() - a.x(), b.y() - a.y());
    }
    Rect area() const override { return areaValue; }
    QPointF viewToImage(QPointF c) const override {
        return QPointF((c.x() - bxValue) / zoomValue, (c.y() - byValue) / zoomValue);
    }
    QPointF imageToView(QPointF i) const override {
        return QPointF(i.x() * zoomValue + bxValue, i.y() * zoomValue + byValue);
    }
    void requestRepaint(int kind) override { repaintRequested = kind; }
    void repaintNow(bool) override {
        ++repaintsNow;
        repaintRequested = 0;
    }
    bool isKeyPressed(int code) const override { return pressed.contains(code); }
    void selectCropTool() override { ++cropToolSelections; }
    void cropAbsolute(const Rect& crop) override { croppedTo = crop; }
    void backdropRestored() override { ++backdropRestores; }
};

// A document shown through a TestView, with an image of the given size.
struct TestDocument {
    explicit TestDocument(double w = 400, double h = 300) {
        doc.setView(&view);
        doc.source = doc.crop = doc.original = Rect(0, 0, w, h);
    }
    ~TestDocument() { doc.setView(nullptr); }
    TestView view;
    Document doc;
};
