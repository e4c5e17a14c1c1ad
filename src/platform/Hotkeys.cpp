#include "platform/Hotkeys.h"

#include "platform/Defaults.h"
#include "platform/VirtualKeys.h"
#include "platform/XDisplay.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeySequence>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

namespace {

// Virtual key code → X key code, the inverse of the program's one key table.
const QHash<int, quint32>& keycodeTable() {
    static const QHash<int, quint32> table = [] {
        QHash<int, quint32> t;
        for (quint32 kc = 8; kc < 256; ++kc) {
            const auto vk = VirtualKeys::fromX11Keycode(kc);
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
    if (nativeScanCode) vk = VirtualKeys::fromX11Keycode(nativeScanCode);
    if (!vk) vk = VirtualKeys::fromQtKey(qtKey, mods);
    if (!vk) return std::nullopt;
    Shortcut s;
    s.keyCode = *vk;
    if (mods & Qt::ControlModifier) s.modifiers |= command;
    if (mods & Qt::AltModifier) s.modifiers |= option;
    if (mods & Qt::ShiftModifier) s.modifiers |= shift;
    if (mods & Qt::MetaModifier) s.modifiers |= control;
    return s;
}

Hotkeys& Hotkeys::shared() {
    static Hotkeys* instance = new Hotkeys(Defaults::standard());
    return *instance;
}

Hotkeys::Hotkeys(Defaults& storage, QObject* parent) : QObject(parent), storage_(storage) {}

Hotkeys::~Hotkeys() {
    unregisterAll();
    if (filterInstalled_ && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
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
    return shortcut(Name{name, std::nullopt});
}

void Hotkeys::setShortcut(const Name& name, const std::optional<Shortcut>& s) {
    QVariantMap dict;
    if (s) {
        dict.insert("keyCode", qint64(s->keyCode));
        dict.insert("modifiers", qint64(s->modifiers));
    }
    storage_.setDictionary(dict, storageKey(name.name));
    for (Registration& r : regs_) {
        if (r.name.name != name.name) continue;
        ungrab(r);
        grab(r);
    }
    Q_EMIT shortcutChanged(name.name);
}

void Hotkeys::onKeyUp(const Name& name, std::function<void()> action) {
    if (!filterInstalled_ && QCoreApplication::instance()) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        filterInstalled_ = true;
    }
    for (Registration& r : regs_) {
        if (r.name.name != name.name) continue;
        r.action = std::move(action);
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

unsigned int Hotkeys::xModifiers(quint32 flags) {
    unsigned int m = 0;
    if (flags & Shortcut::command) m |= ControlMask;
    if (flags & Shortcut::option) m |= Mod1Mask;
    if (flags & Shortcut::shift) m |= ShiftMask;
    if (flags & Shortcut::control) m |= Mod4Mask;
    return m;
}

unsigned int Hotkeys::numLockMask() {
    Display* d = XDisplay::get();
    if (!d) return Mod2Mask;
    unsigned int mask = 0;
    const KeyCode numLock = XKeysymToKeycode(d, XK_Num_Lock);
    if (XModifierKeymap* map = XGetModifierMapping(d)) {
        for (int i = 0; i < 8 * map->max_keypermod; ++i)
            if (numLock && map->modifiermap[i] == numLock) mask = 1u << (i / map->max_keypermod);
        XFreeModifiermap(map);
    }
    return mask ? mask : Mod2Mask;
}

void Hotkeys::grab(Registration& reg) {
    const std::optional<Shortcut> s = shortcut(reg.name);
    if (!s) return;
    // Key events reach us only through Qt's own X connection; on any other platform a grab would only
    // take the keys from everyone else.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    Display* d = XDisplay::get();
    const quint32 keycode = s->x11Keycode();
    if (!d || !keycode) return;
    const unsigned int base = xModifiers(s->modifiers);
    const unsigned int num = numLockMask();
    const unsigned int variants[] = {0, LockMask, num, LockMask | num};
    bool conflict = false;
    {
        XDisplay::ErrorTrap trap;
        for (unsigned int v : variants)
            XGrabKey(d, int(keycode), base | v, XDisplay::root(), True, GrabModeAsync, GrabModeAsync);
        conflict = trap.failed();
    }
    if (conflict) {
        // Some variants may have been taken before the refusal: let them go again.
        XDisplay::ErrorTrap trap;
        for (unsigned int v : variants)
            XUngrabKey(d, int(keycode), base | v, XDisplay::root());
        trap.failed();
        if (onConflict) onConflict(reg.name.name, *s);
        return;
    }
    reg.grabbed = s;
}

void Hotkeys::ungrab(Registration& reg) {
    if (!reg.grabbed) return;
    Display* d = XDisplay::get();
    const quint32 keycode = reg.grabbed->x11Keycode();
    const unsigned int base = xModifiers(reg.grabbed->modifiers);
    const unsigned int num = numLockMask();
    reg.grabbed.reset();
    if (!d || !keycode) return;
    XDisplay::ErrorTrap trap;
    for (unsigned int v : {0u, unsigned(LockMask), num, unsigned(LockMask) | num})
        XUngrabKey(d, int(keycode), base | v, XDisplay::root());
    trap.failed();
}

bool Hotkeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    auto* ev = static_cast<xcb_generic_event_t*>(message);
    const uint8_t type = ev->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(ev);
    if (key->event != XDisplay::root()) return false;
    const unsigned int relevant = ControlMask | Mod1Mask | ShiftMask | Mod4Mask;
    if (type == XCB_KEY_PRESS) {
        for (int i = 0; i < regs_.size(); ++i) {
            const Registration& r = regs_[i];
            if (!r.grabbed || r.grabbed->x11Keycode() != key->detail) continue;
            if ((key->state & relevant) != xModifiers(r.grabbed->modifiers)) continue;
            pendingKeycode_ = key->detail;
            pendingIndex_ = i;
            return true;
        }
        return false;
    }
    if (pendingIndex_ < 0 || key->detail != pendingKeycode_) return false;
    const int index = pendingIndex_;
    pendingIndex_ = -1;
    pendingKeycode_ = 0;
    if (index < regs_.size() && regs_[index].action) {
        // Run after the event is done with, so an action that opens a modal loop is safe.
        std::function<void()> action = regs_[index].action;
        QMetaObject::invokeMethod(
            this, [action] { action(); }, Qt::QueuedConnection);
    }
    return true;
}
