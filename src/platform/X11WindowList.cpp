/*
 * Lists the windows on screen front to back, asking the X server afresh on each call and caching
 * nothing. windowList first maps each frame to the client inside it, then walks the root's
 * children from the top down and describes those that pass its filters. Bounds come from the
 * frame, while name, type and states come from the client. grabWindow runs the same listing to
 * find a window's bounds and hands them unchanged to the grabber.
 */
#include "platform/X11WindowList.h"

#include "platform/X11ScreenGrabber.h"
#include "platform/XDisplay.h"

#include <QFile>
#include <QHash>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>

namespace {

Atom atom(Display* d, const char* name) {
    return XInternAtom(d, name, False);
}

// One property as raw items; empty when absent.
struct Property {
    Atom type = None;
    int format = 0;
    QByteArray data;
    unsigned long count = 0;

    // Any format but 32 gives an empty list, as an absent property does, so callers need to test
    // for emptiness alone.
    QList<unsigned long> cardinals() const {
        QList<unsigned long> out;
        if (format != 32) return out;
        const auto* items = reinterpret_cast<const unsigned long*>(data.constData());
        for (unsigned long i = 0; i < count; ++i)
            out << items[i];
        return out;
    }
};

// The length argument counts 32-bit units, so 1 << 20 caps a read at 4 MiB and anything past that
// is left out. When a type is asked for and the property has another, Xlib reports the real type
// with no items, so the data comes back empty.
Property readProperty(Display* d, Window w, Atom name, Atom type = AnyPropertyType) {
    Property p;
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, name, 0, 1 << 20, False, type, &actualType, &actualFormat, &items, &after,
                           &data) != Success) {
        return p;
    }
    if (data && actualType != None) {
        // Format 32 items are longs in Xlib's memory.
        const int itemSize = actualFormat == 32 ? int(sizeof(long)) : actualFormat / 8;
        p.type = actualType;
        p.format = actualFormat;
        p.count = items;
        // QByteArray makes its own copy here, which is why Xlib's buffer can be freed below.
        p.data = QByteArray(reinterpret_cast<const char*>(data), qsizetype(items) * itemSize);
    }
    if (data) XFree(data);
    return p;
}

// The UTF-8 name wins. WM_NAME is the fallback for clients that set no EWMH name, and its encoding
// has to be converted.
QString windowName(Display* d, Window w) {
    Property net = readProperty(d, w, atom(d, "_NET_WM_NAME"), atom(d, "UTF8_STRING"));
    if (!net.data.isEmpty()) return QString::fromUtf8(net.data);
    XTextProperty text;
    if (XGetWMName(d, w, &text) && text.value) {
        QString name;
        char** list = nullptr;
        int n = 0;
        // A positive result counts characters that could not be converted, but the list is still
        // usable, hence >= Success. Negative results are errors and lead to reading the raw bytes
        // as Latin-1.
        if (Xutf8TextPropertyToTextList(d, &text, &list, &n) >= Success && n > 0 && list) {
            name = QString::fromUtf8(list[0]);
            XFreeStringList(list);
        } else {
            name = QString::fromLatin1(reinterpret_cast<const char*>(text.value), int(text.nitems));
        }
        XFree(text.value);
        return name;
    }
    return {};
}

// The kernel cuts comm to 15 characters and ends it with a newline, which trimmed() removes. A
// window without a pid arrives here as 0 and gets an empty name.
QString processName(qint64 pid) {
    if (pid <= 0) return {};
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(comm.readAll()).trimmed();
}

// The child of the root that holds w: the window manager's frame, or w itself when it is not reparented.
Window topLevelOf(Display* d, Window w, Window root) {
    // Climbs parent by parent. For a client C in a frame F, the first pass moves to F and the
    // second finds the root above it and returns F. The result is 0 when a query fails, say
    // because the window has closed, or when 64 steps do not reach the root; windowList skips such
    // clients.
    Window current = w;
    for (int guard = 0; guard < 64; ++guard) {
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(d, current, &rootReturn, &parent, &children, &n)) return 0;
        if (children) XFree(children);
        if (parent == root || parent == 0) return current;
        current = parent;
    }
    return 0;
}

// Expects the short lower-case names from shortAtomName. The type is tested before the states, so
// a dock that is also "below" keeps the dock level.
int levelFor(const QString& type, const QList<QString>& states) {
    if (type == "desktop") return WindowList::desktopLevel;
    if (type == "dock") return WindowList::dockLevel;
    if (type == "notification" || type == "tooltip" || type == "popup_menu" || type == "dropdown_menu" ||
        type == "combo" || type == "dnd") {
        return WindowList::popupLevel;
    }
    if (type == "utility" || type == "toolbar" || type == "menu" || type == "splash") {
        return WindowList::floatingLevel;
    }
    if (states.contains("above")) return WindowList::floatingLevel;
    if (states.contains("below")) return -1;
    return WindowList::normalLevel;
}

// With its prefix "_NET_WM_STATE_", the atom _NET_WM_STATE_ABOVE becomes "above", the form
// levelFor compares with. An atom without the prefix keeps its whole name in lower case.
QString shortAtomName(Display* d, Atom a, const char* prefix) {
    char* raw = XGetAtomName(d, a);
    if (!raw) return {};
    QString name = QString::fromLatin1(raw);
    XFree(raw);
    if (name.startsWith(QLatin1String(prefix))) name = name.mid(int(std::strlen(prefix)));
    return name.toLower();
}

} // namespace

X11WindowList::X11WindowList(X11ScreenGrabber& screens) : screens_(screens) {}

