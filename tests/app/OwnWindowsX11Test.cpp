// The program's own passing windows stay out of the user's captures: with a recognition's notice, a
// thumbnail left open in "manual" mode and a pin's toolbar on screen over a window of another program, the
// next capture (the hub's full-screen command, then an area through the capture tool) shows that window
// where they were, and the pin itself.
#include "app/AppLogic.h"
#include "app/CaptureCommands.h"
#include "app/HubParts.h"
#include "app/OcrCommands.h"

#include "HubFixture.h"

#include "core/Settings.h"
#include "export/PinCommands.h"
#include "export/PinViewController.h"
#include "export/PinWindowController.h"
#include "export/PreviewWindowController.h"
#include "platform/WindowServer.h"
#include "ui/Notifier.h"
#include "ui/WinNotifier.h"

#include "support/DropReceiver.h"
#include "support/ScreenFixtures.h"
#include "support/SpinUntil.h"

#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace ScreenFixtures;

const QColor background(42, 140, 125);

QImage quadrantImage(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.fillRect(0, 0, w / 2, h / 2, red);
    p.fillRect(w / 2, 0, w - w / 2, h / 2, green);
    p.fillRect(0, h / 2, w / 2, h - h / 2, blue);
    p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, yellow);
    return img;
}

bool pointerTo(QPoint p) {
    return QProcess::execute("xdotool",
                             {"mousemove", "--sync", QString::number(p.x()), QString::number(p.y())}) == 0;
}

