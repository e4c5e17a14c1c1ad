/*
 * Turns a kind into its class name and answers the family questions the pointer code and the
 * registry ask. The functions keep no state, so they can be called in any order. Their switches
 * have no default label, and the return after each one covers a value outside the enum, such as a
 * bad cast.
 */
#include "document/ObjectKind.h"

// ObjectRegistry registers these names and looks for them inside type texts, so a changed spelling
// stops stored texts from finding their kind.
QString kindName(ObjectKind kind) {
    switch (kind) {
    case ObjectKind::Oval:
        return QStringLiteral("ObjOval");
    case ObjectKind::Spotlight:
        return QStringLiteral("ObjSpotlight");
    case ObjectKind::Rectangle:
        return QStringLiteral("ObjRectangle");
    case ObjectKind::Line:
        return QStringLiteral("ObjLine");
    case ObjectKind::Text:
        return QStringLiteral("ObjText");
    case ObjectKind::Ruler:
        return QStringLiteral("ObjRuler");
    case ObjectKind::Arrow:
        return QStringLiteral("ObjArrow");
    case ObjectKind::Conceal:
        return QStringLiteral("ObjConceal");
    case ObjectKind::Counter:
        return QStringLiteral("ObjCounter");
    case ObjectKind::Magnifier:
        return QStringLiteral("ObjMagnifier");
    case ObjectKind::Image:
        return QStringLiteral("ObjImage");
    case ObjectKind::Freehand:
        return QStringLiteral("ObjFreehand");
    case ObjectKind::Highlighter:
        return QStringLiteral("ObjHighlighter");
    case ObjectKind::RectangleBasic:
        return QStringLiteral("ObjRectangleBasic");
    }
    return QString();
}

// The registry's rank() passes over a kind that answers false here, so a class registered under
// that kind's name sorts behind the others instead of taking a place among them.
bool madeFromTypeText(ObjectKind kind) {
    return kind != ObjectKind::RectangleBasic;
}

bool offersFill(ObjectKind kind) {
    switch (kind) {
    case ObjectKind::Oval:
    case ObjectKind::Rectangle:
        return true;
    // The base rectangle's only shipped form is the image, which has no fill.
    case ObjectKind::RectangleBasic:
    case ObjectKind::Spotlight:
    case ObjectKind::Line:
    case ObjectKind::Text:
    case ObjectKind::Ruler:
    case ObjectKind::Arrow:
    case ObjectKind::Conceal:
    case ObjectKind::Counter:
    case ObjectKind::Magnifier:
    case ObjectKind::Image:
    case ObjectKind::Freehand:
    case ObjectKind::Highlighter:
        return false;
    }
    return false;
}

bool offersAreaShape(ObjectKind kind) {
    switch (kind) {
    case ObjectKind::Spotlight:
    case ObjectKind::Magnifier:
        return true;
    case ObjectKind::Oval:
    case ObjectKind::Rectangle:
    case ObjectKind::RectangleBasic:
    case ObjectKind::Line:
    case ObjectKind::Text:
    case ObjectKind::Ruler:
    case ObjectKind::Arrow:
    case ObjectKind::Conceal:
    case ObjectKind::Counter:
    case ObjectKind::Image:
    case ObjectKind::Freehand:
    case ObjectKind::Highlighter:
        return false;
    }
    return false;
}

// While such a kind is armed, ObjectMouse::getResponder() reports no object, so a press on an
// existing drawing starts a new stroke instead of choosing it.
bool drawsOverObjects(ObjectKind kind) {
    switch (kind) {
    case ObjectKind::Freehand:
    case ObjectKind::Highlighter:
        return true;
    case ObjectKind::Oval:
    case ObjectKind::Spotlight:
    case ObjectKind::Rectangle:
    case ObjectKind::RectangleBasic:
    case ObjectKind::Line:
    case ObjectKind::Text:
    case ObjectKind::Ruler:
    case ObjectKind::Arrow:
    case ObjectKind::Conceal:
    case ObjectKind::Counter:
    case ObjectKind::Magnifier:
    case ObjectKind::Image:
        return false;
    }
    return false;
}

// ObjectMouse asks this twice: mouseDown() leaves the depth of such an object alone, and
// getResponder() lets an object lying over its body take the press even while it is the active
// one.
bool keepsFixedDepth(ObjectKind kind) {
    switch (kind) {
    case ObjectKind::Conceal:
    case ObjectKind::Image:
        return true;
    case ObjectKind::Oval:
    case ObjectKind::Spotlight:
    case ObjectKind::Rectangle:
    case ObjectKind::RectangleBasic:
    case ObjectKind::Line:
    case ObjectKind::Text:
    case ObjectKind::Ruler:
    case ObjectKind::Arrow:
    case ObjectKind::Counter:
    case ObjectKind::Magnifier:
    case ObjectKind::Freehand:
    case ObjectKind::Highlighter:
        return false;
    }
    return false;
}

// Counted after the "Obj" prefix, Ruler would share R with Rectangle and Conceal would share C
// with Counter. Ruler takes I, which is Image's own first letter, so Image moves to P. A null
// QChar means the kind has no override.
QChar signatureLetterOverride(ObjectKind kind) {
    switch (kind) {
    case ObjectKind::Ruler:
        return 'I';
    case ObjectKind::Conceal:
        return 'B';
    case ObjectKind::Image:
        return 'P';
    case ObjectKind::Oval:
    case ObjectKind::Spotlight:
    case ObjectKind::Rectangle:
    case ObjectKind::RectangleBasic:
    case ObjectKind::Line:
    case ObjectKind::Text:
    case ObjectKind::Arrow:
    case ObjectKind::Counter:
    case ObjectKind::Magnifier:
    case ObjectKind::Freehand:
    case ObjectKind::Highlighter:
        return QChar();
    }
    return QChar();
}
