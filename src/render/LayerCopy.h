#pragma once
// Deep copies of a layer tree (model values only, no animations, no host) that another thread may render
// while the original goes on changing on the main thread. Contents images are shared, not copied.
#include "render/Layer.h"

class LayerCopy {
public:
    // The copy of layer and everything below it and its masks; nullptr when the tree holds a layer kind
    // this cannot copy (a class other than Layer, ShapeLayer, TextLayer and GradientLayer). Main thread.
    static LayerPtr deepCopy(const Layer& layer);
};