// Pixels of rect (global, the capture's origin at origin) that are not one of the colours.
int strayPixels(const QImage& shot, QPoint origin, const QRect& rect, const QList<QColor>& colours) {
    int stray = 0;
    const QRect inside = rect.translated(-origin).intersected(shot.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (!colours.contains(QColor(shot.pixel(x, y)))) ++stray;
    return stray;
}

class OwnWindowsX11 : public hubtest::HubTest {
protected:
    void SetUp() override {
        if (!WindowServer::available()) GTEST_SKIP() << "no X server";
        HubTest::SetUp();
        qputenv("GLIMRA_SCREENCAPTURE", GLIMRA_BINARY_DIR "/glimra-screencapture");
        closing_ = Settings::shared().thumbnailClosing();
        Settings::shared().setString("manual", "thumbnailClosing");
        Settings::shared().setAreaCaptureMode(Choice::AreaCaptureMode::Editor);
        Settings::shared().setAreaCustomGrabber(false);
        Settings::shared().setNotificationType(Choice::NotificationType::Custom);
        Settings::shared().setCaptureCursor(Choice::CaptureCursor::Exclude);
        // Another program's window under everything, without a frame, so every pixel of it is known.
        ASSERT_TRUE(backdrop.start(QRect(0, 30, 1180, 740), background.name(), true));
    }
    void TearDown() override {
        for (PinWindowController* pin : app->parts().pins().pins())
            pin->closePin();
        if (PreviewWindowController* p = appl ? appl->previewWindow() : nullptr) p->close();
        Settings::shared().setThumbnailClosing(closing_);
        spinFor(200);
        HubTest::TearDown();
    }
    // A thumbnail in "manual" mode, left open at topLeft.
    PreviewWindowController* leaveThumbnail(QPoint topLeft) {
        AfterGrab then;
        then.set(AfterGrabAction::Thumbnail);
        app->capture().processCapture(CaptureMode::Fullscreen, QString("url"), quadrantImage(300, 200), then);
        PreviewWindowController* preview = appl->previewWindow();
        if (!preview || !spinUntil([&] { return preview->isVisible(); }, 5000)) return nullptr;
        preview->move(topLeft);
        if (!spinUntil([&] { return preview->frameGeometry().topLeft() == topLeft; }, 3000)) return nullptr;
        spinFor(150);
        return preview;
    }
    // The notice a recognition leaves, fully slid in; its window's rectangle.
    std::optional<QRect> recognitionNotice() {
        app->ocr().onOCRResult("Invoice paid today", {});
        WinNotifier* win = Notifier::shared().window();
        QRect last;
        const bool settled = spinUntil(
            [&] {
                if (!win || !win->isVisible()) return false;
                const QRect now = win->frameGeometry();
                const bool same = now == last;
                last = now;
                return same && win->windowOpacity() == 1.0;
            },
            5000);
        spinFor(100);
        if (!settled) return std::nullopt;
        return win->frameGeometry();
    }
    // The pointer over the pin until its toolbar shows.
    static bool hover(PinWindowController* pin) {
        const QPoint inside = pin->mapToGlobal(QPoint(pin->width() / 2, pin->height() * 3 / 4));
        pointerTo(inside + QPoint(5, 5));
        pointerTo(inside);
        if (!spinUntil([&] { return pin->controller()->toolbarVisible(); }, 3000)) return false;
        spinFor(100);
        return true;
    }
    static QRect globalRect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

    DropReceiver backdrop;
    Choice::ThumbnailClosing closing_ = Choice::ThumbnailClosing::Manual;
};

TEST_F(OwnWindowsX11, TheNoticeThumbnailAndPinToolbarStayOutOfTheNextCapturesThePinIsIn) {
    // Pinning hides the application (and a thumbnail with it): the pin comes first.
    PinWindowController* pin = app->parts().pins().pinImage(quadrantImage(240, 160), QPointF(800, 450));
    ASSERT_TRUE(pin && QTest::qWaitForWindowExposed(pin));
    PreviewWindowController* thumbnail = leaveThumbnail(QPoint(100, 420));
    ASSERT_TRUE(thumbnail) << "no thumbnail";
    const QRect thumbnailRect = thumbnail->frameGeometry();
    ASSERT_TRUE(hover(pin)) << "the pin's toolbar did not show";
    const QRect toolbarRect = globalRect(pin->controller()->viewToolbar);
    const QRect pinRect = globalRect(pin);
    const std::optional<QRect> notice = recognitionNotice();
    ASSERT_TRUE(notice) << "the notice did not show";

    // The full-screen capture of the hub, as its hotkey runs it.
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    app->capture().grabScreenshot(CaptureMode::Fullscreen, QString("hotkey:Ctrl+Shift+3"), std::nullopt);
    ASSERT_TRUE(spinUntil([&] { return doc().imgSource && doc().imgSource->size() == screen; }, 10000));
    const QImage full = doc().imgSource->convertToFormat(QImage::Format_RGB32);
    const QRect noticeOverBackdrop = notice->intersected(backdrop.rect());
    ASSERT_FALSE(noticeOverBackdrop.isEmpty());
    EXPECT_EQ(strayPixels(full, {}, noticeOverBackdrop, {background}), 0) << "the notice is in the capture";
    EXPECT_EQ(strayPixels(full, {}, thumbnailRect, {background}), 0) << "the thumbnail is in the capture";
    // Under the toolbar the pin's own top quadrants, and the pin where it is.
    EXPECT_EQ(strayPixels(full, {}, toolbarRect, {red, green}), 0) << "the pin's toolbar is in the capture";
    EXPECT_EQ(QColor(full.pixel(pinRect.topLeft() + QPoint(30, 30))), red);
    EXPECT_EQ(QColor(full.pixel(pinRect.bottomRight() - QPoint(30, 30))), yellow);
    EXPECT_TRUE(app->parts().pins().pins().contains(pin)) << "the capture closed the pin";

    // An area through the capture tool over where a thumbnail and the pin are.
    spinFor(300); // the editor's activation ends
    window->hide();
    thumbnail = leaveThumbnail(QPoint(100, 420));
    ASSERT_TRUE(thumbnail) << "no second thumbnail";
    const QPoint from(60, 380), to(pinRect.right() + 20, pinRect.bottom() + 20);
    pointerTo(from - QPoint(20, 20));
    xdotoolWhenOverlayShows(drag(from, to));
    app->capture().grabScreenshot(CaptureMode::Interactive, QString("hotkey:Ctrl+Shift+4"), std::nullopt);
    const QSize areaSize(to.x() - from.x(), to.y() - from.y());
    ASSERT_TRUE(spinUntil([&] { return doc().imgSource && doc().imgSource->size() == areaSize; }, 10000))
        << "no area capture";
    const QImage area = doc().imgSource->convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(strayPixels(area, from, thumbnailRect, {background}), 0) << "the thumbnail is in the area";
    EXPECT_EQ(QColor(area.pixel(pinRect.topLeft() + QPoint(30, 30) - from)), red) << "the pin is not";
}

// A notice that stays until it is closed (an update's download) leaves the screen for the grab only (the
// editor opening would close it: the capture only becomes the current screenshot).
TEST_F(OwnWindowsX11, ANoticeThatStaysIsLeftOutAndComesBackAfterTheCapture) {
    Settings::shared().setAfterGrabShow(false);
    Notifier::shared().show("Downloading update", "Glimra will restart when it is ready", std::nullopt,
                            "Cancel", false, 0.0);
    WinNotifier* win = Notifier::shared().window();
    ASSERT_TRUE(spinUntil([&] { return win && win->isVisible(); }, 3000));
    spinFor(400); // slid in
    const QRect notice = win->frameGeometry().intersected(backdrop.rect());
    ASSERT_FALSE(notice.isEmpty());
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    app->capture().grabScreenshot(CaptureMode::Fullscreen, QString("menu"), std::nullopt);
    ASSERT_TRUE(spinUntil([&] { return doc().imgSource && doc().imgSource->size() == screen; }, 10000));
    EXPECT_EQ(strayPixels(doc().imgSource->convertToFormat(QImage::Format_RGB32), {}, notice, {background}),
              0)
        << "the notice is in the capture";
    EXPECT_TRUE(spinUntil([&] { return win->isVisible(); }, 3000)) << "the notice did not come back";
    EXPECT_EQ(Notifier::shared().state(), "shown");
}

} // namespace
