#pragma once
// The program names keys by the virtual key codes of the US keyboard (0 = A, 1 = S, ... 53 = Escape):
// telemetry and the key handlers speak those codes. This is the one table that turns Linux key events into
// them. Modifiers follow Qt's mapping: Command = Ctrl, Option = Alt, Control = Super (Meta).
#include <Qt>
#include <QtGlobal>

#include <optional>

class QKeyEvent;

namespace VirtualKeys {

struct Modifiers {
    bool shift = false;
    bool command = false;
    bool option = false;
    bool control = false;
};

// An X11 key code (an evdev code + 8, as Qt's native scan code under xcb): the physical key, whatever
// layout is active.
std::optional<int> fromX11Keycode(quint32 keycode);
// A Qt key, with the keypad flag of its modifiers; used where no X11 key code is known.
std::optional<int> fromQtKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// The key code of an event: its X11 key code when it has one, else its Qt key.
std::optional<int> fromEvent(const QKeyEvent& event);
Modifiers modifiers(Qt::KeyboardModifiers flags);

} // namespace VirtualKeys
