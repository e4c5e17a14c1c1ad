#pragma once
// The live measuring ruler. Here: its layer, which the canvas stacks topmost, and its on state.
#include "render/Layer.h"

class Ruler {
public:
    static Ruler& shared();

    LayerPtr layer;
    bool on = false;

private:
    Ruler();
};
