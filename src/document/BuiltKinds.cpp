/*
 * Makes thirteen annotation classes known to the program by calling the static registerType() of
 * each in a fixed order.
 */
#include "document/BuiltKinds.h"

#include "document/ObjArrow.h"
#include "document/ObjConceal.h"
#include "document/ObjCounter.h"
#include "document/ObjFreehand.h"
#include "document/ObjHighlighter.h"
#include "document/ObjImage.h"
#include "document/ObjLine.h"
#include "document/ObjMagnifier.h"
#include "document/ObjOval.h"
#include "document/ObjRectangle.h"
#include "document/ObjRuler.h"
#include "document/ObjSpotlight.h"
#include "document/ObjText.h"

// A new class needs its include above as well as its call here. No result is looked at, so callers
// learn nothing about a failed registration.
void registerBuiltKinds() {
    ObjOval::registerType();
    ObjRectangle::registerType();
    ObjImage::registerType();
    ObjArrow::registerType();
    ObjLine::registerType();
    ObjCounter::registerType();
    ObjSpotlight::registerType();
    ObjConceal::registerType();
    ObjText::registerType();
    ObjFreehand::registerType();
    ObjHighlighter::registerType();
    ObjRuler::registerType();
    ObjMagnifier::registerType();
}
