/*
 * Runs an annotation container through its life on a document: objects are made by class name,
 * stacked by layer height, selected, edited, removed, written to text and read back. The fixture
 * gives each test a document of its own, while settings and telemetry are shared by the whole
 * process. Most checks come down to one agreement: the object list, the optional active index and
 * the layers must still match after an object is added, dropped or restored. Failures are checked
 * twice, by the return value or unchanged state and by the "oops" event sent.
 */
#include "document/TestShape.h"
#include "document/ObjText.h"

#include "core/Settings.h"
#include "core/Telemetry.h"
#include "document/ObjCounter.h"
#include "document/Undo.h"
#include "support/TestEvents.h"

#include <gtest/gtest.h>

#include <QJsonArray>

namespace {

// True once a single event carries both the function and the message. It tells that the report was
// sent, not how often, and both strings are compared whole.
bool oopsed(const QString& function, const QString& message) {
    for (const QVariant& e : eventsNamed("oops")) {
        const QVariantMap m = e.toMap();
        if (m.value("function") == function && m.value("message") == message) return true;
    }
    return false;
}

class ObjectHandlersTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerTestShapes();
        // Oopses in a row stop being queued; an earlier test's must not hide this one's.
        markTestEvents();
    }
    TestDocument t;
    // The two references below are bound into t, so t has to stay declared before them.
    Document& doc = t.doc;
    ObjectHandlers& h = doc.objects;
};

} // namespace

TEST_F(ObjectHandlersTest, FactoryTakesTheLastMatchingKnownName) {
    const std::pair<const char*, const char*> cases[] = {
        {"Glimra.ObjRectangleBasic", "ObjRectangle"},
        {"ObjArrow", "ObjArrow"},
        {"Glimra.ObjArrow", "ObjArrow"},
        {"ObjOval+ObjRectangle", "ObjRectangle"}, // later in the order wins, whatever the text order
        {"ObjRectangle+ObjOval", "ObjRectangle"},
        {"Glimra.ObjSpotlight", "ObjSpotlight"},
    };
    // makeObject only appends: the new object is last in the list and nothing becomes active.
    // Selecting is what addObject adds to it.
    for (auto [type, cls] : cases) {
        ProtoObject* obj = h.makeObject(type);
        ASSERT_NE(obj, nullptr) << type;
        EXPECT_EQ(obj->className(), cls) << type;
        EXPECT_EQ(h.objects.back().get(), obj);
        EXPECT_FALSE(h.active);
    }

    // Set beforehand so that the clearing by a failed makeObject can be seen.
    h.createOnClick = "ObjTestBox";
    EXPECT_EQ(h.makeObject("Glimra.Nothing"), nullptr);
    EXPECT_EQ(h.createOnClick, "");
    EXPECT_EQ(h.addObject("ObjNothing", Rect(0, 0, 5, 5)), nullptr);
    EXPECT_TRUE(oopsed("addObject(type:rect:)", "Failed to add object"));
}

// A new layer goes one above the highest present, not to the number of objects: after the raise to
// 10 the third object gets 11, not 3.
TEST_F(ObjectHandlersTest, NewObjectsStackAboveTheHighest) {
    auto* a = addShape(doc, "ObjTestBox", Rect(0, 0, 10, 10));
    EXPECT_EQ(a->layer->zPosition(), 1);
    auto* b = addShape(doc, "ObjTestOval", Rect(0, 0, 10, 10));
    EXPECT_EQ(b->layer->zPosition(), 2);
    a->layer->setZPosition(10); // raised by a click
    auto* c = addShape(doc, "ObjTestOval", Rect(0, 0, 10, 10));
    EXPECT_EQ(c->layer->zPosition(), 11);
    // Negative z (images, conceal areas) never pulls a new object below 1.
    h.removeAllObjects();
    ProtoObject* img = doc.objects.addObject("ObjImage", Rect(0, 0, 10, 10));
    img->layer->setZPosition(-30);
    // Highest plus one would be -29 here; the floor of 1 applies instead.
    EXPECT_EQ(addShape(doc, "ObjTestBox", Rect(0, 0, 1, 1))->layer->zPosition(), 1);

    h.layers.sortLayersByZ();
    std::vector<qreal> zs;
    for (const LayerPtr& l : h.layers.layer->sublayers())
        zs.push_back(l->zPosition());
    EXPECT_TRUE(std::is_sorted(zs.begin(), zs.end()));
}

