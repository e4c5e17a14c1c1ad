// The tool-options bar and the colour picker in the real editor window: which controls a selected kind
// brings up, what they show of the object, and what clicks, drags and the colour dialog write to the
// object, the settings and the undo history.
#include "editor/EditorWindowFixture.h"

#include "core/Settings.h"
#include "editor/ColorPicker.h"
#include "editor/OptionsBar.h"
#include "ui/CtrlColorButton.h"
#include "ui/CtrlHelper.h"
#include "ui/CtrlTooltippedSegments.h"

#include "support/SpinUntil.h"
#include "support/WaitFor.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

namespace {

class OptionsBarTest : public EditorWindowTest {
protected:
    void SetUp() override {
        EditorWindowTest::SetUp();
        // A small kind under the highlighter's name: the picker keeps a custom colour of its own for it.
        registerTestShapes({"ObjTestBox", "ObjHighlighter"});
        load(400, 300);
        Settings& s = Settings::shared();
        for (const char* key : {"defaultColor", "customDrawingColor", "customHighlighterColor"})
            saved << s.getString(key, QString());
    }
    void TearDown() override {
        Settings& s = Settings::shared();
        int i = 0;
        for (const char* key : {"defaultColor", "customDrawingColor", "customHighlighterColor"})
            s.setString(saved.value(i++), key);
        registerTestShapes();
        EditorWindowTest::TearDown();
    }
    OptionsBar* bar() { return win->viewController->optionsBar; }
    CtrlHelper* panel() { return win->viewController->svEditor; }

    // Adds the object and selects it; the editor-mode switch brings the bar up for it.
    ProtoObject* pick(const QString& type, const Rect& r = Rect(100, 100, 80, 60)) {
        ProtoObject* o = objects().addObject(type, r);
        objects().select(int(objects().objects.size()) - 1);
        EXPECT_TRUE(spinUntil([&] { return panel()->isVisible() && objects().activeObj() == o; }, 2000));
        return o;
    }
    void clickSegment(CtrlTooltippedSegments* s, int i) {
        QTest::mouseClick(s, Qt::LeftButton, Qt::NoModifier, s->rectForSegment(i).center());
    }
    int undoStates() const { return int(doc.undo.states.size()); }
    // The drag's entry is recorded and no other can follow: no debounced record is pending any more.
    testing::AssertionResult oneEntryRecorded(int before) {
        auto settled = WaitFor::condition([&] { return undoStates() > before && !doc.undo.tmDebounce; },
                                          "the drag's undo entry");
        if (!settled) return settled;
        if (auto handled = WaitFor::xEventsHandled(); !handled) return handled;
        if (undoStates() == before + 1 && !doc.undo.tmDebounce) return testing::AssertionSuccess();
        return testing::AssertionFailure() << undoStates() - before << " entries for one drag";
    }

    QStringList saved;
};

// The names of the bar's controls that are shown.
QStringList shown(OptionsBar* b) {
    const QList<QPair<const char*, QWidget*>> all{{"size", b->sliderSize},
                                                  {"lineType", b->scLineType},
                                                  {"arrowType", b->scArrowType},
                                                  {"style", b->btnArrowStyle},
                                                  {"concealType", b->scConcealType},
                                                  {"color", b->btnColor},
                                                  {"rulerPixels", b->scRulerPixels},
                                                  {"transparency", b->btnTransparency},
                                                  {"gif", b->btnGIF},
                                                  {"fill", b->scFill},
                                                  {"shape", b->scShape},
                                                  {"text", b->scText},
                                                  {"correction", b->scShapeCorrection}};
    QStringList names;
    for (const auto& [name, w] : all)
        if (!w->isHidden()) names << name;
    return names;
}

} // namespace

