/*
 * Checks the undo history on a bare document, without an editor window: what a snapshot holds,
 * which changes add a state, how undo and redo move through the states, and what a damaged state
 * does. The tests change shapes, selection and backdrop fields directly, then call record and look
 * at the list of encoded states and the position in it. Since these edits are not recorded by
 * themselves, a record call takes in whatever changed since the one before.
 */
#include "document/TestShape.h"

#include "core/Telemetry.h"
#include "document/Backdrop.h"
#include "document/CropTool.h"
#include "document/Undo.h"
#include "support/TestEvents.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

class UndoTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerTestShapes();
        markTestEvents();
        // The untouched document becomes state 0, so there is something to go back to and the
        // counts below are one higher than the number of recorded changes.
        u.record("");
    }
    // Stays above the references, which bind to parts of it: members are initialised in the order
    // they are declared.
    TestDocument t;
    Document& doc = t.doc;
    ObjectHandlers& h = doc.objects;
    Undo& u = doc.undo;
};

} // namespace

TEST_F(UndoTest, SnapshotHasTheRecordKeysInSortedOrder) {
    addShape(doc, "ObjTestBox", Rect(1, 2, 3, 4));
    doc.selection.setSelection(Rect(10, 10, 20, 20));
    const QString full = u.snapshot().encoded();
    const QStringList keys = {"\"backdropConfig\":", "\"counterCount\":", "\"cropRect\":",
                              "\"objects\":",        "\"selectedObj\":0", "\"selectionRect\":"};
    // Starting at -1 lets the first key sit anywhere, and a missing key fails because indexOf then
    // returns -1, which is not greater.
    qsizetype at = -1;
    for (const QString& k : keys) {
        const qsizetype next = full.indexOf(k);
        EXPECT_GT(next, at) << k.toStdString();
        at = next;
    }
    EXPECT_TRUE(full.contains(R"("cropRect":{"height":300,"width":400,"x1":0,"y1":0})"));
    EXPECT_TRUE(full.contains(R"("objects":"[[\"Glimra.ObjTestBox\",)"));

    h.deselectAll();
    doc.selection.reset();
    const QString bare = u.snapshot().encoded();
    EXPECT_FALSE(bare.contains("selectedObj"));
    EXPECT_FALSE(bare.contains("selectionRect"));
}

TEST_F(UndoTest, OnlyRealChangesMakeEntries) {
    addShape(doc, "ObjTestBox", Rect(0, 0, 10, 10));
    addShape(doc, "ObjTestOval", Rect(20, 20, 10, 10));
    u.record("");
    ASSERT_EQ(u.states.size(), 2u);

    h.select(0); // another active object alone is no change
    u.record("");
    EXPECT_EQ(u.states.size(), 2u);

    h.objects[0]->rect.x1 += 1;
    u.record("");
    EXPECT_EQ(u.states.size(), 3u);

    doc.selection.setSelection(Rect(0, 0, 50, 50));
    u.record("");
    doc.selection.selection.x1 = 2;
    u.record("");
    // One state each for the start, the two shapes together, the moved shape, the new selection
    // and the moved selection.
    EXPECT_EQ(u.states.size(), 5u);

    // The colours of an image backdrop do not count; its other fields do.
    doc.backdrop.c.mode = "image";
    // Recorded first, so that the switch to image mode is already in the history and the colours
    // are the only difference next time.
    u.record("");
    const size_t n = u.states.size();
    doc.backdrop.c.colors = "FFFFFF";
    u.record("");
    EXPECT_EQ(u.states.size(), n);
    doc.backdrop.c.padding = 12;
    u.record("");
    EXPECT_EQ(u.states.size(), n + 1);

    // An object still being drawn is left out.
    h.makeObject("ObjText")->rect = Rect(0, 0, 4, 4);
    EXPECT_FALSE(u.snapshot().objects.contains("ObjText"));
}

TEST_F(UndoTest, UndoRedoRestoreObjectsSelectionAndBackdrop) {
    addShape(doc, "ObjTestBox", Rect(0, 0, 10, 10));
    u.record("");
    addShape(doc, "ObjTestOval", Rect(50, 50, 10, 10));
    doc.selection.setSelection(Rect(5, 5, 40, 30));
    doc.backdrop.c.isOn = 1;
    doc.backdrop.c.padding = 20;
    u.record("");
    ASSERT_EQ(u.position, 2);
    EXPECT_TRUE(u.canUndo());
    EXPECT_FALSE(u.canRedo());

    u.undo();
    EXPECT_EQ(u.position, 1);
    ASSERT_EQ(h.objects.size(), 1u);
    EXPECT_EQ(h.objects[0]->className(), "ObjTestBox");
    EXPECT_FALSE(doc.selection.on);
    EXPECT_EQ(doc.backdrop.c.padding, 68);
    EXPECT_EQ(doc.backdrop.c.isOn, 0);

    u.redo();
    EXPECT_EQ(u.position, 2);
    ASSERT_EQ(h.objects.size(), 2u);
    ASSERT_TRUE(h.active);
    EXPECT_EQ(*h.active, 1);
    EXPECT_TRUE(doc.selection.on);
    EXPECT_EQ(doc.selection.selection, Rect(5, 5, 40, 30));
    EXPECT_EQ(doc.backdrop.c.padding, 20);
    EXPECT_EQ(u.snapshot().encoded(), u.states[2].full);

    u.redo();
    u.undo();
    u.undo();
    u.undo();
    EXPECT_EQ(u.position, 0);
    EXPECT_TRUE(h.objects.empty());
    EXPECT_FALSE(u.canUndo());
    EXPECT_EQ(eventsNamed("redo:fail").size(), 1);
    const QVariantList fails = eventsNamed("undo:fail");
    ASSERT_EQ(fails.size(), 1);
    EXPECT_EQ(fails[0].toMap().value("status"), "failed");
    EXPECT_EQ(fails[0].toMap().value("count").toInt(), 3);
    // Two undos in a row became one event with a repeat count.
    const QVariantList undos = eventsNamed("undo");
    ASSERT_FALSE(undos.isEmpty());
    EXPECT_EQ(undos.last().toMap().value("rep").toInt(), 2);
}

TEST_F(UndoTest, NewEditAfterUndoCutsTheRedoPath) {
    addShape(doc, "ObjTestBox", Rect(0, 0, 10, 10));
    u.record("");
    h.objects[0]->rect.x1 = 5;
    u.record("");
    u.undo();
    ASSERT_EQ(u.position, 1);
    u.record(""); // nothing changed: redo stays possible
    EXPECT_TRUE(u.canRedo());
    EXPECT_EQ(u.states.size(), 3u);
    h.objects[0]->rect.x1 = 9;
    u.record("");
    // The undo left position 1 of states 0 to 2. Recording drops state 2 and appends the new one
    // in its place, so the size stays 3.
    EXPECT_EQ(u.states.size(), 3u);
    EXPECT_EQ(u.position, 2);
    EXPECT_FALSE(u.canRedo());
    // Decoding takes off one level of quoting; each shape's record is still a string within the
    // list, hence the backslashes.
    EXPECT_TRUE(Undo::State::decode(u.states[2].full)->objects.contains(R"(\"x1\":9)"));

    u.states.clear();
    u.position = -1;
    EXPECT_FALSE(u.canUndo());
    EXPECT_FALSE(u.canRedo());
}

TEST_F(UndoTest, DamagedSnapshotLeavesDocumentAndPositionAlone) {
    addShape(doc, "ObjTestBox", Rect(0, 0, 10, 10));
    u.record("");
    addShape(doc, "ObjTestOval", Rect(20, 20, 10, 10));
    u.record("");
    const QString now = h.encodeObjectList();

    // A snapshot that is not JSON, and one whose embedded objects list is damaged.
    u.states[1].full = "{broken";
    u.undo();
    EXPECT_EQ(u.position, 2);
    EXPECT_EQ(h.encodeObjectList(), now);

    // Here the outer JSON stays valid and the damage shows only when the objects string is parsed,
    // after decoding has succeeded.
    Undo::State s = *Undo::State::decode(u.states[2].full);
    s.objects = "[[\"Glimra.ObjTestBox\"";
    u.states[1].full = s.encoded();
    u.undo();
    EXPECT_EQ(u.position, 2);
    EXPECT_EQ(h.encodeObjectList(), now);
    EXPECT_FALSE(u.restore("{}"));
    EXPECT_EQ(h.objects.size(), 2u);
}

TEST_F(UndoTest, DebouncedRecordFiresOnceAfterTheBurst) {
    addShape(doc, "ObjTestBox", Rect(0, 0, 10, 10));
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 5; ++i) {
        h.objects[0]->rect.x1 = i + 1;
        u.recordDebounced();
        QElapsedTimer pause;
        pause.start();
        while (pause.elapsed() < 50)
            QCoreApplication::processEvents();
    }
    EXPECT_EQ(u.states.size(), 1u);
    // The time limit ends the wait if the timer never fires, so a failure shows as a wrong count
    // instead of a hang.
    while (u.tmDebounce && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(u.states.size(), 2u);
    // The last pass set x1 to 4 + 1 = 5: the record takes the document as it is when the timer
    // fires.
    EXPECT_TRUE(Undo::State::decode(u.states[1].full)->objects.contains(R"(\"x1\":5)"));
}
