// The magnifier as a user reaches it: armed by a click on the editor's tool strip, drawn with pointer
// events on the canvas, copied with the export button, and read back from the X clipboard by another
// process: the lens holds the source's pixels as 3 x 3 blocks.
#include "SentEventsFixture.h"

#include "app/CaptureCommands.h"
#include "document/ObjMagnifier.h"
#include "editor/ShotView.h"
#include "editor/ViewController.h"
#include "ui/CtrlToolbar.h"
#include "ui/CtrlTooltippedSegments.h"

#include "support/SpinUntil.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QTest>

namespace {

using senttest::readClipboardPng;

QColor shotColor(int x, int y) {
    return QColor((x * 37 + y * 11) % 256, (x * 5 + y * 53) % 256, (x * 91 + y * 17 + 40) % 256);
}

class MagnifierX11 : public senttest::SentEventsTest {
protected:
    void SetUp() override {
        SentEventsTest::SetUp();
        Settings::shared().setString("2", "Glimra.ObjMagnifier: size");
    }
    void loadShown() {
        QImage img(300, 200, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                img.setPixelColor(x, y, shotColor(x, y));
        SentEventsTest::loadShown(img);
    }
};

} // namespace

TEST_F(MagnifierX11, ToolStripMagnifierDrawsAndTheCopyCarriesTheLens) {
    loadShown();
    clickTool("Magnifier (M)");
    ASSERT_EQ(appl->document().objects.createOnClick, "ObjMagnifier");

    mouse(QEvent::MouseButtonPress, {40, 150}, Qt::LeftButton);
    for (int i = 1; i <= 5; ++i)
        mouse(QEvent::MouseMove, {40 + 6.0 * i, 150 + 4.0 * i}, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {70, 170}, Qt::NoButton);
    ASSERT_EQ(appl->document().objects.objects.size(), 1u);
    auto* m = dynamic_cast<ObjMagnifier*>(appl->document().objects.objects[0].get());
    ASSERT_NE(m, nullptr) << "the program registers the real magnifier";
    ASSERT_EQ(m->rect, Rect(40, 150, 30, 30));
    ASSERT_EQ(m->lensRect, Rect(76, 78, 90, 90));

    const QImage img = copyWithButton();
    ASSERT_FALSE(img.isNull()) << "the Copy button put no image on the clipboard";
    ASSERT_EQ(img.size(), QSize(300, 200));
    const auto at = [&](int x, int y) { return img.pixelColor(x, img.height() - 1 - y); };
    const auto shot = [](int x, int y) { return shotColor(x, 199 - y); };
    int bad = 0, checked = 0;
    for (int y = 78; y < 168; ++y)
        for (int x = 76; x < 166; ++x) {
            if (std::hypot(x + 0.5 - 121, y + 0.5 - 123) > 37) continue;
            ++checked;
            if (at(x, y) != shot(40 + (x - 76) / 3, 150 + (y - 78) / 3)) ++bad;
        }
    EXPECT_GT(checked, 3000);
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(at(250, 20), shot(250, 20)); // away from the magnifier
}
