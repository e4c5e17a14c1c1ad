#include "platform/WindowActivation.h"

#include "platform/XDisplay.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <X11/Xlib.h>

bool WindowActivation::applicationIsActive() {
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

bool WindowActivation::forceActivate(QWidget* window) {
    if (!window || !window->windowHandle()) return false;
    if (QGuiApplication::platformName() != "xcb") return false;
    Display* display = XDisplay::get();
    if (!display) return false;
    const Window root = Window(XDisplay::root());
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.serial = 0;
    ev.xclient.send_event = True;
    ev.xclient.display = display;
    ev.xclient.window = Window(window->winId());
    ev.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = 2; // source: pager
    ev.xclient.data.l[1] = CurrentTime;
    ev.xclient.data.l[2] = 0;
    const Status sent =
        XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XFlush(display);
    return sent != 0;
}
