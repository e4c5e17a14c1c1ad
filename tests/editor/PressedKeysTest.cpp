/*
 * Checks how long a key press counts as held, by moving the fixture's clock forward by hand.
 */
#include "editor/EditorFixture.h"

#include <gtest/gtest.h>

namespace {

class PressedKeysTest : public EditorSessionTest {
protected:
    PressedKeys& keys = session.keys;
};

} // namespace

TEST_F(PressedKeysTest, KeyExpiresEightTenthsAfterItsLatestPress) {
    keys.press(49);
    clock.advance(0.79);
    EXPECT_TRUE(keys.isPressed(49));
    clock.advance(0.02);
    EXPECT_FALSE(keys.isPressed(49));

    keys.press(6);
    clock.advance(0.5);
    keys.press(6); // a repeat restarts the time
    // This is 0.75 after the repeat but 1.25 after the first press, so the timer of the first
    // press must not remove the key.
    clock.advance(0.75);
    EXPECT_TRUE(keys.isPressed(6));
    clock.advance(0.06);
    EXPECT_FALSE(keys.isPressed(6));
}

TEST_F(PressedKeysTest, ReleaseRemovesAtOnceAndTheLateTimerIsHarmless) {
    keys.press(49);
    EXPECT_EQ(keys.pressedText(), "49");
    keys.release(49);
    EXPECT_FALSE(keys.isPressed(49));
    EXPECT_EQ(keys.pressedText(), "");
    clock.advance(1);
    EXPECT_FALSE(keys.isPressed(49));
}
