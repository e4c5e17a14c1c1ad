/*
 * Turns the base's drawing code into a rectangle by setting its shape field, and gives the object
 * registry a factory for that kind.
 */
#include "document/ObjRectangle.h"

#include "document/ObjectRegistry.h"

ObjRectangle::ObjRectangle(ObjectHandlers* parent, const LayerPtr& canvas, const LayerPtr& controls)
    : ObjOval(ObjectKind::Rectangle, parent, canvas, controls) {
    // The base has already set "oval", and a base's member can't stand in this initializer list,
    // so the body overwrites it.
    shape = "rect";
}

void ObjRectangle::registerType() {
    ObjectRegistry::registerType(ObjectKind::Rectangle,
                                 [](ObjectHandlers* parent, const LayerPtr& layer, const LayerPtr& controls) {
                                     return std::make_unique<ObjRectangle>(parent, layer, controls);
                                 });
}
