#pragma once
// An image lying on the canvas as an annotation: an appended capture or a dropped file. Here: what the
// capture code needs of it (the type, setImage); its handles, options and record come with the image tool.
#include "document/ProtoObject.h"

#include <QHash>
#include <QImage>
#include <QString>

class ObjImage : public ProtoObject {
public:
    ObjImage(ObjectHandlers* parent, const LayerPtr& canvas, const LayerPtr& controls);

    // Puts the image into the store under a new key, gives the object the image's pixel size centred on
    // the visible canvas, and selects it.
    void setImage(const QImage& image);

    QString imageKey;
    QImage image() const;

    void redraw() override;
    // The base record with the image's key, so undo and redo find the image again.
    QString dump() const override;
    bool load(const QString& json) override;

    // Registers the class with the object factory under "ObjImage" (once).
    static void registerType();
};
