// The arrow as a user reaches it: armed by a click on the editor's tool strip, drawn with
// pointer events on the canvas, copied with the export button, and read back from the X clipboard by
// another process.
#include "HubFixture.h"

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

QByteArray readClipboardPng() {
    QProcess xclip;
    xclip.start("xclip", {"-quiet", "-selection", "clipboard", "-t", "image/png", "-o"});
    if (!xclip.waitForStarted(5000)) return {};
    // This process owns the clipboard: keep its event loop turning while xclip asks.
    spinUntil([&] { return xclip.state() == QProcess::NotRunning; }, 10000);
    return xclip.readAllStandardOutput();
}

class ArrowX11 : public hubtest::HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        color_ = Settings::shared().getString("defaultColor", "#FF0C01");
        Settings::shared().setString("#00A000", "defaultColor");
        for (const char* pref : {"arrowType", "arrowStyle"})
            Settings::shared().setString("0", QString("Glimra.ObjArrow: %1").arg(pref));
    }
    void TearDown() override {
        Settings::shared().setString(color_, "defaultColor");
        HubTest::TearDown();
    }
    void loadShown() {
        QImage img(300, 200, QImage::Format_ARGB32_Premultiplied);
        img.fill(QColor(30, 60, 200));
        ASSERT_TRUE(CaptureCommands::loadImage(img, false));
        appl->activate(true);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        spinFor(60);
    }
    QPointF viewAt(QPointF image) const {
        const Framer& f = session->framer;
        const QPointF c = f.imageToView(image);
        const double d = f.dpr.get();
        return {(c.x() + 1) / d, window->viewController->shotView->height() - c.y() / d};
    }
    void mouse(QEvent::Type type, QPointF image, Qt::MouseButtons buttons) {
        QWidget* view = window->viewController->shotView;
        const QPointF p = viewAt(image);
        QMouseEvent e(type, p, view->mapToGlobal(p), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(view, &e);
    }
    void clickTool(const QString& title) {
        for (QAbstractButton* b : window->toolbarInstruments->toolButtons())
            if (b->accessibleName() == title) {
                QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
                return;
            }
        FAIL() << "no tool " << title.toStdString();
    }
    QString color_;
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

    QGuiApplication::clipboard()->clear();
    CtrlTooltippedSegments* bar = window->scExportButtons;
    int copy = -1;
    for (int i = 0; i < window->exportIcons.size(); ++i)
        if (window->exportIcons[i].toLower().contains("copy")) copy = i;
    ASSERT_GE(copy, 0);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->rectForSegment(copy).center());
    ASSERT_TRUE(spinUntil([] {
        const QMimeData* m = QGuiApplication::clipboard()->mimeData();
        return m && m->hasFormat("image/png");
    }));
    const QImage img = QImage::fromData(readClipboardPng());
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

