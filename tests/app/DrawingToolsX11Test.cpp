// Lines, step counters and spotlights on a real X server: the tool armed by a click on its tool-strip
// button, drawn with the real pointer, Ctrl+C, and the compiled image read back from the clipboard by
// another process.
#include "HubFixture.h"

#include "app/AppMenu.h"
#include "app/CaptureCommands.h"
#include "document/ObjCounter.h"
#include "document/ObjLine.h"
#include "document/ObjSpotlight.h"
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

const QColor kShot(200, 220, 240);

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

bool near(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

class DrawingToolsX11 : public hubtest::HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        bar_ = AppMenu::attach(window); // Ctrl+C is the Edit menu's Copy
        color_ = Settings::shared().getString("defaultColor", "#FF0C01");
        Settings::shared().setString("#00A000", "defaultColor");
        Settings::shared().setString("2", "Glimra.ObjLine: size");
        Settings::shared().setString("2", "Glimra.ObjCounter: size");
        Settings::shared().setString("0", "Glimra.ObjCounter: counterStyle");
        Settings::shared().setString("rect", "Glimra.ObjSpotlight: shape");
        Settings::shared().setString("0.5", "Glimra.ObjSpotlight: transparency");
        QImage shot(400, 300, QImage::Format_ARGB32_Premultiplied);
        shot.fill(kShot);
        ASSERT_TRUE(CaptureCommands::loadImage(shot, false));
        window->resize(1000, 700);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        window->activateWindow();
        ASSERT_TRUE(spinUntil([&] { return window->isActiveWindow(); }));
        spinFor(200);
    }
    void TearDown() override {
        Settings::shared().setString(color_, "defaultColor");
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
    // --sync waits for the pointer to move: it must not already be there.
    static bool moveTo(QPoint p) {
        return xdotool(QStringList{"mousemove"} + at(p + QPoint(3, 3))) &&
               xdotool(QStringList{"mousemove", "--sync"} + at(p));
    }
    bool arm(const QString& title) {
        QAbstractButton* button = nullptr;
        for (QAbstractButton* b : window->toolbarInstruments->toolButtons())
            if (b->property("toolTitle").toString() == title) button = b;
        if (!button || !button->isVisible()) return false;
        if (!moveTo(button->mapToGlobal(button->rect().center())) || !xdotool({"click", "1"})) return false;
        return spinUntil([&] { return doc().objects.createOnClick != ""; });
    }
    void dragOnCanvas(QPointF from, QPointF to) {
        const QPoint p = screenAt(from), q = screenAt(to);
        moveTo(p);
        spinFor(50);
        xdotool({"mousedown", "1"});
        spinFor(50);
        for (int i = 1; i <= 5; ++i) {
            xdotool(QStringList{"mousemove", "--sync"} + at(p + (q - p) * i / 5));
            spinFor(30);
        }
        xdotool({"mouseup", "1"});
        spinFor(50);
    }
    void clickOnCanvas(QPointF image) {
        moveTo(screenAt(image));
        spinFor(50);
        xdotool({"click", "1"});
        spinFor(50);
    }
    QImage copy() {
        spinFor(100);
        xdotool({"key", "ctrl+c"});
        spinFor(500);
        return clipboardImage().convertToFormat(QImage::Format_ARGB32);
    }
    // The copy is a top-down image; its rows are counted from the top.
    static QColor pixel(const QImage& img, int x, int y) { return img.pixelColor(x, img.height() - 1 - y); }

    QMenuBar* bar_ = nullptr;
    QString color_;
};

TEST_F(DrawingToolsX11, TheLineToolDrawsALineThatIsCopied) {
    ASSERT_TRUE(arm("Line (L)"));
    dragOnCanvas({50, 150}, {350, 150});
    ASSERT_TRUE(spinUntil([&] { return doc().objects.objects.size() == 1; }));
    ASSERT_NE(dynamic_cast<ObjLine*>(doc().objects.objects.front().get()), nullptr);
    const QImage img = copy();
    ASSERT_EQ(img.size(), QSize(400, 300));
    const QColor ink(0, 160, 0);
    for (int x : {60, 200, 340}) {
        EXPECT_TRUE(near(pixel(img, x, 150), ink, 60)) << x;
        EXPECT_EQ(pixel(img, x, 160), kShot) << x;
    }
    EXPECT_EQ(pixel(img, 30, 150), kShot);
}

TEST_F(DrawingToolsX11, TheCounterToolPlacesNumberedCirclesThatAreCopied) {
    ASSERT_TRUE(arm("Counter (C)"));
    clickOnCanvas({100, 150});
    clickOnCanvas({250, 150});
    ASSERT_TRUE(spinUntil([&] { return doc().objects.objects.size() == 2; }));
    for (int i = 0; i < 2; ++i) {
        auto* c = dynamic_cast<ObjCounter*>(doc().objects.objects[size_t(i)].get());
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->count, i + 1);
    }
    const QImage img = copy();
    ASSERT_EQ(img.size(), QSize(400, 300));
    const QColor ink(0, 160, 0);
    for (int x : {100, 250}) {
        EXPECT_TRUE(near(pixel(img, x + 14, 150), ink, 30)) << x; // inside the circle, beside the number
        EXPECT_EQ(pixel(img, x + 24, 150), kShot) << x;           // outside it
        int light = 0;                                            // the number's white strokes
        for (int dx = -6; dx <= 6; ++dx)
            for (int dy = -8; dy <= 8; ++dy)
                light += near(pixel(img, x + dx, 150 + dy), Qt::white, 60);
        EXPECT_GT(light, 5) << x;
    }
}

TEST_F(DrawingToolsX11, TheSpotlightToolDarkensAllButItsAreaInTheCopy) {
    ASSERT_TRUE(arm("Spotlight (S)"));
    dragOnCanvas({100, 100}, {250, 200});
    ASSERT_TRUE(spinUntil([&] { return doc().objects.objects.size() == 1; }));
    ASSERT_NE(dynamic_cast<ObjSpotlight*>(doc().objects.objects.front().get()), nullptr);
    const QImage img = copy();
    ASSERT_EQ(img.size(), QSize(400, 300));
    EXPECT_EQ(pixel(img, 175, 150), kShot);
    const QColor half(100, 110, 120);
    for (QPoint p : {QPoint(50, 50), QPoint(300, 250), QPoint(175, 230)})
        EXPECT_TRUE(near(pixel(img, p.x(), p.y()), half, 3)) << p.x() << "," << p.y();
}

} // namespace
