#pragma once
// Global shortcuts on X11: XGrabKey on the root window, also with Num Lock and Caps Lock on; a grab
// another client holds already (BadAccess) is a conflict. Key events come through Qt's own xcb
// connection, so on any other Qt platform every grab is refused.
#include "platform/GlobalShortcuts.h"

#include <QAbstractNativeEventFilter>
#include <QList>

class X11GlobalShortcuts : public GlobalShortcuts, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    using GlobalShortcuts::GlobalShortcuts;
    ~X11GlobalShortcuts() override;

    ShortcutGrab registerShortcut(const Shortcut& shortcut) override;
    void unregisterShortcut(const Shortcut& shortcut) override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    // The X modifier mask of stored flags.
    static unsigned int xModifiers(quint32 flags);
    static unsigned int numLockMask();

    QList<Shortcut> grabbed_;
    bool filterInstalled_ = false;
    // The registered shortcut whose key is down; its release is ours too.
    std::optional<Shortcut> pending_;
};
