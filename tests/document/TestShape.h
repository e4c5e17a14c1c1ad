#pragma once
// A small annotation kind for the tests: a filled box of its colour over its rect, with the eight handles
// of a rect-shaped object. Registered under the
// class names the tests need, so the container's factory, stacking and records can be exercised without
// the real annotation kinds.
#include "document/Encode.h"
#include "document/ObjectHandlers.h"
#include "document/ProtoObject.h"
#include "editor/Framer.h"
#include "render/Transaction.h"

#include <QJsonDocument>

class TestShape : public ProtoObject {
public:
    TestShape(const QString& name, ObjectHandlers* parent, const LayerPtr& canvas, const LayerPtr& controls)
        : ProtoObject(name, parent) {
        if (name.contains("Spotlight")) wantsSpotlight = true;
        addRectKnobs();
        attach(canvas, controls);
    }

    QString text;
    int count = 0;

    void redraw() override {
        ProtoObject::redraw();
        const Rect r = rect.normalized();
        layer->setFrame(QRectF(r.x1, r.y1, r.width, r.height));
        layer->setBackgroundColor(wantsSpotlight ? QColor(Qt::transparent) : color);
        placeRectKnobs();
    }
    std::optional<QPainterPath> spotlightPath() override {
        QPainterPath p;
        const Rect r = rect.normalized();
        p.addRect(QRectF(r.x1, r.y1, r.width, r.height));
        return p;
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

inline void registerTestShapes(const QStringList& names = {"ObjRectangle", "ObjOval", "ObjArrow", "ObjText",
                                                           "ObjCounter", "ObjRuler", "ObjConceal", "ObjImage",
                                                           "ObjSpotlight"}) {
    for (const QString& name : names)
        ObjectHandlers::registerType(
            name, [name](ObjectHandlers* parent, const LayerPtr& layer, const LayerPtr& controls) {
                return std::make_unique<TestShape>(name, parent, layer, controls);
            });
}

inline TestShape* shapeAt(int i) {
    return static_cast<TestShape*>(ObjectHandlers::shared().objects.at(i).get());
}

// Adds a finished (unselected) shape of the given kind.
inline TestShape* addShape(const QString& type, const Rect& rect) {
    ObjectHandlers& h = ObjectHandlers::shared();
    auto* obj = static_cast<TestShape*>(h.addObject(type, rect));
    return obj;
}
