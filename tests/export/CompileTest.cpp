/*
 * Compiles documents into export images and compares them with the canvas, the source screenshot
 * or known colours. Most tests load a screenshot, add shapes and call the compile either directly
 * or asynchronously, where the event loop must turn until the callback has run. Shape coordinates
 * count y upwards from the bottom while image rows count downwards, so the pixel checks convert
 * between the two. Two further tests cover the resizing and resolution helpers, which need no
 * document.
 */
#include "ExportFixture.h"

#include "export/Exporter.h"
#include "support/SpinUntil.h"

#include <QApplication>
#include <QWheelEvent>

using namespace exportfixture;

using Compile = Canvas;

TEST_F(Compile, SavedPixelsAreTheCanvasPixelsAtZoomOne) {
    const QImage img = screenshot();
    load(img);
    annotate();
    ProtoObject* spot = doc.objects.addObject("ObjSpotlight", Rect(90, 40, 30, 30));
    ASSERT_NE(spot, nullptr);
    spot->state = ObjectState::Unselected;
    // The state was set directly on the object, so the canvas is repainted before its pixels are
    // compared with the compiled ones.
    session.painter.repaint(false);

    const auto compiled = Exporter::compileImage(doc, false);
    ASSERT_TRUE(compiled);
    ASSERT_EQ(compiled->size(), img.size());
    EXPECT_FALSE(samePixels(*compiled, img)); // the annotations are in it
    EXPECT_TRUE(samePixels(*compiled, canvasUnderScreenshot(img.size())));
}

TEST_F(Compile, WithNothingToDrawTheWorkingImageItselfIsTheResult) {
    const QImage img = screenshot();
    load(img);
    const auto compiled = Exporter::compileImage(doc, false);
    ASSERT_TRUE(compiled);
    // Equal cache keys mean both QImages share the same data. A copy with identical pixels would
    // have another key, so this shows that nothing was redrawn.
    EXPECT_EQ(compiled->cacheKey(), img.cacheKey());

    doc.backdrop.c.isOn = 1; // left out when asked to
    EXPECT_EQ(Exporter::compileImage(doc, true)->cacheKey(), img.cacheKey());
}

TEST_F(Compile, NoScreenshotGivesNothingAndAReport) {
    EXPECT_FALSE(Exporter::compileImage(doc, false));
    const auto oops = events("oops");
    ASSERT_FALSE(oops.isEmpty());
    EXPECT_EQ(oops.last().value("function").toString(), "compileImage(ignoreBg:)");
    EXPECT_EQ(oops.last().value("message").toString(), "No image to compile");
}

TEST_F(Compile, AWorkerFlattensTheSnapshotWhileTheEditorChanges) {
    const QImage img = screenshot();
    load(img);
    annotate();
    // Compiled before the edits, as the picture the asynchronous result has to match.
    const QImage expected = *Exporter::compileImage(doc, false);

    // The callback writes to these by reference, so the test must not leave before it has run.
    std::optional<QImage> result;
    bool done = false;
    Exporter::compileImageAsync(doc, false, [&](std::optional<QImage> r) {
        result = r;
        done = true;
    });
    // Edits right after the snapshot reach neither the worker nor its result.
    shapeAt(doc, 0)->rect = Rect(100, 50, 50, 40);
    shapeAt(doc, 0)->color = QColor(0, 0, 255);
    session.painter.repaint(false);
    ASSERT_TRUE(spinUntil([&] { return done; }));
    ASSERT_TRUE(result);
    EXPECT_TRUE(samePixels(*result, expected));
    // Shows that the edits do change the picture. Without this, the match above could pass even if
    // the worker had seen them.
    EXPECT_FALSE(samePixels(*Exporter::compileImage(doc, false), expected));
}

TEST_F(Compile, BackdropPaddingsGrowTheCanvasAroundTheScreenshot) {
    const QImage img = screenshot(100, 50);
    load(img);
    shape("ObjTestBox", Rect(0, 0, 10, 10), QColor(255, 0, 0));
    Backdrop& b = doc.backdrop;
    b.c.isOn = 1;
    b.c.padding = 40;
    b.c.noise = 0;
    b.c.shadowIntensity = 0;

    const QImage full = *Exporter::compileImage(doc, false);
    // The padding counts on both sides: 100 + 2 * 40 = 180 and 50 + 2 * 40 = 130.
    ASSERT_EQ(full.size(), QSize(180, 130));
    EXPECT_EQ(full.pixelColor(0, 0), QColor(204, 204, 204)); // the frame's own colour, nothing drawn on it
    // The screenshot's top-left pixel lands 40 in and 40 below the top.
    EXPECT_EQ(full.pixelColor(40 + 50, 40 + 5), img.pixelColor(50, 5));
    // The shape fills y 0 to 10 from the bottom, which is rows 40 to 49 of the 50-row screenshot.
    // Row 47, moved down by the padding, is row 87 here.
    EXPECT_EQ(full.pixelColor(40 + 2, 40 + 49 - 2), QColor(255, 0, 0)); // the shape, bottom-left

    const QImage bare = *Exporter::compileImage(doc, true);
    // Leaving the backdrop out drops its drawing but keeps its room, so the size stays the same
    // and the frame is transparent.
    ASSERT_EQ(bare.size(), QSize(180, 130));
    EXPECT_EQ(bare.pixelColor(0, 0).alpha(), 0); // no backdrop drawn

    b.c.padding = 5.3; // the sum is cut once: 10.6 adds 10
    b.layoutLayers();
    EXPECT_EQ(Exporter::compileImage(doc, true)->width(), 110);
}

