// The live ruler as a user reaches it: the tool strip's ruler item shows its help, an arrow key held with
// the pointer over the canvas measures, a click imprints a ruler annotation, and the export button's copy
// carries it to the X clipboard, read back by another process.
#include "SentEventsFixture.h"

#include "app/CaptureCommands.h"
#include "document/ObjRuler.h"
#include "editor/ShotView.h"
#include "editor/ViewController.h"
#include "ui/CtrlHelper.h"
#include "ui/CtrlToolbar.h"
#include "ui/CtrlTooltippedSegments.h"

#include "support/SpinUntil.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QTest>

namespace {

using senttest::readClipboardPng;

class RulerX11 : public senttest::SentEventsTest {
protected:
    // Blue, a white band from x 100 to 200, blue again.
    void loadShown() {
        QImage img(300, 200, QImage::Format_ARGB32_Premultiplied);
        img.fill(QColor(30, 60, 200));
        QPainter(&img).fillRect(100, 0, 100, 200, Qt::white);
        SentEventsTest::loadShown(img);
    }
};

} // namespace

TEST_F(RulerX11, AHeldArrowMeasuresAClickImprintsAndTheCopyCarriesTheRuler) {
    loadShown();
    clickTool("Ruler (1 or 2)");
    EXPECT_TRUE(window->viewController->ctrlHelperHelp->isVisible()) << "the ruler's help";

    mouse(QEvent::MouseMove, {150, 100}, Qt::NoButton);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(window, &down);
    Ruler& ruler = session->ruler;
    ASSERT_TRUE(ruler.on);
    EXPECT_EQ(ruler.rect, Rect(100, 100, 100, 0));
    mouse(QEvent::MouseButtonPress, {150, 100}, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {150, 100}, Qt::NoButton);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(window, &up);
    ASSERT_EQ(appl->document().objects.objects.size(), 1u);
    ASSERT_NE(dynamic_cast<ObjRuler*>(appl->document().objects.objects[0].get()), nullptr)
        << "the program registers the real ruler";

    const QImage img = copyWithButton();
    ASSERT_FALSE(img.isNull()) << "the Copy button put no image on the clipboard";
    ASSERT_EQ(img.size(), QSize(300, 200));
    const auto at = [&](int x, int y) { return img.pixelColor(x, img.height() - 1 - y); };
    const QColor ink(0, 160, 0);
    EXPECT_EQ(at(130, 100), ink); // the line
    EXPECT_EQ(at(100, 97), ink);  // the start tick
    EXPECT_EQ(at(130, 97), QColor(Qt::white));
    EXPECT_EQ(at(150, 90), QColor(Qt::white)); // the label sits above the line
    EXPECT_EQ(at(60, 100), QColor(30, 60, 200));
}
