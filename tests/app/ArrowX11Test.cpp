// The arrow as a user reaches it: armed by a click on the editor's tool strip, drawn with
// pointer events on the canvas, copied with the export button, and read back from the X clipboard by
// another process.
#include "SentEventsFixture.h"

#include "app/CaptureCommands.h"
#include "document/ObjArrow.h"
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

class ArrowX11 : public senttest::SentEventsTest {
protected:
    void SetUp() override {
        SentEventsTest::SetUp();
        for (const char* pref : {"arrowType", "arrowStyle"})
            Settings::shared().setString("0", QString("Glimra.ObjArrow: %1").arg(pref));
    }
    void loadShown() {
        QImage img(300, 200, QImage::Format_ARGB32_Premultiplied);
        img.fill(QColor(30, 60, 200));
        SentEventsTest::loadShown(img);
    }
};

} // namespace

TEST_F(ArrowX11, ToolStripArrowDrawsAndTheCopyCarriesIt) {
    loadShown();
    clickTool("Arrow (A)");
    ASSERT_EQ(appl->document().objects.createOnClick, "ObjArrow");

    mouse(QEvent::MouseButtonPress, {40, 100}, Qt::LeftButton);
    for (int i = 1; i <= 5; ++i) mouse(QEvent::MouseMove, {40 + 44.0 * i, 100}, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {260, 100}, Qt::NoButton);
    ASSERT_EQ(appl->document().objects.objects.size(), 1u);
    ASSERT_NE(dynamic_cast<ObjArrow*>(appl->document().objects.objects[0].get()), nullptr)
        << "the program registers the real arrow";

    const QImage img = copyWithButton();
    ASSERT_FALSE(img.isNull()) << "the Copy button put no image on the clipboard";
    ASSERT_EQ(img.size(), QSize(300, 200));
    // Near a colour: edges are smoothed.
    const auto is = [&](int x, int y, QColor want) {
        const QColor c = img.pixelColor(x, img.height() - 1 - y);
        return std::abs(c.red() - want.red()) < 40 && std::abs(c.green() - want.green()) < 40 &&
               std::abs(c.blue() - want.blue()) < 40;
    };
    const QColor ink(0, 160, 0), shot(30, 60, 200);
    EXPECT_TRUE(is(150, 100, ink)); // the shaft
    EXPECT_TRUE(is(240, 108, ink)); // the head, wider than the shaft
    EXPECT_TRUE(is(150, 108, shot));
    EXPECT_TRUE(is(280, 100, shot)); // beyond the tip
}

