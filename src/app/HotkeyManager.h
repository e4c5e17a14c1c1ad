#pragma once
// The application's ten global hotkeys: their names and defaults, the handler of each, and their
// registration at launch (and release at quit). A handler turns the key release into a command of the
// hub with the trigger "hotkey:" followed by the shortcut's text.
#include "platform/Hotkeys.h"

#include <QList>
#include <QObject>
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

class App;

// Owned by App; the grabs it registered go with it.
class HotkeyManager : public QObject {
    Q_OBJECT
public:
    explicit HotkeyManager(App& app);
    ~HotkeyManager() override;

    // Registers the handlers in the launch order; conflicts with other programs show a notice.
    void registerAll(Hotkeys& hotkeys = Hotkeys::shared());
    void releaseAll();

    // "hotkey:" and the display text of the name's shortcut now ("hotkey:" alone without one).
    static QString triggerText(const Hotkeys::Name& name, Hotkeys& hotkeys = Hotkeys::shared());

    void onFullscreenHotkey();
    void onWindowHotkey();
    void onAnyWindowHotkey();
    void onAreaHotkey();
    void onRepeatAreaHotkey();
    void onScrollingHotkey();
    void onReopenHotkey();
    void onOcrHotkey();
    void onLoadClipboardHotkey();
    void onLibraryHotkey();

    // The notice for a shortcut another program holds.
    static void showConflict(const QString& name, const Shortcut& shortcut);

private:
    App& app_;
    // Where registerAll put the handlers; none before it ran or after releaseAll().
    Hotkeys* registered_ = nullptr;
    QMetaObject::Connection conflicts_;
};
