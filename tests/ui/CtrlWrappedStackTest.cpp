#include "ui/CtrlWrappedStack.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace {

struct Grid {
    double width, subWidth, subHeight, gap;
    int count;
    int columns;
    double height;
};

} // namespace

TEST(CtrlWrappedStack, ColumnsAndHeightFollowTheWidth) {
    const Grid cases[] = {
        {100, 40, 40, 10, 5, 2, 140}, // 2 × 40 + 10 fits, 3 × 40 + 20 does not
        {90, 40, 40, 10, 5, 2, 140},  {89, 40, 40, 10, 5, 1, 240},
        {300, 37, 36, 7, 18, 6, 122}, // 7 × 37 + 6 × 7 = 301 > 300
        {40, 40, 40, 10, 3, 1, 140},
        // Narrower than one child: no column fits, the children stay in one row.
        {30, 40, 40, 10, 4, 0, 40},   {0, 40, 40, 10, 4, 0, 40},
        {100, 40, 40, 10, 0, 2, 0}, // empty
    };
    for (const Grid& g : cases) {
        SCOPED_TRACE(testing::Message() << "width " << g.width << ", " << g.count << " children");
        EXPECT_EQ(CtrlWrappedStack::columns(g.width, g.subWidth, g.gap), g.columns);
        EXPECT_DOUBLE_EQ(CtrlWrappedStack::rowsHeight(g.count, g.width, g.subWidth, g.subHeight, g.gap), g.height);
    }
}

TEST(CtrlWrappedStack, ChildrenFillRowsFromTheTopLeft) {
    QWidget host;
    host.resize(400, 400);
    auto* stack = new CtrlWrappedStack(&host);
    for (int i = 0; i < 5; ++i) new QWidget(stack);
    host.show();
    // Taller than its rows: they hang from the top.
    stack->setGeometry(0, 0, 100, 300);
    QApplication::processEvents();
    const QList<QWidget*> kids = stack->subviews();
    ASSERT_EQ(kids.size(), 5);
    const QRect expected[] = {{0, 0, 40, 40}, {50, 0, 40, 40}, {0, 50, 40, 40}, {50, 50, 40, 40}, {0, 100, 40, 40}};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(kids[i]->geometry(), expected[i]) << i;
    EXPECT_EQ(stack->heightForWidth(100), 140);

    // A child added later takes the next place, and the grid asks for another row.
    new QWidget(stack);
    new QWidget(stack);
    QApplication::processEvents();
    EXPECT_EQ(stack->subviews().at(6)->geometry(), QRect(0, 150, 40, 40));
    EXPECT_EQ(stack->heightForWidth(100), 190);

    // Too narrow for one child: nothing wraps.
    stack->setGeometry(0, 0, 30, 300);
    QApplication::processEvents();
    EXPECT_EQ(stack->subviews().at(6)->geometry(), QRect(300, 0, 40, 40));
    EXPECT_EQ(stack->heightForWidth(30), 40);
}
