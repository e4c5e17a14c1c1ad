#pragma once
// Walking a tree of variants: lists (QVariantList, QStringList) and dictionaries (QVariantMap,
// QVariantHash) hold the values below them; everything else is a leaf. Stateless; any thread.
#include <QVariant>

#include <functional>
#include <optional>

class VariantTree {
public:
    VariantTree() = delete;

    static bool isList(const QVariant& value);
    static bool isMap(const QVariant& value);

    // What becomes of a leaf: its new value, or none.
    using Leaf = std::function<std::optional<QVariant>(const QVariant& leaf)>;
    // A leaf that gives none fails the whole tree (Fail) or is left out of its list or dictionary (Drop).
    enum class OnNone { Fail, Drop };

    // The tree with every leaf replaced by what leaf gives for it; lists come out as QVariantList,
    // dictionaries as QVariantMap. A value that is itself a leaf is leaf's answer for it.
    static std::optional<QVariant> map(const QVariant& value, const Leaf& leaf, OnNone onNone = OnNone::Fail);
};
