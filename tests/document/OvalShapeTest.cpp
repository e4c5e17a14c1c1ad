// The oval and rectangle kinds on a document of their own: fill codes and keys, hit-testing near the
// outline, the seeded wobble, and their records.
#include "document/TestShape.h"

#include "core/Settings.h"
#include "document/BuiltKinds.h"
#include "document/ObjOval.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// The settings are shared between tests and a new shape takes its style from them, so both classes
// are put back to the clean style before each test. A test that wants hand-drawn shapes sets the
// key before it adds one.
class OvalShapeTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerBuiltKinds();
        Settings::shared().setString("false", "Glimra.ObjOval: handdrawn");
        Settings::shared().setString("false", "Glimra.ObjRectangle: handdrawn");
    }
    // Serves both kinds, as "ObjRectangle" also yields an ObjOval. A result of another type comes
    // back as null. The document's list owns the shape, so the pointer must not be used once the
    // shape has been removed.
    ObjOval* add(const QString& type, const Rect& r) {
        auto* o = dynamic_cast<ObjOval*>(t.doc.objects.addObject(type, r));
        if (o) o->redraw();
        return o;
    }
    TestDocument t;
};

} // namespace

// One shape takes all the codes in turn, so each row must also undo what the row before it set:
// going from "-1" to "0" has to clear the hand-drawn style.
TEST_F(OvalShapeTest, FillCodesSetFillBorderAndStyleAndRememberTheStylePerClass) {
    struct Case {
        const char* code;
        bool fill;
        double alpha;
        bool hand;
        const char* answer;
    };
    // The answer is a code, not the exact percentage. The text "x" gives a fill with alpha 0.01,
    // and that reads back as "40", while an unfilled shape answers "-1" or "0" depending on its
    // style.
    const Case cases[] = {{"-1", false, 0, true, "-1"},
                          {"0", false, 0, false, "0"},
                          {"40", true, 0.4, false, "40"},
                          {"100", true, 1, false, "100"},
                          {"x", true, 0.01, false, "40"}};
    ObjOval* o = add("ObjOval", Rect(10, 10, 100, 60));
    ASSERT_NE(o, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        o->setProperty("fill", c.code);
        EXPECT_EQ(o->showBackground, c.fill);
        EXPECT_TRUE(o->showBorder);
        EXPECT_DOUBLE_EQ(o->backgroundAlpha, c.alpha);
        EXPECT_EQ(o->handdrawn, c.hand);
        EXPECT_EQ(o->getProperty("fill"), c.answer);
        EXPECT_EQ(Settings::shared().getString("Glimra.ObjOval: handdrawn", ""), c.hand ? "true" : "false");
    }
    // Leaves the oval's key at "true" and the rectangle's at "false". The two shapes added below
    // are new, so their styles show that each class reads its own key on creation.
    o->setProperty("fill", "-1");
    EXPECT_EQ(Settings::shared().getString("Glimra.ObjRectangle: handdrawn", ""), "false");
    EXPECT_TRUE(add("ObjOval", Rect(0, 0, 10, 10))->handdrawn);
    EXPECT_FALSE(add("ObjRectangle", Rect(0, 0, 10, 10))->handdrawn);
}

// Each key acts on the state the previous one left. As (border, fill) the steps run: (on, off), B
// changes nothing, F gives (on, on), B gives (off, on), and F changes nothing. A key is ignored
// when it would switch off the only part still showing.
TEST_F(OvalShapeTest, BorderFillAndDigitKeysNeverLeaveBothOff) {
    ObjOval* o = add("ObjOval", Rect(10, 10, 100, 60));
    o->select();
    o->keyDown(KeyEvt{11, 0, "b"}); // border on, no fill: nothing
    EXPECT_TRUE(o->showBorder);
    o->keyDown(KeyEvt{3, 0, "f"});
    EXPECT_TRUE(o->showBackground);
    o->keyDown(KeyEvt{11, 0, "b"});
    EXPECT_FALSE(o->showBorder);
    o->keyDown(KeyEvt{3, 0, "f"}); // the fill stays: the border is off
    EXPECT_TRUE(o->showBackground);
    // A digit sets the alpha in tenths, so 5 gives 0.5. The fill code still reads "40", because it
    // does not follow the exact alpha.
    o->keyDown(KeyEvt{23, 0, "5"});
    EXPECT_DOUBLE_EQ(o->backgroundAlpha, 0.5);
    EXPECT_EQ(o->getProperty("fill"), "40");
    // Zero stands for full opacity, not for none.
    o->keyDown(KeyEvt{29, 0, "0"});
    EXPECT_DOUBLE_EQ(o->backgroundAlpha, 1);
    // With Command held the digit is not an opacity key: the alpha stays at 1 instead of going
    // back to 0.5.
    o->keyDown(KeyEvt{23, KeyEvt::kCommand, "5"});
    EXPECT_DOUBLE_EQ(o->backgroundAlpha, 1);
    // Command+arrow keys that would empty the box leave it alone.
    o->rect = Rect(10, 10, 1, 0);
    // The height is already 0, so losing the last unit of width would leave both sides zero, which
    // is what counts as empty.
    o->keyDown(KeyEvt{123, KeyEvt::kCommand, {}});
    EXPECT_EQ(o->rect, Rect(10, 10, 1, 0));
}

