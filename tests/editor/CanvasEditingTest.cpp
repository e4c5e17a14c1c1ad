// Annotation editing through the real canvas view: synthesised Qt mouse and key events in, the document's
// JSON out.
#include "editor/EditorWindowFixture.h"

#include "core/Settings.h"
#include "editor/Handlers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The rect of object i as stored in the objects list.
Rect storedRect(const QString& json, int i) {
    const QJsonArray list = QJsonDocument::fromJson(json.toUtf8()).array();
    const QJsonObject o = QJsonDocument::fromJson(list.at(i).toArray().at(1).toString().toUtf8()).object();
    return Rect::fromJson(o.value("rect")).value_or(Rect());
}

QString storedClass(const QString& json, int i) {
    return QJsonDocument::fromJson(json.toUtf8()).array().at(i).toArray().at(0).toString();
}

class CanvasEditingTest : public EditorWindowTest {
protected:
    void SetUp() override {
        EditorWindowTest::SetUp();
        snapping_ = Settings::shared().snappingMode();
        load();
        ASSERT_DOUBLE_EQ(framer().zoom.get(), 1);
    }
    void TearDown() override {
        Settings::shared().setSnappingMode(snapping_);
        EditorWindowTest::TearDown();
    }
    void arm(const QString& title) { win->selectTool(title); }
    int count() { return int(objects().objects.size()); }
    qint64 snapping_ = 2;
};

} // namespace

TEST_F(CanvasEditingTest, ArmedToolDrawsAnObjectAndStaysArmed) {
    arm("Rectangle (R)");
    EXPECT_EQ(objects().createOnClick, "ObjRectangle");
    drag({50, 50}, {150, 120});
    ASSERT_EQ(count(), 1);
    EXPECT_EQ(storedClass(json(), 0), "Glimra.ObjRectangle");
    EXPECT_EQ(storedRect(json(), 0), Rect(50, 50, 100, 70));
    EXPECT_EQ(objects().createOnClick, "ObjRectangle"); // continuous creation
    EXPECT_EQ(lastEvent("draw")->value("object"), "ObjRectangle");
    EXPECT_EQ(lastEvent("draw")->value("method"), "toolbar");
    EXPECT_EQ(session().handlers.mmode, Handlers::MouseMode::Default);
}

TEST_F(CanvasEditingTest, ShiftSquaresTheNewObject) {
    arm("Oval (O)");
    drag({100, 100}, {160, 120}, Qt::ShiftModifier);
    ASSERT_EQ(count(), 1);
    EXPECT_EQ(storedRect(json(), 0), Rect(100, 100, 60, 60));
}

TEST_F(CanvasEditingTest, AQuickClickLeavesNoObjectAndReturnsToTheSelectionTool) {
    arm("Rectangle (R)");
    click({200, 200});
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(objects().createOnClick, "");
}

TEST_F(CanvasEditingTest, HandlesResizeAndTheBodyMoves) {
    arm("Rectangle (R)");
    drag({50, 50}, {150, 120});
    arm("Crop/Select (V)"); // back to the selection tool; everything deselected
    ASSERT_EQ(objects().createOnClick, "");
    click({100, 80}); // inside an unfilled outline: nothing taken
    ASSERT_NE(objects().objects[0]->state.name(), "selected");
    click({100, 50}); // on the bottom edge: selects the object
    ASSERT_EQ(objects().objects[0]->state.name(), "selected");
    // The top-right handle sits outside the corner by half the line width and six pixels.
    drag({157, 127}, {177, 137});
    EXPECT_EQ(storedRect(json(), 0), Rect(50, 50, 120, 80));
    EXPECT_EQ(lastEvent("edit")->value("editType"), "tr-resize");
    drag({100, 50}, {110, 30}); // the outline
    EXPECT_EQ(storedRect(json(), 0), Rect(60, 30, 120, 80));
    EXPECT_EQ(lastEvent("edit")->value("editType"), "move");
    // Shift locks the move to its dominant axis.
    drag({100, 30}, {125, 20}, Qt::ShiftModifier);
    EXPECT_EQ(storedRect(json(), 0), Rect(85, 30, 120, 80));
}

TEST_F(CanvasEditingTest, OptionDragMovesACopyAndLeavesTheSource) {
    arm("Rectangle (R)");
    drag({50, 50}, {150, 120});
    arm("Crop/Select (V)");
    drag({100, 50}, {130, 50}, Qt::AltModifier);
    ASSERT_EQ(count(), 2);
    EXPECT_EQ(storedRect(json(), 0), Rect(50, 50, 100, 70));
    EXPECT_EQ(storedRect(json(), 1), Rect(80, 50, 100, 70));
    EXPECT_EQ(lastEvent("duplicate")->value("method"), "Opt+Drag");
    EXPECT_EQ(objects().active, 1);
}

