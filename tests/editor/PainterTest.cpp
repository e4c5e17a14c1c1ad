#include "document/TestShape.h"

#include "document/Backdrop.h"
#include "document/CropTool.h"
#include "document/Document.h"
#include "document/ObjectHandlers.h"
#include "editor/EditorSession.h"
#include "editor/FrameHandlers.h"
#include "editor/Framer.h"
#include "editor/Painter.h"
#include "editor/Ruler.h"
#include "render/LayerHost.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

const QRgb kLightSquare = qRgb(242, 242, 242); // grey 0.95

// 20 × 10: left half red, right half blue, with the bottom row (y-up row 0) green.
QImage fixture() {
    QImage img(20, 10, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.fillRect(0, 0, 10, 10, Qt::red);
    p.fillRect(10, 0, 10, 10, Qt::blue);
    p.fillRect(0, 9, 20, 1, Qt::green); // top-down row 9 is the image's bottom row
    return img;
}

// One-pixel black and white columns.
QImage stripes() {
    QImage img(40, 20, QImage::Format_ARGB32_Premultiplied);
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 20; ++y)
            img.setPixel(x, y, x % 2 ? 0xffffffff : 0xff000000);
    return img;
}

class PainterTest : public ::testing::Test {
protected:
    PainterTest() { doc.setView(&session); }
    void SetUp() override {
        host.setSize(QSizeF(300, 200));
        painter.parent = host.rootLayer();
        Framer& f = session.framer;
        f.dpr.set(1);
        f.area = Rect(0, 0, 300, 200);
    }
    // Shows an image at a zoom with the image origin at canvas (bx, by).
    void show(const QImage& img, double zoom, double bx, double by) {
        Framer& f = session.framer;
        f.source = f.crop = f.original = Rect(0, 0, img.width(), img.height());
        f.zoom.set(zoom);
        f.bx.set(bx);
        f.by.set(by);
        painter.setScreenshot(img);
    }
    // The rendered pixel under canvas pixel (x, y), y up.
    QColor at(const QImage& frame, int x, int y) { return frame.pixelColor(x, frame.height() - 1 - y); }

    LayerHost host;
    Document doc;
    EditorSession session{doc};
    Painter& painter = session.painter;
    ObjectHandlers& objects = doc.objects;
};

} // namespace

TEST_F(PainterTest, RepaintBeforeTheFirstScreenshotDoesNothing) {
    painter.repaint(true);
    EXPECT_TRUE(host.rootLayer()->sublayers().empty());
    EXPECT_FALSE(painter.lscr);
}

