#pragma once
// One handle of an annotation: a small rounded square on the object's control layer. Its name is also the
// state the object takes while the handle is dragged ("tl-resize", "point-1", ...).
#include "render/GradientLayer.h"
#include "render/Layer.h"

#include <QString>

#include <memory>

class Knob {
public:
    Knob(const LayerPtr& controls, const QString& cursor);

    LayerPtr layer;
    std::shared_ptr<GradientLayer> sublayer;
    double dx = 0, dy = 0; // centre in layer points
    bool shown = true;
    QString cursor;
    bool isHighlighted = false;

    // Centres the handle on a point in layer points, snapped to device pixels.
    void place(double x, double y, double dpr);
    // Whether the shown handle lies under a canvas point (10 points around its centre, exclusive).
    bool hits(double x, double y, double dpr) const;
};
