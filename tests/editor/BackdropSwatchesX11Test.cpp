// The backdrop's swatches clicked with the pointer on a real X server: a solid swatch paints the frame
// the editor shows, and the "more" button opens the colour panel beside the editor window.
#include "support/SpinUntil.h"
#include "support/WaitFor.h"

#include "editor/EditorWindowFixture.h"

#include "editor/BackdropSwatches.h"
#include "editor/SwatchRows.h"
#include "ui/CtrlRadioImage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>

namespace {

bool xdotool(const QStringList& args) {
    QProcess p;
    p.start("xdotool", args);
    return p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Moves the pointer onto the middle of a widget and clicks there.
testing::AssertionResult clickWidget(QWidget* w) {
    const QPoint c = w->mapToGlobal(w->rect().center());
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
    win.resize(700, 500);
    win.move(40, 40);
    win.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&win));
    ASSERT_TRUE(loadScreenshot(win, fixtureImage(300, 200)));
    ASSERT_EQ(doc.backdrop.switchOn("test"), Backdrop::SwitchOn::SwitchedOn);

    QWidget panel;
    auto* sw = new BackdropSwatches(doc, &panel);
    sw->buildSwatches();
    sw->editorWindow = [&win] { return static_cast<QWidget*>(&win); };
    auto* lay = new QVBoxLayout(&panel);
    lay->addWidget(sw->wsGradients);
    lay->addWidget(sw->boxCustomGrad);
    lay->addWidget(sw->wsSolids);
    panel.resize(300, 260);
    panel.move(760, 40);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));

    auto* navy = qobject_cast<CtrlRadioImage*>(sw->wsSolids->swatches().at(3));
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

    CtrlRadioImage* more = qobject_cast<CtrlRadioImage*>(sw->wsSolids->swatches().last());
    ASSERT_TRUE(clickWidget(more));
    QColorDialog* cp = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (cp = BackdropSwatches::colorPanel()) && cp->isVisible(); }));
    const QRect w = win.frameGeometry();
    const QPoint want(w.x() + w.width() + 10, w.y() + 73);
    EXPECT_TRUE(spinUntil([&] { return cp->frameGeometry().topLeft() == want; }))
        << cp->frameGeometry().x() << "," << cp->frameGeometry().y() << " want " << want.x() << "," << want.y();
    EXPECT_EQ(cp->currentColor(), QColor("#6080A0"));
    BackdropSwatches::closeColorPanel();
}
