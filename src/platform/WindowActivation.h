#pragma once
// Bringing one of our windows to the front when the window manager's focus-stealing rules held it back.
class QWidget;

class WindowActivation {
public:
    // True when one of the application's windows has the keyboard focus.
    static bool applicationIsActive();
    // Asks the window manager, as a pager would, to activate the window (on X11 EWMH _NET_ACTIVE_WINDOW
    // with source indication 2, which window managers honour over focus-stealing prevention). False when
    // the session's backend cannot, or there is no window.
    static bool forceActivate(QWidget* window);
};
