// The selection's copies through the hub, keys sent to the real editor window: C copies the average colour
// as text, Ctrl+C the selected area as an image.
#include "HubFixture.h"

#include "analysis/PixelMagic.h"
#include "app/AppLogic.h"
#include "document/Document.h"
#include "editor/MainWindowController.h"
#include "support/SpinUntil.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Each test starts with a 400 by 300 image, red left of x 200 and white from there on, so a
// selection's x range settles which colours it holds.
class SelectionCopy : public hubtest::HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        QImage img(400, 300, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::white);
        // The temporary painter ends with this statement, so nothing is still painting on the
        // image when it is loaded.
        QPainter(&img).fillRect(0, 0, 200, 300, Qt::red);
        ASSERT_TRUE(appl->loadImage(img, false));
        window->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        doc().selection.waitForContrast();
        HubTest::TearDown();
    }
    // sendEvent delivers straight to the window and returns once it is handled, so the key needs
    // no keyboard focus.
    void key(int qtKey, Qt::KeyboardModifiers mods, const QString& text) {
        QKeyEvent down(QEvent::KeyPress, qtKey, mods, text);
        QApplication::sendEvent(window, &down);
        QKeyEvent up(QEvent::KeyRelease, qtKey, mods, text);
        QApplication::sendEvent(window, &up);
    }
};

TEST_F(SelectionCopy, CCopiesTheAverageColourOfTheSelection) {
    doc().selection.setSelection(Rect(100, 100, 200, 100)); // half red, half white
    // Emptied first, so that text left by an earlier copy cannot pass for this one.
    QGuiApplication::clipboard()->clear();
    key(Qt::Key_C, Qt::NoModifier, "c");
    // 100 red and 100 white columns average to 255, 127.5, 127.5, so rounding up and rounding down
    // are both accepted.
    const QString expected = PixelMagic::formatColor(255, 128, 128).second;
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(copied == expected || copied == PixelMagic::formatColor(255, 127, 127).second)
        << copied.toStdString();
    ASSERT_TRUE(telemetry.last("copyColorAvg"));
    EXPECT_EQ(telemetry.last("copyColorAvg")->value("width").toDouble(), 200);
}

TEST_F(SelectionCopy, CtrlCCopiesTheSelectedAreaAndClearsTheSelection) {
    doc().selection.setSelection(Rect(150, 100, 100, 60));
    QGuiApplication::clipboard()->clear();
    key(Qt::Key_C, Qt::ControlModifier, "c");
    // Polled, since the image may reach the clipboard after the key event returns; mimeData can be
    // null until then.
    ASSERT_TRUE(spinUntil([] {
        const QMimeData* m = QGuiApplication::clipboard()->mimeData();
        return m && m->hasFormat("image/png");
    }));
    const QImage copied =
        QImage::fromData(QGuiApplication::clipboard()->mimeData()->data("image/png"), "PNG");
    ASSERT_EQ(copied.size(), QSize(100, 60));
    // The copy starts at image x 150: its x 10 is image x 160, and its x 90 is 240, past the edge
    // at 200.
    EXPECT_EQ(copied.pixelColor(10, 30), QColor(Qt::red)) << "x 150 to 200 is red";
    EXPECT_EQ(copied.pixelColor(90, 30), QColor(Qt::white));
    EXPECT_FALSE(doc().selection.on);
    EXPECT_TRUE(window->isVisible()) << "the editor stays open";
}

} // namespace
