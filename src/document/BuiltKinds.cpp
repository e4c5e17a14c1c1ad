#include "document/BuiltKinds.h"

#include "document/ObjArrow.h"
#include "document/ObjFreehand.h"
#include "document/ObjHighlighter.h"
#include "document/ObjImage.h"
#include "document/ObjOval.h"
#include "document/ObjRectangle.h"

void registerBuiltKinds() {
    ObjOval::registerType();
    ObjRectangle::registerType();
    ObjImage::registerType();
    ObjArrow::registerType();
    ObjFreehand::registerType();
    ObjHighlighter::registerType();
}
