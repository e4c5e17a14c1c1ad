// The redaction on a real X server: the tool armed by a click on its tool-strip button, the area dragged
// with the real pointer, Ctrl+C, and the compiled image read back from the clipboard by another process.
#include "HubFixture.h"

#include "app/AppMenu.h"
#include "app/CaptureCommands.h"
#include "document/ObjConceal.h"
#include "editor/Framer.h"
#include "editor/ShotView.h"
#include "editor/ViewController.h"
#include "ui/CtrlToolbar.h"

#include "support/SpinUntil.h"

#include <QAbstractButton>
#include <QLayout>
#include <QMenuBar>
#include <QPainter>
#include <QTest>

namespace {

bool xdotool(const QStringList& args) {
    QProcess p;
    p.start("xdotool", args);
    return p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QStringList at(QPoint p) {
    return {QString::number(p.x()), QString::number(p.y())};
}

QImage clipboardImage() {
    QProcess xclip;
    xclip.start("xclip", {"-quiet", "-selection", "clipboard", "-t", "image/png", "-o"});
    if (!xclip.waitForStarted(5000)) return {};
    // The clipboard owner is this process: keep its event loop turning while xclip asks.
    spinUntil([&] { return xclip.state() == QProcess::NotRunning; }, 10000);
    return QImage::fromData(xclip.readAllStandardOutput(), "PNG");
}

class ConcealToolX11 : public hubtest::HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        bar_ = AppMenu::attach(window); // Ctrl+C is the Edit menu's Copy
        // A board of 4-pixel squares: any mosaic over it shows greys.
        QImage shot(400, 300, QImage::Format_ARGB32_Premultiplied);
        {
            QPainter p(&shot);
            for (int y = 0; y < 300; y += 4)
                for (int x = 0; x < 400; x += 4)
                    p.fillRect(x, y, 4, 4, ((x + y) / 4) % 2 ? QColor(10, 10, 10) : QColor(245, 245, 245));
        }
        ASSERT_TRUE(CaptureCommands::loadImage(shot, false));
        window->resize(1000, 700);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        window->activateWindow();
        ASSERT_TRUE(spinUntil([&] { return window->isActiveWindow(); }));
        spinFor(200);
    }
    void TearDown() override {
        window->layout()->setMenuBar(nullptr);
        delete bar_;
        HubTest::TearDown();
    }

    // The screen position over an image point of the canvas.
    QPoint screenAt(QPointF image) const {
        const Framer& f = session->framer;
        const QPointF c = f.imageToView(image);
        const double d = f.dpr.get();
        ShotView* view = window->viewController->shotView;
        return view->mapToGlobal(QPointF((c.x() + 1) / d, view->height() - c.y() / d)).toPoint();
    }

    // Clicks the tool-strip button, drags over the canvas from one image point to another, copies.
    QImage drawAndCopy(const QString& title, QPointF from, QPointF to) {
        QAbstractButton* button = nullptr;
        for (QAbstractButton* b : window->toolbarInstruments->toolButtons())
            if (b->property("toolTitle").toString() == title) button = b;
        if (!button || !button->isVisible()) return {};
        const QPoint b = button->mapToGlobal(button->rect().center());
        // --sync waits for the pointer to move: it must not already be there.
        if (!xdotool(QStringList{"mousemove"} + at(b + QPoint(3, 3))) ||
            !xdotool(QStringList{"mousemove", "--sync"} + at(b)) || !xdotool({"click", "1"}))
            return {};
        if (!spinUntil([&] { return doc().objects.createOnClick != ""; })) return {};
        const QPoint p = screenAt(from), q = screenAt(to);
        xdotool(QStringList{"mousemove", "--sync"} + at(p));
        spinFor(50);
        xdotool({"mousedown", "1"});
        spinFor(50);
        for (int i = 1; i <= 5; ++i) {
            xdotool(QStringList{"mousemove", "--sync"} + at(p + (q - p) * i / 5));
            spinFor(30);
        }
        xdotool({"mouseup", "1"});
        if (!spinUntil([&] { return doc().objects.objects.size() == 1; })) return {};
        spinFor(100);
        xdotool({"key", "ctrl+c"});
        spinFor(500);
        return clipboardImage().convertToFormat(QImage::Format_ARGB32);
    }

    QMenuBar* bar_ = nullptr;
};

// The area from (100, 100) to (300, 200) is symmetric about the middle row of the 400 x 300 image, so its
// rows are the same top-down as bottom-up.
TEST_F(ConcealToolX11, TheBlurToolPixelatesTheDraggedAreaInTheCopy) {
    const QImage img = drawAndCopy("Blur/Erase (B)", {100, 100}, {300, 200});
    ASSERT_EQ(img.size(), QSize(400, 300));
    ASSERT_NE(dynamic_cast<ObjConceal*>(doc().objects.objects.front().get()), nullptr);
    const auto grey = [](QColor c) { return c.red() > 40 && c.red() < 215; };
    int inside = 0, outside = 0;
    for (int x = 110; x < 290; ++x) {
        inside += grey(img.pixelColor(x, 150));
        outside += grey(img.pixelColor(x, 250)) + grey(img.pixelColor(x, 50));
    }
    EXPECT_GT(inside, 150);
    EXPECT_EQ(outside, 0);
    EXPECT_FALSE(grey(img.pixelColor(50, 150)));
}

} // namespace
