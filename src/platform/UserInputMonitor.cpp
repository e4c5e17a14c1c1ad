/*
 * Selects raw key and button presses from the master devices on a private X connection and turns
 * them into buttonPressed and keyPressed. The constructor stores the connection in x_ only once
 * XInput2 has answered, so a null display there means that nothing is watched. After that a socket
 * notifier calls readEvents from the event loop when the server sends something, and readEvents
 * empties Xlib's queue into signals.
 */
#include "platform/UserInputMonitor.h"

#include "platform/PlatformBackends.h"

#include <QSocketNotifier>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

struct UserInputMonitor::X {
    Display* display = nullptr;
    int opcode = 0;
    KeyCode escape = 0;
    std::unique_ptr<QSocketNotifier> notifier;
    ~X() {
        // The notifier goes first, as it watches the socket that XCloseDisplay closes.
        notifier.reset();
        if (display) XCloseDisplay(display);
    }
};

UserInputMonitor::UserInputMonitor(QObject* parent) : QObject(parent), x_(std::make_unique<X>()) {
    if (PlatformBackends::select() != PlatformBackends::Kind::x11) return;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    // 2.1 and later deliver raw events while another client (or this program) grabs the device.
    int event = 0, error = 0, major = 2, minor = 2;
    if (!XQueryExtension(d, "XInputExtension", &x_->opcode, &event, &error) ||
        XIQueryVersion(d, &major, &minor) != Success || major < 2) {
        // x_->display is still null here, so the destructor would not close this connection.
        XCloseDisplay(d);
        return;
    }
    x_->display = d;
    x_->escape = XKeysymToKeycode(d, XK_Escape);
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawButtonPress);
    XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
    XISelectEvents(d, DefaultRootWindow(d), &mask, 1);
    XSync(d, False);
    x_->notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(d), QSocketNotifier::Read);
    connect(x_->notifier.get(), &QSocketNotifier::activated, this, &UserInputMonitor::readEvents);
    // Events already read into Xlib's queue by the sync would wait for the next byte on the socket.
    readEvents();
}

UserInputMonitor::~UserInputMonitor() = default;

bool UserInputMonitor::watching() const {
    return x_->display != nullptr;
}

void UserInputMonitor::readEvents() {
    Display* d = x_->display;
    if (!d) return;
    // One activation can stand for several events, and those left in Xlib's queue would not wake
    // the notifier again.
    while (XPending(d) > 0) {
        XEvent ev;
        XNextEvent(d, &ev);
        XGenericEventCookie* cookie = &ev.xcookie;
        if (cookie->type != GenericEvent || cookie->extension != x_->opcode || !XGetEventData(d, cookie))
            continue;
        const int type = cookie->evtype;
        const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
        // Copied out because XFreeEventData releases what raw points to.
        const int detail = raw->detail;
        XFreeEventData(d, cookie);
        if (type == XI_RawButtonPress) {
            // 4 to 7 are the wheel's clicks, up, down, left and right.
            if (detail < 4 || detail > 7) Q_EMIT buttonPressed(detail);
        } else if (type == XI_RawKeyPress) {
            // XKeysymToKeycode gives 0 when no key carries Escape; such a 0 must not count as a
            // match.
            Q_EMIT keyPressed(x_->escape != 0 && detail == x_->escape);
        }
    }
}
