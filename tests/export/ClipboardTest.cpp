#include "ExportFixture.h"

#include "export/Exporter.h"
#include "platform/ImageIO.h"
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

class CopyFromWindow : public EditorWindow {
protected:
    void SetUp() override {
        EditorWindow::SetUp();
        load(screenshot());
        shape("ObjTestBox", Rect(10, 10, 40, 30), QColor(255, 0, 0));
        shape("ObjTestOval", Rect(30, 20, 50, 50), QColor(0, 200, 0, 128));
    }
};

} // namespace

TEST_F(Copy, PutsOnlyPngOfTheCompiledImageAtTheViewsResolution) {
    const QImage compiled = *Exporter::compileImage(doc, false);
    session.framer.dpr.set(2);
    bool done = false;
    ASSERT_TRUE(Exporter::copyCompiled(doc, false, [&] { done = true; }));
    ASSERT_TRUE(spinUntil([&] { return done; }));
    const QMimeData* m = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->formats(), QStringList{"image/png"});
    EXPECT_TRUE(samePixels(decode(clipboardPng()), compiled));
    EXPECT_EQ(ImageIO::pngPixelsPerMetre(clipboardPng()), std::make_pair(5669u, 5669u)); // 144 dpi at ratio 2
}

TEST_F(CopyFromWindow, ASelectionCopiesOnlyItsPartAndEndsTheSelection) {
    const QImage compiled = *Exporter::compileImage(doc, false);
    doc.selection.setSelection(Rect(5, 60, 50, 30)); // y up: rows 10 to 39 from the top
    // The window shows the selection's controls once it has taken the selection.
    ASSERT_TRUE(spinUntil([&] { return !window->btnCrop->isHidden(); }));
    bool done = false;
    ASSERT_TRUE(Exporter::copyCompiled(doc, true, [&] { done = true; }));
    EXPECT_FALSE(doc.selection.on);
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_TRUE(samePixels(decode(clipboardPng()), compiled.copy(5, 10, 50, 30)));
    // ...and goes back to the tools when the selection has gone.
    EXPECT_TRUE(spinUntil([&] { return window->btnCrop->isHidden(); }));
}

TEST_F(Copy, TheLastRequestedCopyWins) {
    // A large, slow copy first and a small one after it: the small one must stay, even when the large
    // one finishes last.
    QImage large(3000, 2000, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < large.height(); ++y)
        for (int x = 0; x < large.width(); ++x) large.setPixel(x, y, 0xff000000u | quint32(x * 7919 ^ y * 104729));
    const QImage small = screenshot(40, 30);
    int largeDone = 0, smallDone = 0;
    Exporter::copyToClipboard(large, 1, [&] { ++largeDone; });
    Exporter::copyToClipboard(small, 1, [&] { ++smallDone; });
    ASSERT_TRUE(spinUntil([&] { return smallDone == 1; }));
    ASSERT_TRUE(WaitFor::backgroundWorkDone()); // the large one is done too, and had its say
    EXPECT_EQ(largeDone, 0);
    EXPECT_TRUE(samePixels(decode(clipboardPng()), small));
}

TEST_F(Copy, NothingToCopyLeavesTheClipboardAsItWas) {
    QGuiApplication::clipboard()->setText("the user's text");
    Document empty;
    EXPECT_FALSE(Exporter::copyCompiled(empty, false));
    ASSERT_FALSE(events("oops").isEmpty());
    EXPECT_EQ(events("oops").last().value("message").toString(), "No image to copy");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "the user's text");
}
