#pragma once
// The annotation kinds. Each kind's class is its own file pair; this list, its names and the families below
// are the one place the rest of the program asks what an object is. Class names ("ObjArrow") stay where
// they are stored or sent: records, undo states, telemetry, the tool names of the menus.
#include <QString>

#include <array>

// The order is the factory's: a type text makes the last kind whose name it contains.
enum class ObjectKind {
    Oval,
    Spotlight,
    Rectangle,
    Line,
    Text,
    Ruler,
    Arrow,
    Conceal,
    Counter,
    Magnifier,
    Image,
    Freehand,
    Highlighter,
    // The plain rectangle the image is built on; no type text makes one ("ObjRectangleBasic" makes an
    // ObjRectangle).
    RectangleBasic,
};

inline constexpr std::array<ObjectKind, 14> allObjectKinds{
    ObjectKind::Oval,        ObjectKind::Spotlight,     ObjectKind::Rectangle, ObjectKind::Line,
    ObjectKind::Text,        ObjectKind::Ruler,         ObjectKind::Arrow,     ObjectKind::Conceal,
    ObjectKind::Counter,     ObjectKind::Magnifier,     ObjectKind::Image,     ObjectKind::Freehand,
    ObjectKind::Highlighter, ObjectKind::RectangleBasic};

// The class name: "ObjArrow".
QString kindName(ObjectKind kind);
// Whether a type text can make the kind (every kind but the plain rectangle base).
bool madeFromTypeText(ObjectKind kind);

// Families. A kind that is not in a family says so in the switch, so a new kind is a compiler warning
// until it is placed.
// Ovals and rectangles fill their area.
bool offersFill(ObjectKind kind);
// The spotlight and the magnifier choose the shape of their area.
bool offersAreaShape(ObjectKind kind);
// The pen kinds (freehand and highlighter) draw wherever they are pressed, over objects and handles.
bool drawsOverObjects(ObjectKind kind);
// Images and blur areas keep their fixed depth below the drawings; a click never raises them.
bool keepsFixedDepth(ObjectKind kind);
// The letter a kind shows in the drawings signature where it is not its class name's first letter.
QChar signatureLetterOverride(ObjectKind kind);
