/*
 * Keeps a list of named registrations, each with its action and the combination it currently holds
 * at the backend. Storing a shortcut, registering a name and suspending all go through grab() and
 * ungrab(), which keep that record in step with the backend. A backend press marks one
 * registration as pending, and the matching release queues its action on the event loop. Entries
 * are appended but not removed, so a pending index stays valid.
 */
#include "platform/Hotkeys.h"

#include "platform/Defaults.h"
#include "platform/GlobalShortcuts.h"
#include "platform/PlatformBackends.h"

Hotkeys& Hotkeys::shared() {
    // Not destroyed at exit, so the destructor doesn't release these grabs; unregisterAll() has to
    // be called for that.
    static Hotkeys* instance = new Hotkeys(Defaults::standard());
    return *instance;
}

Hotkeys::Hotkeys(Defaults& storage, QObject* parent)
    : Hotkeys(storage, PlatformBackends::shortcuts(), parent) {}

Hotkeys::Hotkeys(Defaults& storage, GlobalShortcuts& backend, QObject* parent)
    : QObject(parent), storage_(storage), backend_(&backend) {
    connect(&backend, &GlobalShortcuts::pressed, this, &Hotkeys::pressed);
    connect(&backend, &GlobalShortcuts::released, this, &Hotkeys::released);
}

Hotkeys::~Hotkeys() {
    unregisterAll();
}

std::optional<Shortcut> Hotkeys::shortcut(const Name& name) const {
    const QString key = storageKey(name.name);
    if (!storage_.hasEntry(key)) return name.defaultShortcut;
    const auto dict = storage_.dictionaryForKey(key);
    // An empty record is the user's removal of the shortcut.
    if (!dict || !dict->contains("keyCode")) return std::nullopt;
    Shortcut s;
    s.keyCode = int(dict->value("keyCode").toLongLong());
    s.modifiers = quint32(dict->value("modifiers").toLongLong());
    return s;
}

std::optional<Shortcut> Hotkeys::shortcut(const QString& name) const {
    for (const Registration& r : regs_)
        if (r.name.name == name) return shortcut(r.name);
    // An unregistered name carries no default here, so only a stored record can give it a
    // shortcut.
    return shortcut(Name{name, std::nullopt});
}

void Hotkeys::setShortcut(const Name& name, const std::optional<Shortcut>& s) {
    QVariantMap dict;
    if (s) {
        dict.insert("keyCode", qint64(s->keyCode));
        dict.insert("modifiers", qint64(s->modifiers));
    }
    // Stored before the loop because grab() reads the shortcut back from storage.
    storage_.setDictionary(dict, storageKey(name.name));
    for (Registration& r : regs_) {
        if (r.name.name != name.name) continue;
        ungrab(r);
        grab(r);
    }
    Q_EMIT shortcutChanged(name.name);
}

void Hotkeys::onKeyUp(const Name& name, std::function<void()> action) {
    for (Registration& r : regs_) {
        if (r.name.name != name.name) continue;
        r.action = std::move(action);
        // Registered again after a release (quit, a re-launch of the handlers): grab again.
        if (!r.grabbed) grab(r);
        return;
    }
    regs_.append(Registration{name, std::move(action), std::nullopt});
    grab(regs_.last());
}

void Hotkeys::unregisterAll() {
    for (Registration& r : regs_)
        ungrab(r);
}

bool Hotkeys::isGrabbed(const QString& name) const {
    for (const Registration& r : regs_)
        if (r.name.name == name) return r.grabbed.has_value();
    return false;
}

void Hotkeys::setSuspended(bool suspended) {
    if (suspended == suspended_) return;
    suspended_ = suspended;
    // Forgets a press made before the switch, so its release runs nothing.
    pendingIndex_ = -1;
    pending_.reset();
    for (Registration& r : regs_) {
        if (suspended)
            ungrab(r);
        else if (!r.grabbed)
            grab(r);
    }
}

void Hotkeys::grab(Registration& reg) {
    if (suspended_) return;
    const std::optional<Shortcut> s = shortcut(reg.name);
    if (!s || !backend_) return;
    const ShortcutGrab result = backend_->registerShortcut(*s);
    // After a conflict grabbed stays empty, so a later onKeyUp() or the end of a suspension tries
    // again.
    if (result.outcome == ShortcutGrab::Outcome::conflict) Q_EMIT conflict(reg.name.name, *s);
    if (result.grabbed()) reg.grabbed = s;
}

void Hotkeys::ungrab(Registration& reg) {
    if (!reg.grabbed) return;
    const Shortcut s = *reg.grabbed;
    reg.grabbed.reset();
    if (backend_) backend_->unregisterShortcut(s);
}

void Hotkeys::pressed(const Shortcut& s) {
    for (int i = 0; i < regs_.size(); ++i) {
        // An ungrabbed entry holds an empty optional, which never equals s. The first match wins.
        if (regs_[i].grabbed != s) continue;
        pending_ = s;
        pendingIndex_ = i;
        return;
    }
}

void Hotkeys::released(const Shortcut& s) {
    // Only the latest matched press counts: press A, press B, release A runs nothing, then
    // releasing B runs B's action.
    if (pendingIndex_ < 0 || pending_ != s) return;
    const int index = pendingIndex_;
    pendingIndex_ = -1;
    pending_.reset();
    if (index < regs_.size() && regs_[index].action) {
        // Run after the event is done with, so an action that opens a modal loop is safe.
        std::function<void()> action = regs_[index].action;
        // With this as context, the call is dropped if the object is destroyed first.
        QMetaObject::invokeMethod(
            this, [action] { action(); }, Qt::QueuedConnection);
    }
}
