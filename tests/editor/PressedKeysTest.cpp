#include "editor/EditorFixture.h"

#include <gtest/gtest.h>

TEST(PressedKeys, KeyExpiresEightTenthsAfterItsLatestPress) {
    useEditorClock();
    PressedKeys& keys = PressedKeys::shared();
    keys.press(49);
    editorClock().advance(0.79);
    EXPECT_TRUE(keys.isPressed(49));
    editorClock().advance(0.02);
    EXPECT_FALSE(keys.isPressed(49));

    keys.press(6);
    editorClock().advance(0.5);
    keys.press(6); // a repeat restarts the time
    editorClock().advance(0.75);
    EXPECT_TRUE(keys.isPressed(6));
    editorClock().advance(0.06);
    EXPECT_FALSE(keys.isPressed(6));
}

TEST(PressedKeys, ReleaseRemovesAtOnceAndTheLateTimerIsHarmless) {
    useEditorClock();
    PressedKeys& keys = PressedKeys::shared();
    keys.press(49);
    EXPECT_EQ(keys.pressedText(), "49");
    keys.release(49);
    EXPECT_FALSE(keys.isPressed(49));
    EXPECT_EQ(keys.pressedText(), "");
    editorClock().advance(1);
    EXPECT_FALSE(keys.isPressed(49));
}
