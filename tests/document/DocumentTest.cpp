/*
 * Exercises a Document's reset, history, view and the text names of ObjectState. Most tests load a
 * one-colour image through reset, change some state, then reset again or undo and check what
 * survived. The second argument of reset decides whether the details of the image's origin are
 * cleared (false) or kept (true). Tests that add shapes call registerTestShapes first.
 */
#include "document/TestShape.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

QImage filled(int w, int h, QColor colour) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(colour);
    return img;
}

} // namespace

TEST(Document, ANewImageStartsEverythingAfresh) {
    registerTestShapes();
    TestDocument t;
    Document& doc = t.doc;
    ASSERT_TRUE(doc.reset(filled(400, 300, Qt::red), false));
    addShape(doc, "ObjTestBox", Rect(10, 10, 20, 20));
    doc.selection.setSelection(Rect(0, 0, 50, 50));
    doc.crop = Rect(10, 10, 100, 100);
    doc.backdrop.c.isOn = 1;
    doc.backdrop.padBL = 12;
    doc.objectImages.insert("key", filled(1, 1, Qt::blue));
    doc.openedURL = "/tmp/shot.png";
    doc.undo.record("");
    // Makes sure there is a second history state to drop; otherwise the size check after the reset
    // would prove nothing.
    ASSERT_GT(doc.undo.states.size(), 1u);

    // Attached after the first reset, so the single signal counted belongs to the second one.
    QSignalSpy changed(&doc, &Document::imageChanged);
    ASSERT_TRUE(doc.reset(filled(640, 480, Qt::green), false));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(doc.imgSource->size(), QSize(640, 480));
    EXPECT_EQ(doc.imgPrecompiled->pixelColor(0, 0), QColor(Qt::green));
    for (const Rect& r : {doc.crop, doc.source, doc.original})
        EXPECT_EQ(r, Rect(0, 0, 640, 480));
    EXPECT_TRUE(doc.objects.objects.empty());
    EXPECT_FALSE(doc.selection.on);
    EXPECT_EQ(doc.backdrop.c.isOn, 0);
    EXPECT_EQ(doc.backdrop.padBL, 0);
    EXPECT_TRUE(doc.objectImages.isEmpty());
    EXPECT_TRUE(doc.openedURL.isEmpty());
    EXPECT_TRUE(doc.metadata.contains("timestamp"));
    // The history starts with the new document, so the first undo has nothing to go back to.
    EXPECT_EQ(doc.undo.states.size(), 1u);
    EXPECT_FALSE(doc.undo.canUndo());
}

TEST(Document, ASoftResetKeepsWhereTheImageCameFrom) {
    TestDocument t;
    Document& doc = t.doc;
    ASSERT_TRUE(doc.reset(filled(40, 30, Qt::red), false));
    doc.openedURL = "/tmp/shot.png";
    doc.metadata.insert("mode", "file");
    ASSERT_TRUE(doc.reset(filled(20, 15, Qt::red), true));
    EXPECT_EQ(doc.openedURL, "/tmp/shot.png");
    EXPECT_EQ(doc.metadata.value("mode"), "file");
}

TEST(Document, AnEmptyImageChangesNothing) {
    registerTestShapes();
    TestDocument t;
    Document& doc = t.doc;
    ASSERT_TRUE(doc.reset(filled(40, 30, Qt::red), false));
    addShape(doc, "ObjTestBox", Rect(1, 1, 5, 5));
    EXPECT_FALSE(doc.reset(QImage(), false));
    // Qt makes a null image when a side is zero, so this reaches reset as a second kind of empty
    // image.
    EXPECT_FALSE(doc.reset(filled(0, 10, Qt::red), false));
    EXPECT_EQ(doc.imgSource->size(), QSize(40, 30));
    EXPECT_EQ(doc.objects.objects.size(), 1u);
}

TEST(Document, WithoutAWindowItAnswersThroughThePlainView) {
    registerTestShapes();
    Document doc;
    EXPECT_FALSE(doc.hasView());
    // With no view set, the plain view takes its dpr from this scale, while zoom stays 1 and the
    // visible area keeps the full 200 by 100 pixels.
    doc.origin.scale = 2;
    ASSERT_TRUE(doc.reset(filled(200, 100, Qt::red), false));
    EXPECT_EQ(doc.view().dpr(), 2);
    EXPECT_EQ(doc.view().zoom(), 1);
    EXPECT_EQ(doc.view().visible(), Rect(0, 0, 200, 100));
    // Editing, undo and restore work with no editor showing the document.
    addShape(doc, "ObjTestBox", Rect(1, 1, 5, 5));
    doc.undo.record("");
    doc.undo.undo();
    EXPECT_TRUE(doc.objects.objects.empty());
    doc.undo.redo();
    EXPECT_EQ(doc.objects.objects.size(), 1u);
}

TEST(Document, AViewThatGoesLeavesThePlainView) {
    Document doc;
    {
        TestView view;
        doc.setView(&view);
        EXPECT_TRUE(doc.hasView());
        // Detach while the view still lives: it is destroyed at the end of this block, and the
        // document is asked again afterwards.
        doc.setView(nullptr);
    }
    EXPECT_FALSE(doc.hasView());
    EXPECT_EQ(doc.view().zoom(), 1);
}

TEST(ObjectState, NamesReadBackAndUnknownNamesAreRefused) {
    for (const char* name :
         {"creating", "unselected", "selected", "highlighted", "editing", "move", "tl-resize", "t-resize",
          "tr-resize", "l-resize", "r-resize", "bl-resize", "b-resize", "br-resize", "point-1", "point-12"}) {
        const auto state = ObjectState::fromName(name);
        ASSERT_TRUE(state) << name;
        EXPECT_EQ(state->name(), name);
    }
    // Near misses: a resize without a known edge, point numbers that are zero or no number, and a
    // capital letter.
    for (const char* name : {"", "default", "lens-resize", "-resize", "point-0", "point-x", "Selected"})
        EXPECT_FALSE(ObjectState::fromName(name)) << name;
    // One matching edge in the list is enough, and a state that is no resize matches none.
    EXPECT_TRUE(
        ObjectState::resize(ObjectState::Edge::BL).isResizeOf({ObjectState::Edge::L, ObjectState::Edge::BL}));
    EXPECT_FALSE(ObjectState(ObjectState::Move).isResizeOf({ObjectState::Edge::L}));
    EXPECT_FALSE(ObjectState::point(1) == ObjectState::point(2));
}
