#pragma once
// System-wide keyboard shortcuts on X11: named shortcuts with optional defaults, kept in the user
// defaults, grabbed on the root window (XGrabKey, also with Num Lock and Caps Lock on) and run on key
// release. A shortcut another program holds already is a conflict, reported to the owner instead of
// failing silently. Keys are the program's virtual key codes (US layout, the physical key); modifiers
// follow Qt's mapping: Command = Ctrl, Option = Alt, Control = Super.
#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class Defaults;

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

class Hotkeys : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    struct Name {
        QString name;
        std::optional<Shortcut> defaultShortcut;
    };

    static Hotkeys& shared();
    // Over another user-defaults store (tests).
    explicit Hotkeys(Defaults& storage, QObject* parent = nullptr);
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

    // Runs for a shortcut that another program holds; the name and the shortcut.
    std::function<void(const QString& name, const Shortcut& shortcut)> onConflict;

    // The defaults key of a name.
    static QString storageKey(const QString& name) { return "hotkey:" + name; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

Q_SIGNALS:
    void shortcutChanged(const QString& name);

private:
    struct Registration {
        Name name;
        std::function<void()> action;
        std::optional<Shortcut> grabbed;
    };
    void grab(Registration& reg);
    void ungrab(Registration& reg);
    // The X modifier mask of stored flags.
    static unsigned int xModifiers(quint32 flags);
    static unsigned int numLockMask();

    Defaults& storage_;
    QList<Registration> regs_;
    bool filterInstalled_ = false;
    // The key code pressed with a registered shortcut, run when it is released.
    quint32 pendingKeycode_ = 0;
    int pendingIndex_ = -1;
};
