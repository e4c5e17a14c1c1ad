// Segment geometry in both layout directions, the tooltip hand-over, and the tooltip search in a tree.
#include "ui/CtrlTooltippedSegments.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Checks how a segment control divides its width, which segment a point hits, and how tooltips
// pass from the widgets into a cache and on to callbacks. Moves are sent straight to the control,
// so the real pointer plays no part. Segments and size are set first, since rectangles, hits and
// reported centres all follow from them. The search through a widget tree makes the same hand-over
// for ordinary widgets.
void moveTo(QWidget* w, QPointF p) {
    QMouseEvent ev(QEvent::MouseMove, p, p, w->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &ev);
}

} // namespace

TEST(CtrlTooltippedSegmentsTest, SegmentRectanglesAndHitsInBothDirections) {
    CtrlTooltippedSegments seg;
    seg.setSegments({"Copy", "Save", "Upload"});
    seg.resize(100, 24);
    // 100 / 3 = 33 whole pixels each; the last segment takes the remaining 34.
    EXPECT_EQ(seg.rectForSegment(0), QRect(0, 0, 33, 24));
    EXPECT_EQ(seg.rectForSegment(1), QRect(33, 0, 33, 24));
    EXPECT_EQ(seg.rectForSegment(2), QRect(66, 0, 34, 24)); // reaches the right edge
    EXPECT_EQ(seg.rectForSegment(3), QRect());
    // A point exactly on the right edge, x equal to the width, still counts; half a pixel further
    // does not.
    EXPECT_EQ(seg.segmentAt({100, 12}), 2);
    EXPECT_EQ(seg.segmentAt({100.5, 12}), std::nullopt);
    EXPECT_EQ(seg.segmentAt({50, -0.5}), std::nullopt);

    seg.setLayoutDirection(Qt::RightToLeft);
    EXPECT_EQ(seg.segmentAt({99, 12}), 0);
    // Mirrored: index 0 now sits on the right, and the 34-pixel share stays at the right edge with
    // it.
    EXPECT_EQ(seg.rectForSegment(0), QRect(66, 0, 34, 24));
    EXPECT_EQ(seg.rectForSegment(2), QRect(0, 0, 33, 24));

    CtrlTooltippedSegments one;
    one.setSegments({"Only"});
    one.resize(40, 24);
    EXPECT_EQ(one.rectForSegment(0), QRect(0, 0, 40, 24));
    EXPECT_EQ(one.rectForSegment(1), QRect());
}

TEST(CtrlTooltippedSegmentsTest, PointerReportsTheCachedTooltipAtTheSegmentCentre) {
    QWidget window;
    window.resize(200, 60);
    auto* seg = new CtrlTooltippedSegments(&window);
    seg->setGeometry(20, 10, 101, 24);
    seg->setSegments({"A", "B"});
    seg->setSegmentToolTip(0, "Copy image");
    seg->setSegmentToolTip(1, "Save image");
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QString tip;
    int x = -1, hides = 0;
    seg->tooltipCallback = [&](const QString& t, int cx) {
        tip = t;
        x = cx;
    };
    seg->tooltipCallbackHide = [&] { ++hides; };
    // The first move takes the tooltips of both segments into the cache and clears them on the
    // control, including that of segment 0, which the pointer has not touched.
    moveTo(seg, {80, 12});
    EXPECT_EQ(tip, "Save image");
    EXPECT_EQ(x, 20 + 76); // segment 50..101: centre 75.5, half away from zero
    // The system no longer holds the tooltips; a tooltip set afterwards is not in the cache.
    EXPECT_TRUE(seg->segmentToolTip(0).isEmpty());
    seg->setSegmentToolTip(0, "Changed");
    moveTo(seg, {10, 12});
    EXPECT_EQ(tip, "Copy image");
    const int before = x;
    moveTo(seg, {150, 12}); // outside: nothing called
    EXPECT_EQ(x, before);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(seg, &leave);
    EXPECT_EQ(hides, 1);
}

TEST(CtrlTooltippedSegmentsTest, CentreRoundsHalfAwayFromZero) {
    QWidget window;
    window.resize(200, 60);
    auto* seg = new CtrlTooltippedSegments(&window);
    // At offset 0 the result is the bare centre, 101 / 2 = 50.5, so the rounding shows by itself.
    seg->setGeometry(0, 0, 101, 24);
    seg->setSegments({"A"});
    seg->setSegmentToolTip(0, "One");
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    int x = -1;
    seg->tooltipCallback = [&](const QString&, int cx) { x = cx; };
    moveTo(seg, {10, 10});
    EXPECT_EQ(x, 51); // 50.5
}

TEST(CtrlTooltippedSegmentsTest, FindTooltipTakesTheInnermostAndRemembersIt) {
    QWidget root;
    root.resize(300, 200);
    auto* box = new QWidget(&root);
    box->setGeometry(50, 40, 150, 100);
    box->setToolTip("Box");
    auto* button = new QPushButton("Pin", box);
    button->setGeometry(10, 20, 60, 30);
    button->setToolTip("Pin the screenshot");
    root.show();
    QString found;
    // The point is in the coordinates of the box's parent: less (50, 40) it is (20, 30) in the
    // box, inside the button's 10 to 70 by 20 to 50.
    findTooltip({box}, QPointF(70, 70), found);
    EXPECT_EQ(found, "Pin the screenshot");
    EXPECT_TRUE(button->toolTip().isEmpty());
    QString again;
    // The button's own tooltip is empty by now, so this answer has to come from the remembered
    // one.
    findTooltip({box}, QPointF(70, 70), again);
    EXPECT_EQ(again, "Pin the screenshot");
    QString outside = "untouched";
    findTooltip({box}, QPointF(10, 10), outside);
    EXPECT_EQ(outside, "untouched");
    QString onBox;
    // This is (130, 90) within the box: inside it but clear of the button.
    findTooltip({box}, QPointF(180, 130), onBox);
    EXPECT_EQ(onBox, "Box");
}

TEST(CtrlTooltippedSegmentsTest, ALayoutGivesEverySegmentRoomForItsLabel) {
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    auto* seg = new CtrlTooltippedSegments(&row);
    layout->addWidget(seg);
    // The stretch takes the spare width, so the control gets what its size hint asks for instead
    // of filling the 600 pixels.
    layout->addStretch();
    seg->setSegments({"Copy", "Save", "Pin"});
    row.resize(600, 40);
    row.show();
    QApplication::processEvents();
    const QFontMetrics fm(seg->font());
    for (int i = 0; i < seg->segmentCount(); ++i)
        EXPECT_GE(seg->rectForSegment(i).width(), fm.horizontalAdvance(seg->label(i))) << i;
    EXPECT_GT(seg->height(), fm.height());
}
