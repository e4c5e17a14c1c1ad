#pragma once
// System-wide key combinations: taken from every other program while registered, reported when pressed
// and released. One backend per session kind; Hotkeys keeps the names, the storage and the actions above
// it.
#include "platform/Shortcut.h"

#include <QObject>
#include <QString>

struct ShortcutGrab {
    enum class Outcome {
        grabbed,
        conflict,   // another program holds the combination
        unavailable // this session cannot take global shortcuts, or not this one
    };
    Outcome outcome = Outcome::unavailable;
    QString reason; // empty when grabbed

    bool grabbed() const { return outcome == Outcome::grabbed; }
};

class GlobalShortcuts : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual ShortcutGrab registerShortcut(const Shortcut& shortcut) = 0;
    // Lets the combination go; nothing for one not registered.
    virtual void unregisterShortcut(const Shortcut& shortcut) = 0;

Q_SIGNALS:
    // For registered combinations only; a release always follows its press, with the same shortcut.
    void pressed(const Shortcut& shortcut);
    void released(const Shortcut& shortcut);
};
