#pragma once
// The oval kind with its shape fixed to the rounded rectangle, with preferences of its own.
#include "document/ObjOval.h"

class ObjRectangle : public ObjOval {
public:
    ObjRectangle(ObjectHandlers* parent, const LayerPtr& canvas, const LayerPtr& controls);

    static void registerType();
};