TEST_F(OptionsBarTest, ASelectedKindBringsUpItsControlsWithItsValues) {
    struct Case {
        const char* kind;
        QStringList controls;
    };
    // The canvas is laid out while the bar is narrow, as when the editor first fits a screenshot.
    bar()->updateToolOptions("ObjHighlighter");
    win->resize(1010, 700);
    ASSERT_TRUE(spinUntil([&] { return win->viewController->width() > 1000; }, 2000));
    for (const Case& c :
         {Case{"ObjArrow", {"size", "arrowType", "style", "color"}},
          Case{"ObjOval", {"size", "color", "fill"}}, Case{"ObjRectangle", {"size", "color", "fill"}},
          Case{"ObjHighlighter", {"size", "color"}}, Case{"ObjLine", {"size", "lineType", "color"}},
          Case{"ObjCounter", {"size", "style", "color"}}, Case{"ObjConceal", {"size", "concealType"}},
          Case{"ObjSpotlight", {"size", "color", "shape"}}, Case{"ObjMagnifier", {"size", "color", "shape"}},
          Case{"ObjFreehand", {"size", "color", "correction"}}}) {
        SCOPED_TRACE(c.kind);
        objects().removeAllObjects();
        ProtoObject* o = pick(c.kind);
        ASSERT_NE(o, nullptr);
        o->setProperty("size", "5");
        o->setProperty("color", "#00AFEE");
        session().status.syncSelectedObjectUI();
        EXPECT_EQ(shown(bar()), c.controls);
        EXPECT_EQ(bar()->sliderSize->value(), 5);
        if (c.controls.contains("color")) {
            EXPECT_EQ(bar()->btnColor->backgroundColor.name(QColor::HexRgb).toUpper(), "#00AFEE");
        }
        // The bar grows to the left and stays whole inside the canvas.
        EXPECT_TRUE(win->viewController->rect().contains(panel()->geometry()))
            << panel()->x() << "+" << panel()->width() << " in " << win->viewController->width();
    }
    // With no object the shown controls read the first code, size 0 and black.
    objects().deselectAll();
    bar()->updateToolOptions("ObjArrow");
    EXPECT_EQ(bar()->scArrowType->selectedSegment(), 0);
    EXPECT_EQ(bar()->sliderSize->value(), 0);
    EXPECT_EQ(bar()->btnColor->backgroundColor, QColor(Qt::black));
    EXPECT_FALSE(bar()->btnArrowStyle->isEnabled());
    bar()->updateToolOptions("ObjImage");
    EXPECT_FALSE(bar()->btnTransparency->isChecked());
    EXPECT_TRUE(bar()->btnGIF->isVisibleTo(bar()));
}

TEST_F(OptionsBarTest, SegmentsWriteTheirCodesAndTheStyleButtonFollowsTheArrowType) {
    ProtoObject* arrow = pick("ObjArrow");
    arrow->setProperty("arrowType", "1");
    session().status.syncSelectedObjectUI();
    EXPECT_EQ(bar()->scArrowType->selectedSegment(), 2);
    EXPECT_FALSE(bar()->btnArrowStyle->isEnabled());
    const int before = undoStates();
    clickSegment(bar()->scArrowType, 1);
    EXPECT_EQ(arrow->getProperty("arrowType"), "4");
    EXPECT_TRUE(bar()->btnArrowStyle->isEnabled()) << "enabled at once";
    EXPECT_EQ(undoStates(), before + 1);
    EXPECT_EQ(lastEvent("edit")->value("method"), "toolbar");

    objects().removeAllObjects();
    ProtoObject* oval = pick("ObjOval");
    for (const auto& [segment, code] :
         QList<QPair<int, QString>>{{3, "100"}, {2, "40"}, {1, "0"}, {0, "-1"}}) {
        clickSegment(bar()->scFill, segment);
        EXPECT_EQ(oval->getProperty("fill"), code);
    }
}

