#pragma once
// The live measuring ruler. Here: its layer, which the canvas stacks topmost, and its on state.
#include "render/Layer.h"

class Ruler {
public:
    Ruler();
    Ruler(const Ruler&) = delete;
    Ruler& operator=(const Ruler&) = delete;

    LayerPtr layer;
    bool on = false;
};
