#pragma once
// One handle of an annotation: a small rounded square on the object's control layer. Its handle is the
// state the object takes while it is dragged (an edge or corner resize, a point).
#include "document/ObjectState.h"
#include "render/GradientLayer.h"
#include "render/Layer.h"

#include <QString>

#include <memory>

class Knob {
public:
    Knob(const LayerPtr& controls, ObjectState handle);

    LayerPtr layer;
    std::shared_ptr<GradientLayer> sublayer;
    double dx = 0, dy = 0; // centre in layer points
    bool shown = true;
    ObjectState handle;
    bool isHighlighted = false;

    // Centres the handle on a point in layer points, snapped to device pixels.
    void place(double x, double y, double dpr);
    // Whether the shown handle lies under a canvas point (10 points around its centre, exclusive).
    bool hits(double x, double y, double dpr) const;
};