TEST_F(ObjectHandlersTest, AddObjectSelectsItAndDeselectDropsEmptyOnes) {
    auto* a = addShape(doc, "ObjTestBox", Rect(1, 1, 10, 10));
    ASSERT_TRUE(h.active);
    EXPECT_EQ(*h.active, 0);
    EXPECT_EQ(a->state.name(), "selected");
    EXPECT_EQ(a->rect, Rect(1, 1, 10, 10));

    // Making an object also deselects the one selected before, which stays in the list because it
    // has a size.
    h.makeObject("ObjTestOval"); // an empty object, as while the first drag has not moved yet
    EXPECT_EQ(a->state.name(), "unselected");
    // makeObject leaves the new object inactive, so the index is set by hand to let deselectAll
    // find an empty active object.
    h.active = 1;
    ASSERT_EQ(h.objects.size(), 2u);
    h.deselectAll();
    ASSERT_EQ(h.objects.size(), 1u);
    EXPECT_FALSE(h.active);
    EXPECT_EQ(h.objects[0].get(), a);
    // An empty object made active goes the same way, wherever it sits in the list.
    h.addObject("ObjTestBox", Rect(0, 0, 0, 0));
    EXPECT_EQ(h.objects.size(), 1u);
    EXPECT_FALSE(h.active);
}

TEST_F(ObjectHandlersTest, RemovingKeepsTheActiveObjectOrClearsIt) {
    addShape(doc, "ObjTestBox", Rect(0, 0, 5, 5));
    addShape(doc, "ObjTestOval", Rect(0, 0, 5, 5));
    addShape(doc, "ObjTestBox", Rect(0, 0, 5, 5));
    // With the last of three active, removing index 0 must move the active index from 2 to 1 so
    // that it still names the same object. Removing index 1 then takes the active object itself,
    // which clears the index rather than passing it to a neighbour.
    h.select(2);
    ProtoObject* activeBefore = h.activeObj();
    h.removeObject(0);
    ASSERT_TRUE(h.active);
    EXPECT_EQ(*h.active, 1);
    EXPECT_EQ(h.activeObj(), activeBefore);
    EXPECT_EQ(activeBefore->layer->superlayer(), h.layers.layer.get());
    h.removeObject(1);
    EXPECT_FALSE(h.active);
    EXPECT_EQ(h.objects.size(), 1u);

    // One object is left, so 7 points past the end. Both readers must report that and return a
    // harmless answer instead of indexing the list.
    h.active = 7;
    EXPECT_EQ(h.activeObj(), nullptr);
    EXPECT_TRUE(oopsed("activeObj()", "ObjectHandlers: Active index is out fo range"));
    EXPECT_FALSE(h.isEditing());
    EXPECT_TRUE(oopsed("isEditing()", "ObjectHandlers: Active index is out fo range"));
    h.active.reset();
    h.select(5);
    EXPECT_TRUE(oopsed("select(index:)", "Attempting to select an index out of range"));
}