TEST_F(OvalShapeTest, AnUnfilledShapeIsGrabbedNearItsOutlineOnlyAFilledOneAnywhereInside) {
    for (const char* type : {"ObjOval", "ObjRectangle"}) {
        SCOPED_TRACE(type);
        ObjOval* o = add(type, Rect(100, 100, 200, 100));
        // Unselected, so the answer comes from the shape's body and not from a resize handle on
        // the same spot.
        o->unselect();
        // The box spans x 100 to 300 and y 100 to 200. At mid height the oval and the rectangle
        // both touch x = 100, so the same points serve both kinds: the outline, the centre, and a
        // point 40 outside.
        EXPECT_EQ(handleText(o->handleName(100, 150)), "move"); // left edge, mid height
        EXPECT_EQ(handleText(o->handleName(200, 150)), "default");
        EXPECT_EQ(handleText(o->handleName(60, 150)), "default");
        o->setProperty("fill", "40");
        EXPECT_EQ(handleText(o->handleName(200, 150)), "move");
        // The list is cleared before the next type is tried, since a shape left behind would share
        // its box. The pointer is not used after this.
        o->remove();
        t.doc.objects.removeAllObjects();
    }
}

TEST_F(OvalShapeTest, TheSameSeedDrawsTheSameWobbleAndCommandRDrawsANewOne) {
    Settings::shared().setString("true", "Glimra.ObjOval: handdrawn");
    for (const char* type : {"ObjOval", "ObjRectangle"}) {
        SCOPED_TRACE(type);
        ObjOval* o = add(type, Rect(50, 50, 200, 120));
        // Only the oval's key was set to "true", so the rectangle may start clean. The fill code
        // on the next line makes both hand-drawn.
        ASSERT_TRUE(o->handdrawn || QString(type) == "ObjRectangle");
        o->setProperty("fill", "-1");
        // Dereferencing copies the path, so later changes to the shape leave this reference value
        // alone.
        const QPainterPath first = *o->spotlightPath();
        ASSERT_FALSE(first.isEmpty());
        // The seed is untouched here. The path must follow the box when it changes and come back
        // exactly when the width is restored, which fails if a redraw takes new random values.
        o->rect.width += 30;
        const QPainterPath wider = *o->spotlightPath();
        EXPECT_NE(wider, first);
        o->rect.width -= 30;
        EXPECT_EQ(*o->spotlightPath(), first);
        // The values depend on the seed alone.
        EXPECT_EQ(expandSeed(*o->seed), o->rnd);
        o->select();
        o->keyDown(KeyEvt{15, KeyEvt::kCommand, "r"});
        EXPECT_NE(*o->spotlightPath(), first);
        // Clean style: Command+R does nothing.
        o->setProperty("fill", "0");
        // A clean outline has no wobble to compare, so the seed itself is checked for a change.
        const auto seed = o->seed;
        o->keyDown(KeyEvt{15, KeyEvt::kCommand, "r"});
        EXPECT_EQ(o->seed, seed);
    }
    // xorshift64* from seed 1, first value: (0x2545F4914F6CDD1D * 0x2000001) mod 2^32 / (2^32 - 1).
    const quint64 s1 = 0x2545F4914F6CDD1DULL * 0x2000001ULL;
    // The factor 0x2000001 is the state after the three shifts from 1: shifting right by 12 adds
    // nothing, shifting left by 25 sets bit 25, and shifting right by 27 adds nothing again.
    // Dividing the low 32 bits by 2^32 - 1 gives a value from 0 to 1 inclusive.
    EXPECT_DOUBLE_EQ(expandSeed(1).front(), double(s1 & 0xFFFFFFFFULL) / 4294967295.0);
    EXPECT_EQ(expandSeed(7).size(), 100u);
}

