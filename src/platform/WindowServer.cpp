#include "platform/WindowServer.h"

#include "platform/XDisplay.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QScreen>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>

#include <sys/ipc.h>
#include <sys/shm.h>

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

    QList<unsigned long> cardinals() const {
        QList<unsigned long> out;
        if (format != 32) return out;
        const auto* items = reinterpret_cast<const unsigned long*>(data.constData());
        for (unsigned long i = 0; i < count; ++i)
            out << items[i];
        return out;
    }
};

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
        p.data = QByteArray(reinterpret_cast<const char*>(data), qsizetype(items) * itemSize);
    }
    if (data) XFree(data);
    return p;
}

QString windowName(Display* d, Window w) {
    Property net = readProperty(d, w, atom(d, "_NET_WM_NAME"), atom(d, "UTF8_STRING"));
    if (!net.data.isEmpty()) return QString::fromUtf8(net.data);
    XTextProperty text;
    if (XGetWMName(d, w, &text) && text.value) {
        QString name;
        char** list = nullptr;
        int n = 0;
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

QString processName(qint64 pid) {
    if (pid <= 0) return {};
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(comm.readAll()).trimmed();
}

// The child of the root that holds w: the window manager's frame, or w itself when it is not reparented.
Window topLevelOf(Display* d, Window w, Window root) {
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

int levelFor(const QString& type, const QList<QString>& states) {
    if (type == "desktop") return WindowServer::desktopLevel;
    if (type == "dock") return WindowServer::dockLevel;
    if (type == "notification" || type == "tooltip" || type == "popup_menu" || type == "dropdown_menu" ||
        type == "combo" || type == "dnd") {
        return WindowServer::popupLevel;
    }
    if (type == "utility" || type == "toolbar" || type == "menu" || type == "splash") {
        return WindowServer::floatingLevel;
    }
    if (states.contains("above")) return WindowServer::floatingLevel;
    if (states.contains("below")) return -1;
    return WindowServer::normalLevel;
}

QString shortAtomName(Display* d, Atom a, const char* prefix) {
    char* raw = XGetAtomName(d, a);
    if (!raw) return {};
    QString name = QString::fromLatin1(raw);
    XFree(raw);
    if (name.startsWith(QLatin1String(prefix))) name = name.mid(int(std::strlen(prefix)));
    return name.toLower();
}

// Root coordinates of the first screen's top left.
QPoint rootOriginOfFirstScreen(Display* d) {
    int n = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(d, DefaultRootWindow(d), True, &n);
    QPoint origin;
    if (monitors && n > 0) {
        int first = 0;
        for (int i = 0; i < n; ++i)
            if (monitors[i].primary) first = i;
        origin = QPoint(monitors[first].x, monitors[first].y);
    }
    if (monitors) XRRFreeMonitors(monitors);
    return origin;
}

// A shared-memory image the server copies the screen into, kept for the next grab of the same size.
// Local servers only; a server that refuses it (remote, no MIT-SHM) is not asked again.
// Never destroyed: the display may be gone at exit, and the segment is already marked for removal.
class ShmGrabber {
public:
    bool grab(Display* d, Window root, const QRect& rect, QImage& into) {
        if (broken_ || !XShmQueryExtension(d)) return false;
        if (!image_ || image_->width != rect.width() || image_->height != rect.height() || display_ != d) {
            release();
            if (!allocate(d, rect.size())) {
                broken_ = true;
                return false;
            }
        }
        XDisplay::ErrorTrap trap;
        if (!XShmGetImage(d, root, image_, rect.x(), rect.y(), AllPlanes) || trap.failed()) return false;
        const auto* src = reinterpret_cast<const quint32*>(image_->data);
        const int stride = image_->bytes_per_line / 4;
        for (int y = 0; y < rect.height(); ++y) {
            auto* row = reinterpret_cast<quint32*>(into.scanLine(y));
            const quint32* from = src + qsizetype(y) * stride;
            for (int x = 0; x < rect.width(); ++x)
                row[x] = from[x] | 0xff000000u;
        }
        return true;
    }

private:
    bool allocate(Display* d, QSize size) {
        const int screen = DefaultScreen(d);
        image_ = XShmCreateImage(d, DefaultVisual(d, screen), DefaultDepth(d, screen), ZPixmap, nullptr,
                                 &info_, size.width(), size.height());
        if (!image_ || image_->bits_per_pixel != 32) return false;
        info_.shmid =
            shmget(IPC_PRIVATE, size_t(image_->bytes_per_line) * size_t(image_->height), IPC_CREAT | 0600);
        if (info_.shmid < 0) return false;
        info_.shmaddr = image_->data = static_cast<char*>(shmat(info_.shmid, nullptr, 0));
        info_.readOnly = False;
        // Marked for removal at once: it goes away with the last process that detaches.
        shmctl(info_.shmid, IPC_RMID, nullptr);
        if (info_.shmaddr == reinterpret_cast<char*>(-1)) {
            info_.shmaddr = nullptr;
            return false;
        }
        XDisplay::ErrorTrap trap;
        attached_ = XShmAttach(d, &info_) && !trap.failed();
        display_ = d;
        return attached_;
    }

    void release() {
        if (attached_ && display_) XShmDetach(display_, &info_);
        if (info_.shmaddr) shmdt(info_.shmaddr);
        if (image_) {
            image_->data = nullptr;
            XDestroyImage(image_);
        }
        image_ = nullptr;
        info_ = XShmSegmentInfo{};
        attached_ = false;
        display_ = nullptr;
    }

    XShmSegmentInfo info_{};
    XImage* image_ = nullptr;
    Display* display_ = nullptr;
    bool attached_ = false;
    bool broken_ = false;
};

} // namespace

QScreen* ScreenInfo::qscreen() const {
    const QPoint origin = WindowServer::globalToRoot(QPoint());
    for (QScreen* s : QGuiApplication::screens()) {
        if (s->geometry() == frame.translated(origin)) return s;
    }
    return nullptr;
}

QString WindowInfo::describe() const {
    // Titles and application names stay out of this text: it goes into error reports.
    QString text = QStringLiteral("{number: 0x%1, layer: %2, type: %3, onscreen: %4, alpha: %5")
                       .arg(number, 0, 16)
                       .arg(layer ? QString::number(*layer) : QStringLiteral("none"))
                       .arg(type.isEmpty() ? QStringLiteral("none") : type)
                       .arg(onscreen ? 1 : 0)
                       .arg(alpha);
    if (bounds) {
        text += QStringLiteral(", bounds: (%1, %2, %3, %4)")
                    .arg(bounds->x())
                    .arg(bounds->y())
                    .arg(bounds->width())
                    .arg(bounds->height());
    }
    return text + "}";
}

bool WindowServer::available() {
    return XDisplay::get() != nullptr;
}

QList<ScreenInfo> WindowServer::screens() {
    QList<ScreenInfo> out;
    Display* d = XDisplay::get();
    if (!d) return out;
    int n = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(d, DefaultRootWindow(d), True, &n);
    for (int i = 0; monitors && i < n; ++i) {
        ScreenInfo s;
        char* name = XGetAtomName(d, monitors[i].name);
        s.name = name ? QString::fromLatin1(name) : QString::number(i);
        if (name) XFree(name);
        s.frame = QRect(monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height);
        s.primary = monitors[i].primary;
        if (s.primary)
            out.prepend(s);
        else
            out.append(s);
    }
    if (monitors) XRRFreeMonitors(monitors);
    if (out.isEmpty()) {
        // Servers without RandR monitors (Xinerama): Qt's screens, else the root window.
        for (QScreen* qs : QGuiApplication::screens())
            out << ScreenInfo{qs->name(), qs->geometry(), 1.0, false};
        if (out.isEmpty()) {
            out << ScreenInfo{
                QStringLiteral("root"),
                QRect(0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))), 1.0,
                true};
        }
        out.first().primary = true;
    }
    const QPoint origin = out.first().frame.topLeft();
    for (ScreenInfo& s : out)
        s.frame.translate(-origin);
    return out;
}

