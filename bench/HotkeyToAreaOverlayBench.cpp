// From the area hotkey to the capture tool's overlay painted on the screen, seen from outside: a second X
// client presses the key (XTest) and reads the screen's row through the pointer until the overlay's
// crosshair shows on it. The program's own hotkey handler starts the area capture, served by the standby
// tool it keeps; Escape ends each one. Median of ten; the process's first capture is reported apart
// (first_ms). The screen is busy: a photo-like picture stands on the root window meanwhile. Needs an X
// server: bench/run-x11-benches.sh runs it at 1920x1080 and 3840x2160.
#include "BenchSmoke.h"
#include "app/App.h"
#include "app/AppLogic.h"
#include "app/CaptureCommands.h"
#include "app/HotkeyManager.h"
#include "app/ToolIcons.h"
#include "platform/WindowServer.h"

#include "BenchScreenshot.h"
#include "HotkeyPaintBench.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <benchmark/benchmark.h>

#include <X11/Xutil.h>

#include <optional>

namespace {

// The application as the program makes it, kept for the run.
App& benchApp() {
    static App* app = new App;
    return *app;
}

using namespace hotkeybench;

// One row of the screen as the server has it.
QByteArray screenRow(Display* d, int y, int width) {
    XImage* row = XGetImage(d, DefaultRootWindow(d), 0, y, unsigned(width), 1, AllPlanes, ZPixmap);
    if (!row) return {};
    QByteArray bytes(row->data, qsizetype(row->bytes_per_line));
    XDestroyImage(row);
    return bytes;
}

// A busy picture on the root window for the bench's lifetime (what the overlay freezes and shows).
class BusyRoot {
public:
    explicit BusyRoot(Display* d, QSize size) : d_(d) {
        const QImage picture = busyScreenshot4K()
                                   .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                   .convertToFormat(QImage::Format_RGB32);
        const int screen = DefaultScreen(d);
        if (DefaultDepth(d, screen) != 24) return;
        pixmap_ = XCreatePixmap(d, DefaultRootWindow(d), unsigned(size.width()), unsigned(size.height()), 24);
        XImage* image = XCreateImage(d, DefaultVisual(d, screen), 24, ZPixmap, 0,
                                     const_cast<char*>(reinterpret_cast<const char*>(picture.constBits())),
                                     unsigned(size.width()), unsigned(size.height()), 32,
                                     int(picture.bytesPerLine()));
        GC gc = XCreateGC(d, pixmap_, 0, nullptr);
        XPutImage(d, pixmap_, gc, image, 0, 0, 0, 0, unsigned(size.width()), unsigned(size.height()));
        XFreeGC(d, gc);
        image->data = nullptr;
        XDestroyImage(image);
        XSetWindowBackgroundPixmap(d, DefaultRootWindow(d), pixmap_);
        XClearWindow(d, DefaultRootWindow(d));
        XSync(d, False);
    }
    ~BusyRoot() {
        if (!pixmap_) return;
        XSetWindowBackground(d_, DefaultRootWindow(d_), BlackPixel(d_, DefaultScreen(d_)));
        XClearWindow(d_, DefaultRootWindow(d_));
        XFreePixmap(d_, pixmap_);
        XSync(d_, False);
    }

private:
    Display* d_;
    Pixmap pixmap_ = 0;
};

void pressEscape(Display* d) {
    const KeyCode escape = XKeysymToKeycode(d, XK_Escape);
    XTestFakeKeyEvent(d, escape, True, CurrentTime);
    XTestFakeKeyEvent(d, escape, False, CurrentTime);
    XFlush(d);
}

void BM_HotkeyToAreaOverlayPainted(benchmark::State& state) {
    if (QGuiApplication::platformName() != "xcb" || !WindowServer::available()) {
        state.SkipWithError("needs an X server (QT_QPA_PLATFORM=xcb)");
        return;
    }
    if (qEnvironmentVariableIsEmpty("GLIMRA_SCREENCAPTURE"))
        qputenv("GLIMRA_SCREENCAPTURE",
                (QCoreApplication::applicationDirPath() + "/../glimra-screencapture").toUtf8());
    static bool ready = [] {
        ToolIcons::registerAll();
        benchApp().logic().createMainWindow();
        benchApp().capture().prepareCaptures();
        benchApp().hotkeys().registerAll();
        return true;
    }();
    (void)ready;
    Display* other = XOpenDisplay(nullptr);
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    const int y = screen.height() / 2 + 17;
    XWarpPointer(other, None, DefaultRootWindow(other), 0, 0, 0, 0, screen.width() / 2 + 33, y);
    XFlush(other);
    std::optional<BusyRoot> busy(std::in_place, other, screen);
    // The editor's start-up showing and hiding, and the standby tool's start.
    settle(2000);
    for (auto _ : state) {
        const QByteArray before = screenRow(other, y, screen.width());
        QElapsedTimer clock;
        clock.start();
        pressCtrlShift(other, XK_2);
        bool painted = false;
        while (!painted && clock.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 0);
            painted = screenRow(other, y, screen.width()) != before;
        }
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        pressEscape(other);
        // The overlay gone, and the next standby tool started and ready.
        QElapsedTimer gone;
        gone.start();
        while (screenRow(other, y, screen.width()) != before && gone.elapsed() < 5000)
            settle(10);
        settle(1500);
        if (!painted) {
            state.SkipWithError("no overlay painted");
            break;
        }
        state.SetIterationTime(seconds);
        static const double firstMs = seconds * 1e3;
        state.counters["first_ms"] = firstMs;
    }
    busy.reset();
    XCloseDisplay(other);
    state.counters["width"] = screen.width();
    state.counters["height"] = screen.height();
}
BENCHMARK(BM_HotkeyToAreaOverlayPainted)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(benchSmoke(10, 1))
    ->ReportAggregatesOnly(true);

} // namespace
