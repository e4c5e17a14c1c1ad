// A screenshot with the backdrop switched on, compiled for export and shown by the editor: the same
// picture, the frame around the screenshot, the shadow under it.
#include "ExportFixture.h"

#include "document/Encode.h"
#include "export/Exporter.h"

using namespace exportfixture;

namespace {

class BackdropExport : public Canvas {
protected:
    void SetUp() override {
        Canvas::SetUp();
        stored_ = Settings::shared().bdrConfig();
    }
    void TearDown() override {
        Settings::shared().setBdrConfig(stored_);
        Canvas::TearDown();
    }
    // Switched on with the stored configuration, then shown at zoom 1 with the frame's bottom-left
    // corner at the canvas origin.
    void switchOn(const QJsonObject& config) {
        Settings::shared().setBdrConfig(encode(config));
        ASSERT_EQ(doc.backdrop.switchOn("test"), Backdrop::SwitchOn::SwitchedOn);
        const Backdrop& b = doc.backdrop;
        Framer& f = session.framer;
        f.zoom.set(1);
        f.bx.set(b.padBL + b.padCL);
        f.by.set(b.padBB + b.padCB);
        session.painter.repaint(false);
    }
    static int brightness(QColor c) { return c.red() + c.green() + c.blue(); }

private:
    QString stored_;
};

} // namespace

TEST_F(BackdropExport, TheExportIsTheFramedPictureTheEditorShows) {
    const QImage img = screenshot(160, 100);
    load(img);
    annotate();
    switchOn({{"mode", "gradient"},
              {"colors", "2050C0,C03070"},
              {"stops", "0,1"},
              {"padding", 30},
              {"shadowIntensity", 1},
              {"innerRadius", 6}});
    const Rect frame = doc.canvasFrameWithBackdrop();
    const Backdrop& b = doc.backdrop;

    const QImage out = *Exporter::compileImage(doc, false);
    ASSERT_EQ(out.size(), QSize(int(frame.width), int(frame.height)));
    // Corners: the gradient's colours, opaque.
    for (const QPoint p : {QPoint(0, 0), QPoint(out.width() - 1, 0), QPoint(0, out.height() - 1),
                           QPoint(out.width() - 1, out.height() - 1)}) {
        const QColor c = out.pixelColor(p);
        EXPECT_EQ(c.alpha(), 255);
        EXPECT_GT(c.blue() + c.red(), 2 * c.green() + 60) << "not a backdrop colour at " << p.x() << "," << p.y();
    }
    // The screenshot sits inside the frame, unchanged where nothing covers it.
    const int left = int(b.padBL + b.padCL), top = int(b.padBT + b.padCT);
    EXPECT_EQ(out.pixelColor(left + 150, top + 95), img.pixelColor(150, 95));

    // The editor shows the same pixels at zoom 1.
    const QImage shown = host.renderToImage(1).copy(0, int(host.rootLayer()->bounds().height() - frame.height),
                                                    out.width(), out.height());
    EXPECT_TRUE(samePixels(shown, out)) << "the editor and the export differ";

    // Below the screenshot the shadow darkens the frame.
    const QPoint below(left + 80, top + 100 + int(b.padCB) + 6);

    const QColor shadowed = out.pixelColor(below);
    doc.backdrop.c.shadowIntensity = 0;
    const QImage plain = *Exporter::compileImage(doc, false);
    EXPECT_LT(brightness(shadowed) + 30, brightness(plain.pixelColor(below)));
}

TEST_F(BackdropExport, TheCanvasRingTakesTheScreenshotsBorderColour) {
    QImage img(120, 80, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(30, 32, 36));
    load(img);
    // A shape past the right edge grows the canvas there.
    shape("ObjTestBox", Rect(100, 20, 60, 20), QColor(255, 0, 0));
    doc.updateCanvasPaddings();
    ASSERT_GT(doc.backdrop.padCR, 0);
    const QImage out = *Exporter::compileImage(doc, false);
    ASSERT_GT(out.width(), 120);
    EXPECT_EQ(out.pixelColor(out.width() - 2, 2), QColor(30, 32, 36)) << "off: the ring is filled";

    switchOn({{"mode", "flat"}, {"colors", "FFFFFF"}, {"padding", 20}});
    const Backdrop& b = doc.backdrop;
    const QImage framed = *Exporter::compileImage(doc, false);
    const int x = int(b.padBL + b.padCL + 120 + b.padCR / 2), y = int(b.padBT + b.padCT + 2);
    EXPECT_EQ(framed.pixelColor(x, y), QColor(30, 32, 36)) << "on: the ring inside the frame is filled too";
}
