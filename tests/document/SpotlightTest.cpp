// The spotlight on a document of its own: its shape preference and double click, the darkness digits set
// on the shared curtain, the keys that cannot fill it, its widths and hit band, and its record.
#include "document/TestShape.h"

#include "core/Settings.h"
#include "document/ObjSpotlight.h"

#include <gtest/gtest.h>

namespace {

// Checks how a spotlight object takes its settings from the shared preferences, and how several
// spotlights act on the one curtain layer. The preference store outlives a single test, so SetUp
// writes the same four values before each one, after registering the kinds that add looks up by
// name. The tests put spotlights into the fixture's own document through add, send them keys,
// double clicks or properties, and read the outcome back from the object, the preferences and the
// curtain's alpha.
class SpotlightTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerBuiltKinds();
        Settings::shared().setString("rect", key("shape"));
        Settings::shared().setString("0.214", key("transparency"));
        Settings::shared().setString("2", key("size"));
        Settings::shared().setString("true", key("handdrawn")); // never taken
    }
    static QString key(const char* pref) { return QString("Glimra.ObjSpotlight: %1").arg(pref); }
    // The document owns the object; the tests hold a plain pointer. A failed creation and a wrong
    // kind both end as null, which is reported here and returned. The redraw brings the layers up
    // to date before a test reads them.
    ObjSpotlight* add(const Rect& r) {
        auto* s = dynamic_cast<ObjSpotlight*>(t.doc.objects.addObject("ObjSpotlight", r));
        EXPECT_NE(s, nullptr);
        if (s) s->redraw();
        return s;
    }
    // QColor keeps alpha as a 16-bit integer, so a value such as 0.214 comes back slightly off.
    // Hence the comparisons within 1e-4.
    double curtainAlpha() const { return t.doc.objects.layers.lcurtain->fillColor().alphaF(); }
    TestDocument t{600, 400};
};

} // namespace

TEST_F(SpotlightTest, ANewSpotlightIsAPlainRectangleAndPutsTheStoredDarknessOnTheCurtain) {
    Settings::shared().setString("dark", key("transparency")); // unreadable: the default
    // Starting from opaque red shows that a new spotlight replaces both the colour, which must
    // come back black, and the alpha.
    t.doc.objects.layers.lcurtain->setFillColor(Qt::red);
    ObjSpotlight* s = add(Rect(100, 100, 200, 100));
    EXPECT_EQ(s->shape, "rect");
    EXPECT_FALSE(s->handdrawn);
    EXPECT_TRUE(s->wantsSpotlight);
    EXPECT_NEAR(curtainAlpha(), 0.214, 1e-4);
    EXPECT_EQ(t.doc.objects.layers.lcurtain->fillColor().rgb() & 0xFFFFFF, 0u);
    EXPECT_EQ(s->getProperty("fill"), "0");
    EXPECT_EQ(s->getProperty("shape"), "rect");
    // Its own width table: size 0 draws no outline, size 2 the oval's 3 points.
    EXPECT_EQ(s->presetWidth(), 3);
    // With no outline left, the path that cuts the hole must still be there.
    s->size = 0;
    s->redraw();
    EXPECT_EQ(s->shapeLayer()->lineWidth(), 0);
    EXPECT_FALSE(s->spotlightPath()->isEmpty());

    Settings::shared().setString("1.7", key("transparency")); // out of range: clamped
    add(Rect(10, 10, 50, 50));
    EXPECT_NEAR(curtainAlpha(), 1, 1e-4);
}

