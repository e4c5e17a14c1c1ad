// The shortcut field records a key with modifiers, removes with Backspace and ignores plain keys.
#include "platform/ShortcutRecorder.h"
#include "platform/Defaults.h"
#include "platform/Hotkeys.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

TEST(ShortcutRecorder, RecordsRemovesAndKeepsTheChoiceInTheDefaults) {
    QTemporaryDir dir;
    Defaults defaults(dir.filePath("defaults.json"), 0);
    Hotkeys hotkeys(defaults);
    const Hotkeys::Name area{"area", Shortcut{19, Shortcut::command | Shortcut::shift}};
    ShortcutRecorder field(hotkeys, area);
    field.show();
    EXPECT_EQ(field.text(), "Ctrl+Shift+2");

    field.setFocus();
    QTest::keyClick(&field, Qt::Key_A); // a plain key is not a shortcut
    EXPECT_EQ(hotkeys.shortcut(area), area.defaultShortcut);
    QTest::keyClick(&field, Qt::Key_4, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(hotkeys.shortcut(area), (Shortcut{21, Shortcut::command | Shortcut::shift}));
    EXPECT_EQ(field.text(), "Ctrl+Shift+4");

    // What the next launch reads.
    Hotkeys again(defaults);
    EXPECT_EQ(again.shortcut(area), (Shortcut{21, Shortcut::command | Shortcut::shift}));

    field.setFocus();
    QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_EQ(hotkeys.shortcut(area), std::nullopt);
    EXPECT_EQ(field.text(), "Record Shortcut");

    field.setFocus();
    QTest::keyClick(&field, Qt::Key_F6);
    ASSERT_TRUE(hotkeys.shortcut(area));
    EXPECT_EQ(hotkeys.shortcut(area)->displayText(), "F6");
}
