// The hub's editor window under a real window manager: a hide asked for in full screen, and the first
// fit of a large capture in the window as the program builds it (menu bar and tool strip above the canvas).
#include "HubFixture.h"

#include "app/AppMenu.h"
#include "app/CaptureCommands.h"
#include "editor/ShotView.h"
#include "editor/ViewController.h"

#include "support/SpinUntil.h"
#include "support/WaitFor.h"

#include <QLayout>
#include <QMenuBar>
#include <QPainter>
#include <QTest>

namespace {

class EditorWindowX11 : public hubtest::HubTest {};

TEST_F(EditorWindowX11, AHideAskedForInFullScreenHidesTheWindowOnceItHasLeftFullScreen) {
    QImage shot(400, 300, QImage::Format_ARGB32_Premultiplied);
    shot.fill(QColor(20, 60, 200));
    ASSERT_TRUE(CaptureCommands::loadImage(shot, false));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->showFullScreen();
    ASSERT_TRUE(spinUntil([&] { return window->isFullScreen(); }, 5000));
    ASSERT_TRUE(WaitFor::windowSettled(window));
    appl->hideApp();
    EXPECT_TRUE(spinUntil([&] { return !window->isVisible(); }, 5000))
        << "still shown after leaving full screen";
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_FALSE(appl->hideWhenExitFS);
}

TEST_F(EditorWindowX11, TheFirstFitShowsTheWholeCaptureBelowTheMenuAndToolStrip) {
    QMenuBar* bar = AppMenu::attach(window);
    const QColor fill(20, 60, 200), edge(220, 30, 30);
    QImage shot(3000, 2000, QImage::Format_ARGB32_Premultiplied);
    shot.fill(fill);
    {
        QPainter p(&shot);
        p.setPen(Qt::NoPen);
        p.setBrush(edge);
        for (const QRect& r : {QRect(0, 0, 3000, 60), QRect(0, 1940, 3000, 60), QRect(0, 0, 60, 2000),
                               QRect(2940, 0, 60, 2000)})
            p.drawRect(r);
    }
    ASSERT_TRUE(CaptureCommands::loadImage(shot, false));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(WaitFor::windowSettled(window) && WaitFor::painted(window));
    const QImage screen =
        window->viewController->shotView->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QRect box;
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x)
            if (screen.pixel(x, y) == edge.rgb()) box |= QRect(x, y, 1, 1);
    ASSERT_FALSE(box.isEmpty());
    EXPECT_TRUE(screen.rect().adjusted(1, 1, -1, -1).contains(box))
        << "frame rows " << box.top() << ".." << box.bottom() << " in a canvas " << screen.height()
        << " high";
    window->layout()->setMenuBar(nullptr);
    delete bar;
}

} // namespace