TEST_F(SpotlightTest, DoubleClickTogglesTheShapeForThisAndEveryNewSpotlight) {
    ObjSpotlight* s = add(Rect(100, 100, 200, 100));
    s->dblClick();
    EXPECT_EQ(s->shape, "oval");
    EXPECT_EQ(Settings::shared().getString(key("shape"), ""), "oval");
    EXPECT_EQ(add(Rect(10, 10, 50, 50))->shape, "oval");
    // Written straight to the field, since setProperty would turn an unknown name into oval. The
    // double click must leave an unknown shape for oval, and only an oval goes to rect.
    s->shape = "triangle";
    s->dblClick();
    EXPECT_EQ(s->shape, "oval");
    s->dblClick();
    EXPECT_EQ(s->shape, "rect");
    struct Case {
        const char* value;
        const char* shape;
    };
    for (const Case c :
         {Case{"rect", "rect"}, Case{"oval", "oval"}, Case{"circle", "oval"}, Case{"", "oval"}}) {
        s->setProperty("shape", c.value);
        EXPECT_EQ(s->getProperty("shape"), c.shape) << c.value;
        EXPECT_EQ(Settings::shared().getString(key("shape"), ""), c.shape);
    }
}

TEST_F(SpotlightTest, DigitsSetTheSharedDarknessAndStoreItsShortestText) {
    ObjSpotlight* a = add(Rect(100, 100, 100, 100));
    ObjSpotlight* b = add(Rect(300, 100, 100, 100));
    struct Case {
        int code;
        quint32 modifiers;
        const char* chars;
        double alpha;
        const char* stored;
    };
    // A digit d gives a darkness of d / 14, so 7 gives 0.5. The rows build on each other: the
    // third and fourth expect the 9 / 14 left by the second, so their order matters.
    const Case cases[] = {
        {20, 0, "3", 3 / 14.0, "0.21428571428571427"},
        {25, 0, "9", 9 / 14.0, "0.6428571428571429"},
        {29, 0, "0", 9 / 14.0, "0.6428571428571429"},                // 0 changes nothing
        {26, KeyEvt::kCommand, "7", 9 / 14.0, "0.6428571428571429"}, // nor does Command+digit
        {26, 0, "7", 0.5, "0.5"},
        {89, 0, "7", 0.5, "0.5"}, // the keypad's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chars);
        b->keyDown(KeyEvt{c.code, c.modifiers, c.chars});
        EXPECT_NEAR(curtainAlpha(), c.alpha, 1e-4);
        EXPECT_EQ(Settings::shared().getString(key("transparency"), ""), c.stored);
        EXPECT_TRUE(a->showBorder);
        EXPECT_FALSE(b->showBackground); // a digit fills an oval, never a spotlight
    }
    a->keyDown(KeyEvt{20, 0, "3"}); // either one darkens the one curtain
    EXPECT_NEAR(curtainAlpha(), 3 / 14.0, 1e-4);

    // A new screenshot resets the curtain; the next spotlight applies the stored darkness again.
    t.doc.objects.removeAllObjects();
    // The default 0.214 and the stored 3 / 14 (about 0.2143) differ by nearly 3e-4, more than the
    // tolerance, so this check and the next can tell the two apart.
    EXPECT_NEAR(curtainAlpha(), 0.214, 1e-4);
    add(Rect(10, 10, 50, 50));
    EXPECT_NEAR(curtainAlpha(), 3 / 14.0, 1e-4);
}

TEST_F(SpotlightTest, NothingFillsItOrMakesItHandDrawnAndOnlyItsOutlineIsGrabbed) {
    ObjSpotlight* s = add(Rect(100, 100, 200, 100));
    const auto seed = s->seed;
    // The state is checked after each press, so a toggle that a second press would undo is still
    // caught.
    for (const KeyEvt& k : {KeyEvt{11, 0, "b"}, KeyEvt{3, 0, "f"}, KeyEvt{3, 0, "f"}, KeyEvt{11, 0, "b"},
                            KeyEvt{15, KeyEvt::kCommand, "r"}}) {
        s->keyDown(k);
        EXPECT_TRUE(s->showBorder);
        EXPECT_FALSE(s->showBackground);
    }
    EXPECT_EQ(s->seed, seed);
    for (const char* code : {"-1", "100", "40"}) {
        s->setProperty("fill", code);
        EXPECT_FALSE(s->handdrawn) << code;
        EXPECT_FALSE(s->showBackground) << code;
    }
    s->redraw();
    s->unselect();
    EXPECT_EQ(handleText(s->handleName(200, 150)), "default"); // inside
    EXPECT_EQ(handleText(s->handleName(100, 150)), "move");    // on the outline
    EXPECT_EQ(handleText(s->handleName(60, 150)), "default");
    // A Command+arrow that would empty the box is refused.
    s->select();
    // One point wide and without height, the box has nothing left to give up.
    s->rect = Rect(100, 100, 1, 0);
    s->keyDown(KeyEvt{123, KeyEvt::kCommand, {}});
    EXPECT_EQ(s->rect, Rect(100, 100, 1, 0));
}

