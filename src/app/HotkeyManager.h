#pragma once
// The application's ten global hotkeys: their names and defaults, the handler of each, and their
// registration at launch (and release at quit). A handler turns the key release into a command of the
// hub with the trigger "hotkey:" followed by the shortcut's text.
#include "platform/Hotkeys.h"

#include <QList>
#include <QString>

namespace HotkeyName {
const Hotkeys::Name& fullscreen();
const Hotkeys::Name& area();
const Hotkeys::Name& repeatArea();
const Hotkeys::Name& window();
const Hotkeys::Name& anyWindow();
const Hotkeys::Name& scrolling();
const Hotkeys::Name& reopen();
const Hotkeys::Name& ocr();
const Hotkeys::Name& loadClipboard();
const Hotkeys::Name& library();
// In the order they are registered at launch.
QList<Hotkeys::Name> all();
} // namespace HotkeyName

class HotkeyManager {
public:
    // Registers the handlers in the launch order; conflicts with other programs show a notice.
    static void registerAll(Hotkeys& hotkeys = Hotkeys::shared());
    static void releaseAll(Hotkeys& hotkeys = Hotkeys::shared());

    // "hotkey:" and the display text of the name's shortcut now ("hotkey:" alone without one).
    static QString triggerText(const Hotkeys::Name& name, Hotkeys& hotkeys = Hotkeys::shared());

    static void onFullscreenHotkey();
    static void onWindowHotkey();
    static void onAnyWindowHotkey();
    static void onAreaHotkey();
    static void onRepeatAreaHotkey();
    static void onScrollingHotkey();
    static void onReopenHotkey();
    static void onOcrHotkey();
    static void onLoadClipboardHotkey();
    static void onLibraryHotkey();

    // The notice for a shortcut another program holds.
    static void showConflict(const QString& name, const Shortcut& shortcut);
};
