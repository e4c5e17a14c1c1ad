#include "ExportFixture.h"

#include "document/CropTool.h"
#include "export/Exporter.h"
#include "support/SpinUntil.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

using namespace exportfixture;

namespace {

QByteArray clipboardPng() {
    const QMimeData* m = QGuiApplication::clipboard()->mimeData();
    return m && m->hasFormat("image/png") ? m->data("image/png") : QByteArray();
}

class Copy : public Canvas {
protected:
    void SetUp() override {
        Canvas::SetUp();
        load(screenshot());
        annotate();
    }
};

} // namespace

TEST_F(Copy, PutsOnlyPngOfTheCompiledImage) {
    const QImage compiled = *Exporter::compileImage(false);
    bool done = false;
    ASSERT_TRUE(Exporter::copyCompiled(false, [&] { done = true; }));
    ASSERT_TRUE(spinUntil([&] { return done; }));
    const QMimeData* m = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->formats(), QStringList{"image/png"});
    EXPECT_TRUE(samePixels(decode(clipboardPng()), compiled));
}

TEST_F(Copy, ASelectionCopiesOnlyItsPartAndEndsTheSelection) {
    const QImage compiled = *Exporter::compileImage(false);
    CropTool& crop = CropTool::shared();
    crop.on = true;
    crop.selection = Rect(5, 60, 50, 30); // y up: rows 10 to 39 from the top
    bool done = false;
    ASSERT_TRUE(Exporter::copyCompiled(true, [&] { done = true; }));
    EXPECT_FALSE(crop.on);
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_TRUE(samePixels(decode(clipboardPng()), compiled.copy(5, 10, 50, 30)));
}

TEST_F(Copy, TheLastRequestedCopyWins) {
    // A large, slow copy first and a small one after it: the small one must stay, even when the large
    // one finishes last.
    QImage large(3000, 2000, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < large.height(); ++y)
        for (int x = 0; x < large.width(); ++x) large.setPixel(x, y, 0xff000000u | quint32(x * 7919 ^ y * 104729));
    const QImage small = screenshot(40, 30);
    int largeDone = 0, smallDone = 0;
    Exporter::copyToClipboard(large, [&] { ++largeDone; });
    Exporter::copyToClipboard(small, [&] { ++smallDone; });
    ASSERT_TRUE(spinUntil([&] { return smallDone == 1; }));
    spinFor(1500);
    EXPECT_EQ(largeDone, 0);
    EXPECT_TRUE(samePixels(decode(clipboardPng()), small));
}

TEST_F(Copy, NothingToCopyWithoutAScreenshot) {
    AppLogic::shared().imgPrecompiled.reset();
    EXPECT_FALSE(Exporter::copyCompiled(false));
    EXPECT_EQ(events("oops").last().value("message").toString(), "No image to copy");
}
