// The editor's drag handle without a drag: a click sends "draggerClick" and writes no file; moving over it
// shows its tip in the editor's own tooltip, never Qt's.
#include "HubFixture.h"

#include "app/CaptureCommands.h"
#include "editor/ViewController.h"
#include "export/Exporter.h"
#include "ui/CtrlDragOut.h"
#include "ui/CtrlHelper.h"

#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

namespace {

// Synthetic mouse events go straight to the handle through sendEvent, so the real pointer stays
// out of it and each test sets the exact positions and buttons. SetUp loads a plain shot and waits
// until the window is exposed before anything is sent. The tests then read the outcome from the
// telemetry, the temporary folder and the tooltip's state.
class DragHandle : public hubtest::HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        QImage shot(400, 300, QImage::Format_ARGB32_Premultiplied);
        shot.fill(Qt::white);
        ASSERT_TRUE(app->capture().loadImage(shot, false));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        handle = window->btnDragOut;
        // A fatal failure in SetUp keeps the test body from running, so the tests use handle
        // without checking it again.
        ASSERT_TRUE(handle);
    }
    // No folder gives an empty list, and QDir sorts by name, so lists taken before and after can
    // be compared directly.
    QStringList tempFiles() const {
        const auto folder = Exporter::tempFolder();
        return folder ? QDir(*folder).entryList(QDir::Files) : QStringList();
    }
    // buttons is what is still held after the event: a release passes NoButton, although the left
    // button is the one that changed.
    void send(QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, handle->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
        QApplication::sendEvent(handle, &e);
    }
    CtrlDragOut* handle = nullptr;
};

} // namespace

TEST_F(DragHandle, AClickWithoutMovingSendsDraggerClickAndWritesNoFile) {
    // Files may be left from earlier, so the test compares lists instead of expecting an empty
    // folder.
    const QStringList before = tempFiles();
    const QPoint c = handle->rect().center();
    send(QEvent::MouseButtonPress, c, Qt::LeftButton);
    send(QEvent::MouseMove, c + QPoint(1, 0), Qt::LeftButton); // below the drag distance
    send(QEvent::MouseButtonRelease, c + QPoint(1, 0), Qt::NoButton);
    const auto click = telemetry.last("draggerClick");
    ASSERT_TRUE(click);
    EXPECT_EQ(click->value("method").toString(), "toolbar");
    EXPECT_EQ(telemetry.count("dragout"), 0);
    EXPECT_EQ(tempFiles(), before);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(DragHandle, MovingOverItShowsItsTipInTheEditorsTooltipAndLeavingHidesIt) {
    // The tip sits in toolTip() until a move shifts it to tooltipCached(), so either place may
    // hold it here.
    const QString tip = handle->toolTip().isEmpty() ? handle->tooltipCached() : handle->toolTip();
    ASSERT_FALSE(tip.isEmpty());
    send(QEvent::MouseMove, handle->rect().center(), Qt::NoButton);
    EXPECT_EQ(handle->toolTip(), QString()) << "Qt's own tip never shows";
    EXPECT_EQ(handle->tooltipCached(), tip);
    CtrlHelper* shown = window->viewController->ctrlHelperTooltip;
    EXPECT_NE(shown->state, "hidden");
    EXPECT_EQ(window->viewController->labelTooltip->text(), tip);
    // Centred on the pointer's x in the window.
    const int x = handle->mapTo(window, handle->rect().center()).x();
    // QRect::center() rounds down, as 0 to 99 gives 49, hence the pixel of tolerance.
    EXPECT_NEAR(shown->geometry().center().x(), x, 1);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(handle, &leave);
    // The tooltip need not be hidden at once on leaving, only after this wait.
    spinFor(400);
    EXPECT_EQ(shown->state, "hidden");
}
