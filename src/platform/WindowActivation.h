#pragma once
// Bringing one of our windows to the front when the window manager's focus-stealing rules held it back.
class QWidget;

class WindowActivation {
public:
    // True when one of the application's windows has the keyboard focus.
    static bool applicationIsActive();
    // Asks the window manager, as a pager would, to activate the window (EWMH _NET_ACTIVE_WINDOW with
    // source indication 2, which window managers honour over focus-stealing prevention). False when there
    // is no X11 connection or no window.
    static bool forceActivate(QWidget* window);
};
