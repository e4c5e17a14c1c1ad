// Instant OCR as the user runs it: the hotkey's command, the real capture tool with an area dragged over a
// window of text, and the clipboard read back by another program.
#include "app/AppLogic.h"
#include "app/HotkeyManager.h"
#include "app/OcrCommands.h"

#include "HubFixture.h"

#include "core/Settings.h"
#include "platform/WindowServer.h"
#include "ui/CtrlButton.h"
#include "ui/NotificationView.h"
#include "ui/Notifier.h"
#include "ui/WinNotifier.h"

#include "support/ScreenFixtures.h"
#include "support/SpinUntil.h"
#include "support/WaitFor.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace ScreenFixtures;

// The clipboard's text as another program reads it.
QString xclipText() {
    QProcess xclip;
    xclip.start("xclip", {"-selection", "clipboard", "-o"});
    // If xclip cannot be started the result is an empty string, so a test waiting for a certain
    // text fails on its comparison.
    if (!xclip.waitForStarted(5000)) return {};
    // The clipboard's text belongs to this process, and X11 hands it over only when its owner
    // answers the request. The wait therefore has to keep the event loop running: a blocking
    // waitForFinished() would leave xclip without its answer.
    spinUntil([&] { return xclip.state() == QProcess::NotRunning; }, 10000);
    return QString::fromUtf8(xclip.readAllStandardOutput());
}

QString noticeTitle() {
    // An empty title stands for "no notice on screen", so callers can poll this before the first
    // notice has made a view.
    if (Notifier::shared().state() == "hidden" || !Notifier::shared().view()) return {};
    return Notifier::shared().view()->header()->text();
}

std::unique_ptr<QLabel> showText(const QString& text, QRect geometry) {
    auto w = std::make_unique<QLabel>(text);
    w->setWindowTitle("Text");
    w->setStyleSheet("QLabel { background: white; color: black; font-family: 'DejaVu Sans'; font-size: 22px; "
                     "padding: 20px; }");
    w->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    w->setGeometry(geometry);
    w->show();
    spinUntil([&] { return w->isVisible(); }, 3000);
    // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void. The
    // caller owns the window, which closes when the pointer is reset or leaves scope.
    EXPECT_TRUE(WaitFor::windowSettled(w.get()) && WaitFor::painted(w.get()));
    return w;
}

class OcrX11 : public hubtest::HubTest {
protected:
    void SetUp() override {
        if (!WindowServer::available()) GTEST_SKIP() << "no X server";
        HubTest::SetUp();
        qputenv("GLIMRA_SCREENCAPTURE", GLIMRA_BINARY_DIR "/glimra-screencapture");
        Settings::shared().setAreaCustomGrabber(false);
        Settings::shared().setNotificationType(Choice::NotificationType::Custom);
        // What start-up does before the hotkeys are registered.
        spinUntil([this] { return !appl->ocrBusy(); }, 60000);
    }
    // Drags over the part of the window from its top-left corner to `to` with the hotkey's command.
    void instantOcrOver(const QWidget& w, QPoint to) {
        // Both ends are in the window's own coordinates. With `to` at (400, 120) the drag spans
        // 396 by 116 pixels, starting 4 pixels inside the corner.
        const QPoint from = w.mapToGlobal(QPoint(4, 4));
        // The drag is set up before the command runs, since it has to be waiting when the overlay
        // appears.
        xdotoolWhenOverlayShows(drag(from, w.mapToGlobal(to)));
        app->hotkeys().onOcrHotkey();
    }
};

