#pragma once
// A key event as the editor's key handlers see it: a virtual key code (platform/VirtualKeys), the held
// modifiers packed one byte each (shift 0x1, command 0x100, option 0x10000, control 0x1000000) and the
// event's characters. Shift and Command changes alone arrive as codes 56 and 54.
#include "platform/VirtualKeys.h"

#include <QString>
#include <QtGlobal>

#include <optional>

struct KeyEvt {
    static constexpr quint32 kShift = 0x1;
    static constexpr quint32 kCommand = 0x100;
    static constexpr quint32 kOption = 0x10000;
    static constexpr quint32 kControl = 0x1000000;

    int code = 0;
    quint32 modifiers = 0;
    std::optional<QString> chars;

    bool shift() const { return modifiers & kShift; }
    bool command() const { return modifiers & kCommand; }
    bool option() const { return modifiers & kOption; }
    bool control() const { return modifiers & kControl; }
    VirtualKeys::Modifiers flags() const { return {shift(), command(), option(), control()}; }
    // Each flag byte down to its lowest bit, as the key handlers pass keys on.
    KeyEvt reduced() const { return KeyEvt{code, modifiers & 0x1010101u, chars}; }

    static quint32 pack(const VirtualKeys::Modifiers& m) {
        return (m.shift ? kShift : 0) | (m.command ? kCommand : 0) | (m.option ? kOption : 0) |
               (m.control ? kControl : 0);
    }
};