TEST_F(CanvasEditingTest, ArrowKeysNudgeTheSelectedObject) {
    arm("Rectangle (R)");
    drag({50, 50}, {150, 120});
    ASSERT_EQ(objects().objects[0]->state.name(), "selected");
    key(Qt::Key_Right);
    EXPECT_EQ(storedRect(json(), 0), Rect(51, 50, 100, 70)); // dpr 1: one image pixel
    key(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(storedRect(json(), 0), Rect(51, 60, 100, 70));
    key(Qt::Key_Left, Qt::ControlModifier); // Command narrows from the right
    EXPECT_EQ(storedRect(json(), 0), Rect(51, 60, 99, 70));
}

TEST_F(CanvasEditingTest, SnappingGuidesShowWhileAnEdgeSnapsAndHideAfter) {
    Settings::shared().setSnappingMode(1);
    arm("Rectangle (R)");
    drag({20, 20}, {80, 60});
    arm("Oval (O)");
    drag({200, 20}, {240, 60});
    arm("Crop/Select (V)");
    auto& guides = objects().snapping.lsnap;
    // Drag the oval by its bottom edge left until its x1 lies 3 pixels right of the rectangle's right
    // edge (80).
    send(QEvent::MouseButtonPress, {220, 20}, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, {210, 20}, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, {103, 20}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(objects().objects[1]->rect.x1, 80);
    EXPECT_FALSE(guides[2]->isHidden());
    send(QEvent::MouseMove, {150, 20}, Qt::NoButton, Qt::LeftButton); // far from any edge
    EXPECT_TRUE(guides[2]->isHidden());
    // Command held: no snapping, no guides.
    send(QEvent::MouseMove, {103, 20}, Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(objects().objects[1]->rect.x1, 83);
    EXPECT_TRUE(guides[2]->isHidden());
    send(QEvent::MouseMove, {103, 20}, Qt::NoButton, Qt::LeftButton);
    EXPECT_FALSE(guides[2]->isHidden());
    send(QEvent::MouseButtonRelease, {103, 20}, Qt::LeftButton, Qt::NoButton);
    for (const auto& g : guides)
        EXPECT_TRUE(g->isHidden());
    EXPECT_EQ(storedRect(json(), 1).x1, 80);
}

TEST_F(CanvasEditingTest, SimilarSnappingIgnoresOtherKinds) {
    Settings::shared().setSnappingMode(2);
    arm("Rectangle (R)");
    drag({20, 20}, {80, 60});
    arm("Oval (O)");
    drag({200, 20}, {240, 60});
    arm("Crop/Select (V)");
    drag({220, 20}, {103, 20}); // by the oval's bottom edge
    EXPECT_EQ(storedRect(json(), 1).x1, 83);
}

TEST_F(CanvasEditingTest, TheTopmostObjectTakesTheClickAndLaterWinsAtEqualHeight) {
    addShape(doc, "ObjTestBox", Rect(50, 50, 100, 100));
    addShape(doc, "ObjTestBox", Rect(80, 80, 100, 100));
    objects().deselectAll();
    objects().objects[0]->layer->setZPosition(5);
    objects().objects[1]->layer->setZPosition(5);
    EXPECT_EQ(objects().mouse.getResponder(framer().imageToView({100, 100})), 1);
    objects().objects[0]->layer->setZPosition(6);
    EXPECT_EQ(objects().mouse.getResponder(framer().imageToView({100, 100})), 0);
    // An armed arrow tool draws over objects; an armed counter still picks them.
    objects().createOnClick = "ObjArrow";
    EXPECT_EQ(objects().mouse.getResponder(framer().imageToView({100, 100})), std::nullopt);
    objects().createOnClick = "ObjCounter";
    EXPECT_EQ(objects().mouse.getResponder(framer().imageToView({100, 100})), 0);
    objects().createOnClick.clear();
    // A click on the lower one raises it.
    click({60, 60});
    EXPECT_EQ(objects().active, 0);
    EXPECT_GT(objects().objects[0]->layer->zPosition(), objects().objects[1]->layer->zPosition());
}

TEST_F(CanvasEditingTest, DrawingBeyondTheImageGrowsTheCanvasAndUndoShrinksIt) {
    const Backdrop& b = doc.backdrop;
    arm("Rectangle (R)");
    drag({300, 100}, {450, 150}); // 50 px beyond the right edge of the 400 × 300 image
    ASSERT_EQ(count(), 1);
    // Automatic inset at scale 1: 20 px round the annotations, on every side once something sticks out.
    EXPECT_EQ(b.padCR, 50 + 20);
    EXPECT_EQ(b.padCT, 20);
    EXPECT_EQ(b.padCL, 20);
    EXPECT_EQ(b.padCB, 20);
    EXPECT_EQ(doc.canvasFrameWithCanvasPaddings(), Rect(-20, -20, 400 + 20 + 70, 300 + 40));
    doc.undo.undo();
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(doc.canvasFrameWithCanvasPaddings(), Rect(0, 0, 400, 300));
    doc.undo.redo();
    EXPECT_EQ(b.padCR, 70);
}

TEST_F(CanvasEditingTest, UndoAcrossACropPutsTheCropBackBeforeTheObjects) {
    arm("Rectangle (R)");
    drag({50, 50}, {150, 120});
    arm("Crop/Select (V)");
    // A crop, then the object moved partly off it: the history holds both.
    doc.crop = Rect(10, 10, 100, 100);
    doc.undo.record("");
    drag({100, 50}, {80, 50}); // by the bottom edge
    ASSERT_EQ(storedRect(json(), 0), Rect(30, 50, 100, 70));
    // Back to the full image without a record, as uncropping does, then one step back and forth: the
    // editor re-crops to the recorded rectangle and the object comes back where it was.
    doc.crop = Rect(0, 0, 400, 300);
    doc.undo.undo();
    doc.undo.redo();
    EXPECT_EQ(doc.crop, Rect(10, 10, 100, 100));
    EXPECT_EQ(framer().crop, Rect(10, 10, 100, 100));
    EXPECT_EQ(storedRect(json(), 0), Rect(30, 50, 100, 70));
    doc.undo.undo();
    EXPECT_EQ(doc.crop, Rect(10, 10, 100, 100)) << "the crop state before the move";
    EXPECT_EQ(storedRect(json(), 0), Rect(50, 50, 100, 70));
}
