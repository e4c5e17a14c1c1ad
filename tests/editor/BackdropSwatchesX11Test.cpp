// The backdrop's swatches clicked with the pointer on a real X server: a solid swatch paints the frame
// the editor shows, and the "more" button opens the colour panel beside the editor window.
#include "support/SpinUntil.h"
#include "support/WaitFor.h"

#include "editor/EditorWindowFixture.h"

#include "editor/BackdropSwatches.h"
#include "editor/BackdropViewController.h"
#include "ui/CtrlRadioImage.h"
#include "ui/CtrlTooltippedSegments.h"
#include "ui/CtrlWrappedStack.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <cmath>
#include <optional>

namespace {

bool xdotool(const QStringList& args) {
    QProcess p;
    p.start("xdotool", args);
    return p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Moves the pointer onto a point of a widget (its middle by default) and clicks there.
testing::AssertionResult clickWidget(QWidget* w, std::optional<QPoint> local = std::nullopt) {
    const QPoint c = w->mapToGlobal(local.value_or(w->rect().center()));
    if (!xdotool({"mousemove", "--sync", QString::number(c.x()), QString::number(c.y())}) ||
        !xdotool({"click", "1"}))
        return testing::AssertionFailure() << "xdotool failed";
    return WaitFor::xEventsHandled();
}

bool near(const QColor& a, const QColor& b, int tol) {
    return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol &&
           std::abs(a.blue() - b.blue()) <= tol;
}

} // namespace

TEST(BackdropSwatchesX11, ASolidSwatchPaintsTheFrameAndMoreOpensTheColourPanelBesideTheEditor) {
    Settings::shared().setBdrConfig(QString());
    Settings::shared().setCustomBackdropColor("#6080A0");
    Document doc;
    MainWindowController win(doc);
    win.resize(1024, 600);
    win.move(20, 20);
    win.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&win));
    ASSERT_TRUE(loadScreenshot(win, fixtureImage(300, 200)));
    ASSERT_EQ(doc.backdrop.switchOn("test"), Backdrop::SwitchOn::SwitchedOn);

    BackdropViewController* panel = win.viewController->backdropViewController;
    ASSERT_TRUE(spinUntil([&] { return panel->isVisible(); }));
    ASSERT_TRUE(clickWidget(panel->tabMode, panel->tabMode->rectForSegment(0).center()));
    ASSERT_TRUE(spinUntil([&] { return doc.backdrop.c.name == "s-steel"; })) << doc.backdrop.c.name.toStdString();

    auto* navy = qobject_cast<CtrlRadioImage*>(panel->wsSolids->subviews().at(3));
    ASSERT_TRUE(spinUntil([&] { return navy->isVisible(); }));
    ASSERT_TRUE(clickWidget(navy));
    ASSERT_TRUE(spinUntil([&] { return doc.backdrop.c.name == "s-navy"; })) << doc.backdrop.c.name.toStdString();
    EXPECT_TRUE(navy->isChecked());
    // The frame as the X server shows it: above the screenshot, in the middle of the band.
    const Framer& f = win.session().framer;
    const QPointF c = f.imageToView(QPointF(150, 200 + doc.backdrop.padBT / 2));
    ShotView* view = win.viewController->shotView;
    const QPoint at = view->mapToGlobal(QPoint(int(c.x() / f.dpr.get()), view->height() - int(c.y() / f.dpr.get())));
    QColor shown;
    EXPECT_TRUE(spinUntil([&] {
        shown = win.screen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage().pixelColor(0, 0);
        return near(shown, QColor("#064F77"), 24);
    })) << shown.name().toStdString();

    CtrlRadioImage* more = qobject_cast<CtrlRadioImage*>(panel->wsSolids->subviews().last());
    ASSERT_TRUE(clickWidget(more));
    QColorDialog* cp = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (cp = BackdropSwatches::colorPanel()) && cp->isVisible(); }));
    // 73 points below the editor's top, beside it as far as the screen allows, all of it on the screen.
    const QRect w = win.frameGeometry(), screen = win.screen()->availableGeometry();
    EXPECT_TRUE(spinUntil([&] {
        const QRect f = cp->frameGeometry();
        // The window manager's frame may add a pixel or two once it is mapped.
        return f.y() == w.y() + 73 && std::abs(f.x() - std::min(w.right() + 11, screen.right() + 1 - f.width())) <= 4;
    })) << cp->frameGeometry().x() << "," << cp->frameGeometry().y() << " " << cp->frameGeometry().width() << " editor "
        << w.x() << "," << w.y() << " " << w.width() << " screen " << screen.y() << "," << screen.height() << " size " << cp->width() << "x" << cp->height() << " frame h " << cp->frameGeometry().height();
    EXPECT_EQ(cp->currentColor(), QColor("#6080A0"));
    BackdropSwatches::closeColorPanel();
}
