#pragma once
// The layers the annotation objects lie on: the objects layer (its transform maps image coordinates to view
// points), the canvas frame under them, the spotlight curtain and the control layer for handles and
// guides; laid out for the view's zoom and pan.
#include "render/Layer.h"
#include "render/ShapeLayer.h"

#include <memory>

class Document;

class ObjectLayers {
public:
    explicit ObjectLayers(Document& doc);
    ObjectLayers(const ObjectLayers&) = delete;
    ObjectLayers& operator=(const ObjectLayers&) = delete;

    LayerPtr layer;
    std::shared_ptr<ShapeLayer> lcurtain;
    LayerPtr lcontrol;
    std::shared_ptr<ShapeLayer> lplaceholder;
    LayerPtr lcanvas;

    void layoutAll();
    void sortLayersByZ();
    void resetCurtainColor();

private:
    Document& doc_;
};
