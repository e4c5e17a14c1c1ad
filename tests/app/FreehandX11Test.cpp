// The pen and the highlighter on a real X server: the tool armed by a click on its tool-strip button, the
// stroke dragged with the real pointer, the Copy button clicked, and the compiled image read back from the
// clipboard by another process.
#include "HubFixture.h"

#include "app/CaptureCommands.h"
#include "document/ObjFreehand.h"
#include "document/ObjHighlighter.h"
#include "editor/Framer.h"
#include "editor/ShotView.h"
#include "editor/ViewController.h"
#include "ui/CtrlToolbar.h"
#include "ui/CtrlTooltippedSegments.h"

#include "support/SpinUntil.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QMimeData>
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

int gap(QColor a, QColor b) {
    return std::max(
        {std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

class FreehandX11 : public hubtest::HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        for (const char* k :
             {"Glimra.ObjFreehand: size", "Glimra.ObjHighlighter: size", "Glimra.ObjHighlighter: color"})
            saved_.append({k, Settings::shared().getString(k, "")});
        Settings::shared().setString("4", "Glimra.ObjFreehand: size"); // 8.4 wide
        Settings::shared().setString("2", "Glimra.ObjHighlighter: size");
        Settings::shared().setString("FFF68D", "Glimra.ObjHighlighter: color");
        QImage shot(400, 300, QImage::Format_ARGB32_Premultiplied);
        shot.fill(Qt::white);
        ASSERT_TRUE(CaptureCommands::loadImage(shot, false));
        // An earlier test of the process may have left the window hidden, full screen or large.
        appl->activate(true);
        window->showNormal();
        window->resize(1000, 700);
        window->move(20, 40); // on the 1280 × 800 screen, wherever an earlier fit left it
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        window->raise();
        window->activateWindow();
        // The window manager may keep the focus where an earlier test of the process left it; the real
        // click on the tool strip below brings it here in any case.
        spinUntil([&] { return window->isActiveWindow(); }, 1000);
        spinFor(200);
        // The hub fits the window to the small capture after it is shown: wide enough for every tool.
        window->resize(1000, 700);
        ASSERT_TRUE(spinUntil([&] { return window->width() == 1000; }, 3000));
        spinFor(100);
    }
    void TearDown() override {
        for (const auto& [key, value] : saved_)
            Settings::shared().setString(value, key);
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

    // Clicks the tool-strip button, drags the pointer through the image points, copies.
    QImage drawAndCopy(const QString& title, const std::vector<QPointF>& path) {
        QAbstractButton* button = nullptr;
        for (QAbstractButton* b : window->toolbarInstruments->toolButtons())
            if (b->property("toolTitle").toString() == title) button = b;
        if (!button) return fail("no tool button " + title);
        // The strip lays its buttons out again once the window has its size.
        if (!spinUntil([&] { return button->isVisible(); }, 3000))
            return fail(QString("the tool button %1 is hidden; window %2x%3")
                            .arg(title)
                            .arg(window->width())
                            .arg(window->height()));
        // A window the manager has just moved or focused may miss the first click: try again.
        QPoint b;
        for (int attempt = 0; attempt < 3 && doc().objects.createOnClick.isEmpty(); ++attempt) {
            spinFor(200);
            b = button->mapToGlobal(button->rect().center());
            // --sync waits for the pointer to move: it must not already be there.
            if (!xdotool(QStringList{"mousemove"} + at(b + QPoint(3, 3))) ||
                !xdotool(QStringList{"mousemove", "--sync"} + at(b)) || !xdotool({"click", "1"}))
                return fail("xdotool did not click");
            spinUntil([&] { return doc().objects.createOnClick != ""; }, 1500);
        }
        if (doc().objects.createOnClick.isEmpty())
            return fail(QString("the click at %1,%2 armed nothing; window at %3,%4 %5x%6")
                            .arg(b.x())
                            .arg(b.y())
                            .arg(window->x())
                            .arg(window->y())
                            .arg(window->width())
                            .arg(window->height()));
        xdotool(QStringList{"mousemove", "--sync"} + at(screenAt(path.front())));
        spinFor(50);
        xdotool({"mousedown", "1"});
        spinFor(50);
        for (size_t i = 1; i < path.size(); ++i) {
            xdotool(QStringList{"mousemove", "--sync"} + at(screenAt(path[i])));
            spinFor(30);
        }
        xdotool({"mouseup", "1"});
        if (!spinUntil([&] { return doc().objects.objects.size() == 1; })) return fail("nothing drawn");
        spinFor(100);
        // Copy from the export buttons, with the real pointer: no keyboard focus needed.
        CtrlTooltippedSegments* bar = window->scExportButtons;
        int copy = -1;
        for (int i = 0; i < window->exportIcons.size(); ++i)
            if (window->exportIcons[i].toLower().contains("copy")) copy = i;
        if (copy < 0) return fail("no Copy button");
        QGuiApplication::clipboard()->clear();
        const QPoint c = bar->mapToGlobal(bar->rectForSegment(copy).center());
        if (!xdotool(QStringList{"mousemove", "--sync"} + at(c)) || !xdotool({"click", "1"}))
            return fail("xdotool did not click Copy");
        if (!spinUntil([] {
                const QMimeData* m = QGuiApplication::clipboard()->mimeData();
                return m && m->hasFormat("image/png");
            }))
            return fail("Copy put no image on the clipboard");
        return clipboardImage().convertToFormat(QImage::Format_ARGB32);
    }

    QImage fail(const QString& why) {
        ADD_FAILURE() << why.toStdString();
        return {};
    }

    // Some pixel within three of (x, y) of the copy (top down) is near the colour.
    static bool near(const QImage& img, int x, int y, QColor want, int tolerance) {
        for (int dx = -3; dx <= 3; ++dx)
            for (int dy = -3; dy <= 3; ++dy)
                if (gap(img.pixelColor(x + dx, y + dy), want) < tolerance) return true;
        return false;
    }

    QList<std::pair<QString, QString>> saved_;
};

// The strokes run along the middle row of the 400 × 300 image, so their rows are the same top-down as
// bottom-up.
TEST_F(FreehandX11, ThePenDrawsAStrokeThatIsCopied) {
    const QColor ink(Settings::shared().defaultColor());
    const QImage img =
        drawAndCopy("Freehand Drawing (D)", {{80, 150}, {140, 150}, {200, 150}, {260, 150}, {320, 150}});
    ASSERT_EQ(img.size(), QSize(400, 300));
    ASSERT_NE(dynamic_cast<ObjFreehand*>(doc().objects.objects.front().get()), nullptr);
    EXPECT_EQ(doc().objects.objects.front()->className(), "ObjFreehand");
    for (int x : {90, 150, 200, 250, 310})
        EXPECT_TRUE(near(img, x, 150, ink, 60)) << x;
    for (const QPoint off : {QPoint(200, 170), QPoint(200, 130), QPoint(50, 150), QPoint(350, 150)})
        EXPECT_EQ(img.pixelColor(off), QColor(Qt::white)) << off.x() << "," << off.y();
}

TEST_F(FreehandX11, TheHighlighterMultipliesOverTheWhitePageAndIsCopied) {
    const QImage img =
        drawAndCopy("Highlighter (H)", {{80, 150}, {140, 150}, {200, 150}, {260, 150}, {320, 150}});
    ASSERT_EQ(img.size(), QSize(400, 300));
    auto* m = dynamic_cast<ObjHighlighter*>(doc().objects.objects.front().get());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->strokeLayer()->compositingFilter(), Layer::BlendMode::Multiply);
    // White multiplied by the marker's colour is the colour itself, across its 28 pixels.
    const QColor marker("#FFF68D");
    for (const QPoint on : {QPoint(120, 150), QPoint(200, 140), QPoint(280, 160)})
        EXPECT_LT(gap(img.pixelColor(on), marker), 6) << on.x() << "," << on.y();
    for (const QPoint off : {QPoint(200, 175), QPoint(200, 125), QPoint(40, 150)})
        EXPECT_EQ(img.pixelColor(off), QColor(Qt::white)) << off.x() << "," << off.y();
}

} // namespace
