// The live ruler through the real editor window: the pointer moved over the canvas, an arrow key held,
// the measured segment and its label read back, the guide and the imprint, and the ruler annotation it
// leaves (label text, clamps, flip, drags, units, records and pixels).
#include "editor/EditorWindowFixture.h"

#include "core/Settings.h"
#include "document/ObjLine.h"
#include "document/ObjRuler.h"
#include "editor/OptionsBar.h"
#include "export/Exporter.h"
#include "ui/CtrlHelper.h"
#include "ui/CtrlTooltippedSegments.h"

#include "support/SpinUntil.h"

#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace {

// Bands across the image: red up to x 100, white to 200, blue to 300, green beyond; a black column at
// x 350. The white band is black from y 51 up, with a soft step between: one light grey row at y 50.
QImage bandsImage() {
    QImage img(400, 300, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.fillRect(0, 0, 100, 300, Qt::red);
    p.fillRect(100, 0, 100, 300, Qt::white);
    p.fillRect(200, 0, 100, 300, Qt::blue);
    p.fillRect(300, 0, 100, 300, Qt::green);
    p.fillRect(350, 0, 1, 300, Qt::black);
    p.fillRect(100, 300 - 1 - 50, 100, 1, QColor(245, 245, 245)); // rows from the top
    // Rows 0 to 248 from the top are y 299 down to 51, so 249 rows turn black, above the grey row
    // at y 50 and the white left at y 0 to 49.
    p.fillRect(100, 0, 100, 300 - 1 - 50, Qt::black);
    return img;
}

// Each test starts with bandsImage at zoom 1 and pixel ratio 1 and with the real pixels setting
// off, so lengths equal image pixels and live labels read in points.
class RulerCanvasTest : public EditorWindowTest {
protected:
    void SetUp() override {
        EditorWindowTest::SetUp();
        realPixels_ = Settings::shared().getBool("realPixels", false);
        Settings::shared().setRealPixels(false);
        show(bandsImage());
    }
    void TearDown() override {
        releaseAll();
        Settings::shared().setRealPixels(realPixels_);
        EditorWindowTest::TearDown();
    }
    void show(const QImage& img) {
        ASSERT_TRUE(loadScreenshot(*win, img));
        QApplication::processEvents();
        // A failed check here returns from show only; when show runs inside SetUp, GoogleTest then
        // skips the test body.
        ASSERT_DOUBLE_EQ(framer().zoom.get(), 1);
        ASSERT_DOUBLE_EQ(framer().dpr.get(), 1);
    }
    Ruler& ruler() { return session().ruler; }
    void moveTo(QPointF image) { sendAt(QEvent::MouseMove, at(image), Qt::NoButton, Qt::NoButton); }
    // A key pressed and held (no release).
    void hold(int qtKey, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // Only the press is sent; the key is noted so that a later releaseAll, at the latest in
        // TearDown, sends its release.
        QKeyEvent down(QEvent::KeyPress, qtKey, mods);
        QApplication::sendEvent(win.get(), &down);
        held_.push_back(qtKey);
    }
    void releaseAll() {
        for (int k : held_) {
            QKeyEvent up(QEvent::KeyRelease, k, Qt::NoModifier);
            QApplication::sendEvent(win.get(), &up);
        }
        held_.clear();
    }
    void measureAt(QPointF image, int qtKey, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // Releasing first keeps an earlier key from choosing the direction, and the pointer is in
        // place before the press so that the measurement starts there. The move in between finds
        // no ruler key held, which also returns the sensitivity to its default.
        releaseAll();
        moveTo(image);
        hold(qtKey, mods);
    }
    void wheel(int notches) {
        const QPointF w = at({150, 150});
        // One event goes out per notch, with 120 as Qt's angle for a single notch; a negative
        // count turns the wheel the other way and 0 sends nothing.
        for (int i = 0; i < std::abs(notches); ++i) {
            QWheelEvent e(w, global(w), QPoint(), QPoint(0, notches > 0 ? 120 : -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(view, &e);
        }
    }
    ObjRuler* rulerObject(int i = 0) {
        return dynamic_cast<ObjRuler*>(objects().objects.at(size_t(i)).get());
    }
    QImage compiled() { return *Exporter::compileImage(doc, false); }
    // Tests count y from the bottom while QImage counts from the top: in a 300-high image y 51 is
    // row 248.
    static QColor pixel(const QImage& img, int x, int y) { return img.pixelColor(x, img.height() - 1 - y); }

    std::vector<int> held_;
    bool realPixels_ = false;
};

} // namespace

TEST_F(RulerCanvasTest, ArrowKeysMeasureTheRunOfColourUnderThePointer) {
    struct Case {
        const char* what;
        QPointF at;
        int key;
        Qt::KeyboardModifiers mods;
        Rect want;
    };
    // An arrow picks the axis, not a side, and the run grows both ways from the pointer. In the
    // first case x 150 lies in the black part of the middle band, so the run stops at red and at
    // blue: 100 to 200. With Shift those two edges are passed, and the next stops are the border
    // at 0 and green at 300. For the soft step, white 255 to grey 245 is too weak, so y 50 still
    // belongs to the run and black at 51 ends it, giving 51.
    const Case cases[] = {
        {"white band, left arrow", {150, 150}, Qt::Key_Left, Qt::NoModifier, Rect(100, 150, 100, 0)},
        {"the 2 key is horizontal too", {250, 150}, Qt::Key_2, Qt::NoModifier, Rect(200, 150, 100, 0)},
        {"a one-pixel column gives 1", {350, 150}, Qt::Key_Right, Qt::NoModifier, Rect(350, 150, 1, 0)},
        {"Shift passes one edge each side, the border ends it",
         {150, 150},
         Qt::Key_Left,
         Qt::ShiftModifier,
         Rect(0, 150, 300, 0)},
        {"vertical in a uniform band gives the full height",
         {50, 150},
         Qt::Key_Up,
         Qt::NoModifier,
         Rect(50, 0, 0, 300)},
        {"down the black top of the white band",
         {150, 150},
         Qt::Key_Down,
         Qt::NoModifier,
         Rect(150, 51, 0, 249)},
        {"a soft step ends the run at its stronger second step",
         {150, 20},
         Qt::Key_Up,
         Qt::NoModifier,
         Rect(150, 0, 0, 51)},
    };
    for (const Case& c : cases) {
        measureAt(c.at, c.key, c.mods);
        EXPECT_TRUE(ruler().on) << c.what;
        EXPECT_EQ(ruler().rect, c.want) << c.what;
        // A segment has size 0 across its axis, so the larger side is its length, in image pixels.
        EXPECT_EQ(ruler().value, std::max(c.want.width, c.want.height)) << c.what;
        EXPECT_FALSE(ruler().layer->isHidden()) << c.what;
    }
}

TEST_F(RulerCanvasTest, AUniformImageMeasuresItsWholeWidthAndHeight) {
    QImage white(400, 300, QImage::Format_ARGB32_Premultiplied);
    white.fill(Qt::white);
    show(white);
    measureAt({123, 77}, Qt::Key_Right);
    EXPECT_EQ(ruler().rect, Rect(0, 77, 400, 0));
    EXPECT_EQ(ruler().text, "400pt");
    // The 1 key stands for vertical as 2 does for horizontal. No edge exists, so the run reaches
    // both borders, 0 and 300.
    measureAt({123, 77}, Qt::Key_1);
    EXPECT_EQ(ruler().rect, Rect(123, 0, 0, 300));
}

TEST_F(RulerCanvasTest, TheLatestKeyDecidesTheDirectionAndForgetsTheOtherGroup) {
    moveTo({150, 150});
    hold(Qt::Key_Left);
    EXPECT_FALSE(ruler().vertical);
    // Left is still down, as no release was sent; pressing Up must drop it from the held keys,
    // otherwise both directions would be asked for at once.
    hold(Qt::Key_Up);
    EXPECT_TRUE(ruler().vertical);
    EXPECT_FALSE(session().keys.isPressed(123));
    EXPECT_TRUE(session().keys.isPressed(126));
    EXPECT_EQ(ruler().rect, Rect(150, 51, 0, 249));
}

TEST_F(RulerCanvasTest, TheWheelTunesTheSensitivityFromNoEdgeToEveryChange) {
    measureAt({150, 150}, Qt::Key_Left);
    wheel(20); // 23.54, held at 20: no step reaches the threshold
    EXPECT_DOUBLE_EQ(ruler().sensitivity, 20);
    // The move makes the ruler measure with the new threshold. The run now crosses every band and
    // the column at x 350, from border to border.
    moveTo({151, 150});
    EXPECT_EQ(ruler().rect, Rect(0, 150, 400, 0));
    wheel(-30);
    EXPECT_DOUBLE_EQ(ruler().sensitivity, 0);
    moveTo({150, 150});
    EXPECT_EQ(ruler().rect, Rect(100, 150, 100, 0));
    releaseAll();
    moveTo({152, 150}); // no ruler key held: off, and the sensitivity back to its default
    EXPECT_FALSE(ruler().on);
    EXPECT_DOUBLE_EQ(ruler().sensitivity, Ruler::kDefaultSensitivity);
}

TEST_F(RulerCanvasTest, LabelsReadPixelsOrPointsOfTheDisplay) {
    struct Case {
        bool realPixels;
        double dpr;
        double distance;
        const char* want;
    };
    const Case cases[] = {{true, 2, 37, "37px"},     {false, 2, 75, "37.5pt"}, {false, 2, 74, "37pt"},
                          {false, 2, 121, "60.5pt"}, {false, 1, 120, "120pt"}, {true, 1, 120, "120px"}};
    for (const Case& c : cases) {
        Settings::shared().setRealPixels(c.realPixels);
        framer().dpr.set(c.dpr);
        // Points divide the distance by the ratio and drop an empty fraction, 75 / 2 = 37.5 but 74
        // / 2 = 37, while pixels ignore the ratio. The value keeps the undivided distance.
        ruler().format(c.distance);
        EXPECT_EQ(ruler().text, c.want) << c.distance;
        EXPECT_EQ(ruler().value, c.distance);
    }
    framer().dpr.set(1);
}

TEST_F(RulerCanvasTest, OptionLaysAGuideOverTheWholeImageAndAClickLeavesAThinLine) {
    measureAt({150, 150}, Qt::Key_Left, Qt::AltModifier);
    EXPECT_TRUE(ruler().guide);
    EXPECT_EQ(ruler().rect, Rect(0, 150, 400, 0));
    EXPECT_TRUE(ruler().ltext->isHidden());
    EXPECT_TRUE(lastEvent("guide").has_value());
    const int before = doc.undo.position;
    click({150, 150});
    ASSERT_EQ(objects().objects.size(), 1u);
    auto* line = dynamic_cast<ObjLine*>(objects().objects[0].get());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->size, 0);
    EXPECT_EQ(line->rect, Rect(0, 150, 400, 0)); // dpr 1: no offset across the line
    // An active object turns the ruler off, so the imprint must stay unselected for the ruler to
    // remain usable.
    EXPECT_EQ(line->state, ObjectState::Unselected);
    EXPECT_EQ(doc.undo.position, before + 1);
    EXPECT_TRUE(ruler().on) << "the live ruler stays on after an imprint";
}

TEST_F(RulerCanvasTest, AClickImprintsAnUnselectedRulerWithItsLabelLevelWithThePointer) {
    measureAt({150, 200}, Qt::Key_Down);
    ASSERT_EQ(ruler().rect, Rect(150, 51, 0, 249));
    const int before = doc.undo.position;
    click({150, 200});
    ASSERT_EQ(objects().objects.size(), 1u);
    ObjRuler* r = rulerObject();
    ASSERT_NE(r, nullptr) << "the real ruler, not a stand-in";
    EXPECT_EQ(r->rect, Rect(150, 51, 0, 249));
    EXPECT_TRUE(r->vertical);
    // The label's place along the line is a share of its length: 149 / 249, about 0.6 from the
    // lower end, level with the pointer at y 200.
    EXPECT_NEAR(r->tperc, (200.0 - 51) / 249, 0.01);
    EXPECT_DOUBLE_EQ(r->tdist, 12);
    EXPECT_DOUBLE_EQ(r->dpr, 1);
    EXPECT_EQ(r->state, ObjectState::Unselected);
    // The live label would read 249pt, since real pixels are off, but the annotation goes by its
    // own dpr, and 1 reads as pixels.
    EXPECT_EQ(r->labelText(), "249px");
    EXPECT_EQ(doc.undo.position, before + 1);
    EXPECT_EQ(lastEvent("draw")->value("object"), "ObjRuler");

    // The line and its label show in the compiled image; beside the line the screenshot is untouched.
    releaseAll();
    const QImage img = compiled();
    const QColor ink = r->color;
    EXPECT_EQ(pixel(img, 150, 100), ink);
    EXPECT_EQ(pixel(img, 150, 290), ink);
    EXPECT_EQ(pixel(img, 147, 51), ink) << "the start tick";
    // Two rows above the tick the same column is black again. The samples expected to be black lie
    // in the black part of the band, so ink there would come from the annotation.
    EXPECT_EQ(pixel(img, 147, 53), QColor(Qt::black));
    EXPECT_EQ(pixel(img, 145, 100), QColor(Qt::black));
    EXPECT_EQ(pixel(img, 152, 290), QColor(Qt::black));
    const Rect pill = r->textRect;
    EXPECT_GT(pill.x1, 150);
    EXPECT_EQ(pixel(img, int(pill.x1 + 2), int(pill.y1 + pill.height / 2)), ink) << "the label's pill";

    doc.undo.undo();
    EXPECT_TRUE(objects().objects.empty());
    doc.undo.redo();
    ASSERT_NE(rulerObject(), nullptr);
    EXPECT_EQ(rulerObject()->rect, Rect(150, 51, 0, 249));
}

TEST_F(RulerCanvasTest, AZoomChangeHidesTheRulerAtTheNextRepaint) {
    measureAt({150, 150}, Qt::Key_Left);
    // A repaint at an unchanged zoom must leave the ruler showing, so that the later hiding can
    // only come from the zoom.
    session().painter.repaint(false);
    ASSERT_FALSE(ruler().layer->isHidden());
    framer().zoom.set(2);
    session().painter.repaint(false);
    EXPECT_FALSE(ruler().on);
    EXPECT_TRUE(ruler().layer->isHidden());
    framer().zoom.set(1);
}

TEST_F(RulerCanvasTest, TheHideTimerTurnsTheRulerOffAfterTheLastMeasurement) {
    measureAt({150, 150}, Qt::Key_Left);
    clock.advance(0.5);
    moveTo({151, 150}); // re-measures: a fresh 0.8 s
    clock.advance(0.5);
    // The time is now 1.0, past the 0.8 of the first measurement; the move at 0.5 set the end to
    // 1.3, which the next step to 1.4 passes. That move still measured because the key press had
    // not expired by then.
    EXPECT_TRUE(ruler().on);
    clock.advance(0.4);
    EXPECT_FALSE(ruler().on);
    EXPECT_TRUE(ruler().layer->isHidden());
}

TEST_F(RulerCanvasTest, LabelPillsKeepInsideTheCanvasArea) {
    const Framer& f = framer();
    // A vertical ruler near the right edge: the pill starts 60 points left of the line.
    ruler().vertical = true;
    ruler().guide = false;
    ruler().point = f.imageToView({150, 150});
    // The usual place is 20 to the right of the line, as 100 gives 120 below. With 30 left to the
    // edge the pill goes to the other side: width - 30 - 60 = width - 90.
    const QPointF nearRight = ruler().labelOrigin(f.area.width - 30, 100);
    EXPECT_DOUBLE_EQ(nearRight.x(), f.area.width - 90);
    EXPECT_DOUBLE_EQ(ruler().labelOrigin(100, 100).x(), 120);
    // A horizontal one near the top: the pill's lower edge 30 points below the line.
    ruler().vertical = false;
    // Far from the top the pill sits 10 above the line, 100 giving 110; here only 10 remain, so it
    // goes below: height - 10 - 30 = height - 40.
    EXPECT_DOUBLE_EQ(ruler().labelOrigin(100, f.area.height - 10).y(), f.area.height - 40);
    EXPECT_DOUBLE_EQ(ruler().labelOrigin(100, 100).y(), 110);
}

TEST_F(RulerCanvasTest, AnActiveObjectOrSelectionDisablesTheRuler) {
    objects().addObject("ObjRuler", Rect(20, 20, 0, 50));
    ASSERT_TRUE(objects().active.has_value());
    measureAt({150, 150}, Qt::Key_Left);
    EXPECT_FALSE(ruler().on);

    objects().deselectAll();
    releaseAll();
    drag({20, 20}, {80, 80}); // a selection
    ASSERT_TRUE(doc.selection.on);
    measureAt({150, 150}, Qt::Key_Left);
    EXPECT_FALSE(ruler().on);
}

// --- The ruler annotation

TEST_F(RulerCanvasTest, RulerLabelsAndUnitsFollowTheirWorkedValues) {
    auto* r = dynamic_cast<ObjRuler*>(objects().addObject("ObjRuler", Rect(100, 100, 0, 75)));
    ASSERT_NE(r, nullptr);
    r->dpr = 2;
    EXPECT_EQ(r->labelText(), "37.5pt");
    EXPECT_EQ(r->getProperty("rulerPixels"), "pt");
    r->setProperty("rulerPixels", "px");
    EXPECT_EQ(r->labelText(), "75px");
    r->setProperty("rulerPixels", "pt");
    EXPECT_DOUBLE_EQ(r->dpr, 2) << "points of a ratio of 2 whatever the display";
    r->rect = Rect(100, 100, 120, 0);
    // The rectangle does not set the axis by itself. As a horizontal ruler its length is the
    // width, 120 / 2 = 60, and the knobs become the left and right ends.
    r->setVertical(false);
    EXPECT_EQ(r->labelText(), "60pt");
    EXPECT_EQ(r->knobs[0]->handle.name(), "l-resize");
    EXPECT_EQ(r->knobs[1]->handle.name(), "r-resize");
}

TEST_F(RulerCanvasTest, ADoubleClickOnTheLabelSwitchesUnitsAndADragMovesIt) {
    auto* r = dynamic_cast<ObjRuler*>(objects().addObject("ObjRuler", Rect(100, 50, 0, 200)));
    ASSERT_NE(r, nullptr);
    r->dpr = 2;
    r->tdist = 20;
    objects().deselectAll();
    // Fields were written directly, so a repaint comes before textRect is read to aim the clicks.
    session().painter.repaint(false);
    const Rect pill = r->textRect;
    const QPointF label(pill.x1 + pill.width / 2, pill.y1 + pill.height / 2);
    // Click to select, then a double click on the label: 100pt becomes 200px.
    click({100, 150});
    ASSERT_EQ(r->state, ObjectState::Selected);
    const QPointF w = at(label);
    // A double click reaches a widget as press, release, double click, release, so all four are
    // sent.
    sendAt(QEvent::MouseButtonPress, w, Qt::LeftButton, Qt::LeftButton);
    sendAt(QEvent::MouseButtonRelease, w, Qt::LeftButton, Qt::NoButton);
    sendAt(QEvent::MouseButtonDblClick, w, Qt::LeftButton, Qt::LeftButton);
    sendAt(QEvent::MouseButtonRelease, w, Qt::LeftButton, Qt::NoButton);
    EXPECT_DOUBLE_EQ(r->dpr, 1);
    EXPECT_EQ(r->labelText(), "200px");

    // Dragging the label 10 pixels right and 20 up: across by 10 points at ratio 1, along by 0.1.
    const double perc = r->tperc, dist = r->tdist;
    session().painter.repaint(false);
    const Rect pill2 = r->textRect;
    const QPointF from(pill2.x1 + pill2.width / 2, pill2.y1 + pill2.height / 2);
    drag(from, from + QPointF(10, 20));
    EXPECT_NEAR(r->tdist, dist + 10, 1e-9);
    EXPECT_NEAR(r->tperc, perc + 0.1, 1e-9);
    EXPECT_EQ(r->rect, Rect(100, 50, 0, 200)) << "the line stays";
}

TEST_F(RulerCanvasTest, RulerGeometryClampsFlipsOnceAndKeepsALengthOfOne) {
    auto* r = dynamic_cast<ObjRuler*>(objects().addObject("ObjRuler", Rect(100, 100, 0, 100)));
    ASSERT_NE(r, nullptr);
    // The label stays within 30 points past an end (at ratio 2: 1.6 of a 100-pixel ruler).
    framer().dpr.set(2);
    r->tperc = 3;
    r->redraw();
    EXPECT_DOUBLE_EQ(r->tperc, 1.6);
    // A second redraw must find the label already at its limit, 1 + 30 * 2 / 100, and leave it
    // there.
    r->redraw();
    EXPECT_DOUBLE_EQ(r->tperc, 1.6);
    framer().dpr.set(1);

    // Near the image's right edge the first redraw puts the label left of the line, and it stays there.
    auto* edge = dynamic_cast<ObjRuler*>(objects().addObject("ObjRuler", Rect(390, 100, 0, 100)));
    // At x 390 in an image 400 wide, 12 to the right would start past the border, so the sign has
    // to change.
    edge->tdist = 12;
    edge->flipIfNeeded = true;
    edge->redraw();
    EXPECT_LT(edge->tdist, 0);
    EXPECT_LT(edge->textRect.maxX(), 390);
    const double flipped = edge->tdist;
    edge->flipIfNeeded = false;
    edge->redraw();
    EXPECT_DOUBLE_EQ(edge->tdist, flipped);

    // The far end dragged past the start leaves a length of 1.
    objects().deselectAll();
    click({100, 150});
    ASSERT_EQ(r->state, ObjectState::Selected);
    session().painter.repaint(false);
    const Knob& far = *r->knobs[1];
    const double d = framer().dpr.get();
    // Knob positions times the ratio give view coordinates, which viewToImage takes to the image
    // pixels that drag expects.
    const QPointF handle = framer().viewToImage(QPointF(far.dx * d, far.dy * d));
    // The far end at y 200 is pulled to 50, below the start at 100, so the length would turn
    // negative without the lower limit.
    drag(handle, handle - QPointF(0, 150));
    EXPECT_DOUBLE_EQ(r->rect.height, 1);

    // Command+Up lifting the bottom end onto the top shrinks it to nothing: the rectangle from before stays.
    const Rect before = r->rect;
    key(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(r->rect, before);
}

TEST_F(RulerCanvasTest, RulerRecordsRoundTripAndIncompleteOnesAreIgnored) {
    auto* r = dynamic_cast<ObjRuler*>(objects().addObject("ObjRuler", Rect(100, 100, 0, 75)));
    ASSERT_NE(r, nullptr);
    r->tperc = 0.25;
    r->tdist = -14;
    r->dpr = 1;
    const QString text = r->dump();
    for (const char* key : {"rect", "size", "color", "vertical", "tperc", "tdist", "dpr"})
        EXPECT_TRUE(text.contains(QString("\"%1\"").arg(key))) << key;
    auto* copy = dynamic_cast<ObjRuler*>(objects().makeObject("ObjRuler"));
    ASSERT_TRUE(copy->load(text));
    EXPECT_EQ(copy->dump(), text);

    QJsonObject missing = QJsonDocument::fromJson(text.toUtf8()).object();
    missing.remove("dpr");
    // The changed tperc would show in the dump if load stored fields before finding that dpr is
    // missing.
    missing["tperc"] = 0.9;
    EXPECT_FALSE(copy->load(QString::fromUtf8(QJsonDocument(missing).toJson())));
    EXPECT_EQ(copy->dump(), text) << "a record without dpr leaves the ruler unchanged";

    // A zero-length record draws nothing and leaves no NaN behind.
    QJsonObject zero = QJsonDocument::fromJson(text.toUtf8()).object();
    zero["rect"] = Rect(10, 10, 0, 0).toJson();
    ASSERT_TRUE(copy->load(QString::fromUtf8(QJsonDocument(zero).toJson())));
    EXPECT_TRUE(copy->layer->isHidden());
    // A horizontal ruler with only a cross size: drawn, but 0 long along its axis.
    copy->setVertical(false);
    // The length is the width, 0, while the height of 0.5 keeps the rectangle from being wholly
    // empty, so a share of the length would divide by 0.
    copy->rect = Rect(10, 10, 0, 0.5);
    copy->redraw();
    EXPECT_TRUE(std::isfinite(copy->tperc));
    EXPECT_TRUE(std::isfinite(copy->textRect.x1) && std::isfinite(copy->textRect.y1));
    EXPECT_FALSE(copy->dump().contains("nan", Qt::CaseInsensitive));
}

TEST_F(RulerCanvasTest, DuplicateAndPasteRebuildTheRuler) {
    auto* r = dynamic_cast<ObjRuler*>(objects().addObject("ObjRuler", Rect(100, 100, 120, 0)));
    ASSERT_NE(r, nullptr);
    // A width alone does not make the ruler horizontal; the axis is set here, and the paste has to
    // carry it along with tdist.
    r->setVertical(false);
    r->tdist = 30;
    r->redraw();
    key(Qt::Key_C, Qt::ControlModifier);
    key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(objects().objects.size(), 2u);
    ObjRuler* pasted = rulerObject(1);
    ASSERT_NE(pasted, nullptr);
    EXPECT_FALSE(pasted->vertical);
    EXPECT_DOUBLE_EQ(pasted->tdist, 30);
    EXPECT_EQ(pasted->rect.width, 120);
}

TEST_F(RulerCanvasTest, TheOptionsBarSwitchesASelectedRulerBetweenPixelsAndPoints) {
    auto* r = dynamic_cast<ObjRuler*>(objects().addObject("ObjRuler", Rect(100, 100, 0, 60)));
    ASSERT_NE(r, nullptr);
    objects().select(0);
    OptionsBar* bar = win->viewController->optionsBar;
    ASSERT_TRUE(spinUntil([&] { return win->viewController->svEditor->isVisible(); }, 2000));
    session().status.syncSelectedObjectUI();
    ASSERT_FALSE(bar->scRulerPixels->isHidden());
    EXPECT_EQ(bar->scRulerPixels->selectedSegment(), 1) << "a new ruler reads points";
    const auto press = [bar](int segment) {
        QTest::mouseClick(bar->scRulerPixels, Qt::LeftButton, Qt::NoModifier,
                          bar->scRulerPixels->rectForSegment(segment).center());
    };
    press(0);
    EXPECT_EQ(r->getProperty("rulerPixels"), "px");
    EXPECT_EQ(r->labelText(), "60px");
    press(1);
    // Segment 1 stores a ratio of 2 although the display's is 1, so 60 pixels read 30pt.
    EXPECT_DOUBLE_EQ(r->dpr, 2);
    EXPECT_EQ(r->labelText(), "30pt");
}
