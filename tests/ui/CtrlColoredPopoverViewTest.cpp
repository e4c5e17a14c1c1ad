// A popover whose content is a CtrlColoredPopoverView gets the fixed dark grey behind it.
#include "ui/CtrlColoredPopoverView.h"
#include "ui/PopoverBackgroundView.h"

#include <QLabel>
#include <gtest/gtest.h>

// Both palettes must give the same fill, so the popover's grey does not depend on the window
// colour.
TEST(CtrlColoredPopoverViewTest, DarkGreyFillsTheFrameInEveryAppearanceAndFollowsResizes) {
    for (QColor window : {QColor(0xEE, 0xEE, 0xEE), QColor(0x22, 0x22, 0x22)}) {
        QWidget frame(nullptr, Qt::Popup);
        frame.setPalette(QPalette(window));
        frame.resize(200, 120);
        auto* content = new CtrlColoredPopoverView(&frame);
        content->setGeometry(10, 10, 180, 100);
        auto* label = new QLabel("Library", content);
        label->move(5, 5);
        frame.show();
        ASSERT_TRUE(content->backgroundView);
        // Children are listed bottom first, so this proves the background lies under the content.
        EXPECT_EQ(frame.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).first(),
                  content->backgroundView.data()); // below everything
        const QImage img = frame.grab().toImage();
        // The content starts at (10, 10), so (2, 2) shows that the fill reaches the frame's
        // margin.
        EXPECT_EQ(img.pixelColor(2, 2).rgb(), PopoverBackgroundView::fill().rgb());
        frame.resize(260, 150);
        EXPECT_EQ(content->backgroundView->geometry(), QRect(0, 0, 260, 150));
        // Hiding and showing again must reuse this background instead of adding another.
        PopoverBackgroundView* first = content->backgroundView;
        content->hide();
        content->show();
        EXPECT_EQ(content->backgroundView.data(), first);
    }
}
