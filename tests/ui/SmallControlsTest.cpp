// The pointer listener, the input field's box and the size slider's wedge.
#include "ui/CtrlInputCell.h"
#include "ui/CtrlMouseListener.h"
#include "ui/cellSliderSize.h"

#include <QApplication>
#include <QEnterEvent>
#include <QTest>
#include <gtest/gtest.h>

// Builds its widgets afresh in each test and compares what they report, and for the input field
// also what it draws, with values worked out from their size. Here a second window takes the
// activation, so the listener sits in an inactive one, and the events are sent to it directly
// without moving the real pointer.
TEST(SmallControlsTest, ListenerReportsEnterAndLeaveAlsoInAnInactiveWindow) {
    QWidget window;
    auto* listener = new CtrlMouseListener(&window);
    listener->resize(50, 50);
    window.show();
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    QList<bool> reports;
    listener->mouseInside = [&](bool in) { reports << in; };
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // sendEvent delivers before it returns, so both reports are in the list when it is compared.
    QApplication::sendEvent(listener, &enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(listener, &leave);
    EXPECT_EQ(reports, QList<bool>({true, false}));
    listener->mouseInside = nullptr;
    QApplication::sendEvent(listener, &enter); // no closure: nothing happens
}

TEST(SmallControlsTest, InputBoxIsAHairlineUntilTypingThenAnAccentBorder) {
    QWidget window;
    window.setPalette(QPalette(QColor(0xEE, 0xEE, 0xEE)));
    auto* field = new CtrlInputCell("42", &window);
    field->setGeometry(10, 10, 120, 30);
    auto* other = new CtrlInputCell(&window);
    other->setGeometry(10, 50, 120, 30);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Keeps the focus off the field under test, which could otherwise receive it with the window
    // and start out editing.
    other->setFocus();
    EXPECT_FALSE(field->isEditing());
    EXPECT_DOUBLE_EQ(field->lineWidth(), 0.5);
    // The inset is 1 plus half the hairline, 1.25 a side, which leaves 120 - 2.5 = 117.5 by 30 -
    // 2.5 = 27.5.
    EXPECT_EQ(field->boxRect(), QRectF(1.25, 1.25, 117.5, 27.5));
    EXPECT_NEAR(field->fillColor().alphaF(), 0.07, 0.005);
    EXPECT_NEAR(field->strokeColor().alphaF(), 0.13, 0.005);

    field->setFocus();
    EXPECT_TRUE(field->isEditing());
    EXPECT_DOUBLE_EQ(field->lineWidth(), 2);
    // Now the inset is just half the 2 wide line, so the border's outer edge lies on the widget's
    // own edge.
    EXPECT_EQ(field->boxRect(), QRectF(1, 1, 118, 28));
    EXPECT_EQ(field->fillColor(), window.palette().color(QPalette::Base));
    const QImage img = field->grab().toImage();
    // The grab is in device pixels, hence the scaling. Logical y 1.5 falls inside the top border,
    // which spans 0 to 2, and x 60 is far from the corners.
    const QColor edge = img.pixelColor(int(60 * img.devicePixelRatio()), int(1.5 * img.devicePixelRatio()));
    EXPECT_NEAR(edge.blue(), field->strokeColor().blue(), 30);
}

TEST(SmallControlsTest, SliderTrackIsAWedgeFromTwoToElevenPoints) {
    cellSliderSize slider;
    slider.resize(200, 24);
    const QRectF bar = slider.barPath().boundingRect();
    EXPECT_DOUBLE_EQ(bar.left(), 4.5);
    EXPECT_DOUBLE_EQ(bar.right(), 195.5);
    EXPECT_DOUBLE_EQ(bar.height(), 11);
    const QPolygonF poly = slider.barPath().toFillPolygon();
    // The widget's middle is y = 12. At the left end 0.5 below it is inside and 2.5 below is out,
    // while at the right end 4.5 below is still inside, within half of 11.
    EXPECT_TRUE(slider.barPath().contains(QPointF(5, 12.5)));
    EXPECT_FALSE(slider.barPath().contains(QPointF(5, 14.5)));  // thin on the left
    EXPECT_TRUE(slider.barPath().contains(QPointF(195, 16.5))); // thick on the right
    EXPECT_EQ(slider.tickPosition(), QSlider::NoTicks);
}
