/*
 * Checks the arithmetic behind zooming and panning: ladder and fine steps, fits, the lower zoom
 * limit, pan limits and the conversions between image, canvas, widget and capture coordinates.
 * Tests start from fresh(), which resets the framer of a real session, then set the inputs they
 * need and call the framer directly. Canvas position is image position × zoom plus the offset, and
 * most expected values follow from that. The offset exists twice, as the precise bpx and bpy and
 * as the published bx and by, so tests that place the image set both where it matters.
 */
#include "editor/Framer.h"

#include "document/Document.h"
#include "editor/EditorSession.h"

#include "core/Telemetry.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <cmath>
#include <thread>
#include <vector>

namespace {

// A session's framer over a document of its own; fresh() puts it in a known state.
class FramerTest : public ::testing::Test {
protected:
    Framer& fresh(double dpr = 1, Rect area = Rect(0, 0, 1020, 1020)) {
        f.dpr.set(dpr);
        f.area = area;
        // Low enough not to stop the zoom-out steps in these tests; those that check the limit
        // itself set their own value.
        f.minzoom = 1.0 / 32;
        f.zoom.set(1);
        // The published bx is bpx rounded to whole pixels, so the two are reset together.
        f.bpx = f.bpy = 0;
        f.bx.set(0);
        f.by.set(0);
        f.source = f.crop = f.original = Rect(0, 0, 100, 100);
        // With no panel callback the effective area is simply the area.
        f.backdropPanel = nullptr;
        return f;
    }

    // Each step starts from the result of the one before, so a returned list is a walk along the
    // ladder and not a set of separate jumps. The anchor affects the pan and has no bearing on the
    // zoom values.
    std::vector<double> steps(double from, int n, bool in, bool fine) {
        f.zoom.set(from);
        std::vector<double> out;
        for (int i = 0; i < n; ++i) {
            if (fine)
                f.zoomFine(in, QPointF(300, 200));
            else
                f.zoomStep(in, QPointF(300, 200));
            out.push_back(f.zoom.get());
        }
        return out;
    }

    void refitCanvas(bool exact) { session.refitCanvas(exact); }

    // Declaration order matters: the session is built over the document and the reference is taken
    // from the session, and destruction runs the other way.
    Document doc;
    EditorSession session{doc};
    Framer& f = session.framer;
};

void expectNear(const std::vector<double>& got, const std::vector<double>& want, double tol = 1e-9) {
    // A size mismatch leaves the helper here, before the loop could index past the end of the
    // shorter list.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], tol) << "step " << i;
}

} // namespace

TEST_F(FramerTest, SnapsZoomOntoTheLadder) {
    fresh();
    // The rungs are 0.25, 0.5, 1, 2 and 4, then half powers of two turned into even numbers: 5.66
    // is 6, 11.3 is 12, 22.6 is 22, 45.3 is 46. The nearest rung does not always win: 0.8 goes
    // down to 0.5. Snapping also has a rung at 90, above the 64 where stepping stops.
    const std::pair<double, double> cases[] = {{0.3, 0.25}, {0.8, 0.5}, {0.85, 1}, {1.5, 1},
                                               {1.7, 2},    {3, 2},     {5, 6},    {10, 12},
                                               {20, 22},    {40, 46},   {60, 64},  {100, 90}};
    for (auto [in, out] : cases) {
        f.zoom.set(in);
        f.snapZoom();
        EXPECT_DOUBLE_EQ(f.zoom.get(), out) << "from " << in;
    }
}

TEST_F(FramerTest, ZoomStepsWalkTheLadderBothWays) {
    fresh();
    // Ten steps reach 64, and the eleventh stays there.
    expectNear(steps(1, 11, true, false), {2, 4, 6, 8, 12, 16, 22, 32, 46, 64, 64});
    expectNear(steps(64, 12, false, false), {46, 32, 22, 16, 12, 8, 6, 4, 2, 1, 0.5, 0.25});
    expectNear(steps(4, 1, false, false), {2});
    expectNear(steps(6, 1, false, false), {4});
    f.minzoom = 0.25;
    // A step out at the lower limit leaves the zoom where it is.
    expectNear(steps(0.25, 2, false, false), {0.25, 0.25});
}