TEST_F(OptionsBarTest, OneSliderDragIsOneUndoEntry) {
    ProtoObject* o = pick("ObjTestBox");
    o->setProperty("size", "0");
    session().status.syncSelectedObjectUI();
    QSlider* s = bar()->sliderSize;
    const int before = undoStates();
    // A drag of the handle from the left end to the right end.
    const int y = s->height() / 2;
    QTest::mousePress(s, Qt::LeftButton, Qt::NoModifier, QPoint(4, y));
    ASSERT_TRUE(s->isSliderDown());
    for (int x = 10; x <= s->width(); x += 10)
        QTest::mouseMove(s, QPoint(x, y));
    QTest::mouseRelease(s, Qt::LeftButton, Qt::NoModifier, QPoint(s->width() - 1, y));
    EXPECT_EQ(o->size, 7);
    ASSERT_TRUE(oneEntryRecorded(before));
}

TEST_F(OptionsBarTest, ASwatchColoursTheObjectAndBecomesTheDefaultColour) {
    ProtoObject* o = pick("ObjTestBox");
    Settings::shared().setString("#112233", "customDrawingColor");
    QTest::mouseClick(bar()->btnColor, Qt::LeftButton);
    ColorPicker* picker = bar()->colorPicker.get();
    ASSERT_TRUE(picker);
    ASSERT_TRUE(picker->popover->isVisible());
    ASSERT_EQ(picker->swatches.size(), 8);
    EXPECT_EQ(picker->swatches[3]->backgroundColor.name(), "#112233") << "the custom swatch";
    EXPECT_EQ(picker->swatches[0]->backgroundColor.name().toUpper(), "#00A490");
    EXPECT_EQ(picker->popover->size(), QSize(148, 118));
    // Swatch 5 sits in the upper row, second column.
    EXPECT_EQ(picker->swatches[5]->geometry(), QRect(14 + 32, 118 - (14 + 32 + 24 + 10) - 24, 24, 24));
    QTest::mouseClick(picker->swatches[5], Qt::LeftButton);
    EXPECT_FALSE(picker->popover->isVisible());
    EXPECT_EQ(o->getProperty("color"), "#7758EF");
    EXPECT_EQ(Settings::shared().getString("defaultColor", ""), "#7758EF");
    EXPECT_EQ(bar()->btnColor->backgroundColor.name().toUpper(), "#7758EF");
    // Opened again, the current colour is marked.
    QTest::mouseClick(bar()->btnColor, Qt::LeftButton);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(picker->swatches[i]->isChecked(), i == 5) << i;
    picker->popover->hide();
}

TEST_F(OptionsBarTest, TheColourDialogKeepsTheConsumersCustomColourAndOneDragIsOneUndoEntry) {
    struct Case {
        const char* kind;
        const char* written;
        const char* untouched;
        bool defaultChanges;
    };
    for (const Case& c : {Case{"ObjTestBox", "customDrawingColor", "customHighlighterColor", true},
                          Case{"ObjHighlighter", "customHighlighterColor", "customDrawingColor", false}}) {
        SCOPED_TRACE(c.kind);
        objects().removeAllObjects();
        Settings& s = Settings::shared();
        s.setString("#010101", "defaultColor");
        s.setString("#020202", c.untouched);
        ProtoObject* o = pick(c.kind);
        QTest::mouseClick(bar()->btnColor, Qt::LeftButton);
        ColorPicker* picker = bar()->colorPicker.get();
        QTest::mouseClick(picker->btnCustom, Qt::LeftButton);
        QColorDialog* dialog = picker->colorDialog();
        ASSERT_TRUE(dialog->isVisible());
        EXPECT_FALSE(picker->popover->isVisible());
        EXPECT_EQ(lastEvent("customColor")->value("object"), c.kind);
        const int before = undoStates();
        // A drag in the dialog: many colours, each shown at once.
        for (const char* colour : {"#102030", "#405060", "#708090"})
            dialog->setCurrentColor(QColor(colour));
        EXPECT_EQ(o->getProperty("color"), "#708090");
        EXPECT_EQ(s.getString(c.written, ""), "#708090");
        EXPECT_EQ(s.getString(c.untouched, ""), "#020202");
        EXPECT_EQ(s.getString("defaultColor", ""), c.defaultChanges ? "#708090" : "#010101");
        EXPECT_EQ(bar()->btnColor->backgroundColor.name(), "#708090");
        ASSERT_TRUE(oneEntryRecorded(before));
        dialog->hide();
        // Next time the fourth swatch shows the consumer's own custom colour.
        picker->setPalette(objects().activePalette(), c.kind);
        EXPECT_EQ(picker->swatches[3]->backgroundColor.name(), "#708090");
    }
}

