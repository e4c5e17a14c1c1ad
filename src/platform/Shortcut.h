#pragma once
// A key combination as the program stores it: a virtual key code (US layout, the physical key) and
// modifier flags. Modifiers follow Qt's mapping: Command = Ctrl, Option = Alt, Control = Super.
#include <QString>
#include <Qt>

#include <optional>

struct Shortcut {
    // The modifier flags as the program stores them.
    static constexpr quint32 shift = 0x20000;
    static constexpr quint32 control = 0x40000;  // Super
    static constexpr quint32 option = 0x80000;   // Alt
    static constexpr quint32 command = 0x100000; // Ctrl

    int keyCode = 0;
    quint32 modifiers = 0;

    bool operator==(const Shortcut&) const = default;
    // "Ctrl+Shift+1": the desktop's way of writing it.
    QString displayText() const;
    // The X key code of the physical key; 0 when there is none.
    quint32 x11Keycode() const;
    // From a Qt key and its modifiers (the recorder); none for modifier keys alone or unknown keys.
    static std::optional<Shortcut> fromQt(int qtKey, Qt::KeyboardModifiers modifiers,
                                          quint32 nativeScanCode = 0);
};