TEST_F(OcrX11, InstantOcrCopiesTheTextAndTheButtonTogglesItsBreaks) {
    auto w = showText("Invoice paid today\nThank you", QRect(220, 160, 420, 140));
    // A known other text, so that nothing left on the clipboard earlier can pass for the
    // recognised one.
    QGuiApplication::clipboard()->setText("before");
    instantOcrOver(*w, QPoint(400, 120));
    ASSERT_TRUE(spinUntil([] { return xclipText() == "Invoice paid today\nThank you"; }, 30000)) << xclipText().toStdString();
    EXPECT_EQ(noticeTitle(), "Text copied to the clipboard");
    EXPECT_EQ(Notifier::shared().view()->button()->text(), "Cut Breaks");
    // Only the seven characters of "hotkey:" are compared, leaving the key combination open. With
    // no event recorded, the empty map gives an empty string and the check fails.
    EXPECT_EQ(telemetry.last("ocr_api").value_or(QVariantMap()).value("method").toString().left(7), "hotkey:");

    const auto clickButton = [] {
        // The button is looked up and located anew on each click, so the second click follows the
        // notice if it was replaced or moved.
        const QWidget* b = Notifier::shared().view()->button();
        const QPoint c = b->mapToGlobal(b->rect().center());
        QProcess::execute("xdotool", {"mousemove", QString::number(c.x()), QString::number(c.y()), "sleep",
                                      "0.2", "click", "1"});
    };
    clickButton();
    ASSERT_TRUE(spinUntil([] { return xclipText() == "Invoice paid today Thank you"; }, 5000));
    EXPECT_EQ(noticeTitle(), "Text without line breaks copied");
    EXPECT_EQ(Notifier::shared().view()->button()->text(), "Add Breaks");
    clickButton();
    EXPECT_TRUE(spinUntil([] { return xclipText() == "Invoice paid today\nThank you"; }, 5000));
}

// Back to back: the second area takes in the top of the screen, where the first one's notice still shows.
TEST_F(OcrX11, TheNextRecognitionDoesNotReadTheLastOnesNotice) {
    auto first = showText("Invoice paid today", QRect(220, 300, 420, 100));
    instantOcrOver(*first, QPoint(400, 80));
    ASSERT_TRUE(spinUntil([] { return xclipText() == "Invoice paid today"; }, 30000)) << xclipText().toStdString();
    ASSERT_EQ(noticeTitle(), "Text copied to the clipboard");
    // Taken while the notice shows, because the second window's size and place are worked out from
    // it.
    const QRect notice = Notifier::shared().window()->frameGeometry();
    first.reset();
    // A window without a frame reaching up to the screen's top, its text below the notice.
    auto second = std::make_unique<QLabel>("Second page");
    second->setWindowFlag(Qt::FramelessWindowHint);
    second->setStyleSheet("QLabel { background: white; color: black; font-family: 'DejaVu Sans'; "
                          "font-size: 22px; padding: 20px; }");
    second->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    // The window sticks out 40 pixels on either side of the notice and about 90 below it. For a
    // notice with left 700, width 300 and bottom 99 it is 380 wide and 189 high, and the
    // bottom-aligned text stays clear of the notice.
    second->setGeometry(notice.left() - 40, 0, notice.width() + 80, notice.bottom() + 90);
    second->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(second.get()));
    // The new window may have opened above the notice. Unless the notice is back on top, the area
    // would not contain it and the test would prove nothing.
    Notifier::shared().window()->raise();
    ASSERT_TRUE(spinUntil([] { return Notifier::shared().window()->isVisible(); }, 1000));
    const QPoint from = second->mapToGlobal(QPoint(4, 4));
    xdotoolWhenOverlayShows(drag(from, second->mapToGlobal(QPoint(second->width() - 4, second->height() - 4))));
    app->hotkeys().onOcrHotkey();
    // Waits for any change instead of the expected text, so a misreading reaches the comparison
    // below at once and is printed there.
    ASSERT_TRUE(spinUntil([] { return xclipText() != "Invoice paid today"; }, 30000));
    EXPECT_EQ(xclipText().toStdString(), "Second page");
}

TEST_F(OcrX11, AnAreaWithoutTextLeavesTheClipboardAlone) {
    auto w = showText("", QRect(220, 160, 300, 140));
    QGuiApplication::clipboard()->setText("keep me");
    instantOcrOver(*w, QPoint(280, 120));
    // An unchanged clipboard gives nothing to wait for, so the notice marks the end of the
    // recognition, and the clipboard is read only after it.
    ASSERT_TRUE(spinUntil([] { return noticeTitle() == "No text detected"; }, 30000)) << noticeTitle().toStdString();
    EXPECT_FALSE(appl->ocrBusy());
    EXPECT_EQ(xclipText(), "keep me");
}

} // namespace
