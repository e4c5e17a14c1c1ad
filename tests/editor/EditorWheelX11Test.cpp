// The mouse wheel over the editor window on a real X server zooms the canvas.
#include "support/SpinUntil.h"
#include "support/WaitFor.h"

#include "editor/EditorWindowFixture.h"

#include "document/Document.h"
#include "editor/FrameHandlers.h"
#include "editor/Framer.h"
#include "editor/MainWindowController.h"
#include "editor/ShotView.h"
#include "editor/ViewController.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QTest>

namespace {

bool xdotool(const QStringList& args) {
    QProcess p;
    p.start("xdotool", args);
    return p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

TEST(EditorWheelX11, WheelNotchesOverTheCanvasZoomInAndOut) {
    Document doc;
    MainWindowController win(doc);
    win.resize(900, 600);
    win.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&win));
    QImage img(3000, 2000, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::darkCyan);
    ASSERT_TRUE(loadScreenshot(win, img));
    win.session().frameHandlers.zoomTo100();
    Framer& f = win.session().framer;
    ASSERT_DOUBLE_EQ(f.zoom.get(), 1);

    ShotView* view = win.viewController->shotView;
    const QPoint centre = view->mapToGlobal(QPoint(view->width() / 2, view->height() / 2));
    // --sync waits for the pointer to move: it must not already be there (an earlier run left it there).
    ASSERT_TRUE(xdotool({"mousemove", QString::number(centre.x() + 40), QString::number(centre.y() + 40)}));
    ASSERT_TRUE(xdotool({"mousemove", "--sync", QString::number(centre.x()), QString::number(centre.y())}));
    ASSERT_TRUE(WaitFor::xEventsHandled());
    const QPoint local = view->mapFromGlobal(centre);
    const QPointF canvas(local.x() * f.dpr.get(), (view->height() - local.y()) * f.dpr.get());
    const QPointF under = f.viewToImage(canvas);
    ASSERT_TRUE(xdotool({"click", "4"})); // wheel away from the user: in
    EXPECT_TRUE(spinUntil([&] { return f.zoom.get() == 2; }));
    ASSERT_TRUE(xdotool({"click", "5"}));
    ASSERT_TRUE(xdotool({"click", "5"}));
    EXPECT_TRUE(spinUntil([&] { return f.zoom.get() == 0.5; }));
    EXPECT_EQ(win.labelZoom->text(), "50%");
    // The zoom went around the pointer: the image point under it stayed.
    EXPECT_NEAR(f.viewToImage(canvas).x(), under.x(), 2);
    EXPECT_NEAR(f.viewToImage(canvas).y(), under.y(), 2);
}
