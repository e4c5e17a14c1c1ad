/*
 * Sends pointer motion and wheel clicks to the X server through XTest, and hides or shows the
 * cursor through XFixes. Each call that sends something first asks xtestDisplay for the connection
 * and does nothing without it, so the cursor calls depend on XTest too. Requests are flushed at
 * once, since Xlib would otherwise hold them in its buffer.
 */
#include "platform/SyntheticInput.h"

#include "platform/PlatformBackends.h"
#include "platform/WindowServer.h"
#include "platform/XDisplay.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>

#include <cstdlib>

namespace {

bool hidden = false;

Display* xtestDisplay() {
    if (PlatformBackends::select() != PlatformBackends::Kind::x11) return nullptr;
    Display* d = XDisplay::get();
    if (!d) return nullptr;
    static const bool hasXTest = [d] {
        int event = 0, error = 0, major = 0, minor = 0;
        return XTestQueryExtension(d, &event, &error, &major, &minor) != 0;
    }();
    return hasXTest ? d : nullptr;
}

} // namespace

bool SyntheticInput::available() {
    return xtestDisplay() != nullptr;
}

bool SyntheticInput::movePointer(QPoint global) {
    Display* d = xtestDisplay();
    if (!d) return false;
    const QPoint root = WindowServer::globalToRoot(global);
    XDisplay::ErrorTrap trap;
    // Screen -1 means the screen the pointer is on; the last argument is a delay, and CurrentTime
    // is 0, so there is none.
    XTestFakeMotionEvent(d, -1, root.x(), root.y(), CurrentTime);
    XFlush(d);
    return !trap.failed();
}

bool SyntheticInput::wheel(int clicks) {
    Display* d = xtestDisplay();
    if (!d) return false;
    if (clicks == 0) return true;
    // X's core wheel buttons: 4 up, 5 down.
    const unsigned button = clicks > 0 ? 5 : 4;
    XDisplay::ErrorTrap trap;
    // For clicks = -3 this sends three press and release pairs of button 4.
    for (int i = 0; i < std::abs(clicks); ++i) {
        XTestFakeButtonEvent(d, button, True, CurrentTime);
        XTestFakeButtonEvent(d, button, False, CurrentTime);
    }
    XFlush(d);
    return !trap.failed();
}

void SyntheticInput::hideCursor() {
    Display* d = xtestDisplay();
    if (!d || hidden) return;
    int event = 0, error = 0;
    if (!XFixesQueryExtension(d, &event, &error)) return;
    XFixesHideCursor(d, DefaultRootWindow(d));
    XFlush(d);
    // Set only once the request is sent, so without XFixes showCursor does nothing.
    hidden = true;
}

void SyntheticInput::showCursor() {
    Display* d = xtestDisplay();
    if (!d || !hidden) return;
    XFixesShowCursor(d, DefaultRootWindow(d));
    XFlush(d);
    hidden = false;
}

bool SyntheticInput::cursorHidden() {
    return hidden;
}
