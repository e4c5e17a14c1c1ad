#pragma once
// System-wide keyboard shortcuts: named shortcuts with optional defaults, kept in the user defaults,
// taken through the session's global-shortcut backend and run on key release. A shortcut another program
// holds already is a conflict, reported to the owner instead of failing silently; a session that takes no
// global shortcuts leaves every name ungrabbed.
#include "platform/Shortcut.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class Defaults;
class GlobalShortcuts;

class Hotkeys : public QObject {
    Q_OBJECT
public:
    struct Name {
        QString name;
        std::optional<Shortcut> defaultShortcut;
    };

    static Hotkeys& shared();
    // Over another user-defaults store (tests), on the session's shortcut backend as it is now.
    explicit Hotkeys(Defaults& storage, QObject* parent = nullptr);
    Hotkeys(Defaults& storage, GlobalShortcuts& backend, QObject* parent = nullptr);
    ~Hotkeys() override;

    // The shortcut bound to the name now: the stored one, else the default; none when the user removed it.
    std::optional<Shortcut> shortcut(const Name& name) const;
    std::optional<Shortcut> shortcut(const QString& name) const;
    // Stores the user's choice (none removes the shortcut) and grabs the new keys when the name is
    // registered.
    void setShortcut(const Name& name, const std::optional<Shortcut>& shortcut);
    // The action on key release; grabs the keys at once.
    void onKeyUp(const Name& name, std::function<void()> action);
    // Lets go of every grab (quit).
    void unregisterAll();
    // True when the name's keys are grabbed by us now.
    bool isGrabbed(const QString& name) const;
    // While a shortcut is being recorded the keys must reach the recorder, not start their commands: every
    // grab is let go, and taken again (with what was recorded meanwhile) when the suspension ends.
    void setSuspended(bool suspended);
    bool isSuspended() const { return suspended_; }

    // The defaults key of a name.
    static QString storageKey(const QString& name) { return "hotkey:" + name; }

Q_SIGNALS:
    // A shortcut that another program holds; the name and the shortcut.
    void conflict(const QString& name, const Shortcut& shortcut);

    void shortcutChanged(const QString& name);

private:
    struct Registration {
        Name name;
        std::function<void()> action;
        std::optional<Shortcut> grabbed;
    };
    void grab(Registration& reg);
    void ungrab(Registration& reg);
    void pressed(const Shortcut& s);
    void released(const Shortcut& s);

    Defaults& storage_;
    QPointer<GlobalShortcuts> backend_;
    QList<Registration> regs_;
    // The registration whose shortcut is down, run when it is released.
    std::optional<Shortcut> pending_;
    int pendingIndex_ = -1;
    bool suspended_ = false;
};
