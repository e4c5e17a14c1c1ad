/*
 * Keeps one table of names, kinds and factories, sorted as entries are added, so that lookup() can
 * take the last name contained in a type text. find() and kindOf() share that lookup and therefore
 * agree on the entry.
 */
#include "document/ObjectRegistry.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

struct Entry {
    QString name;
    ObjectKind kind;
    ObjectRegistry::Factory factory;
};

std::vector<Entry>& registry() {
    // Built on first use, so registrations that run during static initialisation find it ready
    // whatever their order.
    static std::vector<Entry> entries;
    return entries;
}

// The factory's substring tests run in the order of the kinds and the last match wins, so
// "ObjRectangleBasic" makes an ObjRectangle and "Glimra.ObjArrow" an arrow; stand-ins come after them.
int rank(const QString& name) {
    for (std::size_t i = 0; i < allObjectKinds.size(); ++i)
        if (madeFromTypeText(allObjectKinds[i]) && kindName(allObjectKinds[i]) == name) return int(i);
    // Unknown names share this last rank, and the stable sort keeps them in the order they were
    // registered.
    return int(allObjectKinds.size());
}

const Entry* lookup(const QString& type) {
    const Entry* found = nullptr;
    for (const Entry& e : registry())
        if (type.contains(e.name)) found = &e;
    return found;
}

} // namespace

void ObjectRegistry::registerType(ObjectKind kind, Factory factory) {
    registerType(kindName(kind), kind, std::move(factory));
}

void ObjectRegistry::registerType(const QString& className, ObjectKind kind, Factory factory) {
    auto& entries = registry();
    const auto same =
        std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.name == className; });
    if (same != entries.end()) {
        // The name, and with it the rank, stays the same, so no new sort is needed.
        same->kind = kind;
        same->factory = std::move(factory);
        return;
    }
    entries.push_back({className, kind, std::move(factory)});
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return rank(a.name) < rank(b.name); });
}

QStringList ObjectRegistry::registeredTypes() {
    QStringList names;
    for (const Entry& e : registry())
        names << e.name;
    return names;
}

// The pointer leads into the table; a later registration can move or replace the entry, so use it
// at once.
const ObjectRegistry::Factory* ObjectRegistry::find(const QString& type) {
    const Entry* e = lookup(type);
    return e ? &e->factory : nullptr;
}

std::optional<ObjectKind> ObjectRegistry::kindOf(const QString& type) {
    const Entry* e = lookup(type);
    return e ? std::optional<ObjectKind>(e->kind) : std::nullopt;
}
