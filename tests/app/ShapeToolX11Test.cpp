// Ovals and rectangles on a real X server: the tool armed by a click on its tool-strip button, the shape
// dragged with the real pointer, Ctrl+C, and the compiled image read back from the clipboard by another
// process.
#include "HubFixture.h"

#include "app/AppMenu.h"
#include "app/CaptureCommands.h"
#include "editor/Framer.h"
#include "editor/ShotView.h"
#include "editor/ViewController.h"
#include "ui/CtrlToolbar.h"

#include "support/SpinUntil.h"

#include <QAbstractButton>
#include <QLayout>
#include <QMenuBar>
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

bool isInk(QColor c, QColor ink) {
    return std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) + std::abs(c.blue() - ink.blue()) < 90;
}

class ShapeToolX11 : public hubtest::HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        bar_ = AppMenu::attach(window); // Ctrl+C is the Edit menu's Copy
        QImage shot(400, 300, QImage::Format_ARGB32_Premultiplied);
        shot.fill(Qt::white);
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

    // Some pixel within four of (x, y) of the copy, a top-down image, is the ink: a hand-drawn outline
    // wobbles by a few pixels.
    static bool inkNear(const QImage& img, int x, int y, QColor ink) {
        for (int dx = -4; dx <= 4; ++dx)
            for (int dy = -4; dy <= 4; ++dy)
                if (isInk(img.pixelColor(x + dx, y + dy), ink)) return true;
        return false;
    }

    QMenuBar* bar_ = nullptr;
};

// The box from (100, 100) to (300, 200) lies symmetric about the middle row of the 400 × 300 image, so its
// rows are the same top-down as bottom-up.
TEST_F(ShapeToolX11, TheRectangleToolDrawsAnOutlineThatIsCopied) {
    const QColor ink(Settings::shared().defaultColor());
    const QImage img = drawAndCopy("Rectangle (R)", {100, 100}, {300, 200});
    ASSERT_EQ(img.size(), QSize(400, 300));
    EXPECT_EQ(doc().objects.objects.front()->className(), "ObjRectangle");
    for (const QPoint on : {QPoint(100, 150), QPoint(300, 150), QPoint(200, 100), QPoint(200, 200)})
        EXPECT_TRUE(inkNear(img, on.x(), on.y(), ink)) << on.x() << "," << on.y();
    for (const QPoint off : {QPoint(200, 150), QPoint(120, 150), QPoint(80, 150), QPoint(200, 220)})
        EXPECT_EQ(img.pixelColor(off), QColor(Qt::white)) << off.x() << "," << off.y();
}

TEST_F(ShapeToolX11, TheOvalToolDrawsAnOutlineThatIsCopied) {
    const QColor ink(Settings::shared().defaultColor());
    const QImage img = drawAndCopy("Oval (O)", {100, 100}, {300, 200});
    ASSERT_EQ(img.size(), QSize(400, 300));
    EXPECT_EQ(doc().objects.objects.front()->className(), "ObjOval");
    for (const QPoint on : {QPoint(100, 150), QPoint(300, 150), QPoint(200, 100), QPoint(200, 200)})
        EXPECT_TRUE(inkNear(img, on.x(), on.y(), ink)) << on.x() << "," << on.y();
    // The corners of the box are well off an oval, and so are its middle and the outside.
    for (const QPoint off : {QPoint(200, 150), QPoint(106, 106), QPoint(294, 194), QPoint(80, 150)})
        EXPECT_EQ(img.pixelColor(off), QColor(Qt::white)) << off.x() << "," << off.y();
}

} // namespace
