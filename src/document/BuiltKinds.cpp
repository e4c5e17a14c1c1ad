#include "document/BuiltKinds.h"

#include "document/ObjArrow.h"
#include "document/ObjImage.h"
#include "document/ObjOval.h"
#include "document/ObjRectangle.h"
#include "document/ObjText.h"

void registerBuiltKinds() {
    ObjOval::registerType();
    ObjRectangle::registerType();
    ObjImage::registerType();
    ObjArrow::registerType();
    ObjText::registerType();
}