TEST_F(FramerTest, FineZoomRoundsByBand) {
    fresh();
    // A step multiplies by the fourth root of two, about 1.189, and rounds more coarsely as the
    // zoom grows: quarters up to 2, halves up to 4, then whole numbers. So 2 gives 2.38 and lands
    // on 2.5, 8 gives 9.51 and lands on 10, and 57 gives 67.8 and is capped at 64.
    expectNear(steps(1, 24, true, true), {1.25, 1.5, 1.75, 2,  2.5, 3,  3.5, 4,  5,  6,  7,  8,
                                          10,   12,  14,   17, 20,  24, 29,  34, 40, 48, 57, 64});
    expectNear(steps(1, 8, false, true), {0.75, 0.6, 0.5, 0.4, 0.35, 0.3, 0.25, 0.2});
    expectNear(steps(0.25, 1, false, true), {0.2});
    // 0.21 / 1.189 is about 0.177, which is kept as it is without rounding.
    expectNear(steps(0.21, 1, false, true), {0.21 / 1.189207115002721});
}

TEST_F(FramerTest, ZoomKeepsTheImagePointUnderTheAnchor) {
    fresh(2, Rect(0, 0, 1200, 800));
    f.zoom.set(1);
    f.bpx = 37;
    f.bx.set(37);
    f.by.set(-11);
    const QPointF anchor(413, 290);
    const QPointF before = f.viewToImage(anchor);
    // The anchor is checked after each step, with a change of direction in between, so drift that
    // builds up over several steps would show. Half a pixel is what rounding the offset can cost.
    for (bool in : {true, true, false, true}) {
        f.zoomStep(in, anchor);
        const QPointF back = f.imageToView(before);
        EXPECT_NEAR(back.x(), anchor.x(), 0.5);
        EXPECT_NEAR(back.y(), anchor.y(), 0.5);
    }
    EXPECT_EQ(f.bx.get(), std::round(f.bpx));
    f.minzoom = 0.5;
    f.zoom.set(0.5);
    f.zoomStep(false, anchor);
    EXPECT_DOUBLE_EQ(f.zoom.get(), 0.5);
}

TEST_F(FramerTest, FitSnapsDownOnTheFitLadderUnlessExact) {
    // Area 1020 at dpr 1: the fit with margin of a square of side s is 1000 / s.
    struct Case {
        // Without the exact flag 3 falls to 2 and 100 stops at 46, the highest rung a fit uses.
        // 0.79 passes unchanged while 0.9 drops to 0.5, or to a minzoom of 0.37.
        double fit;
        bool exact;
        double minzoom;
        double expected;
    } cases[] = {
        {3.0, false, 1.0 / 32, 2},    {0.79, false, 1.0 / 32, 0.79}, {100, false, 1.0 / 32, 46},
        {1.37, true, 1.0 / 32, 1.37}, {0.9, false, 0.37, 0.37},      {0.9, false, 1.0 / 32, 0.5},
    };
    for (const auto& c : cases) {
        fresh();
        f.minzoom = c.minzoom;
        // Works backwards from the wanted fit: for 3 the side is 333.3, and (1020 - 20) / 333.3 is
        // 3 again.
        const double side = 1000 / c.fit;
        f.zoomToFit(Rect(0, 0, side, side), c.exact);
        EXPECT_NEAR(f.zoom.get(), c.expected, 1e-9) << "fit " << c.fit;
        // Centred: the rect's middle lands on the area's middle.
        const QPointF mid = f.imageToView(QPointF(side / 2, side / 2));
        EXPECT_NEAR(mid.x(), 510, 0.5);
        EXPECT_NEAR(mid.y(), 510, 0.5);
    }
}

TEST_F(FramerTest, FitOfExactlyHalfOrWholeAreaHasNoMargin) {
    fresh(2, Rect(0, 0, 600, 400));
    // With the usual margin, 40 canvas pixels at dpr 2, the height would allow just 360 / 800 =
    // 0.45. An image of exactly twice the area, or exactly its size, skips the margin to get a
    // clean 0.5 or 1.
    f.zoomToFit(Rect(0, 0, 1200, 800), false);
    EXPECT_DOUBLE_EQ(f.zoom.get(), 0.5);
    f.zoomToFit(Rect(0, 0, 600, 400), false);
    EXPECT_DOUBLE_EQ(f.zoom.get(), 1.0);
    EXPECT_EQ(f.bx.get(), 0);
    EXPECT_EQ(f.by.get(), 0);
}

