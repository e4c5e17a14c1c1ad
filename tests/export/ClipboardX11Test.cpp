#include "ExportFixture.h"

#include "export/Exporter.h"
#include "support/SpinUntil.h"
#include "support/WaitFor.h"

#include <QProcess>

using namespace exportfixture;

namespace {

// What another client reads from the clipboard as image/png.
QByteArray readWithXclip() {
    QProcess xclip;
    xclip.start("xclip", {"-quiet", "-selection", "clipboard", "-t", "image/png", "-o"});
    if (!xclip.waitForStarted(5000)) return {};
    // The clipboard owner is this process: keep its event loop turning while xclip asks.
    spinUntil([&] { return xclip.state() == QProcess::NotRunning; }, 10000);
    return xclip.readAllStandardOutput();
}

} // namespace

using ClipboardX11 = Canvas;

TEST_F(ClipboardX11, AnotherProcessReadsTheCompiledPixels) {
    load(screenshot());
    annotate();
    const QImage compiled = *Exporter::compileImage(doc, false);
    bool done = false;
    ASSERT_TRUE(Exporter::copyCompiled(doc, false, [&] { done = true; }));
    ASSERT_TRUE(spinUntil([&] { return done; }));
    const QByteArray png = readWithXclip();
    ASSERT_TRUE(png.startsWith("\x89PNG")) << png.size();
    EXPECT_TRUE(samePixels(decode(png), compiled));
}

TEST_F(ClipboardX11, AnOlderSlowerCopyNeverReplacesANewerOne) {
    QImage large(3000, 2000, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < large.height(); ++y)
        for (int x = 0; x < large.width(); ++x) large.setPixel(x, y, 0xff000000u | quint32(x * 7919 ^ y * 104729));
    const QImage small = screenshot(40, 30);
    bool smallDone = false;
    Exporter::copyToClipboard(large, 1);
    Exporter::copyToClipboard(small, 1, [&] { smallDone = true; });
    ASSERT_TRUE(spinUntil([&] { return smallDone; }));
    ASSERT_TRUE(WaitFor::backgroundWorkDone()); // the older copy is done too, and had its say
    EXPECT_TRUE(samePixels(decode(readWithXclip()), small));
}
