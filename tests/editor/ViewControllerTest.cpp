/*
 * Drives the editor window's resize panel, tooltip, appearance timing and zoom controls through
 * real widgets and key events, and checks the outcome in labels, signals, telemetry and session
 * state. The resize tests share a 2000 by 1000 document, so the linked field is half or double the
 * typed one. A request to resize is only recorded by a signal spy, never carried out here. The
 * remaining tests use the plain window fixture, apart from one that calls the static size check
 * directly.
 */
#include "editor/EditorWindowFixture.h"

#include "core/TimingProbes.h"
#include "ui/CtrlHelper.h"
#include "ui/CtrlTooltippedSegments.h"
#include "support/WaitFor.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

namespace {

class ResizePanelTest : public EditorWindowTest {
protected:
    void SetUp() override {
        EditorWindowTest::SetUp();
        load(2000, 1000);
        vc = win->viewController;
        win->sizeBoxClicked();
    }
    // Clears first, then sends real key events, so QLineEdit emits textEdited as it does for a
    // user. The tests that call setText get no textEdited, which lets them set a width and height
    // that do not match.
    void type(QLineEdit* field, const QString& text) {
        field->clear();
        QTest::keyClicks(field, text);
    }
    ViewController* vc = nullptr;
};

} // namespace

TEST_F(ResizePanelTest, FieldsStayLinkedAndPresetsFollowTheWidth) {
    EXPECT_EQ(vc->txtWidth->text(), "2000");
    EXPECT_EQ(vc->txtHeight->text(), "1000");
    // Segment 3 stands for the screenshot's own width. Below, 1000 (half) selects segment 2, 500
    // (a quarter) segment 0, and choosing segment 5 gives 8000, four times the width.
    EXPECT_EQ(vc->scSizes->selectedSegment(), 3);
    type(vc->txtWidth, "1000");
    EXPECT_EQ(vc->txtHeight->text(), "500");
    EXPECT_EQ(vc->scSizes->selectedSegment(), 2);
    // One pixel off a preset is enough to leave no segment selected, which reads as -1.
    type(vc->txtWidth, "2001");
    EXPECT_EQ(vc->scSizes->selectedSegment(), -1);
    type(vc->txtWidth, "abc"); // no digits: 0, held at 1
    EXPECT_EQ(vc->txtHeight->text(), "1");
    // The link works from the height as well: 250 times 2 gives 500.
    type(vc->txtHeight, "250");
    EXPECT_EQ(vc->txtWidth->text(), "500");
    EXPECT_EQ(vc->scSizes->selectedSegment(), 0);
    vc->selectSize(5);
    EXPECT_EQ(vc->txtWidth->text(), "8000");
    EXPECT_EQ(vc->txtHeight->text(), "4000");
}

TEST_F(ResizePanelTest, ResizeAsksForTheScaledScreenshot) {
    QSignalSpy asked(vc, &ViewController::resizeRequested);
    type(vc->txtWidth, "1000");
    vc->clickResize();
    ASSERT_EQ(asked.count(), 1);
    // The first argument of the first emission. Only the width was typed, so the 500 comes from
    // the linked height field.
    EXPECT_EQ(asked.at(0).at(0).toSize(), QSize(1000, 500));
    // The loader replaces the screenshot; the panel itself leaves the document alone.
    EXPECT_EQ(doc.imgSource->size(), QSize(2000, 1000));
    EXPECT_EQ(vc->ctrlHelperPixels->state, "hidden");
}

TEST_F(ResizePanelTest, SameWidthOnlyClosesThePanel) {
    QSignalSpy asked(vc, &ViewController::resizeRequested);
    vc->txtWidth->setText("2000");
    // 1100 does not match the 2:1 proportions, yet nothing is requested: an unchanged width counts
    // as nothing to do, whatever the height says.
    vc->txtHeight->setText("1100");
    vc->clickResize();
    EXPECT_EQ(asked.count(), 0);
    EXPECT_EQ(doc.imgSource->size(), QSize(2000, 1000));
    EXPECT_EQ(vc->ctrlHelperPixels->state, "hidden");
}

TEST_F(ResizePanelTest, TypedHeightCanNeverMakeTheAllocationFail) {
    QSignalSpy asked(vc, &ViewController::resizeRequested);
    // The width alone would pass; the height and the pixel count are bounded too.
    vc->txtWidth->setText("100");
    // Still fits a 32-bit int, but 100 times 900,000,000 is 90 billion pixels, which does not.
    vc->txtHeight->setText("900000000");
    vc->clickResize();
    EXPECT_EQ(asked.count(), 0);
    EXPECT_EQ(doc.imgSource->size(), QSize(2000, 1000));
}

