// The editing commands on a real document shown in the editor window: crop (Return), uncrop, the
// imprints, erase, the size rulers and the cut-out, each round-tripping through undo.
#include "editor/EditorWindowFixture.h"

#include "core/Settings.h"
#include "document/ObjImage.h"
#include "editor/EditCommands.h"
#include "support/SpinUntil.h"
#include "support/WaitFor.h"
#include "ui/NotificationView.h"
#include "ui/Notifier.h"

#include <QLabel>

#include "ui/CtrlButton.h"
#include "ui/CtrlTooltippedSegments.h"
#include <QPainter>

namespace {

// Base fixture for the editing tests. Each one starts with a 400 × 300 picture, red left of x 200
// and blue right of it, shown in a window. Selection and object rects count y upwards from the
// bottom of the current crop, while doc.crop counts y downwards in the whole screenshot, so the
// expected numbers change between the two.
class EditCommandsTest : public EditorWindowTest {
protected:
    void SetUp() override {
        EditorWindowTest::SetUp();
        // The settings object is shared by the whole process, so a value left by another test
        // would carry over without this.
        Settings::shared().setRealPixels(false);
        load(400, 300);
    }
    void TearDown() override {
        // The selection's contrast work has to end before the base class destroys the window.
        doc.selection.waitForContrast();
        EditorWindowTest::TearDown();
    }
    // A failed ASSERT returns only from this helper: the failure is recorded, but the calling test
    // runs on.
    void selectRect(const Rect& r) {
        doc.selection.setSelection(r);
        ASSERT_TRUE(doc.selection.on);
    }
    Rect objectRect(int i) { return doc.objects.objects.at(i)->rect; }
    // With no working image this yields a null QImage, so a size check fails normally instead of
    // reading an empty optional.
    QImage working() { return doc.imgPrecompiled.value_or(QImage()); }
};

TEST_F(EditCommandsTest, ReturnCropsToTheSelectionAndUndoBringsTheWholeImageBack) {
    doc.objects.addObject("ObjTestBox", Rect(150, 120, 20, 20));
    selectRect(Rect(150, 100, 100, 60));
    // Puts the state with the selection on into the history. The undo below returns to this entry,
    // which is why the selection is expected back.
    doc.undo.record("");
    key(Qt::Key_Return);
    // y down in the screenshot: 300 − (100 + 60) = 140.
    EXPECT_EQ(doc.crop, Rect(150, 140, 100, 60));
    EXPECT_EQ(doc.source, Rect(0, 0, 100, 60));
    EXPECT_EQ(working().size(), QSize(100, 60));
    // The crop starts at image x 150, so the colour border at x 200 lies at x 50 in the result:
    // pixel 10 is image x 160 (red) and pixel 99 is image x 249 (blue).
    EXPECT_EQ(working().pixelColor(10, 10), QColor(Qt::red)) << "the fixture's left half ends at x 200";
    EXPECT_EQ(working().pixelColor(99, 10), QColor(Qt::blue));
    // The object moves by the selection's origin: 150 − 150 = 0 and 120 − 100 = 20.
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
    // Written straight into the fields so that the negative size stays. It spans x 100–200 and y
    // 100–160, so the crop's top is 300 − 160 = 140.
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
    // The former crop is turned back to y up: 300 − (140 + 60) = 100.
    EXPECT_EQ(doc.selection.selection, Rect(100, 100, 100, 60));
    EXPECT_EQ(int(doc.undo.states.size()), before + 1);
    // Not cropped: nothing to do, no entry, no event.
    const int events = eventCount("uncrop");
    EXPECT_FALSE(EditCommands::uncrop(session()));
    EXPECT_EQ(int(doc.undo.states.size()), before + 1);
    EXPECT_EQ(eventCount("uncrop"), events);
    doc.undo.undo();
    EXPECT_EQ(doc.crop, Rect(100, 140, 100, 60));
    // Undoing the uncrop returns to cropped coordinates: 150 − 100 = 50 and 120 − 100 = 20.
    EXPECT_EQ(objectRect(0), Rect(50, 20, 20, 20));
}

TEST_F(EditCommandsTest, AFailedCropLeavesCropImageAndObjectsAsTheyWere) {
    doc.objects.addObject("ObjTestBox", Rect(150, 120, 20, 20));
    // Both far edges lie outside: 350 + 100 = 450 is over 400, and 250 + 100 = 350 is over 300.
    EXPECT_FALSE(EditCommands::cropAbsolute(session(), Rect(350, 250, 100, 100))) << "beyond the screenshot";
    EXPECT_EQ(doc.crop, Rect(0, 0, 400, 300));
    EXPECT_EQ(working().size(), QSize(400, 300));
    // A selection that reaches past the image (set from outside, not clamped) does not crop either.
    doc.selection.on = true;
    // Only the right edge is too far here (450 over 400); the height fits.
    doc.selection.selection = Rect(350, 100, 100, 60);
    EditCommands::cropToSelection(session(), false);
    EXPECT_EQ(doc.crop, Rect(0, 0, 400, 300));
    EXPECT_EQ(objectRect(0), Rect(150, 120, 20, 20)) << "objects move only with a crop that happened";
}

TEST_F(EditCommandsTest, ImprintEraseAndSizeRulersTurnTheSelectionIntoObjectsWithAnEntryEach) {
    // One row per command: a label for failure messages, the call itself, and the class names of
    // the objects it must leave, in list order.
    struct Case {
        const char* what;
        std::function<void()> run;
        QStringList classes;
    };
    const Case cases[] = {
        {"imprint", [this] { EditCommands::imprintObject(session(), ObjectKind::Rectangle, 15, 0); }, {"ObjRectangle"}},
        {"erase", [this] { EditCommands::eraseSelection(session()); }, {"ObjConceal"}},
        {"size rulers", [this] { EditCommands::imprintSelectionSize(session()); }, {"ObjRuler", "ObjRuler"}},
    };
    // Each round ends with an undo that empties the object list, so the next command starts
    // without objects.
    for (const Case& c : cases) {
        selectRect(Rect(100, 100, 100, 60));
        // Records the fresh selection first, so that the undo at the end of the round has a state
        // with the selection on to return to.
        doc.undo.record("");
        const int before = doc.undo.position;
        c.run();
        // An ASSERT, because the loop below indexes the list by the expected count.
        ASSERT_EQ(int(doc.objects.objects.size()), c.classes.size()) << c.what;
        for (int i = 0; i < c.classes.size(); ++i)
            EXPECT_EQ(doc.objects.objects[i]->typeName(), c.classes[i]) << c.what;
        // The class name alone does not tell an erase from another kind of conceal; the
        // concealType property does.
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
    // The first ruler measures the height: the selection's right edge is 100 + 100 = 200, and the
    // ruler starts 6 further on, 2 wide.
    EXPECT_EQ(objectRect(0), Rect(206, 100, 2, 50));
    // The second measures the width. It lies below the selection with the same gap: 100 − 6 − 2 =
    // 92.
    EXPECT_EQ(objectRect(1), Rect(100, 92, 100, 2));
}

TEST_F(EditCommandsTest, TheSelectionControlsOfTheTitleBarActOnTheSelection) {
    // Clicks the middle of a segment given by its index, as a user would, so the button's wiring
    // is tested along with the command.
    const auto press = [this](int segment) {
        QTest::mouseClick(win->scSelectionButtons, Qt::LeftButton, {},
                          win->scSelectionButtons->rectForSegment(segment).center());
    };
    selectRect(Rect(100, 100, 40, 40));
    // The controls need not be visible as soon as the selection is set, so the test waits before
    // it clicks.
    ASSERT_TRUE(WaitFor::condition([&] { return win->scSelectionButtons->isVisible(); },
                                   "the title bar's selection controls"));
    ASSERT_TRUE(win->scSelectionButtons->isVisible());
    press(1); // expand: ten points on every side
    // 100 − 10 = 90 for the origin and 40 + 2 × 10 = 60 for the size.
    EXPECT_EQ(doc.selection.selection, Rect(90, 90, 60, 60));
    EXPECT_EQ(lastEvent("cutterMoveResize")->value("method"), "toolbar");
    selectRect(Rect(0, 0, 400, 300));
    press(1);
    // Without a limit at the image's edges this would be (−10, −10, 420, 320).
    EXPECT_EQ(doc.selection.selection, Rect(0, 0, 400, 300)) << "the whole image stays the whole image";
    const int before = doc.undo.position;
    press(4); // erase
    ASSERT_EQ(doc.objects.objects.size(), 1u);
    EXPECT_EQ(doc.objects.objects[0]->typeName(), "ObjConceal");
    EXPECT_EQ(doc.undo.position, before + 1);
    EXPECT_EQ(lastEvent("erase")->value("method"), "toolbar:erase");
    // The erase used up the whole-image selection, so the crop button needs a new one.
    selectRect(Rect(100, 100, 100, 60));
    ASSERT_TRUE(WaitFor::condition([&] { return win->scSelectionButtons->isVisible(); },
                                   "the title bar's selection controls"));
    QTest::mouseClick(win->btnCrop, Qt::LeftButton);
    EXPECT_EQ(doc.crop, Rect(100, 140, 100, 60));
    EXPECT_EQ(lastEvent("crop")->value("method"), "toolbar");
}

TEST_F(EditCommandsTest, ACropRaisesTheZoomToAtLeastFullSizeWithinWhatFits) {
    struct Case {
        double before, after;
    } const cases[] = {{0.5, 1.0}, {2.0, 2.0}};
    for (const Case& c : cases) {
        // The previous round left the document cropped, so each round loads a new picture.
        ASSERT_TRUE(loadScreenshot(*win, fixtureImage(400, 300)));
        // Set after the load, so that the starting zoom does not depend on what loading does to
        // it.
        framer().zoom.set(c.before);
        selectRect(Rect(100, 100, 100, 60)); // fits at far more than 200 % in the window
        EditCommands::cropToSelection(session(), false);
        EXPECT_DOUBLE_EQ(framer().zoom.get(), c.after) << c.before;
    }
}

// A white page with a red square (image x 180–219, y up 130–169): the subject a cut-out finds.
QImage pageWithSquare() {
    QImage img(400, 300, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    // QPainter counts y from the top, so the square's upper edge at y up 170 becomes 300 − 170 =
    // 130.
    p.fillRect(180, 300 - 170, 40, 40, Qt::red);
    return img;
}

// Fixture for the cut-out, which works in two stages: the click erases the region at once, and the
// image object arrives later from a worker. Tests have to run the event loop before they look for
// that image.
class CutoutTest : public EditCommandsTest {
protected:
    void SetUp() override {
        // Has to come first: the base class registers the test shapes, and the registration below
        // replaces one of them.
        EditCommandsTest::SetUp();
        // The real image kind, as the program registers it, in place of the fixture's stand-in.
        ObjectRegistry::registerType(
            ObjectKind::Image, [](ObjectHandlers* parent, const LayerPtr& layer, const LayerPtr& controls) {
                return std::make_unique<ObjImage>(parent, layer, controls);
            });
        ASSERT_TRUE(loadScreenshot(*win, pageWithSquare()));
        QApplication::processEvents();
        // The notifier is shared between tests, so a notice still showing would upset the checks
        // for "hidden".
        Notifier::shared().hideNow();
    }
    void TearDown() override {
        Notifier::shared().hideNow();
        EditCommandsTest::TearDown();
    }
    // A selection dragged with the mouse, then the title bar's cut-out segment clicked.
    void cutOutBy(QPointF from, QPointF to) {
        selectBy(from, to);
        clickCutout();
    }
    void selectBy(QPointF from, QPointF to) {
        // Both positions are worked out before the press, so the path stays straight even if the
        // view changes during the drag.
        const QPointF a = at(from), b = at(to);
        sendAt(QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
        for (int i = 1; i <= 4; ++i) {
            // The window's input code reads this manual clock, so without the step the whole drag
            // would take no time.
            clock.advance(0.1);
            // Four equal steps, the last exactly on the end point: from x 150 to 250 the moves
            // fall on 175, 200, 225 and 250.
            sendAt(QEvent::MouseMove, a + (b - a) * i / 4, Qt::NoButton, Qt::LeftButton);
        }
        sendAt(QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton);
        ASSERT_TRUE(doc.selection.on);
        ASSERT_TRUE(WaitFor::condition([&] { return win->scSelectionButtons->isVisible(); },
                                       "the title bar's selection controls"));
    }
    void clickCutout() {
        ASSERT_TRUE(win->scSelectionButtons->isVisible());
        QTest::mouseClick(win->scSelectionButtons, Qt::LeftButton, {},
                          win->scSelectionButtons->rectForSegment(5).center());
    }
    // False when there is no notice view at all, so it can be called at any time.
    static bool noticeSays(const QString& title) {
        const NotificationView* v = Notifier::shared().view();
        return v && v->header()->text() == title;
    }
    // Returns the first image object, or null while the worker's answer is outstanding. The
    // document owns the object, so fetch it again after an undo or redo.
    ObjImage* cutoutObject() {
        for (const auto& o : doc.objects.objects)
            if (auto* img = dynamic_cast<ObjImage*>(o.get())) return img;
        return nullptr;
    }
};

TEST_F(CutoutTest, TheSubjectUnderTheSelectionLandsAsAnImageOverTheErasedRegionAndUndoesAsOne) {
    selectBy({150, 100}, {250, 200});
    // Taken between the selection and the click, so entries made by the drag do not count. This is
    // why cutOutBy is not used here.
    const int before = doc.undo.position;
    clickCutout();
    EXPECT_FALSE(doc.selection.on);
    // At least one, not exactly one: this check leaves open whether the image has already followed
    // the erase.
    ASSERT_GE(doc.objects.objects.size(), 1u);
    EXPECT_EQ(doc.objects.objects[0]->getProperty("concealType").value_or(""), "erase")
        << "the region is erased at once";
    EXPECT_EQ(lastEvent("draw")->value("object"), "cutout");
    EXPECT_EQ(lastEvent("draw")->value("method"), "toolbar");
    EXPECT_EQ(lastEvent("draw")->value("width").toDouble(), 100.0);

    ASSERT_TRUE(spinUntil([this] { return cutoutObject() != nullptr; }, 10000));
    ObjImage* cut = cutoutObject();
    EXPECT_EQ(cut->rect, Rect(150, 100, 100, 100));
    EXPECT_EQ(cut->size, 0);
    const QImage pixels = cut->image();
    ASSERT_EQ(pixels.size(), QSize(100, 100));
    // In the cut's own pixels the square covers 30–69 both ways (180 − 150 = 30), so (2, 2) and
    // (97, 50) are page and (50, 50) is square.
    EXPECT_EQ(qAlpha(pixels.pixel(2, 2)), 0) << "the page around the square is gone";
    EXPECT_EQ(qAlpha(pixels.pixel(97, 50)), 0);
    EXPECT_EQ(pixels.pixelColor(50, 50), QColor(Qt::red)) << "the square stays";
    EXPECT_EQ(doc.undo.position, before + 1) << "erase and cut-out are one step";
    EXPECT_EQ(Notifier::shared().state(), "hidden") << "a cut-out that removed something says nothing";

    // On the canvas: the square where it was, the page around it erased under the transparent cut.
    const QImage shown = win->viewController->shotView->grab().toImage();
    EXPECT_EQ(shown.pixelColor(at({200, 150}).toPoint()), QColor(Qt::red));

    doc.undo.undo();
    EXPECT_TRUE(doc.objects.objects.empty()) << "one undo takes the erase and the cut-out away";
    doc.undo.redo();
    ASSERT_EQ(doc.objects.objects.size(), 2u);
    // Looked up anew, since the object behind the earlier pointer was taken out by the undo.
    ASSERT_NE(cutoutObject(), nullptr);
    EXPECT_EQ(cutoutObject()->image().pixelColor(50, 50), QColor(Qt::red));
}

TEST_F(CutoutTest, ASelectionWithNothingToRemoveIsPlacedAsItIsWithANotice) {
    // Four colour bands from top to bottom: every colour runs along the border and through the middle.
    QImage bands(400, 300, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&bands);
    const QColor colors[] = {Qt::red, Qt::darkGreen, Qt::blue, Qt::yellow};
    for (int i = 0; i < 4; ++i)
        p.fillRect(i * 100, 0, 100, 300, colors[i]);
    // Painting has to end before the image is handed over and shared.
    p.end();
    ASSERT_TRUE(loadScreenshot(*win, bands));
    QApplication::processEvents();
    cutOutBy({50, 50}, {350, 250});
    ASSERT_TRUE(spinUntil([this] { return cutoutObject() != nullptr; }, 10000));
    const QImage pixels = cutoutObject()->image();
    ASSERT_EQ(pixels.size(), QSize(300, 200));
    // Adding 50 gives image x 75, 150, 250 and 325, one in each band of 100.
    const int inBand[] = {25, 100, 200, 275}; // the piece starts at image x 50
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pixels.pixelColor(inBand[i], 100), colors[i]) << i;
    EXPECT_NE(Notifier::shared().state(), "hidden");
    EXPECT_TRUE(noticeSays("No background found"));
}

TEST_F(CutoutTest, ACutOutArrivingAfterACropLandsOnItsPlaceOnThePicture) {
    cutOutBy({150, 100}, {250, 200});
    selectRect(Rect(100, 50, 200, 200)); // cropped before the worker's answer is delivered
    EditCommands::cropToSelection(session(), false);
    ASSERT_TRUE(spinUntil([this] { return cutoutObject() != nullptr; }, 10000));
    // The place is moved by the crop's origin: 150 − 100 = 50 and 100 − 50 = 50.
    EXPECT_EQ(cutoutObject()->rect, Rect(50, 50, 100, 100));
    EXPECT_EQ(doc.objects.objects[0]->rect, Rect(50, 50, 100, 100)) << "the erase moved the same way";
}

TEST_F(CutoutTest, ACutOutArrivingForAReplacedScreenshotIsDropped) {
    cutOutBy({150, 100}, {250, 200});
    ASSERT_TRUE(loadScreenshot(*win, fixtureImage(400, 300))); // before the worker's answer is delivered
    // Without this wait the checks below could pass merely because the answer had not come yet.
    ASSERT_TRUE(WaitFor::backgroundWorkDone());
    EXPECT_EQ(cutoutObject(), nullptr);
    EXPECT_TRUE(doc.objects.objects.empty());
}

} // namespace
