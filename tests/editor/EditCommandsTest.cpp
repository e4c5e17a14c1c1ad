// The editing commands on a real document shown in the editor window: crop (Return), uncrop, the
// imprints, erase and the size rulers, each round-tripping through undo.
#include "editor/EditorWindowFixture.h"

#include "core/Settings.h"
#include "editor/EditCommands.h"
#include "ui/CtrlButton.h"
#include "ui/CtrlTooltippedSegments.h"

namespace {

class EditCommandsTest : public EditorWindowTest {
protected:
    void SetUp() override {
        EditorWindowTest::SetUp();
        Settings::shared().setRealPixels(false);
        load(400, 300);
    }
    void TearDown() override {
        doc.selection.waitForContrast();
        EditorWindowTest::TearDown();
    }
    void selectRect(const Rect& r) {
        doc.selection.setSelection(r);
        ASSERT_TRUE(doc.selection.on);
    }
    Rect objectRect(int i) { return doc.objects.objects.at(i)->rect; }
    QImage working() { return doc.imgPrecompiled.value_or(QImage()); }
};

TEST_F(EditCommandsTest, ReturnCropsToTheSelectionAndUndoBringsTheWholeImageBack) {
    doc.objects.addObject("ObjTestBox", Rect(150, 120, 20, 20));
    selectRect(Rect(150, 100, 100, 60));
    doc.undo.record("");
    key(Qt::Key_Return);
    // y down in the screenshot: 300 − (100 + 60) = 140.
    EXPECT_EQ(doc.crop, Rect(150, 140, 100, 60));
    EXPECT_EQ(doc.source, Rect(0, 0, 100, 60));
    EXPECT_EQ(working().size(), QSize(100, 60));
    EXPECT_EQ(working().pixelColor(10, 10), QColor(Qt::red)) << "the fixture's left half ends at x 200";
    EXPECT_EQ(working().pixelColor(99, 10), QColor(Qt::blue));
    EXPECT_EQ(objectRect(0), Rect(0, 20, 20, 20)) << "the object keeps its place on the picture";
    EXPECT_FALSE(doc.selection.on);
    EXPECT_EQ(lastEvent("crop")->value("width"), 100);

    doc.undo.undo();
    EXPECT_EQ(doc.crop, Rect(0, 0, 400, 300));
    EXPECT_EQ(working().size(), QSize(400, 300));
    EXPECT_EQ(objectRect(0), Rect(150, 120, 20, 20));
    EXPECT_TRUE(doc.selection.on) << "the selection comes back with the state before the crop";
    doc.undo.redo();
    EXPECT_EQ(doc.crop, Rect(150, 140, 100, 60));
    EXPECT_EQ(working().size(), QSize(100, 60));
}

TEST_F(EditCommandsTest, ASelectionDraggedBackwardsCropsTheSameRegion) {
    doc.selection.on = true;
    doc.selection.selection = Rect(200, 160, -100, -60);
    EditCommands::cropToSelection(session(), false);
    EXPECT_EQ(doc.crop, Rect(100, 140, 100, 60));
    EXPECT_EQ(doc.selection.selection, Rect(100, 100, 100, 60)) << "normalised";
}

TEST_F(EditCommandsTest, UncropRestoresObjectsAndLeavesTheFormerCropSelected) {
    doc.objects.addObject("ObjTestBox", Rect(150, 120, 20, 20));
    selectRect(Rect(100, 100, 100, 60));
    EditCommands::cropToSelection(session(), false);
    const int before = int(doc.undo.states.size());
    ASSERT_TRUE(EditCommands::uncrop(session()));
    EXPECT_EQ(doc.crop, Rect(0, 0, 400, 300));
    EXPECT_EQ(working().size(), QSize(400, 300));
    EXPECT_EQ(objectRect(0), Rect(150, 120, 20, 20));
    EXPECT_TRUE(doc.selection.on);
    EXPECT_EQ(doc.selection.selection, Rect(100, 100, 100, 60));
    EXPECT_EQ(int(doc.undo.states.size()), before + 1);
    // Not cropped: nothing to do, no entry, no event.
    const int events = eventCount("uncrop");
    EXPECT_FALSE(EditCommands::uncrop(session()));
    EXPECT_EQ(int(doc.undo.states.size()), before + 1);
    EXPECT_EQ(eventCount("uncrop"), events);
    doc.undo.undo();
    EXPECT_EQ(doc.crop, Rect(100, 140, 100, 60));
    EXPECT_EQ(objectRect(0), Rect(50, 20, 20, 20));
}

TEST_F(EditCommandsTest, AFailedCropLeavesCropImageAndObjectsAsTheyWere) {
    doc.objects.addObject("ObjTestBox", Rect(150, 120, 20, 20));
    EXPECT_FALSE(EditCommands::cropAbsolute(session(), Rect(350, 250, 100, 100))) << "beyond the screenshot";
    EXPECT_EQ(doc.crop, Rect(0, 0, 400, 300));
    EXPECT_EQ(working().size(), QSize(400, 300));
    // A selection that reaches past the image (set from outside, not clamped) does not crop either.
    doc.selection.on = true;
    doc.selection.selection = Rect(350, 100, 100, 60);
    EditCommands::cropToSelection(session(), false);
    EXPECT_EQ(doc.crop, Rect(0, 0, 400, 300));
    EXPECT_EQ(objectRect(0), Rect(150, 120, 20, 20)) << "objects move only with a crop that happened";
}

TEST_F(EditCommandsTest, ImprintEraseAndSizeRulersTurnTheSelectionIntoObjectsWithAnEntryEach) {
    struct Case {
        const char* what;
        std::function<void()> run;
        QStringList classes;
    };
    const Case cases[] = {
        {"imprint", [this] { EditCommands::imprintObject(session(), "ObjTestBox", 1, 0); }, {"ObjTestBox"}},
        {"erase", [this] { EditCommands::eraseSelection(session()); }, {"ObjConceal"}},
        {"size rulers", [this] { EditCommands::imprintSelectionSize(session()); }, {"ObjRuler", "ObjRuler"}},
    };
    for (const Case& c : cases) {
        selectRect(Rect(100, 100, 100, 60));
        doc.undo.record("");
        const int before = doc.undo.position;
        c.run();
        ASSERT_EQ(int(doc.objects.objects.size()), c.classes.size()) << c.what;
        for (int i = 0; i < c.classes.size(); ++i)
            EXPECT_EQ(doc.objects.objects[i]->typeName(), c.classes[i]) << c.what;
        if (c.classes == QStringList{"ObjConceal"}) {
            EXPECT_EQ(doc.objects.objects[0]->getProperty("concealType").value_or(""), "erase");
        }
        EXPECT_FALSE(doc.selection.on) << c.what;
        EXPECT_EQ(doc.undo.position, before + 1) << c.what << ": an entry of its own";
        doc.undo.undo();
        EXPECT_TRUE(doc.objects.objects.empty()) << c.what;
        EXPECT_TRUE(doc.selection.on) << c.what;
    }
}

TEST_F(EditCommandsTest, SizeRulersSitBesideTheSelectionInDevicePixels) {
    framer().dpr.set(2);
    doc.selection.on = true;
    doc.selection.selection = Rect(100, 100, 100, 50);
    EditCommands::imprintSelectionSize(session());
    ASSERT_EQ(doc.objects.objects.size(), 2u);
    EXPECT_EQ(objectRect(0), Rect(206, 100, 2, 50));
    EXPECT_EQ(objectRect(1), Rect(100, 92, 100, 2));
}

TEST_F(EditCommandsTest, TheSelectionControlsOfTheTitleBarActOnTheSelection) {
    const auto press = [this](int segment) {
        QTest::mouseClick(win->scSelectionButtons, Qt::LeftButton, {},
                          win->scSelectionButtons->rectForSegment(segment).center());
    };
    selectRect(Rect(100, 100, 40, 40));
    QTest::qWait(300); // the title bar switches to the selection controls
    ASSERT_TRUE(win->scSelectionButtons->isVisible());
    press(1); // expand: ten points on every side
    EXPECT_EQ(doc.selection.selection, Rect(90, 90, 60, 60));
    EXPECT_EQ(lastEvent("cutterMoveResize")->value("method"), "toolbar");
    selectRect(Rect(0, 0, 400, 300));
    press(1);
    EXPECT_EQ(doc.selection.selection, Rect(0, 0, 400, 300)) << "the whole image stays the whole image";
    const int before = doc.undo.position;
    press(4); // erase
    ASSERT_EQ(doc.objects.objects.size(), 1u);
    EXPECT_EQ(doc.objects.objects[0]->typeName(), "ObjConceal");
    EXPECT_EQ(doc.undo.position, before + 1);
    EXPECT_EQ(lastEvent("erase")->value("method"), "toolbar:erase");
    selectRect(Rect(100, 100, 100, 60));
    QTest::qWait(300);
    QTest::mouseClick(win->btnCrop, Qt::LeftButton);
    EXPECT_EQ(doc.crop, Rect(100, 140, 100, 60));
    EXPECT_EQ(lastEvent("crop")->value("method"), "toolbar");
}

TEST_F(EditCommandsTest, ACropRaisesTheZoomToAtLeastFullSizeWithinWhatFits) {
    struct Case {
        double before, after;
    } const cases[] = {{0.5, 1.0}, {2.0, 2.0}};
    for (const Case& c : cases) {
        ASSERT_TRUE(loadScreenshot(*win, fixtureImage(400, 300)));
        framer().zoom.set(c.before);
        selectRect(Rect(100, 100, 100, 60)); // fits at far more than 200 % in the window
        EditCommands::cropToSelection(session(), false);
        EXPECT_DOUBLE_EQ(framer().zoom.get(), c.after) << c.before;
    }
}

} // namespace
