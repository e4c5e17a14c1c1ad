#pragma once
// Zoom and pan input of the canvas. Here: the zoom marquee layer that the layer stack shows.
#include "platform/ShapeLayer.h"

class FrameHandlers {
public:
    static FrameHandlers& shared();

    std::shared_ptr<ShapeLayer> lmarquee;

private:
    FrameHandlers();
};
