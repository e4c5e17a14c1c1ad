// From the area hotkey to the post-capture thumbnail on the screen, as the program shows it: the area
// capture with the thumbnail chosen ("areaCaptureMode" preview). A second X client (XTest) presses the
// key on a busy screen, drags the area over the middle of the screen once the standby tool's overlay
// shows, and reads the screen back from the X server until the thumbnail's picture of the new capture is
// on it (the marker of the round, shrunk). The time runs from the key; release_ms is the median from the
// button's release (what the user waits for after choosing the area). Median of ten; the process's first
// capture is reported apart (first_ms). Needs an X server: bench/run-x11-benches.sh runs it at 1920x1080
// and 3840x2160.
#include "BenchSmoke.h"
#include "app/App.h"
#include "app/AppLogic.h"
#include "app/CaptureCommands.h"
#include "app/HotkeyManager.h"
#include "app/ToolIcons.h"
#include "core/Settings.h"
#include "document/Document.h"
#include "export/PreviewWindowController.h"
#include "platform/WindowServer.h"

#include "HotkeyPaintBench.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QRect>
#include <benchmark/benchmark.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

// The application as the program makes it, kept for the run.
App& benchApp() {
    static App* app = new App;
    return *app;
}

using namespace hotkeybench;

// The rows of a rectangle of the screen as the X server has it.
std::vector<std::vector<QRgb>> screenRows(Display* d, const QRect& r) {
    std::vector<std::vector<QRgb>> rows;
    XImage* xi = XGetImage(d, DefaultRootWindow(d), r.x(), r.y(), unsigned(r.width()), unsigned(r.height()),
                           AllPlanes, ZPixmap);
    if (!xi) return rows;
    for (int y = 0; y < r.height(); ++y) {
        std::vector<QRgb> row(size_t(r.width()));
        for (int x = 0; x < r.width(); ++x)
            row[size_t(x)] = QRgb(XGetPixel(xi, x, y)) | 0xff000000;
        rows.push_back(std::move(row));
    }
    XDestroyImage(xi);
    return rows;
}

// True when some row of the thumbnail's place shows the marker where the screen before did not.
bool thumbnailShown(Display* d, const QRect& place, const std::vector<std::vector<QRgb>>& before, QRgb marker) {
    const std::vector<std::vector<QRgb>> now = screenRows(d, place);
    if (now.size() != before.size()) return false;
    for (size_t y = 0; y < now.size(); ++y) {
        const Run a = longestRun(now[y], marker), b = longestRun(before[y], marker);
        if (a.length >= 8 && (std::abs(a.start - b.start) > 2 || std::abs(a.length - b.length) > 2)) return true;
    }
    return false;
}

void moveTo(Display* d, QPoint p) {
    XTestFakeMotionEvent(d, -1, p.x(), p.y(), CurrentTime);
    XFlush(d);
}

void BM_HotkeyToThumbnailPainted(benchmark::State& state) {
    if (QGuiApplication::platformName() != "xcb" || !WindowServer::available()) {
        state.SkipWithError("needs an X server (QT_QPA_PLATFORM=xcb)");
        return;
    }
    if (qEnvironmentVariableIsEmpty("GLIMRA_SCREENCAPTURE"))
        qputenv("GLIMRA_SCREENCAPTURE",
                (QCoreApplication::applicationDirPath() + "/../glimra-screencapture").toUtf8());
    // The hub and its editor window, made as the program makes them; the standby capture tool kept ready;
    // area captures open in the thumbnail.
    static bool ready = [] {
        ToolIcons::registerAll();
        benchApp().logic().createMainWindow();
        Settings::shared().setAreaCaptureMode(Choice::AreaCaptureMode::Preview);
        benchApp().capture().prepareCaptures();
        benchApp().hotkeys().registerAll();
        return true;
    }();
    (void)ready;
    static BusyScreen busy;
    static int round = 0;
    Display* other = XOpenDisplay(nullptr);
    const QSize screen = busy.size();
    // The area: the marker and the busy picture around it.
    const QRect area(screen.width() * 3 / 10, screen.height() * 3 / 10, screen.width() * 2 / 5,
                     screen.height() * 2 / 5);
    const PreviewWindowController::Size size = PreviewWindowController::sizeFor(area.size(), false);
    // The thumbnail reaches from the pointer (the area's lower right corner) into the area.
    const QRect place(area.right() + 1 - size.window.width(), area.bottom() + 1 - size.window.height(),
                      size.window.width(), size.window.height());
    const int overlayRow = screen.height() / 5;
    // The editor's start-up showing and hiding, and the standby tool's start.
    settle(2000);
    std::vector<double> fromRelease;
    for (auto _ : state) {
        if (PreviewWindowController* preview = benchApp().logic().previewWindow()) preview->hidePreview();
        moveTo(other, QPoint(screen.width() / 10, screen.height() / 10));
        busy.show(++round);
        // The standby tool ready again after the last capture.
        settle(1500);
        const QRgb marker = markerColour(round);
        const std::vector<std::vector<QRgb>> before = screenRows(other, place);
        const std::vector<QRgb> overlayBefore = screenRow(other, overlayRow, screen.width());
        std::atomic<bool> released{false};
        std::atomic<qint64> releasedNs{-1}, seenNs{-1};
        QEventLoop loop;
        QElapsedTimer clock;
        clock.start();
        std::thread watch([&] {
            Display* d = XOpenDisplay(nullptr);
            // The overlay on the screen, then the drag as fast as the server takes it.
            while (screenRow(d, overlayRow, screen.width()) == overlayBefore && clock.elapsed() < 10000) {
            }
            moveTo(d, area.topLeft());
            XTestFakeButtonEvent(d, 1, True, CurrentTime);
            for (int i = 1; i <= 8; ++i)
                moveTo(d, area.topLeft() + (area.bottomRight() + QPoint(1, 1) - area.topLeft()) * i / 8);
            XTestFakeButtonEvent(d, 1, False, CurrentTime);
            XSync(d, False);
            releasedNs = clock.nsecsElapsed();
            released = true;
            while (clock.elapsed() < 10000) {
                if (thumbnailShown(d, place, before, marker)) {
                    seenNs = clock.nsecsElapsed();
                    break;
                }
            }
            XCloseDisplay(d);
            QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
        });
        pressCtrlShift(other, XK_2);
        loop.exec();
        watch.join();
        const Document& doc = benchApp().logic().document();
        if (seenNs < 0 || !doc.imgSource || std::abs(doc.imgSource->width() - area.width()) > 2) {
            state.SkipWithError("the thumbnail did not show the capture");
            break;
        }
        const double seconds = double(seenNs) / 1e9;
        state.SetIterationTime(seconds);
        fromRelease.push_back(double(seenNs - releasedNs) / 1e6);
        static const double firstMs = seconds * 1e3;
        state.counters["first_ms"] = firstMs;
    }
    XCloseDisplay(other);
    state.counters["release_ms"] = median(fromRelease);
    state.counters["width"] = screen.width();
    state.counters["height"] = screen.height();
}
BENCHMARK(BM_HotkeyToThumbnailPainted)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(benchSmoke(10, 1))
    ->ReportAggregatesOnly(true);

} // namespace