TEST_F(FramerTest, RefitOfSmallImageStopsAtOneHundredPercent) {
    fresh(1, Rect(0, 0, 1000, 800));
    f.source = Rect(0, 0, 200, 100);
    refitCanvas(false);
    // The fit would be 980 / 200 = 4.9 across, but a refit does not enlarge. The image is centred
    // instead, at (1000 - 200) / 2 = 400 and (800 - 100) / 2 = 350.
    EXPECT_DOUBLE_EQ(f.zoom.get(), 1);
    EXPECT_DOUBLE_EQ(f.minzoom, 1);
    EXPECT_EQ(f.bx.get(), 400);
    EXPECT_EQ(f.by.get(), 350);
    EXPECT_EQ(f.destFull, Rect(400, 350, 200, 100));

    // A large image fits below 100 % and cannot be zoomed out beyond the fit.
    f.source = Rect(0, 0, 4000, 1000);
    refitCanvas(true);
    // The width decides: 980 / 4000 = 0.245 is smaller than 780 / 1000, and the exact flag keeps
    // it off the ladder.
    EXPECT_NEAR(f.zoom.get(), 980.0 / 4000, 1e-12);
    EXPECT_DOUBLE_EQ(f.minzoom, f.zoom.get());
}

TEST_F(FramerTest, MinZoomOnlyEverLowers) {
    fresh(1, Rect(0, 0, 1000, 1000));
    f.minzoom = 0.5;
    f.updateMinZoom(Rect(0, 0, 10, 10));
    EXPECT_DOUBLE_EQ(f.minzoom, 0.5);
    f.updateMinZoom(Rect(0, 0, 3000, 100)); // f = 1/3: floor(2·log2) = -4 → 1/4
    EXPECT_DOUBLE_EQ(f.minzoom, 0.25);
    // The exponent counts half powers of two. An odd one moves down to the next even one, so the
    // limit is a whole power of two no larger than the fit.
    f.updateMinZoom(Rect(0, 0, 1000 / 0.2, 100)); // f = 0.2: n = -5 → -6 → 1/8
    EXPECT_DOUBLE_EQ(f.minzoom, 0.125);
}

TEST_F(FramerTest, PanLimitsKeepTheCanvasInsideTheArea) {
    // Where the image fits, the offset runs from 0 to area minus image: 600 - 100 = 500 across and
    // 400 - 100 = 300 in height. Where it is larger, the lower bound is negative: at zoom 10 it is
    // 400 - 1000 = -600 in height, or -800 with the gap of 200.
    struct Case {
        double zoom, bx, by;
        bool margin;
        double wantBx, wantBy;
    } cases[] = {
        // 100×100 image fits at zoom 1: pushed back inside from either side.
        {1, -30, 350, false, 0, 300},
        {1, 700, -5, false, 500, 0},
        {1, 200, 100, false, 200, 100},
        // 100×100 at zoom 10 (1000 canvas pixels) is larger than the 600×400 area.
        {10, 300, -900, true, 200, -800},     // margin 20 × zoom: gaps of at most 200
        {10, -800, -1000, false, -400, -600}, // right edge dragged inside: back to the edge
        {2, 100, 0, true, 100, 0},            // zoom 2: 200×200 fits in 600×400
    };
    for (const auto& c : cases) {
        fresh(1, Rect(0, 0, 600, 400));
        f.zoom.set(c.zoom);
        f.bpx = c.bx;
        f.bpy = c.by;
        f.bx.set(c.bx);
        f.by.set(c.by);
        f.constrainPan(c.margin);
        EXPECT_EQ(f.bx.get(), c.wantBx) << c.zoom << " " << c.bx << " " << c.by;
        EXPECT_EQ(f.by.get(), c.wantBy) << c.zoom << " " << c.bx << " " << c.by;
    }
}

TEST_F(FramerTest, MarginGapScalesWithZoomAboveOne) {
    // A 1000×1000 image at zoom 2 is much larger than the area: the left gap may be 40, not more.
    fresh(1, Rect(0, 0, 600, 400));
    f.source = Rect(0, 0, 1000, 1000);
    f.zoom.set(2);
    f.bpx = 300;
    f.bx.set(300);
    f.by.set(-500);
    f.constrainPan(true);
    EXPECT_EQ(f.bx.get(), 40);
    // Below zoom 1 the gap stays at 20 and does not shrink to 10. The image grows to 4000 so that
    // at half size, 2000 pixels, it is still larger than the area.
    f.zoom.set(0.5);
    f.source = Rect(0, 0, 4000, 4000);
    f.bpx = 300;
    f.bx.set(300);
    f.constrainPan(true);
    EXPECT_EQ(f.bx.get(), 20);
}