TEST_F(PainterTest, StacksTheLayersOnceInOrder) {
    testing::internal::CaptureStdout();
    show(fixture(), 1, 0, 0);
    show(fixture(), 2, 0, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Layers Initialised\n");

    const std::vector<LayerPtr> expected = {
        painter.lcheckers,   doc.backdrop.lbackdrop,         objects.layers.layer, objects.layers.lcontrol,
        doc.selection.layer, session.frameHandlers.lmarquee, session.ruler.layer};
    EXPECT_EQ(host.rootLayer()->sublayers(), expected);
    EXPECT_EQ(painter.lscr->superlayer(), objects.layers.lcanvas.get());
    EXPECT_EQ(objects.layers.lcurtain->superlayer(), objects.layers.layer.get());
    EXPECT_EQ(objects.layers.lcurtain->zPosition(), -10);
    // The checkerboard covers twice the canvas view.
    EXPECT_EQ(painter.lcheckers->frame(), QRectF(0, 0, 600, 400));
}

TEST_F(PainterTest, ZoomedInShowsHardPixelsInPlace) {
    show(fixture(), 4, 10, 20);
    const QImage frame = host.renderToImage(1);
    // Image column 9 (red) ends at canvas x 10 + 40 = 50; column 10 (blue) starts there.
    EXPECT_EQ(at(frame, 49, 50), QColor(Qt::red));
    EXPECT_EQ(at(frame, 50, 50), QColor(Qt::blue));
    EXPECT_EQ(at(frame, 11, 50), QColor(Qt::red));
    EXPECT_EQ(at(frame, 88, 50), QColor(Qt::blue));
    EXPECT_EQ(at(frame, 97, 50).rgb(), kLightSquare); // right of the image: the checkerboard
    // The image's bottom row, y-up row 0, spans canvas y 20...23.
    EXPECT_EQ(at(frame, 30, 21), QColor(Qt::green));
    EXPECT_EQ(at(frame, 30, 23), QColor(Qt::green));
    EXPECT_EQ(at(frame, 30, 24), QColor(Qt::red));
    EXPECT_EQ(painter.lscr->magnificationFilter(), Layer::Filter::Nearest);
    // Outside the image the checkerboard shows: grey 0.95 at the tile's lower-left square, white beside it.
    EXPECT_EQ(at(frame, 4, 4).rgb(), kLightSquare);
    EXPECT_EQ(at(frame, 12, 4), QColor(Qt::white));
}

TEST_F(PainterTest, FilterIsLinearBelowOneHundredPercent) {
    show(stripes(), 1, 0, 0);
    EXPECT_EQ(painter.lscr->magnificationFilter(), Layer::Filter::Nearest);
    session.framer.zoom.set(0.999);
    painter.repaint(false);
    EXPECT_EQ(painter.lscr->magnificationFilter(), Layer::Filter::Linear);

    show(stripes(), 0.5, 100, 50);
    const QImage frame = host.renderToImage(1);
    // Each canvas pixel blends a black and a white column: grey, never pure black or white.
    for (int x = 102; x < 118; ++x) {
        const int v = qGray(at(frame, x, 55).rgb());
        EXPECT_GT(v, 60) << x;
        EXPECT_LT(v, 195) << x;
    }
}

TEST_F(PainterTest, ObjectsDrawOverTheScreenshotWithTheCanvasTransform) {
    registerTestShapes({"ObjTestBox"});
    show(fixture(), 4, 10, 20);
    auto* box = addShape(doc, "ObjTestBox", Rect(2, 2, 3, 2));
    box->color = QColor(Qt::yellow);
    box->unselect();
    painter.repaint(false);
    const QImage frame = host.renderToImage(1);
    // Image (2...5, 2...4) → canvas x 18...30, y 28...36.
    EXPECT_EQ(at(frame, 19, 29), QColor(Qt::yellow));
    EXPECT_EQ(at(frame, 29, 35), QColor(Qt::yellow));
    EXPECT_EQ(at(frame, 31, 35), QColor(Qt::red));
    EXPECT_EQ(at(frame, 19, 37), QColor(Qt::red));
}

TEST_F(PainterTest, RepaintRequestIsCarriedOutOnceAndTheLastKindWins) {
    show(fixture(), 1, 0, 0);
    host.renderToImage(1);
    // Rendered once: further changes of these layers animate unless the repaint disables them.
    session.framer.zoom.set(2);
    painter.repaintRequested = 2;
    painter.flushRepaint();
    EXPECT_EQ(painter.repaintRequested, 0);
    EXPECT_TRUE(painter.lscr->hasAnimations() || objects.layers.layer->hasAnimations());

    painter.lscr->removeAllAnimations();
    objects.layers.layer->removeAllAnimations();
    session.framer.zoom.set(3);
    painter.repaintRequested = 2;
    painter.repaintRequested = 1;
    painter.flushRepaint();
    EXPECT_FALSE(objects.layers.layer->hasAnimations());
    EXPECT_EQ(objects.layers.layer->transform(), QTransform::fromScale(3, 3));

    painter.animationForbidden = true;
    session.framer.zoom.set(4);
    painter.repaint(true);
    EXPECT_FALSE(objects.layers.layer->hasAnimations());
    painter.animationForbidden = false;

    painter.flushRepaint(); // nothing pending: nothing happens
    EXPECT_EQ(objects.layers.layer->transform(), QTransform::fromScale(4, 4));
}

TEST(PainterCheckers, TileHasTheTwoShadesInBothAppearances) {
    const QImage light = Painter::checkerTile(false);
    const QImage dark = Painter::checkerTile(true);
    ASSERT_EQ(light.size(), QSize(16, 16));
    // Rows run top-down in the image: (2, 12) is the lower-left square, (12, 2) the upper-right.
    EXPECT_EQ(light.pixel(2, 12), kLightSquare);
    EXPECT_EQ(light.pixel(12, 2), kLightSquare);
    EXPECT_EQ(light.pixel(2, 2), qRgb(255, 255, 255));
    EXPECT_EQ(light.pixel(12, 12), qRgb(255, 255, 255));
    EXPECT_EQ(dark.pixel(2, 12), qRgb(51, 51, 51));
    EXPECT_EQ(dark.pixel(2, 2), qRgb(42, 42, 42));
}

TEST_F(PainterTest, CheckerboardLooksTheSameWithTheDevicePixelTile) {
    // At display scale 2 the tile is kept in device pixels; the picture must not change.
    session.framer.dpr.set(2);
    session.framer.area = Rect(0, 0, 600, 400);
    painter.initLayers();
    painter.updateFrame();
    host.setSize(QSizeF(300, 200));
    const QImage fast = host.renderToImage(2);
    painter.lcheckers->setBackgroundPattern(Painter::checkerTile(false));
    const QImage plain = host.renderToImage(2);
    EXPECT_EQ(fast, plain);
    EXPECT_EQ(Painter::checkerTile(false, 2).devicePixelRatio(), 2);
    EXPECT_EQ(Painter::checkerTile(false, 1.5), Painter::checkerTile(false));
}
