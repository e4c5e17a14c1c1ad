/*
 * Rebuilds a tree of variants depth first: map calls itself for the values in a container and
 * hands everything else to leaf.
 */
#include "platform/VariantTree.h"

#include <QVariantList>
#include <QVariantMap>

bool VariantTree::isList(const QVariant& value) {
    const int id = value.typeId();
    return id == QMetaType::QVariantList || id == QMetaType::QStringList;
}

bool VariantTree::isMap(const QVariant& value) {
    const int id = value.typeId();
    return id == QMetaType::QVariantMap || id == QMetaType::QVariantHash;
}

// Under Fail, none travels up through the levels and ends the walk. Under Drop, a container that
// loses its last leaf stays as an empty one: [[a], b] with both refused gives [[]].
std::optional<QVariant> VariantTree::map(const QVariant& value, const Leaf& leaf, OnNone onNone) {
    if (isList(value)) {
        QVariantList out;
        for (const QVariant& item : value.toList()) {
            auto mapped = map(item, leaf, onNone);
            if (mapped)
                out.append(*mapped);
            else if (onNone == OnNone::Fail)
                return std::nullopt;
        }
        return QVariant(out);
    }
    if (isMap(value)) {
        QVariantMap out;
        // toMap takes a hash as well, so its entries come out in key order.
        const QVariantMap in = value.toMap();
        for (auto it = in.begin(); it != in.end(); ++it) {
            auto mapped = map(it.value(), leaf, onNone);
            if (mapped)
                out.insert(it.key(), *mapped);
            else if (onNone == OnNone::Fail)
                return std::nullopt;
        }
        return QVariant(out);
    }
    return leaf(value);
}
