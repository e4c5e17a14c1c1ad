#pragma once
// Snapping of a dragged object's edges to the other objects' edges and to the image's (only objects of
// its own kind in the "similar" mode), with the dashed guides that show what it snapped to.
#include "render/Layer.h"
#include "render/ShapeLayer.h"

#include <array>
#include <memory>
#include <optional>

class Document;

class ObjectSnapping {
public:
    // The guides go onto controls.
    ObjectSnapping(Document& doc, const LayerPtr& controls);
    ObjectSnapping(const ObjectSnapping&) = delete;
    ObjectSnapping& operator=(const ObjectSnapping&) = delete;

    std::array<std::shared_ptr<ShapeLayer>, 4> lsnap;

    void dragWithSnapping(int index);
    void drawSnapGuides(int guide, std::optional<double> x, std::optional<double> y);
    void hideSnapGuides();

private:
    Document& doc_;
};
