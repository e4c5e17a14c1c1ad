#pragma once
// Input the program makes itself, for scrolling capture: the pointer moved, wheel clicks at a point, the
// cursor hidden while the capture runs. X11: XTest and XFixes on Qt's own connection; on any other
// session every call answers false and does nothing.
//
// Global coordinates: points with the origin at the top left of the first screen, y down.
#include <QPoint>

class SyntheticInput {
public:
    // True when synthetic input reaches the display server (XTest is there).
    static bool available();
    // Moves the pointer as a user would (other programs see the motion).
    static bool movePointer(QPoint global);
    // Wheel clicks at the pointer's position: clicks > 0 turn the wheel down (the content moves toward its
    // end), clicks < 0 up. Each click is one press and release of X's wheel button.
    static bool wheel(int clicks);
    // The cursor is hidden until showCursor(); hiding twice needs one show (the calls are counted here).
    static void hideCursor();
    static void showCursor();
    static bool cursorHidden();
};
