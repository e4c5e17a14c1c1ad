/*
 * Carries out the desktop services of an X11 session over three routes: settings and autostart
 * files, the session D-Bus, and direct Xlib calls on the display from XDisplay::get(). Failures
 * come back as an empty value, false or a DesktopResult with a reason. For reveal and activation,
 * success means only that the request was sent, since the file manager or window manager acts on
 * it later. The screen grabber is used just for the offset between global and root coordinates.
 */
#include "platform/X11DesktopIntegration.h"

#include "platform/LaunchAtLogin.h"
#include "platform/Workspace.h"
#include "platform/X11ScreenGrabber.h"
#include "platform/XDisplay.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

void openFolder(const QString& path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

} // namespace

// Only the reference is kept, so the grabber must outlive this object.
X11DesktopIntegration::X11DesktopIntegration(X11ScreenGrabber& screens) : screens_(screens) {}

QString X11DesktopIntegration::desktopImageURL(int screenIndex) {
    // The variable can hold a colon-separated list such as ubuntu:GNOME, hence the search for a
    // part of it in upper case.
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toUpper();
    const QString appletsrc = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                              QStringLiteral("/plasma-org.kde.plasma.desktop-appletsrc");
    // Plasma's own file goes first in a KDE session, because a GNOME setting left on the same
    // machine would otherwise win. Other sessions ask GNOME first and use Plasma's file as the
    // last resort.
    if (desktop.contains(QLatin1String("KDE"))) {
        const QString kde = Workspace::kdeDesktopImage(appletsrc, screenIndex);
        if (!kde.isEmpty()) return kde;
    }
    const QString gnome = Workspace::gnomeDesktopImage();
    if (!gnome.isEmpty()) return gnome;
    return Workspace::kdeDesktopImage(appletsrc, screenIndex);
}

QImage X11DesktopIntegration::rootPixmapImage(const QRect& global) {
    Display* d = XDisplay::get();
    if (!d || global.isEmpty()) return {};
    // The property can name a pixmap that its owner has since freed. The X errors this causes are
    // caught here and checked after the geometry and image requests.
    XDisplay::ErrorTrap trap;
    const Window root = DefaultRootWindow(d);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    Pixmap pixmap = 0;
    for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
        if (XGetWindowProperty(d, root, XInternAtom(d, name, False), 0, 1, False, XA_PIXMAP, &type, &format,
                               &items, &after, &data) == Success &&
            data && items == 1 && format == 32) {
            // Xlib hands over format 32 items as longs, also where a long has 64 bits, so the
            // value must be read as unsigned long and not as a 32-bit integer.
            pixmap = Pixmap(*reinterpret_cast<unsigned long*>(data));
        }
        if (data) XFree(data);
        data = nullptr;
        if (pixmap) break;
    }
    if (!pixmap) return {};
    Window r = 0;
    int px = 0, py = 0;
    unsigned int pw = 0, ph = 0, border = 0, depth = 0;
    if (!XGetGeometry(d, pixmap, &r, &px, &py, &pw, &ph, &border, &depth) || trap.failed()) return {};
    // The pixmap is laid out in root coordinates. With a rootOrigin() of (1920, 0), the global
    // point (10, 10) is read at (1930, 10).
    const QRect rootRect(global.topLeft() + screens_.rootOrigin(), global.size());
    // XGetImage fails with BadMatch for a rectangle reaching outside the pixmap, so only the
    // overlap is requested. The rest of the result stays black.
    const QRect part = rootRect.intersected(QRect(0, 0, int(pw), int(ph)));
    if (part.isEmpty()) return {};
    XImage* ximage =
        XGetImage(d, pixmap, part.x(), part.y(), part.width(), part.height(), AllPlanes, ZPixmap);
    if (!ximage || trap.failed()) {
        // An error can be trapped although an image was returned, so it is freed on this path too.
        if (ximage) XDestroyImage(ximage);
        return {};
    }
    QImage out(global.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::black);
    // Where the overlap starts in the result: if rootRect begins at x = -10 and part at x = 0, the
    // pixels go in from column 10.
    const QPoint at = part.topLeft() - rootRect.topLeft();
    Visual* visual = DefaultVisual(d, DefaultScreen(d));
    for (int y = 0; y < part.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(at.y() + y)) + at.x();
        for (int x = 0; x < part.width(); ++x) {
            const unsigned long p = XGetPixel(ximage, x, y);
            if (visual->red_mask == 0xff0000)
                row[x] = 0xff000000u | quint32(p & 0xffffff);
            else
                row[x] = qRgb(int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff));
        }
    }
    XDestroyImage(ximage);
    return out;
}

DesktopResult X11DesktopIntegration::revealFile(const QString& path) {
    return revealFiles({path});
}

