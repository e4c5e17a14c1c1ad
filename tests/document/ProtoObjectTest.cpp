/*
 * Checks what the object kinds have in common, using a TestShape that is given a class name:
 * starting values, size and colour properties, fitting to the image, the base record and
 * selection. The shapes are built directly and owned by the test, not added to the document's
 * list. The class name selects the settings key, so a size changed on one shape reaches the next
 * shape made under that name. Defaults are read on creation and the image bounds come from
 * doc.source, so a test sets these before it relies on them.
 */
#include "document/TestShape.h"

#include "core/Settings.h"

#include <gtest/gtest.h>

namespace {

class ProtoObjectTest : public ::testing::Test {
protected:
    // The kinds remember their size in the settings; every test starts from the default.
    void SetUp() override {
        for (const char* kind : {"ObjArrow", "ObjOval"})
            Settings::shared().setString("2", QString("Glimra.%1: size").arg(kind));
    }
    // The two null arguments mean the shape is built without parent layers.
    std::unique_ptr<TestShape> make(const QString& name = "ObjArrow") {
        return std::make_unique<TestShape>(name, &t.doc.objects, nullptr, nullptr);
    }
    TestDocument t;
    Document& doc = t.doc;
};

} // namespace

TEST_F(ProtoObjectTest, StartsCreatingWithDefaultColourAndSizeTwo) {
    Settings::shared().setString("#00A490", "defaultColor");
    auto obj = make();
    EXPECT_EQ(obj->state.name(), "creating");
    EXPECT_EQ(obj->size, 2);
    EXPECT_EQ(obj->rect, Rect(0, 0, 0, 0));
    EXPECT_EQ(obj->mouseDownRect, Rect(0, 0, 100, 100));
    EXPECT_EQ(obj->color, QColor(0x00, 0xA4, 0x90));
    EXPECT_EQ(obj->classKey(), "Glimra.ObjArrow");
    EXPECT_EQ(obj->typeName(), "ObjArrow");
    EXPECT_EQ(obj->layer->magnificationFilter(), Layer::Filter::Nearest);
}

TEST_F(ProtoObjectTest, SizeStepsAreClampedAndRememberedPerClass) {
    auto arrow = make("ObjArrow");
    arrow->changeSize(1);
    EXPECT_EQ(arrow->size, 3);
    EXPECT_EQ(Settings::shared().getString("Glimra.ObjArrow: size", ""), "3");
    EXPECT_EQ(make("ObjArrow")->size, 3);
    EXPECT_EQ(make("ObjOval")->size, 2); // another class keeps its own preference

    t.view.repaintRequested = 0;
    arrow->size = 7;
    // The size is already at the top of its range, so it stays at 7, yet this one call still asks
    // for two repaints.
    arrow->changeSize(5);
    EXPECT_EQ(arrow->size, 7);
    EXPECT_EQ(t.view.repaintRequested, 2);
    arrow->size = 0;
    arrow->changeSize(0); // anything below 1 steps down
    EXPECT_EQ(arrow->size, 0);
    EXPECT_EQ(Settings::shared().getString("Glimra.ObjArrow: size", ""), "0");

    // A stored size outside the tables is clamped rather than used as an index.
    Settings::shared().setString("12", "Glimra.ObjLine: size");
    EXPECT_EQ(make("ObjLine")->size, 7);
}

TEST_F(ProtoObjectTest, PropertiesParseSizeAndColour) {
    auto obj = make();
    // Numbers are clamped to 0 to 7, so "12" becomes 7 and "-3" becomes 0. Text that is not a
    // number, or is empty, gives 1 and not the default of 2.
    const std::pair<const char*, int> sizes[] = {{"12", 7}, {"-3", 0}, {"x", 1},
                                                 {"", 1},   {"+4", 4}, {"5", 5}};
    for (auto [text, want] : sizes) {
        obj->setProperty("size", text);
        EXPECT_EQ(obj->size, want) << text;
        EXPECT_EQ(obj->getProperty("size"), QString::number(want));
    }
    obj->setProperty("color", "#1c2b41");
    EXPECT_EQ(obj->getProperty("color"), "#1C2B41");
    obj->setProperty("color", "nonsense");
    EXPECT_EQ(obj->getProperty("color"), "#000000");
    EXPECT_FALSE(obj->getProperty("width"));
}

