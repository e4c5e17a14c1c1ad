#pragma once
// Global shortcuts in a session that takes none: every registration is refused with the reason, and
// nothing is ever pressed.
#include "platform/GlobalShortcuts.h"

class NullGlobalShortcuts : public GlobalShortcuts {
public:
    using GlobalShortcuts::GlobalShortcuts;
    ShortcutGrab registerShortcut(const Shortcut&) override {
        return {ShortcutGrab::Outcome::unavailable,
                QStringLiteral("Global shortcuts are not available in this session")};
    }
    void unregisterShortcut(const Shortcut&) override {}
};
