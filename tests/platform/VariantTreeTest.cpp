// The one walker of variant trees: which values are containers, and what a leaf without an answer does
// to the tree.
#include "platform/VariantTree.h"

#include <QStringList>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>
#include <gtest/gtest.h>

namespace {

// Doubles numbers; texts have no answer.
std::optional<QVariant> doubled(const QVariant& leaf) {
    if (leaf.typeId() == QMetaType::QString) return std::nullopt;
    return QVariant(leaf.toLongLong() * 2);
}

} // namespace

TEST(VariantTree, MapsLeavesAndKeepsTheShape) {
    const QVariantHash hash{{"h", 4}};
    const QVariant tree =
        QVariantMap{{"a", 1}, {"list", QVariantList{2, QVariantMap{{"b", 3}}}}, {"hash", hash}};
    const auto out = VariantTree::map(tree, doubled);
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, QVariant(QVariantMap{{"a", 2},
                                         {"list", QVariantList{4, QVariantMap{{"b", 6}}}},
                                         {"hash", QVariantMap{{"h", 8}}}}));
    EXPECT_EQ(VariantTree::map(QVariant(5), doubled), QVariant(10)); // a lone leaf
}

TEST(VariantTree, ALeafWithoutAnswerFailsTheTreeOrIsLeftOut) {
    const QVariant tree = QVariantList{1, "x", QVariantMap{{"keep", 2}, {"drop", "y"}}};
    EXPECT_FALSE(VariantTree::map(tree, doubled));
    EXPECT_EQ(VariantTree::map(tree, doubled, VariantTree::OnNone::Drop),
              QVariant(QVariantList{2, QVariantMap{{"keep", 4}}}));
    // A string list is a list of texts, not one text.
    EXPECT_EQ(VariantTree::map(QStringList{"p", "q"}, doubled, VariantTree::OnNone::Drop),
              QVariant(QVariantList{}));
    EXPECT_TRUE(VariantTree::isList(QStringList{}));
    EXPECT_TRUE(VariantTree::isMap(QVariantHash{}));
    EXPECT_FALSE(VariantTree::isList(QVariant("text")));
}
