// Screen capture speed on the X server's real screen size: one grab of the main screen into a QImage (the
// process's first grab apart, after the start-up preparation the program makes; and grabs in quick
// succession), the whole repeat-area
// path (the capture tool with -R, its PNG file, the image in memory), and the time from starting an area
// capture to the tool's overlay window on the screen, seen by a second X client. The tool runs started
// per capture (argument 0) or as the waiting standby tool the program keeps (argument 1). Medians of
// repetitions. Needs an X server: run under Xvfb :N -screen 0 1920x1080x24 (or 3840x2160x24) with DISPLAY
// set and a window manager; bench/run-x11-benches.sh does that.
#include "BenchSmoke.h"
#include "app/AppLogic.h"
#include "capture/CaptureSession.h"
#include "capture/Capturer.h"
#include "platform/WindowServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QThread>
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

std::optional<QRect> benchScreen(benchmark::State& state) {
    if (!WindowServer::available()) {
        state.SkipWithError("no X display (set DISPLAY)");
        return std::nullopt;
    }
    const auto screen = WindowServer::mainScreen();
    if (!screen) {
        state.SkipWithError("no screen");
        return std::nullopt;
    }
    return screen->frame;
}

void label(benchmark::State& state, const QRect& rect) {
    state.counters["width"] = rect.width();
    state.counters["height"] = rect.height();
}

void turnEventLoop(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
}

// Grabs as a user makes them: the event loop runs between them (the program readies the next grab
// a moment after each), untimed. The first of the process, after the start-up preparation, apart.
void BM_GrabScreen(benchmark::State& state) {
    const auto rect = benchScreen(state);
    if (!rect) return;
    AppLogic::imageBuffersFromTheSystem();
    static const double firstMs = [&] {
        WindowServer::prepareGrabs();
        turnEventLoop(300);
        QElapsedTimer t;
        t.start();
        const QImage image = WindowServer::grabRect(*rect);
        benchmark::DoNotOptimize(image.constBits());
        return double(t.nsecsElapsed()) / 1e6;
    }();
    QImage image;
    for (auto _ : state) {
        state.PauseTiming();
        image = QImage();
        turnEventLoop(1000);
        state.ResumeTiming();
        image = WindowServer::grabRect(*rect);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["first_grab_ms"] = firstMs;
    label(state, *rect);
}
BENCHMARK(BM_GrabScreen)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(benchSmoke(10, 1))
    ->ReportAggregatesOnly(true);

// Grabs one after another with nothing in between, as a burst makes them (a scrolling capture of the
// whole screen): after the first, they copy out of one segment.
void BM_GrabScreenInQuickSuccession(benchmark::State& state) {
    const auto rect = benchScreen(state);
    if (!rect) return;
    AppLogic::imageBuffersFromTheSystem();
    for (auto _ : state) {
        QImage image = WindowServer::grabRect(*rect);
        benchmark::DoNotOptimize(image.constBits());
    }
    label(state, *rect);
}
BENCHMARK(BM_GrabScreenInQuickSuccession)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(benchSmoke(10, 1))
    ->ReportAggregatesOnly(true);

bool toolBuilt(benchmark::State& state) {
    if (qEnvironmentVariableIsEmpty("GLIMRA_SCREENCAPTURE"))
        qputenv("GLIMRA_SCREENCAPTURE",
                (QCoreApplication::applicationDirPath() + "/../glimra-screencapture").toUtf8());
    if (QFileInfo(Capturer::toolPath()).isExecutable()) return true;
    state.SkipWithError("glimra-screencapture not built");
    return false;
}

// Waits (untimed) until the standby tool has started and settled, as it has long before a user's hotkey.
bool standbyReady(CaptureSession& session) {
    QElapsedTimer t;
    t.start();
    while (session.standbyPid() == 0 && t.elapsed() < 5000)
        turnEventLoop(10);
    turnEventLoop(700);
    return session.standbyPid() != 0;
}

void BM_RepeatAreaThroughTool(benchmark::State& state) {
    const auto rect = benchScreen(state);
    if (!rect || !toolBuilt(state)) return;
    const bool standby = state.range(0) != 0;
    LastCapture record;
    CaptureSession session{record};
    session.keepToolReady(standby);
    for (auto _ : state) {
        state.PauseTiming();
        if (standby && !standbyReady(session)) {
            state.SkipWithError("no standby tool");
            return;
        }
        record.area = QRectF(*rect);
        QImage image;
        QEventLoop loop;
        QObject::connect(&session, &CaptureSession::finished, &loop, [&](const CaptureOutcome& outcome) {
            image = outcome.screenshot.image;
            loop.quit();
        });
        state.ResumeTiming();
        session.start({CaptureKind::repeatArea, WindowBackgroundMode::transparent, true});
        loop.exec();
        if (image.isNull()) {
            state.SkipWithError("the tool gave no image");
            return;
        }
        benchmark::DoNotOptimize(image.constBits());
    }
    label(state, *rect);
}
BENCHMARK(BM_RepeatAreaThroughTool)
    ->ArgName("standby")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(benchSmoke(9, 1))
    ->ReportAggregatesOnly(true);

// From starting an area capture to the tool's override-redirect overlay being mapped, as a second client
// of the X server sees it; Escape (XTest) then cancels.
void BM_AreaOverlayShown(benchmark::State& state) {
    const auto rect = benchScreen(state);
    if (!rect || !toolBuilt(state)) return;
    const bool standby = state.range(0) != 0;
    Display* watcher = XOpenDisplay(nullptr);
    if (!watcher) {
        state.SkipWithError("no second X connection");
        return;
    }
    XSelectInput(watcher, DefaultRootWindow(watcher), SubstructureNotifyMask);
    LastCapture record;
    CaptureSession session{record};
    session.keepToolReady(standby);
    for (auto _ : state) {
        state.PauseTiming();
        if (standby && !standbyReady(session)) {
            state.SkipWithError("no standby tool");
            break;
        }
        while (XPending(watcher)) {
            XEvent e;
            XNextEvent(watcher, &e);
        }
        bool ended = false;
        QObject context;
        QObject::connect(&session, &CaptureSession::finished, &context, [&](const CaptureOutcome&) { ended = true; });
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        session.start({CaptureKind::area, WindowBackgroundMode::transparent});
        bool shown = false;
        while (!shown && clock.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            while (XPending(watcher)) {
                XEvent e;
                XNextEvent(watcher, &e);
                if (e.type == MapNotify && e.xmap.override_redirect) shown = true;
            }
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        const KeyCode escape = XKeysymToKeycode(watcher, XK_Escape);
        XTestFakeKeyEvent(watcher, escape, True, CurrentTime);
        XTestFakeKeyEvent(watcher, escape, False, CurrentTime);
        XFlush(watcher);
        QElapsedTimer t;
        t.start();
        while (!ended && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!ended) session.cancel();
        state.ResumeTiming();
        if (!shown) {
            state.SkipWithError("no overlay appeared");
            break;
        }
    }
    XCloseDisplay(watcher);
    label(state, *rect);
}
BENCHMARK(BM_AreaOverlayShown)
    ->ArgName("standby")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(benchSmoke(9, 1))
    ->ReportAggregatesOnly(true);

} // namespace