// The id is that of the client, not its frame, so it can be compared with WindowInfo::number. X
// ids fit in 29 bits, so the narrowing loses nothing.
quint32 X11WindowList::activeWindow() {
    Display* d = XDisplay::get();
    if (!d) return 0;
    const QList<unsigned long> v =
        readProperty(d, DefaultRootWindow(d), atom(d, "_NET_ACTIVE_WINDOW")).cardinals();
    return v.isEmpty() ? 0 : quint32(v.first());
}

QList<WindowInfo> X11WindowList::windowList() {
    QList<WindowInfo> out;
    Display* d = XDisplay::get();
    if (!d) return out;
    // A window may close between being listed and being queried. The trap spans the whole pass, so
    // the resulting X errors cost at most that window's entry or some of its properties.
    XDisplay::ErrorTrap trap;
    const Window root = DefaultRootWindow(d);
    const QPoint origin = screens_.rootOrigin();
    const QList<ScreenInfo> screenList = screens_.screens();

    // Managed clients by the top-level window (frame) that holds them.
    QHash<Window, Window> clientOfTop;
    // The order of this list is not used, since stacking comes from XQueryTree below. That is why
    // the unstacked list can stand in for it.
    QList<unsigned long> clients = readProperty(d, root, atom(d, "_NET_CLIENT_LIST_STACKING")).cardinals();
    if (clients.isEmpty()) clients = readProperty(d, root, atom(d, "_NET_CLIENT_LIST")).cardinals();
    for (unsigned long c : clients) {
        if (Window top = topLevelOf(d, Window(c), root)) clientOfTop.insert(top, Window(c));
    }

    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, root, &rootReturn, &parent, &children, &n)) return out;
    const Atom typeAtom = atom(d, "_NET_WM_WINDOW_TYPE");
    const Atom stateAtom = atom(d, "_NET_WM_STATE");
    const Atom opacityAtom = atom(d, "_NET_WM_WINDOW_OPACITY");
    const Atom pidAtom = atom(d, "_NET_WM_PID");
    // XQueryTree lists bottom to top.
    for (int i = int(n) - 1; i >= 0; --i) {
        const Window top = children[i];
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(d, top, &attributes)) continue;
        // IsViewable also needs every ancestor to be mapped. InputOnly windows have no pixels to
        // show.
        if (attributes.map_state != IsViewable || attributes.c_class == InputOnly) continue;
        // X gives the position of the border's outer corner but a size without the border, so a
        // window 200 wide with a border of 2 covers 204.
        const QRect frame(attributes.x, attributes.y, attributes.width + 2 * attributes.border_width,
                          attributes.height + 2 * attributes.border_width);
        // With the origin at (1920, 0), a frame at root x 2000 lands at 80.
        const QRect global = frame.translated(-origin);
        // The window manager's check window sits 1x1 off screen; anything on no screen is not shown.
        if (frame.width() <= 1 || frame.height() <= 1) continue;
        if (std::none_of(screenList.begin(), screenList.end(),
                         [&](const ScreenInfo& s) { return s.frame.intersects(global); })) {
            continue;
        }
        const bool managed = clientOfTop.contains(top);
        // Menus and tooltips bypass the window manager and appear in no client list;
        // override_redirect tells them from other unmanaged children of the root.
        if (!managed && !attributes.override_redirect) continue;
        const Window w = managed ? clientOfTop.value(top) : top;

        WindowInfo info;
        info.number = quint32(w);
        info.managed = managed;
        info.bounds = global;
        info.name = windowName(d, w);
        const QList<unsigned long> pid = readProperty(d, w, pidAtom).cardinals();
        info.pid = pid.isEmpty() ? 0 : qint64(pid.first());
        XClassHint hint{nullptr, nullptr};
        if (XGetClassHint(d, w, &hint)) {
            info.owner = QString::fromUtf8(hint.res_class ? hint.res_class : "");
            if (hint.res_name) XFree(hint.res_name);
            if (hint.res_class) XFree(hint.res_class);
        }
        if (info.owner.isEmpty()) info.owner = processName(info.pid);
        const QList<unsigned long> types = readProperty(d, w, typeAtom).cardinals();
        // EWMH lists the types in the client's order of preference, so the first one counts.
        if (!types.isEmpty())
            info.type = shortAtomName(d, Atom(types.first()), "_NET_WM_WINDOW_TYPE_");
        else
            info.type = managed ? QStringLiteral("normal") : QStringLiteral("override");
        QList<QString> states;
        for (unsigned long s : readProperty(d, w, stateAtom).cardinals())
            states << shortAtomName(d, Atom(s), "_NET_WM_STATE_");
        // A window marked hidden stays in the list and is only flagged.
        info.onscreen = !states.contains("hidden");
        info.layer = managed ? levelFor(info.type, states) : popupLevel;
        QList<unsigned long> opacity = readProperty(d, w, opacityAtom).cardinals();
        // The property may sit on the frame instead of the client, so the frame is asked second.
        if (opacity.isEmpty() && managed) opacity = readProperty(d, top, opacityAtom).cardinals();
        // Full scale is 0xFFFFFFFF, so 0x80000000 gives about 0.5. The cast keeps the low 32 bits,
        // because Xlib may sign-extend the item into a 64-bit long.
        if (!opacity.isEmpty()) info.alpha = double(quint32(opacity.first())) / 4294967295.0;
        out << info;
    }
    if (children) XFree(children);
    return out;
}

// The pixels are read from the screen, so whatever overlaps the window is in the image, as is its
// frame. A number that windowList does not report gives a null image.
QImage X11WindowList::grabWindow(quint32 number) {
    std::optional<QRect> bounds;
    for (const WindowInfo& w : windowList()) {
        if (w.number == number) bounds = w.bounds;
    }
    if (!bounds) return {};
    return screens_.grabRect(*bounds);
}
