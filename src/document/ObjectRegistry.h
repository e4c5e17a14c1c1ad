#pragma once
// The annotation kinds by class name: each kind registers how it is made, and the container makes an object
// from a type text ("Glimra.ObjArrow", "ObjRectangleBasic") with the last registered kind whose name it
// contains, in a fixed order of kinds.
#include "render/Layer.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class ObjectHandlers;
class ProtoObject;

class ObjectRegistry {
public:
    using Factory = std::function<std::unique_ptr<ProtoObject>(ObjectHandlers* parent, const LayerPtr& layer,
                                                               const LayerPtr& controls)>;

    // A second registration under the same name replaces the first.
    static void registerType(const QString& className, Factory factory);
    static QStringList registeredTypes();
    // The factory for a type text; none when no registered name is in it.
    static const Factory* find(const QString& type);
};