// Each side may be 1 to 22000. The pixel count has its own bound: 20000 x 20000 is 400,000,000
// pixels and refused though both sides pass, while 16384 x 16384, or 268,435,456, is accepted. An
// empty refusal means the size is allowed.
TEST(ResizeRefusal, BoundsWidthHeightAndPixelCount) {
    struct Case {
        qint64 w, h;
        std::optional<QString> refusal;
    } cases[] = {
        {0, 10, "New size is too small"},    {10, 0, "New size is too small"},
        {22001, 10, "New size is too large"}, {22000, 10, std::nullopt},
        {3, 22001, "New size is too large"},  {20000, 20000, "New size is too large"},
        {16384, 16384, std::nullopt},        {1, 1, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ViewController::resizeRefusal(c.w, c.h), c.refusal) << c.w << "x" << c.h;
}

TEST_F(EditorWindowTest, TooltipSplitsOffTheKeyHint) {
    ViewController* vc = win->viewController;
    vc->showTooltip("Arrow (A)", 300);
    EXPECT_EQ(vc->labelTooltip->text(), "Arrow");
    EXPECT_EQ(vc->labelTooltipKey->text(), "(A)");
    const int withKey = vc->ctrlHelperTooltip->width();
    vc->showTooltip("Arrow", 300);
    EXPECT_TRUE(vc->labelTooltipKey->isHidden());
    // Without a key hint the panel is the label's preferred width plus 32, so the width taken with
    // the hint must differ.
    EXPECT_EQ(vc->ctrlHelperTooltip->width(), vc->labelTooltip->sizeHint().width() + 32);
    EXPECT_NE(withKey, vc->ctrlHelperTooltip->width());
    EXPECT_FALSE(vc->hideHelpers()); // only the tooltip panel is up
}

TEST_F(EditorWindowTest, AppearanceReportsTheHotkeyProbeOnce) {
    // Counts only queued timer events with a time above zero, so an empty report would not pass
    // for a real one.
    const auto timerEvents = [] {
        int n = 0;
        for (const QVariant& e : Telemetry::shared().queueSnapshot())
            if (e.toMap().value("type") == "timer" &&
                e.toMap().value("timername") == "grab:fullscreen" && e.toMap().value("timer").toDouble() > 0)
                ++n;
        return n;
    };
    // Hidden first, so that the show below is a fresh appearance with the probe already running.
    win->hide();
    timerStart("KeyToRenderFullscreen");
    // The probe reports only a time it measured: let its clock move.
    ASSERT_TRUE(WaitFor::condition([] { return timerElapsed("KeyToRenderFullscreen") > 0; }, "the probe's clock to move"));
    win->show();
    QApplication::processEvents();
    EXPECT_EQ(timerEvents(), 1);
    // Reporting uses the probe up: it reads 0 again, and the second hide and show, with no new
    // start, must add no event.
    EXPECT_EQ(timerElapsed("KeyToRenderFullscreen"), 0);
    win->hide();
    win->show();
    QApplication::processEvents();
    EXPECT_EQ(timerEvents(), 1);
}

TEST_F(EditorWindowTest, ZoomPanelButtonsLeaveTheKeysToTheEditor) {
    load();
    QApplication::setActiveWindow(win.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(win.get()));
    win->setFocus();
    CtrlHelper* panel = win->viewController->ctrlHelperZoom;
    panel->show();
    QApplication::processEvents();
    QPushButton* plus = nullptr;
    for (QPushButton* b : panel->findChildren<QPushButton*>())
        if (b->text() == "+") plus = b;
    ASSERT_TRUE(plus);
    const double before = framer().zoom.get();
    QTest::mouseClick(plus, Qt::LeftButton);
    const double zoomed = framer().zoom.get();
    // Makes sure the click really reached the button, otherwise the unchanged zoom below would
    // prove nothing.
    EXPECT_GT(zoomed, before);
    // Space held for panning reaches the editor instead of clicking the button again.
    QTest::keyPress(static_cast<QWidget*>(nullptr), Qt::Key_Space, Qt::NoModifier);
    EXPECT_DOUBLE_EQ(framer().zoom.get(), zoomed);
    EXPECT_TRUE(session().keys.isPressed(49));
    QTest::keyRelease(static_cast<QWidget*>(nullptr), Qt::Key_Space, Qt::NoModifier);
    // A push button clicks when Space is released, not when it is pressed, so this check after the
    // release is the one that would catch a button holding the focus.
    EXPECT_DOUBLE_EQ(framer().zoom.get(), zoomed);
    // The same for the zoom box of the toolbar row.
    session().keys.release(49);
    QTest::mouseClick(win->clickableZoomBox, Qt::LeftButton);
    QTest::keyPress(static_cast<QWidget*>(nullptr), Qt::Key_Space, Qt::NoModifier);
    // The key was cleared before the click on the zoom box, so this can be true only through the
    // second press. With no widget given, QTest sends the key to whatever has the focus.
    EXPECT_TRUE(session().keys.isPressed(49));
    QTest::keyRelease(static_cast<QWidget*>(nullptr), Qt::Key_Space, Qt::NoModifier);
}
