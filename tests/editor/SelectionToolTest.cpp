// The selection tool through the real canvas view: synthesised Qt mouse and key events in, the selection
// in image coordinates, the undo history and the overlay's layers out.
#include "editor/EditorWindowFixture.h"

#include "core/Settings.h"
#include "document/CropTool.h"
#include "render/ShapeLayer.h"
#include "render/TextLayer.h"

namespace {

// Every test starts with the fixture's default image, 400 × 300 with a red left half, at zoom 1
// and device pixel ratio 1, so one image unit is one view point. Image y runs upwards, which makes
// a Rect's x1, y1 its lower left corner. Time comes from the fixture's clock, moved by hand, so a
// drag lasts exactly as long as the test says.
class SelectionToolTest : public EditorWindowTest {
protected:
    void SetUp() override {
        EditorWindowTest::SetUp();
        // Settings are shared by the whole process, so both that change the labels are put to
        // known values before the image loads.
        Settings::shared().setRealPixels(false);
        Settings::shared().setContrastType(Choice::ContrastType::Wcag2);
        load();
        // A fatal failure here keeps the test body from running with coordinates that would not
        // match its numbers.
        ASSERT_DOUBLE_EQ(framer().zoom.get(), 1);
        ASSERT_DOUBLE_EQ(framer().dpr.get(), 1);
    }
    void TearDown() override {
        // The contrast measurement runs as a job of its own; it has to finish before the base
        // class takes the window and document down.
        crop().waitForContrast();
        Settings::shared().setRealPixels(false);
        Settings::shared().setContrastType(Choice::ContrastType::Wcag2);
        EditorWindowTest::TearDown();
    }
    CropTool& crop() { return doc.selection; }
    int entries() const { return int(doc.undo.states.size()); }

