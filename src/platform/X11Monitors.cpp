#include "platform/X11Monitors.h"

#include <QGuiApplication>
#include <QScreen>
#include <qguiapplication_platform.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <optional>

namespace {

// Asking is a round trip (on real hardware a probe of the outputs too), a tenth of a whole-screen grab: where
// Qt follows the same server's screens, the answer is kept until Qt reports a screen added, removed or
// changed. Elsewhere (a connection of our own, where nothing reads RandR events) every call asks. GUI thread.
class Kept {
public:
    QList<ScreenInfo> get(Display* d) {
        if (kept_ && keptFor_ == d) return *kept_;
        QList<ScreenInfo> monitors = ask(d);
        if (follow()) {
            kept_ = monitors;
            keptFor_ = d;
        }
        return monitors;
    }

private:
    static QList<ScreenInfo> ask(Display* d) {
        QList<ScreenInfo> out;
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
        return out;
    }

    // True once Qt's screen signals drop what is kept.
    bool follow() {
        if (following_) return true;
        auto* app = qGuiApp;
        if (!app || !app->nativeInterface<QNativeInterface::QX11Application>()) return false;
        following_ = true;
        const auto drop = [this] { kept_.reset(); };
        const auto watch = [app, drop](QScreen* screen) {
            QObject::connect(screen, &QScreen::geometryChanged, app, drop);
        };
        for (QScreen* screen : QGuiApplication::screens())
            watch(screen);
        QObject::connect(app, &QGuiApplication::screenAdded, app, [drop, watch](QScreen* screen) {
            watch(screen);
            drop();
        });
        QObject::connect(app, &QGuiApplication::screenRemoved, app, drop);
        QObject::connect(app, &QGuiApplication::primaryScreenChanged, app, drop);
        return true;
    }

    std::optional<QList<ScreenInfo>> kept_;
    Display* keptFor_ = nullptr;
    bool following_ = false;
};


} // namespace

QList<ScreenInfo> X11Monitors::get(Display* d) {
    static auto* kept = new Kept;
    return kept->get(d);
}