TEST(Resize, FollowsTheWorkedSizes) {
    struct Case {
        QSize in;
        int width, height;
        QSize out;
    };
    // A height of 0 follows the proportions: 1000 x 600 at width 500 gives 300. For 1000 x 1 at
    // width 1 that would be 0.001, so the height is held at 1. When both are given they are taken
    // as they are, even if the picture is distorted.
    const Case cases[] = {
        {{1000, 600}, 500, 0, {500, 300}},
        {{1000, 600}, 2000, 0, {2000, 1200}},
        {{1000, 1}, 1, 0, {1, 1}},
        {{1000, 600}, 300, 100, {300, 100}},
    };
    for (const Case& c : cases) {
        QImage img(c.in, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::red);
        EXPECT_EQ(Exporter::resize(img, c.width, c.height).size(), c.out);
    }
    // Whole enlargements keep hard pixel edges.
    QImage two(2, 1, QImage::Format_ARGB32_Premultiplied);
    two.setPixel(0, 0, 0xff000000);
    two.setPixel(1, 0, 0xffffffff);
    // Width 8 is four times 2, so the black pixel covers columns 0 to 3 and the white one 4 to 7.
    // Smoothing would show as grey in columns 3 and 4, the two checked.
    const QImage big = Exporter::resize(two, 8, 0);
    EXPECT_EQ(big.pixel(3, 2), 0xff000000u);
    EXPECT_EQ(big.pixel(4, 2), 0xffffffffu);
}

// 2880 and 1800 both divide by 2, giving 72 * 2 = 144. 1001 does not, so the result falls back to
// 72; at scale 1 it is 72 anyway.
TEST(Resolution, IsTheDisplayScaleWhenTheSizeDividesByIt) {
    EXPECT_EQ(Exporter::resolutionDpi(QImage(2880, 1800, QImage::Format_RGB32), 2), 144);
    EXPECT_EQ(Exporter::resolutionDpi(QImage(1001, 800, QImage::Format_RGB32), 2), 72);
    EXPECT_EQ(Exporter::resolutionDpi(QImage(1001, 800, QImage::Format_RGB32), 1), 72);
}

TEST_F(Compile, ALayerKindThatCannotBeCopiedIsRenderedOnTheMainThread) {
    // Adds nothing to Layer: its being a type of its own is what makes it impossible to copy.
    class Custom : public Layer {};
    const QImage img = screenshot();
    load(img);
    annotate();
    auto custom = std::make_shared<Custom>();
    custom->setFrame(QRectF(60, 10, 20, 20));
    custom->setBackgroundColor(QColor(255, 0, 255));
    doc.objects.layers.layer->addSublayer(custom);
    const auto job = Exporter::prepareCompile(doc, false);
    ASSERT_TRUE(job);
    // The job is marked live instead of holding a copied snapshot, yet the asynchronous call below
    // must still deliver the same pixels as the canvas.
    EXPECT_TRUE(job->live);
    std::optional<QImage> result;
    Exporter::compileImageAsync(doc, false, [&](std::optional<QImage> r) { result = r; });
    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
    // The layer covers y 10 to 30 from the bottom, so y 15 lies inside it and is row 85 of the
    // 100-row image.
    EXPECT_EQ(result->pixelColor(65, 100 - 15), QColor(255, 0, 255));
    EXPECT_TRUE(samePixels(*result, canvasUnderScreenshot(img.size())));
}

using CompileFromWindow = EditorWindow;

TEST_F(CompileFromWindow, TheWindowsZoomAndPanStayOutOfTheResult) {
    const QImage img = screenshot();
    load(img);
    shape("ObjTestBox", Rect(10, 10, 40, 30), QColor(255, 0, 0));
    const QImage before = *Exporter::compileImage(doc, false);
    // The user zooms in with the wheel over the canvas.
    QWidget* view = window->viewController->shotView;
    const double zoom = window->session().framer.zoom.get();
    const QPointF at(view->width() / 2.0, view->height() / 2.0);
    QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
    // The zoom must really have changed, or comparing the two compiled images would prove nothing.
    // The wheel event carries 120, one ordinary notch.
    ASSERT_GT(window->session().framer.zoom.get(), zoom);

    const QImage after = *Exporter::compileImage(doc, false);
    ASSERT_EQ(after.size(), img.size());
    EXPECT_TRUE(samePixels(after, before));
    EXPECT_EQ(after.pixelColor(15, 100 - 15), QColor(255, 0, 0)); // the shape, where the image has it
    // A point the shape does not cover, so the screenshot itself is also seen to be neither moved
    // nor scaled.
    EXPECT_EQ(after.pixelColor(120, 5), img.pixelColor(120, 5));
}