TEST_F(OptionsBarTest, ControlOrAltClickGoesStraightToTheColourDialog) {
    pick("ObjTestBox");
    QTest::mouseClick(bar()->btnColor, Qt::LeftButton, Qt::ControlModifier);
    // The modifier of the click is read from the keyboard state, which a synthesised click sets too.
    ColorPicker* picker = bar()->colorPicker.get();
    ASSERT_TRUE(picker);
    if (QApplication::keyboardModifiers() & Qt::ControlModifier) {
        EXPECT_FALSE(picker->popover->isVisible());
        EXPECT_TRUE(picker->colorDialog()->isVisible());
    }
    bar()->editorPickColor(true);
    EXPECT_FALSE(picker->popover->isVisible());
    EXPECT_TRUE(picker->colorDialog()->isVisible());
    picker->colorDialog()->hide();
}

TEST_F(OptionsBarTest, ALongDragDimsTheBarOnceAndMouseUpBringsItBack) {
    pick("ObjTestBox");
    ASSERT_DOUBLE_EQ(panel()->targetOpacity, 1.0);
    // A drag that ends within 0.3 s never dims the bar: its mouse-up stops the dimming.
    session().muteOptionsBarSoon();
    ASSERT_TRUE(panel()->muteTimer && panel()->muteTimer->isActive());
    QTimer* dimming = panel()->muteTimer;
    session().unmuteOptionsBar();
    EXPECT_FALSE(dimming->isActive());
    EXPECT_FALSE(panel()->muteTimer);
    EXPECT_DOUBLE_EQ(panel()->targetOpacity, 1.0);
    // A longer one dims it once, however often the drag asks: a later ask leaves the running dimming as
    // it is.
    session().muteOptionsBarSoon();
    ASSERT_TRUE(panel()->muteTimer);
    ASSERT_TRUE(WaitFor::condition([&] { return panel()->muteTimer->remainingTime() < 250; },
                                   "the dimming's clock to move"));
    const int left = panel()->muteTimer->remainingTime();
    session().muteOptionsBarSoon();
    EXPECT_LE(panel()->muteTimer->remainingTime(), left) << "the second ask started the dimming again";
    ASSERT_TRUE(WaitFor::condition([&] { return panel()->targetOpacity == 0.35; }, "the bar to dim"));
    session().unmuteOptionsBar();
    EXPECT_DOUBLE_EQ(panel()->targetOpacity, 1.0);
}

TEST_F(OptionsBarTest, TheSizeKeysMoveTheSliderWithTheObject) {
    ProtoObject* o = pick("ObjTestBox");
    o->setProperty("size", "3");
    session().status.syncSelectedObjectUI();
    key(Qt::Key_BracketRight, Qt::ControlModifier, "]");
    EXPECT_EQ(o->size, 4);
    EXPECT_EQ(bar()->sliderSize->value(), 4);
    key(Qt::Key_BracketLeft, Qt::ControlModifier, "[");
    key(Qt::Key_BracketLeft, Qt::ControlModifier, "[");
    EXPECT_EQ(o->size, 2);
    EXPECT_EQ(bar()->sliderSize->value(), 2);
}
