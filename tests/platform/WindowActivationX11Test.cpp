/*
 * Shows two windows, activates the second through Qt and then the first through forceActivate,
 * waiting each time until the window reports itself active, since activation arrives later; a null
 * window must give false.
 */
#include "platform/WindowActivation.h"

#include "support/SpinUntil.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace {

TEST(WindowActivation, WindowManagerActivatesTheAskedWindow) {
    QWidget first, second;
    first.setGeometry(50, 50, 200, 150);
    second.setGeometry(300, 50, 200, 150);
    first.show();
    second.show();
    second.activateWindow();
    ASSERT_TRUE(spinUntil([&] { return second.isActiveWindow(); }));
    EXPECT_TRUE(WindowActivation::applicationIsActive());

    ASSERT_TRUE(WindowActivation::forceActivate(&first));
    EXPECT_TRUE(spinUntil([&] { return first.isActiveWindow(); }));
    EXPECT_FALSE(WindowActivation::forceActivate(nullptr));
}

} // namespace