DesktopResult X11DesktopIntegration::revealFiles(const QStringList& paths) {
    if (paths.isEmpty()) return DesktopResult::ok();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // Without a session bus only the folder of the first file opens, even if the others lie
        // elsewhere.
        openFolder(paths.first());
        return DesktopResult::ok();
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        Workspace::fileManagerService, QStringLiteral("/org/freedesktop/FileManager1"),
        Workspace::fileManagerService, QStringLiteral("ShowItems"));
    QStringList uris;
    for (const QString& path : paths)
        uris.append(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded));
    // The second argument of ShowItems is a startup ID; it is left empty.
    call << uris << QString();
    // Asynchronous: a file manager that is slow to start never holds up the caller.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    const QString first = paths.first();
    // The lambda runs after this method has returned, so it holds its own copy of the first path.
    // An error reply, or none within 5000 ms, opens the folder instead, and the watcher then
    // deletes itself.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [first](QDBusPendingCallWatcher* w) {
                         if (w->isError()) openFolder(first);
                         w->deleteLater();
                     });
    return DesktopResult::ok();
}

bool X11DesktopIntegration::launchAtLoginIsEnabled() {
    QFile f(LaunchAtLogin::entryPath());
    if (!f.open(QIODevice::ReadOnly)) return false;
    // A user who switched the entry off in the desktop's settings keeps it off.
    const QByteArray text = f.readAll();
    // The leading newline ties Hidden=true to the start of a line, so a commented #Hidden=true
    // does not count. A missing or unreadable entry has already been reported as off.
    return !text.contains("\nHidden=true") && !text.contains("X-GNOME-Autostart-enabled=false");
}

DesktopResult X11DesktopIntegration::setLaunchAtLogin(bool on) {
    const QString path = LaunchAtLogin::entryPath();
    if (!on) {
        // An entry that is already gone counts as success, so switching off twice does no harm.
        if (!QFileInfo::exists(path) || QFile::remove(path)) return DesktopResult::ok();
        return DesktopResult::notAvailable("Could not remove " + path);
    }
    if (!QDir().mkpath(QFileInfo(path).path()))
        return DesktopResult::notAvailable("Could not make the folder of " + path);
    QString exec = LaunchAtLogin::executable();
    // Exec quoting of the desktop entry format.
    if (exec.contains(QRegularExpression("[\\s\"'\\\\$`]"))) {
        // Backslashes are doubled first; done later, this would also double the ones put before
        // quotes, dollar signs and backticks. A path with only a space, /opt/my app, just gains
        // the surrounding quotes.
        exec.replace("\\", "\\\\").replace("\"", "\\\"").replace("$", "\\$").replace("`", "\\`");
        exec = "\"" + exec + "\"";
    }
    const QByteArray entry = "[Desktop Entry]\nType=Application\nName=Glimra\nExec=" + exec.toUtf8() +
                             "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
    // Whole or not at all: a failed write keeps the entry that was there. Unbuffered: a buffered write
    // that fails on a full disk only at commit() is not reported by it.
    QSaveFile f(path);
    // The steps stop at the first failure, and a short write counts as one. The file at path is
    // replaced only by commit().
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || f.write(entry) != entry.size() ||
        !f.commit()) {
        const QString why = f.errorString();
        f.cancelWriting();
        return DesktopResult::notAvailable("Could not write " + path + ": " + why);
    }
    return DesktopResult::ok();
}

DesktopResult X11DesktopIntegration::forceActivate(QWidget* window) {
    // windowHandle() is null until the widget has a native window, and winId() below is wanted
    // only for one that exists.
    if (!window || !window->windowHandle()) return DesktopResult::notAvailable("No window");
    if (QGuiApplication::platformName() != "xcb")
        return DesktopResult::notAvailable("Our windows are X windows only on Qt's xcb platform");
    Display* display = XDisplay::get();
    if (!display) return DesktopResult::notAvailable("No X display");
    const Window root = Window(XDisplay::root());
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.serial = 0;
    ev.xclient.send_event = True;
    ev.xclient.display = display;
    // The event names our window but is sent to the root window, where the window manager listens
    // through the substructure masks.
    ev.xclient.window = Window(window->winId());
    ev.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = 2; // source: pager
    ev.xclient.data.l[1] = CurrentTime;
    ev.xclient.data.l[2] = 0;
    const Status sent =
        XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    // The event may still sit in Xlib's output buffer; flushing sends it now instead of with some
    // later request.
    XFlush(display);
    if (sent == 0) return DesktopResult::notAvailable("The X server refused the activation request");
    return DesktopResult::ok();
}

bool X11DesktopIntegration::grabPointer(QWidget* window) {
    if (!window || !window->windowHandle()) return false;
    Display* display = XDisplay::get();
    if (QGuiApplication::platformName() != "xcb" || !display)
        return window->windowHandle()->setMouseGrabEnabled(true);
    // On Qt's own connection: the events come to Qt as to any of its windows, as core pointer events.
    const unsigned int events = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                                LeaveWindowMask;
    // With owner_events False, pointer events are reported relative to this window wherever the
    // pointer is. The grab is refused, and false returned, when another client holds the pointer
    // or the window is not viewable.
    return XGrabPointer(display, Window(window->winId()), False, events, GrabModeAsync, GrabModeAsync, None,
                        None, CurrentTime) == GrabSuccess;
}

void X11DesktopIntegration::releasePointer(QWidget* window) {
    Display* display = XDisplay::get();
    if (QGuiApplication::platformName() != "xcb" || !display) {
        if (window && window->windowHandle()) window->windowHandle()->setMouseGrabEnabled(false);
        return;
    }
    // This ends the client's pointer grab whichever window took it, so window is not looked at
    // here and may be null.
    XUngrabPointer(display, CurrentTime);
    XFlush(display);
}
