#pragma once
// The pointer held for one of our windows while the user works in it alone (see
// DesktopIntegration::grabPointer).
class QWidget;

class PointerGrab {
public:
    // True when the server gave the pointer to the window.
    static bool take(QWidget* window);
    static void release(QWidget* window);
};
