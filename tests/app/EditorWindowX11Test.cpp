// The hub's editor window under a real window manager: a hide asked for in full screen, and the first
// fit of a large capture in the window as the program builds it (menu bar and tool strip above the canvas).
#include "HubFixture.h"

#include "ToolX11Fixture.h"

#include "app/AppMenu.h"
#include "app/CaptureCommands.h"
#include "app/HotkeyManager.h"
#include "editor/ShotView.h"
#include "editor/ViewController.h"
#include "export/PreviewViewController.h"
#include "export/PreviewWindowController.h"
#include "platform/Hotkeys.h"
#include "platform/WindowServer.h"
#include "ui/CtrlButton.h"

#include "support/ScreenFixtures.h"
#include "support/SpinUntil.h"
#include "support/WaitFor.h"

#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include <cmath>
#include <functional>
#include <memory>

namespace {

class EditorWindowX11 : public hubtest::HubTest {};

TEST_F(EditorWindowX11, AHideAskedForInFullScreenHidesTheWindowOnceItHasLeftFullScreen) {
    QImage shot(400, 300, QImage::Format_ARGB32_Premultiplied);
    shot.fill(QColor(20, 60, 200));
    ASSERT_TRUE(app->capture().loadImage(shot, false));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->showFullScreen();
    ASSERT_TRUE(spinUntil([&] { return window->isFullScreen(); }, 5000));
    ASSERT_TRUE(WaitFor::windowSettled(window));
    appl->hideApp();
    EXPECT_TRUE(spinUntil([&] { return !window->isVisible(); }, 5000))
        << "still shown after leaving full screen";
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_FALSE(appl->hidesWhenLeavingFullScreen());
}

TEST_F(EditorWindowX11, TheFirstFitShowsTheWholeCaptureBelowTheMenuAndToolStrip) {
    QMenuBar* bar = app->menu().attach(window);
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
    ASSERT_TRUE(app->capture().loadImage(shot, false));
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

// A small area capture opened from its thumbnail and closed with Esc, then a full-screen capture by its
// hotkey: the full-screen capture opens fitted to the window it is shown in, as a first capture does, and
// the zoom box reads that zoom.
TEST_F(EditorWindowX11, AFullScreenCaptureAfterASmallOneFitsTheWindowItIsShownIn) {
    if (!WindowServer::available()) GTEST_SKIP() << "no X server";
    qputenv("GLIMRA_SCREENCAPTURE", GLIMRA_BINARY_DIR "/glimra-screencapture");
    QMenuBar* bar = app->menu().attach(window);
    Hotkeys hotkeys(Defaults::standard());
    Settings::shared().setAfterGrabShow(true);
    Settings::shared().setAfterGrabCopy(false);
    Settings::shared().setAfterGrabSave(false);
    Settings::shared().setAreaCaptureMode(Choice::AreaCaptureMode::Preview);
    const Choice::ThumbnailClosing closing = Settings::shared().thumbnailClosing();
    Settings::shared().setString("manual", "thumbnailClosing");
    // Put back however the test ends.
    const std::unique_ptr<void, std::function<void(void*)>> restore(this, [&](void*) {
        app->hotkeys().releaseAll();
        Settings::shared().setThumbnailClosing(closing);
        window->layout()->setMenuBar(nullptr);
        delete bar;
    });

    auto desk = ScreenFixtures::showQuadrants(QRect(100, 100, 900, 600));
    const QPoint from = desk->globalRect().topLeft() + QPoint(60, 60), to = from + QPoint(660, 320);
    tooltest::moveTo(from - QPoint(20, 20));
    ScreenFixtures::xdotoolWhenOverlayShows(ScreenFixtures::drag(from, to));
    app->capture().grabScreenshot(CaptureMode::Interactive, QString("hotkey:Ctrl+Shift+2"), std::nullopt);
    PreviewWindowController* thumb = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (thumb = appl->previewWindow()) && thumb->isVisible(); }, 10000))
        << "no thumbnail after the area capture";
    CtrlButton* edit = thumb->viewController->btnEdit;
    ASSERT_TRUE(spinUntil([&] { return edit->isVisible(); }, 3000));
    ASSERT_TRUE(tooltest::moveTo(edit->mapToGlobal(edit->rect().center())));
    ASSERT_TRUE(tooltest::xdotool({"click", "1"}));
    ASSERT_TRUE(spinUntil([&] { return window->isVisible() && window->isActiveWindow(); }, 5000))
        << "the thumbnail's Edit opened no editor";
    ASSERT_EQ(doc().imgSource->size(), QSize(660, 320));
    spinFor(300);
    ASSERT_TRUE(tooltest::xdotool({"key", "Escape"}));
    ASSERT_TRUE(spinUntil([&] { return !window->isVisible(); }, 5000)) << "Esc left the editor open";

    app->hotkeys().registerAll(hotkeys);
    spinFor(100);
    ASSERT_TRUE(tooltest::xdotool({"key", "ctrl+shift+1"}));
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    ASSERT_TRUE(spinUntil([&] { return window->isVisible() && doc().imgSource && doc().imgSource->size() == screen; },
                          10000));
    // The window manager places the window; wait until it rests.
    for (int i = 0; i < 20; ++i) {
        const QRect before = window->geometry();
        spinFor(150);
        if (window->geometry() == before) break;
    }
    const QSize windowSize = window->size();
    const Framer& f = session->framer;
    const ShotView* view = window->viewController->shotView;
    const double z = f.zoom.get();
    // Fitted to the canvas it is shown in: the screenshot fills one axis up to the fit's margin of 10
    // on each side and lies inside the other.
    const double w = screen.width() * z, h = screen.height() * z;
    EXPECT_LE(w, view->width());
    EXPECT_LE(h, view->height());
    EXPECT_LE(std::min(view->width() - w, view->height() - h), 21.0)
        << "zoom " << z << " for a canvas of " << view->width() << " x " << view->height();
    EXPECT_EQ(window->labelZoom->text(), QString::number(int(z * 100)) + "%");
    // A window that holds the screenshot at that zoom: the same as a full-screen capture opened first.
    appl->hideApp();
    ASSERT_TRUE(spinUntil([&] { return !window->isVisible(); }, 5000));
    window->resize(300, 200);
    ASSERT_TRUE(tooltest::xdotool({"key", "ctrl+shift+1"}));
    ASSERT_TRUE(spinUntil([&] { return window->isVisible(); }, 10000));
    EXPECT_TRUE(spinUntil([&] { return window->size() == windowSize; }, 3000))
        << window->width() << " x " << window->height();
    EXPECT_DOUBLE_EQ(f.zoom.get(), z);

    // Over an editor that is shown with a small capture the same.
    QImage small(660, 320, QImage::Format_ARGB32_Premultiplied);
    small.fill(Qt::white);
    ASSERT_TRUE(app->capture().loadImage(small, false));
    ASSERT_TRUE(spinUntil([&] { return window->width() < windowSize.width(); }, 5000));
    spinFor(300);
    ASSERT_TRUE(tooltest::xdotool({"key", "ctrl+shift+1"}));
    ASSERT_TRUE(spinUntil([&] { return doc().imgSource->size() == screen; }, 10000));
    ASSERT_TRUE(spinUntil([&] { return window->size() == windowSize; }, 5000)) << window->width();
    EXPECT_DOUBLE_EQ(f.zoom.get(), z);
    EXPECT_EQ(window->labelZoom->text(), QString::number(int(z * 100)) + "%");
}

} // namespace