TEST_F(SpotlightTest, TheRecordIsTheOvalsAndTheDarknessStaysOutOfIt) {
    ObjSpotlight* s = add(Rect(20, 30, 120, 80));
    s->keyDown(KeyEvt{20, 0, "3"});
    s->setProperty("shape", "oval");
    s->setProperty("color", "#102030");
    const QString text = s->dump();
    EXPECT_EQ(
        text,
        "{\"backgroundAlpha\":0.3,\"color\":\"#102030\",\"rect\":{\"height\":80,\"width\":120,\"x1\":20,"
        "\"y1\":30},\"shape\":\"oval\",\"showBackground\":false,\"showBorder\":true,\"size\":2}");
    // Setting the shape above also stored oval as the preference. Back to rect, the new object
    // starts with another shape than the record holds, so load has something to change.
    Settings::shared().setString("rect", key("shape"));
    ObjSpotlight* back = add(Rect(0, 0, 10, 10));
    ASSERT_TRUE(back->load(text));
    EXPECT_EQ(back->dump(), text);
    EXPECT_EQ(back->shape, "oval"); // from the record, not the preference
}

TEST_F(SpotlightTest, DuplicateAndUndoTakeTheShapeFromTheRecordAndTheDarknessFromThePreference) {
    ObjectHandlers& h = t.doc.objects;
    ObjSpotlight* s = add(Rect(100, 100, 200, 100));
    s->setProperty("shape", "oval");
    s->keyDown(KeyEvt{20, 0, "3"});
    // Preference and object now disagree, so an oval copy can only have got its shape from the
    // record.
    Settings::shared().setString("rect", key("shape"));
    // Records the state with one oval, which the undo below must return to.
    t.doc.undo.record("");

    const KeyEvt commandD{2, KeyEvt::kCommand, "d"};
    h.keys.keyDown(commandD);
    h.keys.keyUp(commandD);
    ASSERT_EQ(h.objects.size(), 2u);
    auto* copy = dynamic_cast<ObjSpotlight*>(h.objects[1].get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->shape, "oval");
    EXPECT_EQ(copy->rect.width, 200);

    // Without this change the curtain would already show 3 / 14, and the check after the undo
    // would prove nothing.
    h.layers.lcurtain->setFillColor(QColor::fromRgbF(0, 0, 0, 0.9f));
    t.doc.undo.undo();
    ASSERT_EQ(h.objects.size(), 1u);
    // Looked up in the list again, because the earlier pointers need not survive an undo.
    EXPECT_EQ(dynamic_cast<ObjSpotlight&>(*h.objects[0]).shape, "oval");
    EXPECT_NEAR(curtainAlpha(), 3 / 14.0, 1e-4);
    t.doc.undo.redo();
    EXPECT_EQ(h.objects.size(), 2u);
    // Both holes are cut from the one curtain.
    h.layers.layoutAll();
    // Under the odd-even rule a point inside both the curtain's frame and one hole counts as
    // outside the path, which is how a hole shows up here.
    QPainterPath curtain = h.layers.lcurtain->path();
    curtain.setFillRule(Qt::OddEvenFill);
    EXPECT_FALSE(curtain.contains(QPointF(200, 150)));
    const Rect moved = h.objects[1]->rect;
    // 190 of the copy's 200 points across at mid height is near the oval's right tip, yet still
    // inside it: 90 from the centre, with a half width of 100.
    EXPECT_FALSE(curtain.contains(QPointF(moved.x1 + 190, moved.y1 + 50)));
    EXPECT_TRUE(curtain.contains(QPointF(50, 50)));
}