TEST_F(OvalShapeTest, RecordsRoundTripAndOutOfTableSizesAreClamped) {
    ObjOval* o = add("ObjRectangle", Rect(20, 30, 120, 80));
    o->setProperty("fill", "40");
    o->setProperty("color", "#00FF00");
    const QString text = o->dump();
    // Compared as one string, so the order of the keys and the number format are part of the
    // check. The seed is not among the keys.
    EXPECT_EQ(text, "{\"backgroundAlpha\":0.4,\"color\":\"#00FF00\",\"rect\":{\"height\":80,\"width\":120,\"x1\":20,"
                    "\"y1\":30},\"shape\":\"rect\",\"showBackground\":true,\"showBorder\":true,\"size\":2}");
    ObjOval* back = add("ObjOval", Rect(0, 0, 10, 10));
    // The target is an "ObjOval", so an equal dump shows that the shape comes from the record and
    // not from the class. The point (20, 40) used below lies on the rectangle's left edge, while
    // an oval in the same box would only begin near x = 40 at that height.
    ASSERT_TRUE(back->load(text));
    EXPECT_EQ(back->dump(), text);
    // An ObjOval whose record says "rect" draws the rectangle: its left edge runs straight at mid height.
    EXPECT_EQ(handleText(back->handleName(20, 40)), "move");
    // A record missing a key changes nothing.
    EXPECT_FALSE(back->load("{\"rect\":{\"height\":1,\"width\":1,\"x1\":0,\"y1\":0},\"size\":2,\"color\":\"#000000\"}"));
    // An unchanged dump shows that a refused record leaves no field half loaded, although its
    // rect, size and colour were readable.
    EXPECT_EQ(back->dump(), text);
    QString big = text;
    big.replace("\"size\":2", "\"size\":99");
    // An oversized size is accepted and brought into range, not refused: it must be a valid index
    // into widths before presetWidth is asked.
    ASSERT_TRUE(back->load(big));
    EXPECT_LT(back->size, int(ObjOval::widths.size()));
    EXPECT_GT(back->presetWidth(), 0);
}

TEST_F(OvalShapeTest, DuplicatePasteAndUndoRestoreTheSameShape) {
    Settings::shared().setString("true", "Glimra.ObjOval: handdrawn");
    Settings::shared().setString("true", "Glimra.ObjRectangle: handdrawn");
    // Drops the box, which differs between an object and its offset copy, and compares the rest as
    // JSON objects.
    const auto withoutRect = [](const QString& record) {
        QJsonObject j = QJsonDocument::fromJson(record.toUtf8()).object();
        j.remove("rect");
        return j;
    };
    // A rebuilt hand-drawn shape draws a fresh wobble (the record keeps no seed): the same box, within
    // the wobble.
    const auto sameBox = [](const QRectF& a, const QRectF& b) {
        // Compares sizes only, since the copy lies elsewhere. Each outline may wobble differently,
        // so width and height may differ by anything under 8.
        return std::abs(a.width() - b.width()) < 8 && std::abs(a.height() - b.height()) < 8;
    };
    for (const char* type : {"ObjOval", "ObjRectangle"}) {
        SCOPED_TRACE(type);
        ObjectHandlers& h = t.doc.objects;
        h.removeAllObjects();
        t.doc.undo.clear();
        ObjOval* o = add(type, Rect(50, 50, 200, 120));
        ASSERT_TRUE(o && o->handdrawn);
        o->select();
        // Records the document with its single shape after the history was cleared, which gives
        // the undo below a state to go back to.
        t.doc.undo.record("");
        const QRectF drawn = o->spotlightPath()->boundingRect();

        // Command+D: a copy beside it, the same record moved by the offset, and one undo step.
        const KeyEvt commandD{2, KeyEvt::kCommand, "d"};
        h.keys.keyDown(commandD);
        h.keys.keyUp(commandD);
        ASSERT_EQ(h.objects.size(), 2u);
        auto* copy = dynamic_cast<ObjOval*>(h.objects[1].get());
        ASSERT_TRUE(copy);
        EXPECT_EQ(withoutRect(copy->dump()), withoutRect(h.objects[0]->dump()));
        EXPECT_EQ(copy->rect.width, 200);
        EXPECT_NE(copy->rect.x1, 50);
        EXPECT_TRUE(copy->handdrawn);
        EXPECT_TRUE(sameBox(copy->spotlightPath()->boundingRect(), drawn));
        // Taken before the undo, so that redo can be compared with it. The texts can match
        // although the outline is drawn anew, because the wobble is not in the record.
        const QString both = h.encodeObjectList();
        t.doc.undo.undo();
        // From here the shapes are reached through the list and not through o or copy, which may
        // point at objects that undo has replaced.
        EXPECT_EQ(h.objects.size(), 1u);
        t.doc.undo.redo();
        EXPECT_EQ(h.encodeObjectList(), both);

        // Paste of a copied record: the same record in place, a hand-drawn outline of the same box.
        h.keys.insertObject(type, h.objects[0]->dump(), "paste", 0);
        ASSERT_EQ(h.objects.size(), 3u);
        auto* pasted = dynamic_cast<ObjOval*>(h.objects[2].get());
        ASSERT_TRUE(pasted);
        // The whole record is compared this time, box included, because a paste keeps the position
        // where Command+D moves it.
        EXPECT_EQ(pasted->dump(), h.objects[0]->dump());
        EXPECT_TRUE(sameBox(pasted->spotlightPath()->boundingRect(), drawn));
    }
}
