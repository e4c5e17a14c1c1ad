#pragma once
// What the benchmarks that run the real program from outside share: waiting on a condition while the
// event loop turns, the X client that presses keys and finds the editor window, and the check for a saved
// PNG written to its end.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

namespace outside {

constexpr int kStepTimeoutMs = 20000;

// The program's environment under a home: its folders (config, cache, data, run) inside it, on X11.
inline QProcessEnvironment programEnvironment(const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_CACHE_HOME", home + "/cache");
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("XDG_RUNTIME_DIR", home + "/run");
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("GLIMRA_PLATFORM", "x11");
    return env;
}

// A fresh home for the program, removed with this object: its config folder, its run folder (private, as
// the system makes it) and a folder for its screenshots.
class ProgramHome {
public:
    ProgramHome() {
        for (const QString& dir : {config(), run(), shots()})
            QDir().mkpath(dir);
        QFile::setPermissions(run(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString path() const { return dir_.path(); }
    QString config() const { return path() + "/config"; }
    QString run() const { return path() + "/run"; }
    QString shots() const { return path() + "/shots"; }
    QProcessEnvironment environment() const { return programEnvironment(path()); }
    // The settings this process writes (before its QCoreApplication) are the ones the program reads.
    void shareSettings() const { qputenv("XDG_CONFIG_HOME", config().toUtf8()); }
    // After the QCoreApplication: the names the program's settings file is found by.
    static void nameAsTheProgram() {
        QCoreApplication::setOrganizationName("Glimra");
        QCoreApplication::setApplicationName("Glimra");
    }

private:
    QTemporaryDir dir_;
};

// Polls until done() holds; false after timeoutMs. The child's output is read meanwhile.
inline bool waitFor(const std::function<bool()>& done, int timeoutMs = kStepTimeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(10);
    }
    return true;
}

class X {
public:
    Display* d = XOpenDisplay(nullptr);
    ~X() {
        if (d) XCloseDisplay(d);
    }

    std::vector<Window> clients() const {
        std::vector<Window> out;
        Atom type;
        int format;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        const Atom list = XInternAtom(d, "_NET_CLIENT_LIST", False);
        if (XGetWindowProperty(d, DefaultRootWindow(d), list, 0, 4096, False, XA_WINDOW, &type, &format, &n,
                               &after, &data) == Success &&
            data) {
            const auto* w = reinterpret_cast<Window*>(data);
            out.assign(w, w + n);
            XFree(data);
        }
        return out;
    }
    std::optional<long> cardinal(Window w, const char* name) const {
        Atom type;
        int format;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        std::optional<long> out;
        if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1, False, AnyPropertyType, &type,
                               &format, &n, &after, &data) == Success &&
            data) {
            if (n == 1) out = *reinterpret_cast<long*>(data);
            XFree(data);
        }
        return out;
    }
    QString title(Window w) const {
        char* name = nullptr;
        QString out;
        if (XFetchName(d, w, &name) && name) {
            out = QString::fromUtf8(name);
            XFree(name);
        }
        return out;
    }
    bool viewable(Window w) const {
        XWindowAttributes a;
        return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
    }
    // The editor window ("Glimra", a normal client of the window manager), mapped or not.
    std::optional<Window> editor() const {
        for (Window w : clients())
            if (title(w) == QLatin1String("Glimra")) return w;
        return std::nullopt;
    }
    bool editorShown() const {
        const auto w = editor();
        return w && viewable(*w) && cardinal(DefaultRootWindow(d), "_NET_ACTIVE_WINDOW") == long(*w);
    }
    bool editorHidden() const {
        const auto w = editor();
        return !w || !viewable(*w);
    }

    // Whether another client holds Ctrl+Shift+1 on the root: our own grab of it is refused.
    bool hotkeyTaken() {
        static bool refused = false;
        refused = false;
        XSync(d, False);
        auto old = XSetErrorHandler([](Display*, XErrorEvent* e) {
            if (e->error_code == BadAccess) refused = true;
            return 0;
        });
        const KeyCode one = XKeysymToKeycode(d, XK_1);
        // With the server held, the program's own grab lands wholly before the probe or after it: a probe
        // in between would take the key from it for good.
        XGrabServer(d);
        XGrabKey(d, one, ControlMask | ShiftMask, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync);
        XSync(d, False);
        if (!refused) XUngrabKey(d, one, ControlMask | ShiftMask, DefaultRootWindow(d));
        XUngrabServer(d);
        XSync(d, False);
        XSetErrorHandler(old);
        return refused;
    }

    void press(std::initializer_list<KeySym> chord) {
        std::vector<KeyCode> codes;
        for (KeySym k : chord)
            codes.push_back(XKeysymToKeycode(d, k));
        for (KeyCode c : codes)
            XTestFakeKeyEvent(d, c, True, CurrentTime);
        for (auto it = codes.rbegin(); it != codes.rend(); ++it)
            XTestFakeKeyEvent(d, *it, False, CurrentTime);
        XFlush(d);
    }
};

// A PNG that has been written to its end (and renamed into place: no temporary name).
inline std::optional<QString> completePng(const QDir& folder) {
    for (const QString& name : folder.entryList({"*.png"}, QDir::Files)) {
        QFile f(folder.filePath(name));
        if (!f.open(QIODevice::ReadOnly) || f.size() < 12) continue;
        f.seek(f.size() - 8);
        if (f.read(8) == QByteArray("IEND\xAE\x42\x60\x82", 8)) return folder.filePath(name);
    }
    return std::nullopt;
}

} // namespace outside
