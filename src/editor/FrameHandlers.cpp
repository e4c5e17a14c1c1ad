#include "editor/FrameHandlers.h"

FrameHandlers& FrameHandlers::shared() {
    static FrameHandlers* instance = new FrameHandlers();
    return *instance;
}

FrameHandlers::FrameHandlers() : lmarquee(ShapeLayer::create()) {}
