/*
 * Hands out the X connection and counts X errors while at least one ErrorTrap lives; nested traps
 * share one handler and one count, which the outermost resets.
 */
#include "platform/XDisplay.h"

#include <QGuiApplication>
#include <qguiapplication_platform.h>

#include <X11/Xlib.h>

namespace {

int trappedErrors = 0;
int trapDepth = 0;

int recordError(Display*, XErrorEvent*) {
    ++trappedErrors;
    return 0;
}

Display* ownDisplay() {
    // Opened once; a failed attempt stays null and is not repeated.
    static Display* display = XOpenDisplay(nullptr);
    return display;
}

} // namespace

Display* XDisplay::get() {
    if (auto* app = qGuiApp) {
        if (auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>()) {
            if (Display* display = x11->display()) return display;
        }
    }
    return ownDisplay();
}

unsigned long XDisplay::root() {
    Display* display = get();
    return display ? DefaultRootWindow(display) : 0;
}

XDisplay::ErrorTrap::ErrorTrap() {
    // Errors arrive late, so this lets those of earlier requests reach the old handler first.
    if (Display* display = get()) XSync(display, False);
    if (trapDepth++ == 0) {
        trappedErrors = 0;
        previous_ = reinterpret_cast<void*>(XSetErrorHandler(recordError));
    }
}

XDisplay::ErrorTrap::~ErrorTrap() {
    // Errors of the trapped requests must arrive while recordError is still installed.
    if (Display* display = get()) XSync(display, False);
    if (--trapDepth == 0) XSetErrorHandler(reinterpret_cast<XErrorHandler>(previous_));
}

bool XDisplay::ErrorTrap::failed() {
    if (Display* display = get()) XSync(display, False);
    return trappedErrors > 0;
}