TEST_F(ProtoObjectTest, EmptyOnlyWithBothSidesZero) {
    doc.source = Rect(0, 0, 640, 480);
    auto obj = make();
    // One side of zero still counts as a shape, and getRect returns its own box. With both sides
    // zero it returns the whole image instead.
    obj->rect = Rect(3, 4, 0, 5);
    EXPECT_FALSE(obj->isEmpty());
    EXPECT_EQ(obj->getRect(), Rect(3, 4, 0, 5));
    obj->rect = Rect(3, 4, 0, 0);
    EXPECT_TRUE(obj->isEmpty());
    EXPECT_EQ(obj->getRect(), Rect(0, 0, 640, 480));
}

TEST_F(ProtoObjectTest, KeepsInsideOrTrimsToTheImage) {
    doc.source = Rect(0, 0, 100, 50);
    // Keeping moves a box and shrinks it only when it is larger than the image; trimming cuts it
    // where it lies. A negative width keeps its sign: x 30 with width -40 spans -10 to 30, so
    // keeping moves x to 40, while trimming leaves x and cuts the width to -30.
    struct Case {
        Rect in, kept, trimmed;
    } cases[] = {
        {{-20, 10, 300, 10}, {0, 10, 100, 10}, {0, 10, 80, 10}},
        {{90, 45, 20, 20}, {80, 30, 20, 20}, {90, 45, 10, 5}},
        {{30, 10, -40, 5}, {40, 10, -40, 5}, {30, 10, -30, 5}},
        {{10, 10, 20, 20}, {10, 10, 20, 20}, {10, 10, 20, 20}},
    };
    for (const auto& c : cases) {
        auto obj = make();
        obj->rect = c.in;
        obj->keepInsideImage();
        EXPECT_EQ(obj->rect, c.kept) << obj->rect.x1 << " " << obj->rect.y1 << " " << obj->rect.width;
        // Set again because keepInsideImage has already changed it.
        obj->rect = c.in;
        obj->trimToImage();
        EXPECT_EQ(obj->rect, c.trimmed) << obj->rect.x1 << " " << obj->rect.y1 << " " << obj->rect.width;
    }
}

TEST_F(ProtoObjectTest, BaseRecordIsSortedAndLoadNeedsAllThreeKeys) {
    auto obj = make();
    obj->rect = Rect(1, 2, 3.5, -4);
    obj->size = 5;
    obj->color = QColor(0xFF, 0xC2, 0x00);
    // The qualified call runs the base version even where TestShape overrides it.
    const QString text = obj->ProtoObject::dump();
    EXPECT_EQ(text, R"({"color":"#FFC200","rect":{"height":-4,"width":3.5,"x1":1,"y1":2},"size":5})");

    auto copy = make();
    ASSERT_TRUE(copy->ProtoObject::load(text));
    EXPECT_EQ(copy->ProtoObject::dump(), text);

    copy->rect = Rect(9, 9, 9, 9);
    EXPECT_FALSE(
        copy->ProtoObject::load(R"({"color":"#FFFFFF","rect":{"height":1,"width":1,"x1":0,"y1":0}})"));
    EXPECT_FALSE(copy->ProtoObject::load("not json"));
    // Neither refused record changed anything, although the first held a readable rect and colour
    // and lacked only the size.
    EXPECT_EQ(copy->rect, Rect(9, 9, 9, 9));
    EXPECT_EQ(copy->color, QColor(0xFF, 0xC2, 0x00));
}

TEST_F(ProtoObjectTest, SelectionTogglesRasterising) {
    auto obj = make();
    obj->select();
    EXPECT_EQ(obj->state.name(), "selected");
    EXPECT_FALSE(obj->layer->shouldRasterize());
    obj->unselect();
    EXPECT_EQ(obj->state.name(), "unselected");
    EXPECT_TRUE(obj->layer->shouldRasterize());
    // Counted from the creation of the shape: selecting and unselecting together ask for one
    // repaint.
    EXPECT_EQ(t.view.repaintRequested, 1);
}
