/*
 * Converts a key combination between Qt's key events, the stored virtual key code with modifier
 * flags, X key codes and display text. fromQt builds the stored form; displayText and x11Keycode
 * turn it back through two lookup tables. Both tables are built once, on first use, by running the
 * VirtualKeys functions over a range of inputs and storing the results the other way round.
 */
#include "platform/Shortcut.h"

#include "platform/VirtualKeys.h"

#include <QHash>
#include <QKeySequence>

namespace {

// Virtual key code → X key code, the inverse of the program's one key table.
const QHash<int, quint32>& keycodeTable() {
    static const QHash<int, quint32> table = [] {
        QHash<int, quint32> t;
        for (quint32 kc = 8; kc < 256; ++kc) {
            const auto vk = VirtualKeys::fromX11Keycode(kc);
            // Where several X key codes give the same virtual key, the lowest is kept: the loop
            // counts upward and later ones are skipped.
            if (vk && !t.contains(*vk)) t.insert(*vk, kc);
        }
        return t;
    }();
    return table;
}

// Virtual key code → Qt key, for the display text.
const QHash<int, int>& qtKeyTable() {
    static const QHash<int, int> table = [] {
        QHash<int, int> t;
        const auto add = [&t](int from, int to) {
            for (int k = from; k <= to; ++k) {
                const auto vk = VirtualKeys::fromQtKey(k);
                if (vk && !t.contains(*vk)) t.insert(*vk, k);
            }
        };
        // Digits and letters first: a shifted character names the same key.
        add('0', '9');
        add('A', 'Z');
        add(0x20, 0x7e);
        add(Qt::Key_Escape, Qt::Key_PageDown);
        add(Qt::Key_F1, Qt::Key_F20);
        return t;
    }();
    return table;
}

} // namespace

QString Shortcut::displayText() const {
    const int key = qtKeyTable().value(keyCode, 0);
    int combined = key;
    if (modifiers & command) combined |= Qt::CTRL;
    if (modifiers & option) combined |= Qt::ALT;
    if (modifiers & shift) combined |= Qt::SHIFT;
    if (modifiers & control) combined |= Qt::META;
    if (key == 0) {
        // A key Qt has no name for: its number.
        QString text = QKeySequence(combined & ~0x01ffffff).toString(QKeySequence::NativeText);
        return text + "Key" + QString::number(keyCode);
    }
    return QKeySequence(combined).toString(QKeySequence::NativeText);
}

quint32 Shortcut::x11Keycode() const {
    return keycodeTable().value(keyCode, 0);
}

std::optional<Shortcut> Shortcut::fromQt(int qtKey, Qt::KeyboardModifiers mods, quint32 nativeScanCode) {
    switch (qtKey) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case 0:
        return std::nullopt;
    default:
        break;
    }
    std::optional<int> vk;
    // The scan code names the physical key, so it goes first; the Qt key is asked only when the
    // scan code is 0 or has no virtual key.
    if (nativeScanCode) vk = VirtualKeys::fromX11Keycode(nativeScanCode);
    if (!vk) vk = VirtualKeys::fromQtKey(qtKey, mods);
    if (!vk) return std::nullopt;
    Shortcut s;
    s.keyCode = *vk;
    // The flags add up: Ctrl+Shift gives 0x100000 | 0x20000 = 0x120000.
    if (mods & Qt::ControlModifier) s.modifiers |= command;
    if (mods & Qt::AltModifier) s.modifiers |= option;
    if (mods & Qt::ShiftModifier) s.modifiers |= shift;
    if (mods & Qt::MetaModifier) s.modifiers |= control;
    return s;
}