std::optional<ScreenInfo> WindowServer::mainScreen() {
    const QList<ScreenInfo> list = screens();
    if (list.isEmpty()) return std::nullopt;
    const QPoint p = pointer();
    for (const ScreenInfo& s : list)
        if (s.frame.contains(p)) return s;
    return list.first();
}

std::optional<ScreenInfo> WindowServer::screenContaining(QPointF global) {
    for (const ScreenInfo& s : screens()) {
        if (QRectF(s.frame).contains(global)) return s;
    }
    return std::nullopt;
}

QPoint WindowServer::globalToRoot(QPoint global) {
    Display* d = XDisplay::get();
    if (!d) return global;
    return global + rootOriginOfFirstScreen(d);
}

QPoint WindowServer::rootToGlobal(QPoint root) {
    Display* d = XDisplay::get();
    if (!d) return root;
    return root - rootOriginOfFirstScreen(d);
}

quint32 WindowServer::activeWindow() {
    Display* d = XDisplay::get();
    if (!d) return 0;
    const QList<unsigned long> v =
        readProperty(d, DefaultRootWindow(d), atom(d, "_NET_ACTIVE_WINDOW")).cardinals();
    return v.isEmpty() ? 0 : quint32(v.first());
}

QList<WindowInfo> WindowServer::windowList() {
    QList<WindowInfo> out;
    Display* d = XDisplay::get();
    if (!d) return out;
    XDisplay::ErrorTrap trap;
    const Window root = DefaultRootWindow(d);
    const QPoint origin = rootOriginOfFirstScreen(d);
    const QList<ScreenInfo> screenList = screens();

    // Managed clients by the top-level window (frame) that holds them.
    QHash<Window, Window> clientOfTop;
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
        if (attributes.map_state != IsViewable || attributes.c_class == InputOnly) continue;
        const QRect frame(attributes.x, attributes.y, attributes.width + 2 * attributes.border_width,
                          attributes.height + 2 * attributes.border_width);
        const QRect global = frame.translated(-origin);
        // The window manager's check window sits 1x1 off screen; anything on no screen is not shown.
        if (frame.width() <= 1 || frame.height() <= 1) continue;
        if (std::none_of(screenList.begin(), screenList.end(),
                         [&](const ScreenInfo& s) { return s.frame.intersects(global); })) {
            continue;
        }
        const bool managed = clientOfTop.contains(top);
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
        if (!types.isEmpty())
            info.type = shortAtomName(d, Atom(types.first()), "_NET_WM_WINDOW_TYPE_");
        else
            info.type = managed ? QStringLiteral("normal") : QStringLiteral("override");
        QList<QString> states;
        for (unsigned long s : readProperty(d, w, stateAtom).cardinals())
            states << shortAtomName(d, Atom(s), "_NET_WM_STATE_");
        info.onscreen = !states.contains("hidden");
        info.layer = managed ? levelFor(info.type, states) : popupLevel;
        QList<unsigned long> opacity = readProperty(d, w, opacityAtom).cardinals();
        if (opacity.isEmpty() && managed) opacity = readProperty(d, top, opacityAtom).cardinals();
        if (!opacity.isEmpty()) info.alpha = double(quint32(opacity.first())) / 4294967295.0;
        out << info;
    }
    if (children) XFree(children);
    return out;
}

