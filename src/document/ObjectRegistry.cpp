#include "document/ObjectRegistry.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The factory's substring tests run in this order and the last match wins, so "ObjRectangleBasic" makes
// an ObjRectangle and "Glimra.ObjArrow" an arrow.
const QStringList& factoryOrder() {
    static const QStringList order = {
        "ObjOval",    "ObjSpotlight", "ObjRectangle", "ObjLine",  "ObjText",     "ObjRuler",      "ObjArrow",
        "ObjConceal", "ObjCounter",   "ObjMagnifier", "ObjImage", "ObjFreehand", "ObjHighlighter"};
    return order;
}

std::vector<std::pair<QString, ObjectRegistry::Factory>>& registry() {
    static std::vector<std::pair<QString, ObjectRegistry::Factory>> entries;
    return entries;
}

int rank(const QString& name) {
    const qsizetype i = factoryOrder().indexOf(name);
    return i < 0 ? int(factoryOrder().size()) : int(i);
}

} // namespace

void ObjectRegistry::registerType(const QString& className, Factory factory) {
    auto& entries = registry();
    const auto same =
        std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == className; });
    if (same != entries.end()) {
        same->second = std::move(factory);
        return;
    }
    entries.emplace_back(className, std::move(factory));
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return rank(a.first) < rank(b.first); });
}

QStringList ObjectRegistry::registeredTypes() {
    QStringList names;
    for (const auto& e : registry())
        names << e.first;
    return names;
}

const ObjectRegistry::Factory* ObjectRegistry::find(const QString& type) {
    const Factory* factory = nullptr;
    for (const auto& [name, make] : registry())
        if (type.contains(name)) factory = &make;
    return factory;
}
