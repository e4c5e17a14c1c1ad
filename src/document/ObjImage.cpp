#include "document/ObjImage.h"

#include "document/Document.h"
#include "document/Encode.h"
#include "document/ObjectHandlers.h"

#include <QJsonDocument>
#include <QUuid>

ObjImage::ObjImage(ObjectHandlers* parent, const LayerPtr& canvas, const LayerPtr& controls)
    : ProtoObject("ObjImage", parent) {
    attach(canvas, controls);
}

void ObjImage::registerType() {
    static const bool once = [] {
        ObjectRegistry::registerType(
            "ObjImage", [](ObjectHandlers* parent, const LayerPtr& layer, const LayerPtr& controls) {
                return std::make_unique<ObjImage>(parent, layer, controls);
            });
        return true;
    }();
    (void)once;
}

QImage ObjImage::image() const {
    return doc().objectImages.value(imageKey);
}

void ObjImage::setImage(const QImage& img) {
    imageKey = QUuid::createUuid().toString(QUuid::WithoutBraces);
    doc().objectImages.insert(imageKey, img);
    const Rect visible = doc().view().visible();
    const double w = img.width();
    const double h = img.height();
    rect = Rect(visible.x1 + (visible.width - w) / 2, visible.y1 + (visible.height - h) / 2, w, h);
    layer->setContents(img);
    select();
    redraw();
}

void ObjImage::redraw() {
    ProtoObject::redraw();
    const Rect r = rect.normalized();
    layer->setFrame(QRectF(r.x1, r.y1, r.width, r.height));
}

QString ObjImage::dump() const {
    QJsonObject o = baseRecord();
    o.insert("imageKey", imageKey);
    return encode(o);
}

bool ObjImage::load(const QString& json) {
    const QJsonObject o = QJsonDocument::fromJson(json.toUtf8()).object();
    if (!loadBaseRecord(o) || !o.value("imageKey").isString()) return false;
    imageKey = o.value("imageKey").toString();
    layer->setContents(image());
    redraw();
    return true;
}