QImage WindowServer::grabRect(const QRect& global) {
    Display* d = XDisplay::get();
    if (!d || global.isEmpty()) return {};
    const Window root = DefaultRootWindow(d);
    const QPoint origin = rootOriginOfFirstScreen(d);
    const QRect rootRect = global.translated(origin);
    const int screen = DefaultScreen(d);
    const QRect rootBounds(0, 0, DisplayWidth(d, screen), DisplayHeight(d, screen));
    const QRect part = rootRect.intersected(rootBounds);

    QImage image(global.size(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return {};
    if (part != rootRect) image.fill(Qt::black);
    if (part.isEmpty()) return image;

    XDisplay::ErrorTrap trap;
    Visual* visual = DefaultVisual(d, screen);
    const int depth = DefaultDepth(d, screen);
    const bool direct32 = (depth == 24 || depth == 32) && visual->red_mask == 0xff0000 &&
                          visual->green_mask == 0xff00 && visual->blue_mask == 0xff &&
                          ImageByteOrder(d) == LSBFirst;
    const QPoint at = part.topLeft() - rootRect.topLeft();
    if (direct32 && part == rootRect) {
        static ShmGrabber* shm = new ShmGrabber;
        if (shm->grab(d, root, part, image)) return image;
    }
    if (direct32) {
        // The server writes straight into the image's own rows: no second copy on the way.
        XImage* target = XCreateImage(d, visual, depth, ZPixmap, 0, reinterpret_cast<char*>(image.bits()),
                                      image.width(), image.height(), 32, int(image.bytesPerLine()));
        if (!target) return {};
        XImage* result = XGetSubImage(d, root, part.x(), part.y(), part.width(), part.height(), AllPlanes,
                                      ZPixmap, target, at.x(), at.y());
        target->data = nullptr;
        XDestroyImage(target);
        if (!result || trap.failed()) return {};
        for (int y = at.y(); y < at.y() + part.height(); ++y) {
            auto* row = reinterpret_cast<quint32*>(image.scanLine(y)) + at.x();
            for (int x = 0; x < part.width(); ++x)
                row[x] |= 0xff000000u;
        }
        return image;
    }
    XImage* ximage = XGetImage(d, root, part.x(), part.y(), part.width(), part.height(), AllPlanes, ZPixmap);
    if (!ximage || trap.failed()) {
        if (ximage) XDestroyImage(ximage);
        return {};
    }
    auto shiftOf = [](unsigned long mask) {
        int s = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++s;
        }
        return s;
    };
    auto scale = [](unsigned long v, unsigned long mask, int shift) {
        const unsigned long max = mask >> shift;
        return max ? int((v & mask) >> shift) * 255 / int(max) : 0;
    };
    const int rs = shiftOf(visual->red_mask), gs = shiftOf(visual->green_mask),
              bs = shiftOf(visual->blue_mask);
    for (int y = 0; y < part.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(at.y() + y)) + at.x();
        for (int x = 0; x < part.width(); ++x) {
            const unsigned long p = XGetPixel(ximage, x, y);
            row[x] = qRgb(scale(p, visual->red_mask, rs), scale(p, visual->green_mask, gs),
                          scale(p, visual->blue_mask, bs));
        }
    }
    XDestroyImage(ximage);
    return image;
}

