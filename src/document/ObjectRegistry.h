#pragma once
// How each annotation kind is made. The container makes an object from a type text ("Glimra.ObjArrow",
// "ObjRectangleBasic") with the last registered kind whose name it contains, in the fixed order of kinds;
// that lookup is also how a type text from outside (a record, a tool name) becomes a kind.
#include "document/ObjectKind.h"
#include "render/Layer.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class ObjectHandlers;
class ProtoObject;

class ObjectRegistry {
public:
    using Factory = std::function<std::unique_ptr<ProtoObject>(ObjectHandlers* parent, const LayerPtr& layer,
                                                               const LayerPtr& controls)>;

    // A second registration under the same name replaces the first.
    static void registerType(ObjectKind kind, Factory factory);
    // A stand-in class under a name of its own that the program treats as the given kind.
    static void registerType(const QString& className, ObjectKind kind, Factory factory);
    static QStringList registeredTypes();
    // The factory for a type text; none when no registered name is in it.
    static const Factory* find(const QString& type);
    // The kind a type text makes; none when no registered name is in it.
    static std::optional<ObjectKind> kindOf(const QString& type);
};
