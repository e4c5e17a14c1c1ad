/*
 * Turns key grabs on the X root window into pressed and released signals. registerShortcut takes
 * the grabs and lists the shortcut in grabbed_; nativeEventFilter then matches key events from
 * Qt's xcb connection against that list. A matched press is remembered in pending_, which is what
 * lets its release be recognised. Both registering and unregistering cover the same four lock-key
 * variants of a shortcut.
 */
#include "platform/X11GlobalShortcuts.h"

#include "platform/XDisplay.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

// The application object may be destroyed before this one, and then there is nothing left to
// remove the filter from.
X11GlobalShortcuts::~X11GlobalShortcuts() {
    if (filterInstalled_ && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

// The flags do not map by name: command becomes Control and control becomes Mod4. Command with
// shift gives 4 | 1 = 5.
unsigned int X11GlobalShortcuts::xModifiers(quint32 flags) {
    unsigned int m = 0;
    if (flags & Shortcut::command) m |= ControlMask;
    if (flags & Shortcut::option) m |= Mod1Mask;
    if (flags & Shortcut::shift) m |= ShiftMask;
    if (flags & Shortcut::control) m |= Mod4Mask;
    return m;
}

unsigned int X11GlobalShortcuts::numLockMask() {
    Display* d = XDisplay::get();
    if (!d) return Mod2Mask;
    unsigned int mask = 0;
    const KeyCode numLock = XKeysymToKeycode(d, XK_Num_Lock);
    // The map has eight rows, one per modifier, of max_keypermod key codes each. With 4 per row,
    // Num Lock at index 17 is in row 4, so the mask is 1 << 4, which is Mod2Mask. Unused slots
    // hold 0, so a numLock of 0 must not be compared.
    if (XModifierKeymap* map = XGetModifierMapping(d)) {
        for (int i = 0; i < 8 * map->max_keypermod; ++i)
            if (numLock && map->modifiermap[i] == numLock) mask = 1u << (i / map->max_keypermod);
        XFreeModifiermap(map);
    }
    return mask ? mask : Mod2Mask;
}

ShortcutGrab X11GlobalShortcuts::registerShortcut(const Shortcut& s) {
    // Key events reach us only through Qt's own X connection; on any other platform a grab would only
    // take the keys from everyone else.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return {ShortcutGrab::Outcome::unavailable,
                QStringLiteral("Key events reach the program only on Qt's xcb platform")};
    Display* d = XDisplay::get();
    if (!d) return {ShortcutGrab::Outcome::unavailable, QStringLiteral("No X display")};
    const quint32 keycode = s.x11Keycode();
    if (!keycode)
        return {ShortcutGrab::Outcome::unavailable,
                QStringLiteral("No X key for key code %1").arg(s.keyCode)};
    // Installed once, at the first registration that gets this far, and kept until the destructor.
    if (!filterInstalled_ && QCoreApplication::instance()) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        filterInstalled_ = true;
    }
    const unsigned int base = xModifiers(s.modifiers);
    const unsigned int num = numLockMask();
    // X matches a grab's modifiers exactly, so each lock state needs its own grab. For base 5 and
    // Num Lock at 16 these are 5, 7, 21 and 23.
    const unsigned int variants[] = {0, LockMask, num, LockMask | num};
    bool conflict = false;
    {
        XDisplay::ErrorTrap trap;
        // Not owner_events: the key comes to the root window even while a window of ours has the focus,
        // where the filter looks for it.
        for (unsigned int v : variants)
            XGrabKey(d, int(keycode), base | v, XDisplay::root(), False, GrabModeAsync, GrabModeAsync);
        conflict = trap.failed();
    }
    if (conflict) {
        // Some variants may have been taken before the refusal: let them go again.
        XDisplay::ErrorTrap trap;
        for (unsigned int v : variants)
            XUngrabKey(d, int(keycode), base | v, XDisplay::root());
        trap.failed();
        return {ShortcutGrab::Outcome::conflict, "Another program holds " + s.displayText()};
    }
    grabbed_.append(s);
    return {ShortcutGrab::Outcome::grabbed, {}};
}

void X11GlobalShortcuts::unregisterShortcut(const Shortcut& s) {
    if (!grabbed_.removeOne(s)) return;
    // Once unregistered, a shortcut whose key is still down sends no released signal.
    if (pending_ == s) pending_.reset();
    Display* d = XDisplay::get();
    const quint32 keycode = s.x11Keycode();
    const unsigned int base = xModifiers(s.modifiers);
    const unsigned int num = numLockMask();
    if (!d || !keycode) return;
    XDisplay::ErrorTrap trap;
    for (unsigned int v : {0u, unsigned(LockMask), num, unsigned(LockMask) | num})
        XUngrabKey(d, int(keycode), base | v, XDisplay::root());
    trap.failed();
}

bool X11GlobalShortcuts::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    auto* ev = static_cast<xcb_generic_event_t*>(message);
    // The top bit only marks events sent by another client with SendEvent, so it is masked off
    // before the type is compared.
    const uint8_t type = ev->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(ev);
    if (key->event != XDisplay::root()) return false;
    // Lock and Num Lock are left out so that all four variants match: state 21 (Control, Shift,
    // Num Lock) is reduced to 5.
    const unsigned int relevant = ControlMask | Mod1Mask | ShiftMask | Mod4Mask;
    if (type == XCB_KEY_PRESS) {
        for (const Shortcut& s : grabbed_) {
            if (s.x11Keycode() != key->detail) continue;
            if ((key->state & relevant) != xModifiers(s.modifiers)) continue;
            // Set before the signal, so that a slot which unregisters the shortcut also clears it.
            pending_ = s;
            Q_EMIT pressed(s);
            return true;
        }
        return false;
    }
    // The modifiers may be up before the key: the release goes by the key alone.
    if (!pending_ || key->detail != pending_->x11Keycode()) return false;
    // Copied and cleared before the signal, so slots already find no key pending.
    const Shortcut s = *pending_;
    pending_.reset();
    Q_EMIT released(s);
    return true;
}