QMargins WindowServer::shadowMargins() {
    return QMargins(20, 14, 20, 26);
}

QImage WindowServer::grabWindow(quint32 number, bool shadow) {
    std::optional<QRect> bounds;
    for (const WindowInfo& w : windowList()) {
        if (w.number == number) bounds = w.bounds;
    }
    if (!bounds) return {};
    QImage window = grabRect(*bounds);
    if (window.isNull() || !shadow) return window;
    return addShadowMargin(window);
}

QImage WindowServer::addShadowMargin(const QImage& window) {
    const QMargins m = shadowMargins();
    QImage out(window.size().grownBy(m), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setPen(Qt::NoPen);
    // A soft shadow, darkest under the window and fading out over the margin; it stays well below the
    // opacity that counts as window content.
    const QRect under = QRect(QPoint(m.left(), m.top()), window.size()).translated(0, 6);
    const int steps = 14;
    for (int i = steps; i >= 1; --i) {
        p.setBrush(QColor(0, 0, 0, 7));
        p.drawRoundedRect(under.adjusted(-i, -i, i, i), i, i);
    }
    p.setBrush(QColor(0, 0, 0, 20));
    p.drawRect(under);
    p.drawImage(m.left(), m.top(), window);
    p.end();
    return out;
}

QPoint WindowServer::pointer() {
    Display* d = XDisplay::get();
    if (!d) return {};
    Window rootReturn = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(d, DefaultRootWindow(d), &rootReturn, &child, &rx, &ry, &wx, &wy, &mask)) return {};
    return QPoint(rx, ry) - rootOriginOfFirstScreen(d);
}

std::optional<WindowServer::CursorImage> WindowServer::cursorImage() {
    Display* d = XDisplay::get();
    if (!d) return std::nullopt;
    int event = 0, error = 0;
    if (!XFixesQueryExtension(d, &event, &error)) return std::nullopt;
    XFixesCursorImage* cursor = XFixesGetCursorImage(d);
    if (!cursor) return std::nullopt;
    CursorImage out;
    out.image = QImage(cursor->width, cursor->height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < cursor->height; ++y) {
        auto* row = reinterpret_cast<quint32*>(out.image.scanLine(y));
        for (int x = 0; x < cursor->width; ++x)
            row[x] = quint32(cursor->pixels[y * cursor->width + x]);
    }
    out.hotspot = QPoint(cursor->xhot, cursor->yhot);
    out.position = QPoint(cursor->x, cursor->y) - rootOriginOfFirstScreen(d);
    XFree(cursor);
    return out;
}

void WindowServer::drawCursor(QImage& image, const QRect& global, double scale) {
    const std::optional<CursorImage> cursor = cursorImage();
    if (!cursor || cursor->image.isNull() || image.isNull()) return;
    const QPointF topLeft = QPointF(cursor->position - cursor->hotspot - global.topLeft()) * scale;
    QPainter p(&image);
    p.drawImage(QRectF(topLeft, QSizeF(cursor->image.size()) * scale), cursor->image);
}