TEST_F(FramerTest, ConvertsBetweenTheCoordinateSpaces) {
    fresh(2, Rect(0, 0, 600, 400));
    f.zoom.set(1);
    // A rect dragged left and down has negative sizes and comes back normalised: its origin is 10
    // - 4 = 6 and 10 - 6 = 4, with positive width and height.
    EXPECT_EQ(f.imageRectToView(Rect(10, 10, -4, -6)), Rect(6, 4, 4, 6));

    f.zoom.set(4);
    f.bx.set(100);
    f.by.set(-20);
    const QPointF img(12.5, 7.25);
    const QPointF canvas = f.imageToView(img);
    // 12.5 × 4 + 100 = 150 and 7.25 × 4 - 20 = 9. These values are exact in binary, so the way
    // back can be compared for equality.
    EXPECT_EQ(canvas, QPointF(150, 9));
    EXPECT_EQ(f.viewToImage(canvas), img);

    // Widget space is y-down in view points: its top-left corner is the canvas's top-left pixel.
    EXPECT_EQ(f.widgetToCanvas(QPointF(0, 0), 200), QPointF(0, 400));
    // The y axis is flipped before scaling: (200 - 150) × 2 = 100.
    EXPECT_EQ(f.widgetToCanvas(QPointF(10, 150), 200), QPointF(20, 100));
    EXPECT_EQ(f.canvasToWidget(QPointF(20, 100), 200), QPointF(10, 150));

    // Global capture space is y-down in points; a 2× capture of (100, 50, 300, 200) puts global (100, 250),
    // its bottom-left corner, at image pixel (0, 0) and (400, 50), its top-right, at (600, 400).
    const QRectF cap(100, 50, 300, 200);
    EXPECT_EQ(Framer::globalToImage(QPointF(100, 250), cap, 2), QPointF(0, 0));
    EXPECT_EQ(Framer::globalToImage(QPointF(400, 50), cap, 2), QPointF(600, 400));
}

TEST_F(FramerTest, BackdropPanelNarrowsTheEffectiveAreaOnlyWhenShown) {
    fresh(2, Rect(0, 0, 1200, 800));
    QWidget panel;
    panel.resize(180, 300);
    f.backdropPanel = [&panel] { return &panel; };
    panel.hide();
    EXPECT_EQ(f.getEffectiveArea(), f.area);
    panel.show();
    // The panel takes its 180 points plus 20 more, and the total of 200 is scaled by dpr 2 to 400
    // canvas pixels.
    EXPECT_EQ(f.getEffectiveArea(), Rect(0, 0, 1200 - 200 * 2, 800));
}

TEST_F(FramerTest, EffectiveAreaFromABackgroundThreadIsReported) {
    fresh(1, Rect(0, 0, 640, 480));
    Rect seen;
    std::thread worker([&] { seen = f.getEffectiveArea(); });
    // Joining before the comparison makes the worker's write to seen visible here.
    worker.join();
    EXPECT_EQ(seen, f.area);
    bool reported = false;
    // The telemetry queue is shared and may hold other entries, so the whole snapshot is searched.
    for (const QVariant& e : Telemetry::shared().queueSnapshot())
        reported |= e.toMap().value("function") == "getEffectiveArea()" &&
                    e.toMap().value("message") == "Calling .getEffectiveArea() from background thread";
    EXPECT_TRUE(reported);
}

TEST_F(FramerTest, FitWithoutRoomOrWithoutSizeKeepsAUsableZoom) {
    // The canvas area before the editor view is laid out, and an image of no size.
    fresh(2, Rect(0, 0, 0, 0));
    f.zoom.set(0.75);
    f.zoomToFit(Rect(0, 0, 800, 600), false);
    // An area without size gives no usable fit, so the zoom stays as it was instead of becoming
    // zero.
    EXPECT_DOUBLE_EQ(f.zoom.get(), 0.75);
    f.updateMinZoom(Rect(0, 0, 800, 600));
    EXPECT_DOUBLE_EQ(f.minzoom, 1.0 / 32);
    refitCanvas(true);
    EXPECT_GT(f.zoom.get(), 0);
    EXPECT_TRUE(std::isfinite(f.bpx) && std::isfinite(f.bpy));

    fresh(2, Rect(0, 0, 600, 400));
    f.zoom.set(0.75);
    f.zoomToFit(Rect(0, 0, 0, 0), true);
    EXPECT_DOUBLE_EQ(f.zoom.get(), 0.75);
    EXPECT_TRUE(std::isfinite(f.bpx));

    // An area narrower than the 20-point margin (40 canvas pixels at dpr 2) still fits, without a margin.
    fresh(2, Rect(0, 0, 30, 30));
    f.zoomToFit(Rect(0, 0, 300, 300), true);
    // 30 - 40 would leave a negative width, so the full 30 is used: 30 / 300 = 0.1.
    EXPECT_DOUBLE_EQ(f.zoom.get(), 0.1);
    const QPointF p = f.viewToImage(QPointF(15, 15));
    EXPECT_NEAR(p.x(), 150, 1e-9);
}