    // A drag that takes `seconds` between press and release, in `steps` moves.
    void timedDrag(QPointF from, QPointF to, double seconds, Qt::KeyboardModifiers mods = Qt::NoModifier,
                   int steps = 4) {
        // The path is interpolated between view points, after the conversion from image points.
        const QPointF a = at(from), b = at(to);
        sendAt(QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton, mods);
        for (int i = 1; i <= steps; ++i) {
            // The clock advances before each move, so all of `seconds` has passed by the last move
            // and the release adds nothing: 0.5 s in 4 steps is 0.125 s per move.
            clock.advance(seconds / steps);
            // The last step, i == steps, lands on b, where the release follows. As Qt does for
            // moves, the event names no causing button and carries the held one in the buttons.
            sendAt(QEvent::MouseMove, a + (b - a) * i / steps, Qt::NoButton, Qt::LeftButton, mods);
        }
        sendAt(QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton, mods);
    }
    // Makes the selection by a real drag from the lower left to the upper right corner, so it
    // records undo history like a user's; r needs a positive size, since the result is compared
    // unnormalised. The ASSERTs only leave this helper, not the calling test.
    void select(const Rect& r) {
        // Without the reset the press could land on an old selection and move or resize it instead
        // of starting a new one.
        crop().reset();
        timedDrag({r.x1, r.y1}, {r.x1 + r.width, r.y1 + r.height}, 0.5);
        ASSERT_TRUE(crop().on);
        ASSERT_EQ(crop().selection, r);
    }
    // The canvas point of a point of the overlay (view points, y up).
    QPointF overlayToImage(QPointF viewPoint) {
        // The layer's origin shifts the point from the overlay into the view, and the pixel ratio
        // scales view points to the canvas pixels that imageAt is given.
        const QPointF canvas = (viewPoint + crop().layer->frame().topLeft()) * framer().dpr.get();
        return imageAt(canvas);
    }
    void hover(QPointF image) { send(QEvent::MouseMove, image, Qt::NoButton, Qt::NoButton); }
    QString hint() { return crop().ltcrop->string(); }
    // Waits for the contrast job and delivers its result.
    void settleContrast() {
        crop().waitForContrast();
        // The finished job reports back through the event loop, so waiting alone would leave the
        // label hidden.
        QApplication::processEvents();
    }
};

TEST_F(SelectionToolTest, ADragSelectsInImageCoordinatesWithOneUndoEntry) {
    const int before = entries();
    timedDrag({100, 100}, {200, 160}, 0.5);
    EXPECT_TRUE(crop().on);
    EXPECT_EQ(crop().selection, Rect(100, 100, 100, 60));
    EXPECT_EQ(entries(), before + 1);
    // The telemetry event carries the size of the finished selection.
    EXPECT_EQ(lastEvent("setCutter")->value("width"), 100);
    // Right to left and downwards ends normalised.
    timedDrag({300, 250}, {220, 200}, 0.5);
    // The drag starts 100 right of the old selection, so it begins a new rectangle; its raw size
    // of -80 × -50 becomes x 220, y 200 with positive sides.
    EXPECT_EQ(crop().selection, Rect(220, 200, 80, 50));
}

TEST_F(SelectionToolTest, AQuickTinyDragClearsAndASlowOneOfTheSameSizeStays) {
    struct Case {
        double seconds;
        bool kept;
    } const cases[] = {{0.05, false}, {0.2, true}};
    // Both drags cover the same distance and only the time differs, so size alone does not clear a
    // selection.
    for (const Case& c : cases) {
        crop().reset();
        timedDrag({100, 100}, {110, 110}, c.seconds); // 10² + 10² < 300
        EXPECT_EQ(crop().on, c.kept) << c.seconds;
    }
    // A bigger quick drag is a selection.
    crop().reset();
    // 30² + 20² = 1300 is over the limit of 300, so the speed no longer matters.
    timedDrag({100, 100}, {130, 120}, 0.05);
    EXPECT_TRUE(crop().on);
}

TEST_F(SelectionToolTest, AClickFarOutsideTheSelectionClearsIt) {
    select(Rect(100, 100, 100, 60));
    // The point is 100 right of the selection and 90 above it, well past the margin in which a
    // press would resize.
    click({300, 250});
    EXPECT_FALSE(crop().on);
}

TEST_F(SelectionToolTest, ShiftSquaresTheNewRectangleKeepingItsDirection) {
    const QPointF a = at({100, 100}), b = at({130, 80});
    sendAt(QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
    clock.advance(0.5);
    sendAt(QEvent::MouseMove, b, Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
    // The drag is 30 × -20. The longer side, 30, gives both lengths and each axis keeps its sign,
    // hence -30 for the height.
    EXPECT_EQ(crop().selection, Rect(100, 100, 30, -30)) << "right and down while dragging";
    sendAt(QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
    // The release normalises the rectangle: y 100 with height -30 becomes y 70 with height 30.
    EXPECT_EQ(crop().selection, Rect(100, 70, 30, 30));
}

TEST_F(SelectionToolTest, HeldSpaceMovesTheNewRectangleWithItsSize) {
    const QPointF a = at({100, 100});
    sendAt(QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
    clock.advance(0.2);
    sendAt(QEvent::MouseMove, at({160, 140}), Qt::NoButton, Qt::LeftButton);
    ASSERT_EQ(crop().selection, Rect(100, 100, 60, 40));
    // The key is set straight in the session's key state, with no key event, and must be down
    // while the next move is handled.
    session().keys.press(49);
    sendAt(QEvent::MouseMove, at({200, 150}), Qt::NoButton, Qt::LeftButton);
    session().keys.release(49);
    // The pointer went from (160, 140) to (200, 150), so the origin shifts by the same 40 and 10,
    // from (100, 100) to (140, 110). Letting go of the key changes nothing by itself.
    EXPECT_EQ(crop().selection, Rect(140, 110, 60, 40));
    sendAt(QEvent::MouseButtonRelease, at({200, 150}), Qt::LeftButton, Qt::NoButton);
}

TEST_F(SelectionToolTest, BandsMarginAndCornersPickWhatAPressDoes) {
    select(Rect(50, 50, 300, 200)); // wider than 150: bands of 30
    // The selection spans x 50 to 350 and y 50 to 250. With y up, y 60 is in the bottom band and y
    // 240 in the top one; where two bands overlap, the corner wins.
    const std::pair<QPointF, const char*> wide[] = {
        {{200, 150}, "move"},      {{60, 150}, "l-resize"},  {{340, 150}, "r-resize"},
        {{200, 60}, "b-resize"},   {{200, 240}, "t-resize"}, {{60, 240}, "tl-resize"},
        {{340, 240}, "tr-resize"}, {{60, 60}, "bl-resize"},  {{340, 60}, "br-resize"},
        {{30, 150}, "l-resize"},   {{15, 150}, "default"}, // 30 outside still resizes, beyond it starts anew
    };
    for (const auto& [p, name] : wide)
        EXPECT_EQ(crop().cursorName(framer().imageToView(p)), name) << p.x() << "," << p.y();
    // Narrower than 36: no side bands, the whole inside moves; just outside resizes.
    select(Rect(100, 100, 30, 30));
    // x 101 is one unit inside the left edge and already moves; x 95 is five outside it and
    // resizes.
    for (const auto& [p, name] :
         {std::pair<QPointF, const char*>{{101, 115}, "move"}, {{95, 115}, "l-resize"}})
        EXPECT_EQ(crop().cursorName(framer().imageToView(p)), name);
}

TEST_F(SelectionToolTest, AQuickClickOnASideBandAdjustsThatSideAlone) {
    select(Rect(50, 50, 300, 200));
    const int before = entries();
    click({60, 150}); // the left band, over the red half that reaches to x 200
    EXPECT_TRUE(lastEvent("adjust:left"));
    // The left side goes from 50 to 200 while the right one stays at 350, which leaves a width of
    // 150.
    EXPECT_EQ(crop().selection, Rect(200, 50, 150, 200)) << "the left side moved in to the colour edge";
    EXPECT_EQ(entries(), before + 1) << "the adjust is one entry";
    select(Rect(50, 50, 300, 200));
    // A corner or the middle: no adjust, nothing changes.
    const int adjusts = eventCount("adjust:left") + eventCount("adjust:bottom");
    click({60, 60});
    click({200, 150});
    EXPECT_EQ(eventCount("adjust:left") + eventCount("adjust:bottom"), adjusts);
    EXPECT_EQ(crop().selection, Rect(50, 50, 300, 200));
}

TEST_F(SelectionToolTest, ControlClickSelectsTheRegionOfLikeColourEvenInsideASelection) {
    select(Rect(50, 50, 300, 200));
    // Without Control this point is in the middle of the selection, where a press moves it.
    click({100, 150}, Qt::ControlModifier);
    EXPECT_TRUE(crop().on);
    // The region is the full red half, x 0 to 200 over the whole height, and not clipped to the
    // old selection.
    EXPECT_EQ(crop().selection, Rect(0, 0, 200, 300)) << "the red half, not a move";
}

TEST_F(SelectionToolTest, AltDuringADragPreviewsAndAltAtTheReleaseAdjustsWithOneEntry) {
    const int before = entries();
    const QPointF a = at({50, 50}), b = at({350, 250});
    sendAt(QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
    clock.advance(0.5);
    sendAt(QEvent::MouseMove, b, Qt::NoButton, Qt::LeftButton, Qt::AltModifier);
    // Fatal, because the suggestion is dereferenced below.
    ASSERT_TRUE(crop().suggestion);
    EXPECT_FALSE(crop().lsuggestion->isHidden());
    // Copied, since the release clears the suggestion it is compared with afterwards.
    const Rect preview = *crop().suggestion;
    EXPECT_EQ(preview.x1, 200) << "the left side snaps to the colour edge";
    sendAt(QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton, Qt::AltModifier);
    EXPECT_FALSE(crop().suggestion);
    EXPECT_EQ(crop().selection, preview) << "the release applies what the preview showed";
    // The drag and the adjust at its end share one entry, so a single undo takes back both.
    EXPECT_EQ(entries(), before + 1);
    // Without Alt at the release the preview is dropped and the dragged rectangle stays.
    select(Rect(50, 50, 300, 200));
    EXPECT_FALSE(crop().suggestion);
}

TEST_F(SelectionToolTest, MovesAndEdgesStopAtTheImageBorder) {
    select(Rect(100, 100, 100, 60));
    timedDrag({150, 130}, {450, 130}, 0.5); // move far right of the 400-wide image
    // A move by 300 would put the left edge at 400; it stops at 400 - 100 = 300.
    EXPECT_EQ(crop().selection, Rect(300, 100, 100, 60)) << "size intact";
    select(Rect(100, 100, 100, 60));
    // The press is 5 inside the right edge at 200, so it takes the edge. Moved by 305 the edge
    // would reach 505, but it stops at 400, which gives a width of 300.
    timedDrag({195, 130}, {500, 130}, 0.5); // the right edge
    EXPECT_EQ(crop().selection, Rect(100, 100, 300, 60));
}

// Each drag moves an edge by 93 and leaves a width of 7. In points that is rounded down to 6 by
// shifting the dragged edge: from the left, 200 - 6 = 194; from the right, x stays 100. With real
// pixels the odd 7 is kept.
TEST_F(SelectionToolTest, EdgeDragsRoundToEvenSizesKeepingTheOtherEdge) {
    struct Case {
        bool realPixels;
        QPointF from, to;
        Rect expected;
    } const cases[] = {
        {false, {100, 130}, {193, 130}, Rect(194, 100, 6, 60)}, // left edge: the right one stays
        {false, {195, 130}, {102, 130}, Rect(100, 100, 6, 60)}, // right edge: the left one stays
        {true, {100, 130}, {193, 130}, Rect(193, 100, 7, 60)},
    };
    for (const Case& c : cases) {
        // Set before the selection is made, so the whole case runs in one unit.
        Settings::shared().setRealPixels(c.realPixels);
        select(Rect(100, 100, 100, 60));
        const int before = entries();
        timedDrag(c.from, c.to, 0.5);
        EXPECT_EQ(crop().selection, c.expected) << c.realPixels << " " << c.from.x();
        EXPECT_EQ(entries(), before + 1);
    }
}

TEST_F(SelectionToolTest, KeysNudgeResizeGrowAndShrinkByWholeSteps) {
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        // Arrows move by 1, or by 10 with Shift. With Control, Left and Right shift the right
        // edge, Up and Down the bottom one. Brackets change every side by 1, so growing (0, 100,
        // 100, 40) gives x -1 and width 102 before the push back to x 0. A step that would leave
        // no size is dropped whole.
        Rect start, expected;
    } const cases[] = {
        {Qt::Key_Right, Qt::NoModifier, Rect(100, 100, 40, 40), Rect(101, 100, 40, 40)},
        {Qt::Key_Right, Qt::ShiftModifier, Rect(100, 100, 40, 40), Rect(110, 100, 40, 40)},
        {Qt::Key_Up, Qt::NoModifier, Rect(100, 100, 40, 40), Rect(100, 101, 40, 40)},
        {Qt::Key_Left, Qt::ControlModifier, Rect(100, 100, 40, 40), Rect(100, 100, 39, 40)}, // right edge in
        {Qt::Key_Down, Qt::ControlModifier, Rect(100, 100, 40, 40), Rect(100, 99, 40, 41)}, // bottom edge out
        {Qt::Key_Up, Qt::ControlModifier, Rect(100, 100, 40, 1), Rect(100, 100, 40, 1)},    // would be 0 high
        {Qt::Key_BracketRight, Qt::NoModifier, Rect(0, 100, 100, 40), Rect(0, 99, 102, 42)}, // pushed inside
        {Qt::Key_BracketLeft, Qt::NoModifier, Rect(100, 100, 2, 2), Rect(100, 100, 2, 2)}, // would be 0 × 0
        {Qt::Key_Right, Qt::NoModifier, Rect(360, 100, 40, 40), Rect(360, 100, 40, 40)},   // at the border
    };
    for (const Case& c : cases) {
        // State is written directly, so each case starts from its exact rectangle without a drag,
        // even from sizes as small as 40 × 1.
        crop().on = true;
        crop().selection = c.start;
        key(c.key, c.mods);
        EXPECT_EQ(crop().selection, c.expected) << c.key << " " << int(c.mods);
    }
    EXPECT_EQ(lastEvent("cutterMoveResize")->value("method"), "Right");
}

TEST_F(SelectionToolTest, ArrowsRecordNothingGrowAndEscapeRecordOneEntryEach) {
    select(Rect(100, 100, 40, 40));
    // Counted after the select, whose drag records an entry of its own.
    const int before = entries();
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    EXPECT_EQ(entries(), before);
    key(Qt::Key_BracketRight);
    EXPECT_EQ(entries(), before + 1);
    key(Qt::Key_Escape);
    EXPECT_FALSE(crop().on);
    // Clearing is an undo step too: one entry for the growth and one for Escape make two.
    EXPECT_EQ(entries(), before + 2);
    EXPECT_TRUE(lastEvent("resetCutter"));
}

TEST_F(SelectionToolTest, TheOverlayShowsSizeHintAndShadeInItsLayers) {
    select(Rect(100, 100, 100, 60));
    EXPECT_FALSE(crop().layer->isHidden());
    // The label joins the sizes with a multiplication sign and puts a hair space before the unit,
    // so the codes are spelled out.
    EXPECT_EQ(crop().ltext->string(), QString("100") + QChar(0xD7) + "60" + QChar(0x200A) + "pt");
    EXPECT_EQ(hint(), "Hit Enter to crop");
    // The labels sit below the selection: the size pill 8 points under its bottom edge.
    const QRectF sel = crop().lwhite->frame();
    EXPECT_EQ(sel.size(), QSizeF(100, 60));
    // QRectF's bottom() is the larger y. With y up that is the pill's upper edge, and sel.top() is
    // the selection's lower edge; the 1 allows for rounding.
    EXPECT_LT(crop().ltextbg->frame().bottom(), sel.top() + 1)
        << "y up: the pill's top is below the selection";
    Settings::shared().setRealPixels(true);
    // The repaint brings the label up to date with the changed setting before it is read.
    session().painter.repaint(false);
    EXPECT_EQ(crop().ltext->string(), QString("100") + QChar(0xD7) + "60" + QChar(0x200A) + "px");

    // Hover hints.
    hover(overlayToImage(crop().ltextbg->frame().center()));
    EXPECT_EQ(hint(), "Click to switch PX/PT");
    hover({150, 130});
    EXPECT_EQ(hint(), "Hit Enter to crop");
    // A click on the size label swaps pixels and points and leaves the selection alone.
    const QPointF sizeLabel = overlayToImage(crop().ltextbg->frame().center());
    // Equal ends, one move and 0.05 s make this a click.
    timedDrag(sizeLabel, sizeLabel, 0.05, Qt::NoModifier, 1);
    EXPECT_FALSE(Settings::shared().realPixels());
    EXPECT_EQ(crop().ltext->string(), QString("100") + QChar(0xD7) + "60" + QChar(0x200A) + "pt");
    EXPECT_EQ(crop().selection, Rect(100, 100, 100, 60));

    // The shade darkens what lies outside the selection and leaves the inside alone.
    const QImage shot = view->grab().toImage();
    // Both points lie in the red half, so any difference between them comes from the shade.
    const QPointF inside = at({150, 130}), outside = at({50, 50});
    const QColor in = shot.pixelColor(inside.toPoint()), out = shot.pixelColor(outside.toPoint());
    EXPECT_EQ(in, QColor(Qt::red)) << "the fixture's left half";
    // A quarter of the red is taken away, 255 × 0.75 ≈ 191; the tolerance covers rounding in the
    // blend.
    EXPECT_NEAR(out.red(), 255 * 0.75, 2);
    EXPECT_LE(out.green(), 1);
    key(Qt::Key_Escape);
    EXPECT_TRUE(crop().layer->isHidden());
}

TEST_F(SelectionToolTest, TheContrastLabelShowsTheMeasureOfTheSelection) {
    QImage img(400, 300, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    // The painter is a temporary that ends with this statement, so painting is finished before the
    // image is loaded. Rows 150 to 170 from the top are image y 130 to 150, inside the selection
    // made below.
    QPainter(&img).fillRect(120, 150, 20, 20, Qt::black); // image y 130 to 150
    ASSERT_TRUE(loadScreenshot(*win, img));
    select(Rect(100, 100, 100, 60));
    EXPECT_TRUE(crop().ltextContrast->isHidden()) << "until the measurement is in";
    settleContrast();
    EXPECT_FALSE(crop().ltextContrast->isHidden());
    // 21 is the highest WCAG 2 contrast ratio, black on white.
    EXPECT_EQ(crop().ltextContrast->string(), "W: 21.0");
    // With y up, top() is the label's lower edge and bottom() the selection's upper one.
    EXPECT_GT(crop().ltextbgContrast->frame().top(), crop().lwhite->frame().bottom())
        << "above the selection";
    // Alt+click on the label switches the measure without the explanation.
    const QPointF label = overlayToImage(crop().ltextbgContrast->frame().center());
    timedDrag(label, label, 0.05, Qt::AltModifier, 1);
    EXPECT_EQ(Settings::shared().contrastType(), Choice::ContrastType::Apca);
    // No new job is awaited here: one measurement holds both values and the click only changes
    // which is shown.
    EXPECT_EQ(crop().ltextContrast->string(), "A: 106.0");
    EXPECT_EQ(crop().selection, Rect(100, 100, 100, 60)) << "no drag follows the click";
    // A press that starts a drag hides the label until the new measurement is in.
    const QPointF a = at({150, 130});
    sendAt(QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
    clock.advance(0.5);
    // The press is inside the selection, so these 2 units move it; the black square stays within
    // it and can be measured again.
    sendAt(QEvent::MouseMove, at({152, 130}), Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(crop().ltextContrast->isHidden());
    // The crop hint is hidden by opacity for the length of the drag, then returns to 1.
    EXPECT_EQ(crop().ltcrop->opacity(), 0);
    sendAt(QEvent::MouseButtonRelease, at({152, 130}), Qt::LeftButton, Qt::NoButton);
    settleContrast();
    EXPECT_FALSE(crop().ltextContrast->isHidden());
    EXPECT_EQ(crop().ltcrop->opacity(), 1);
}

TEST_F(SelectionToolTest, OnlyTheNewestContrastJobIsShown) {
    QImage img(400, 300, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    // The top 50 rows are image y 250 to 300, so the first selection below holds the grey square
    // and the second only white.
    QPainter(&img).fillRect(0, 0, 50, 50, QColor(0x77, 0x77, 0x77)); // image y 250 to 300
    ASSERT_TRUE(loadScreenshot(*win, img));
    crop().setSelection(Rect(0, 200, 100, 100)); // grey on white
    // Asked for straight after the first, before any result is delivered. A late result of the
    // older job must not replace the newer one.
    crop().setSelection(Rect(200, 0, 100, 100)); // all white
    settleContrast();
    ASSERT_TRUE(crop().contrast);
    // White alone has the ratio 1.0; the grey selection's 4.5 here would mean the older job had
    // won.
    EXPECT_DOUBLE_EQ(crop().contrast->first, 1.0);
    // Selecting the grey again shows that it does measure differently, so the 1.0 above was no
    // accident.
    crop().setSelection(Rect(0, 200, 100, 100));
    settleContrast();
    // The first value is the WCAG 2 ratio, about 4.48 for this grey on white and rounded to one
    // decimal; the second is the APCA value.
    EXPECT_DOUBLE_EQ(crop().contrast->first, 4.5);
    EXPECT_DOUBLE_EQ(crop().contrast->second, 71.1);
}

} // namespace