TEST_F(ObjectHandlersTest, ObjectListRoundTripsToIdenticalText) {
    // The negative height has to survive as it is; a rectangle normalised on the way would change
    // the text compared below.
    auto* a = addShape(doc, "ObjTestBox", Rect(10, 20, 30, -40));
    a->setProperty("color", "#00AFEE");
    auto* text1 = addShape(doc, "ObjTestOval", Rect(5, 5, 50, 20));
    // Each record is a JSON text stored as a string inside the outer JSON list, so these quotes
    // are escaped twice.
    text1->text = "hello \"world\"";
    h.makeObject("ObjTestOval"); // still being drawn: not part of the document
    const QString text = h.encodeObjectList();
    EXPECT_TRUE(text.startsWith(R"([["Glimra.ObjTestBox","{\"color\":\"#00AFEE\",\"count\":0,)"))
        << text.toStdString();

    ASSERT_TRUE(h.restore(text, 1));
    ASSERT_EQ(h.objects.size(), 2u);
    EXPECT_EQ(h.encodeObjectList(), text);
    // Shapes are fetched again by index, since restore fills the list from the text and the
    // earlier pointers no longer count.
    EXPECT_EQ(shapeAt(doc, 1)->text, "hello \"world\"");
    ASSERT_TRUE(h.active);
    EXPECT_EQ(*h.active, 1);
    EXPECT_EQ(shapeAt(doc, 1)->state.name(), "selected");
    EXPECT_EQ(shapeAt(doc, 0)->state.name(), "unselected");
    // The count covers the whole test: adding and recolouring asked for no repaint, the restore
    // for exactly one.
    EXPECT_EQ(t.view.repaintRequested, 1);
}

TEST_F(ObjectHandlersTest, RestoreOfUnreadableListKeepsTheDocument) {
    addShape(doc, "ObjTestBox", Rect(0, 0, 5, 5));
    addShape(doc, "ObjTestOval", Rect(0, 0, 7, 7));
    const QString before = h.encodeObjectList();
    // Three depths of failure: no JSON at all, an object where a list is expected, and a list
    // whose entry holds a number in place of the record string. Each must be refused before the
    // present objects are touched.
    for (const char* bad : {"not json", R"({"a":1})", R"([["Glimra.ObjTestBox", 3]])"}) {
        EXPECT_FALSE(h.restore(bad, std::nullopt)) << bad;
        EXPECT_EQ(h.encodeObjectList(), before) << bad;
    }
    EXPECT_TRUE(oopsed("restore(json:active:)", "Cannot decode JSON"));

    // An empty list empties the document; unknown classes are skipped.
    h.createOnClick = "ObjTestBox";
    ASSERT_TRUE(h.restore(R"([["Glimra.ObjUnknown","{}"]])", std::nullopt));
    EXPECT_TRUE(h.objects.empty());
    EXPECT_EQ(h.createOnClick, "");
    // Only the successful restore asked for a repaint; the three refused ones did not.
    EXPECT_EQ(t.view.repaintRequested, 1);
}

TEST_F(ObjectHandlersTest, SummariesOfTheDocument) {
    EXPECT_EQ(h.drawingsSignature(), "");
    EXPECT_EQ(h.allTexts(), "");
    EXPECT_EQ(h.highestCounterNumber(), 0);
    EXPECT_EQ(h.counterCount, 0);
    EXPECT_EQ(h.objectsBounds(), Rect(0, 0, 400, 300));

    addShape(doc, "ObjTestBox", Rect(0, 0, 5, 5));
    // Texts are read from the real text kind, which the summary keys on.
    const auto addText = [this](const QString& content) {
        auto* text = dynamic_cast<ObjText*>(h.makeObject("ObjText"));
        ASSERT_NE(text, nullptr);
        // Filled in directly, without the click and commit that placing a text normally takes. The
        // rectangle gives it a size.
        text->rect = Rect(0, 0, 5, 5);
        text->text = content;
        text->state = ObjectState::Unselected;
    };
    addText("a");
    addShape(doc, "ObjTestBox", Rect(-50, 10, 5, 5));
    addText("b");
    // The higher number comes first, so a summary that took the latest counter would give 2
    // instead of 4.
    for (int number : {4, 2})
        dynamic_cast<ObjCounter&>(*h.addObject("ObjCounter", Rect(100, 100, 5, 5))).count = number;
    // The letters come out sorted, although the counters were added last. The four T's are the two
    // texts and the two test boxes.
    EXPECT_EQ(h.drawingsSignature(), "CCTTTT");
    EXPECT_EQ(h.allTexts(), "a\n\nb");
    EXPECT_EQ(h.highestCounterNumber(), 4);
    EXPECT_EQ(h.counterCount, 4);
    // The 400 by 300 canvas is always part of the union: the box at x -50 moves the left edge out
    // and the right edge stays at 400, hence a width of 450.
    EXPECT_EQ(h.objectsBounds(), Rect(-50, 0, 450, 300));

    h.restore("[]", std::nullopt);
    addShape(doc, "ObjRuler", Rect(0, 0, 5, 5));
    doc.objects.addObject("ObjConceal", Rect(0, 0, 5, 5));
    doc.objects.addObject("ObjImage", Rect(390, 290, 20, 20));
    EXPECT_EQ(h.drawingsSignature(), "BIP");
    // The image runs from (390, 290) to (410, 310), so it extends the canvas by 10 each way.
    EXPECT_EQ(h.imageObjectsBounds(), Rect(0, 0, 410, 310));
}

TEST_F(ObjectHandlersTest, PaletteAndSelectionAnnouncement) {
    EXPECT_EQ(h.activePalette(), ObjectHandlers::defaultPalette());
    EXPECT_EQ(h.activePalette().size(), 8);
    auto* a = addShape(doc, "ObjTestBox", Rect(0, 0, 5, 5));
    a->preferredPalette = QStringList{"#FFFFFF"};
    EXPECT_EQ(h.activePalette(), QStringList{"#FFFFFF"});
    EXPECT_EQ(h.selectedIndex, 0);
    h.removeObject(0);
    EXPECT_FALSE(h.selectedIndex);
}

// Telemetry and undo count differently: two size edits in a row become one event with the last
// value and a rep of 2, yet each leaves its own undo entry.
TEST_F(ObjectHandlersTest, PropertyEditsReportCollapseAndRecordUndo) {
    addShape(doc, "ObjTestBox", Rect(0, 0, 5, 5));
    doc.undo.record("");
    const size_t entries = doc.undo.states.size();
    h.setProperty("size", "4");
    h.setProperty("size", "5");
    EXPECT_EQ(h.activeObj()->size, 5);
    // Other suites of this binary send edits of their own kinds.
    QVariantList edits;
    for (const QVariant& e : eventsNamed("edit"))
        if (e.toMap().value("object") == "ObjTestBox") edits << e;
    ASSERT_EQ(edits.size(), 1);
    const QVariantMap e = edits.first().toMap();
    EXPECT_EQ(e.value("editType"), "thickness");
    EXPECT_EQ(e.value("value"), "5");
    EXPECT_EQ(e.value("object"), "ObjTestBox");
    EXPECT_EQ(e.value("rep").toInt(), 2);
    EXPECT_EQ(doc.undo.states.size(), entries + 2);
    EXPECT_EQ(t.view.repaintRequested, 0);
}

TEST_F(ObjectHandlersTest, LayoutMapsImageToViewAndCutsSpotlights) {
    t.view.zoomValue = 2;
    t.view.dprValue = 2;
    t.view.bxValue = 40;
    t.view.byValue = 20;
    addShape(doc, "ObjTestBox", Rect(0, 0, 5, 5));
    h.layers.layoutAll();
    EXPECT_TRUE(h.layers.lcurtain->isHidden());
    // Image point (10, 10) → canvas (60, 40) → view points (30, 20).
    EXPECT_EQ(h.layers.layer->transformToSuperlayer().map(QPointF(10, 10)), QPointF(30, 20));
    EXPECT_EQ(h.layers.lcanvas->frame(), QRectF(0, 0, 400, 300));
    EXPECT_DOUBLE_EQ(h.layers.lcanvas->borderWidth(), 0.5);

    Settings::shared().setString("rect", "Glimra.ObjSpotlight: shape");
    h.addObject("ObjSpotlight", Rect(10, 10, 20, 20));
    h.addObject("ObjSpotlight", Rect(100, 100, 20, 20));
    // Two that overlap: the overlap is open too.
    h.addObject("ObjSpotlight", Rect(200, 100, 40, 40));
    h.addObject("ObjSpotlight", Rect(220, 100, 40, 40));
    h.layers.layoutAll();
    EXPECT_FALSE(h.layers.lcurtain->isHidden());
    QPainterPath curtain = h.layers.lcurtain->path();
    // Under the odd-even rule two separate overlapping holes would cover their overlap again, as
    // the third outline around the point. (230, 120) lies in both of the last two spotlights and
    // so shows that their outlines are united.
    curtain.setFillRule(Qt::OddEvenFill);
    for (const QPointF open : {QPointF(20, 20), QPointF(110, 110), QPointF(210, 120), QPointF(230, 120),
                               QPointF(250, 120)})
        EXPECT_FALSE(curtain.contains(open)) << open.x() << "," << open.y();
    EXPECT_TRUE(curtain.contains(QPointF(60, 60)));
    // Ten below the overlapping pair, which ends at y 140: the opening must not reach past the
    // spotlights.
    EXPECT_TRUE(curtain.contains(QPointF(230, 150)));
    // The last spotlight gone, the curtain goes.
    while (!h.objects.empty()) h.removeObject(int(h.objects.size()) - 1);
    h.layers.layoutAll();
    EXPECT_TRUE(h.layers.lcurtain->isHidden());
}

TEST_F(ObjectHandlersTest, SelectingFollowsTheObjectWhenAnEmptyOneBelowItIsDropped) {
    auto* below = addShape(doc, "ObjTestBox", Rect(1, 1, 10, 10));
    auto* chosen = addShape(doc, "ObjTestBox", Rect(50, 50, 20, 20));
    below->rect = Rect(0, 0, 0, 0); // emptied, as by an edit that left nothing
    ASSERT_EQ(h.objects.size(), 2u);

    // Selecting drops the empty object at index 0, so the chosen one slides from 1 to 0 during the
    // call. An index kept from before would point past the end, which is why the check compares
    // the object and not the number.
    h.select(1);

    ASSERT_EQ(h.objects.size(), 1u);
    ASSERT_TRUE(h.active);
    EXPECT_EQ(h.objects[*h.active].get(), chosen);
    EXPECT_EQ(chosen->state.name(), "selected");
}
