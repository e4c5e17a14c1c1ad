// Screen capture speed on the X server's real screen size, over a busy desktop (a photo-like picture set
// as the root window's background, so that no grab reads a black or untouched screen): one grab of the
// main screen into a QImage as a user makes them (the event loop turning in between), the first grab of
// a fresh process after the start-up preparation the program (or its standby tool) makes, grabs in quick
// succession, the whole repeat-area path (the capture tool with -R, its PNG file, the image in memory),
// and the time from starting an area capture to the tool's overlay window on the screen, seen by a second
// X client. The tool runs started per capture (argument 0) or as the waiting standby tool the program
// keeps (argument 1). Medians of repetitions. Needs an X server: run under Xvfb :N -screen 0 1920x1080x24
// (or 3840x2160x24) with DISPLAY set and a window manager; bench/run-x11-benches.sh does that.
#include "BenchSmoke.h"
#include "app/AppLogic.h"
#include "capture/CaptureSession.h"
#include "capture/Capturer.h"
#include "platform/WindowServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

// A photo-like picture (soft gradients and blobs under fine grain) of the root window's size, set as its
// background: every grab reads pixels that differ from their neighbours, as on a real desktop.
void showBusyDesktop() {
    static bool shown = false;
    if (shown) return;
    shown = true;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    const int s = DefaultScreen(d);
    const int width = DisplayWidth(d, s), height = DisplayHeight(d, s);
    QImage picture(width, height, QImage::Format_RGB32);
    {
        QPainter p(&picture);
        QLinearGradient sky(0, 0, width, height);
        sky.setColorAt(0, QColor(40, 80, 140));
        sky.setColorAt(0.6, QColor(200, 170, 120));
        sky.setColorAt(1, QColor(60, 90, 40));
        p.fillRect(picture.rect(), sky);
        QRandomGenerator rng(11);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 300; ++i) {
            const QPointF c(rng.bounded(width), rng.bounded(height));
            const qreal r = 20 + rng.bounded(width / 8);
            QRadialGradient blob(c, r);
            const QColor colour = QColor::fromRgb(rng.generate() | 0xff000000);
            blob.setColorAt(0, colour);
            blob.setColorAt(1, QColor(colour.red(), colour.green(), colour.blue(), 0));
            p.setBrush(blob);
            p.drawEllipse(c, r, r);
        }
    }
    QRandomGenerator grain(5);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<quint32*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const quint32 noise = grain.generate();
            const auto channel = [noise](quint32 v, int shift) {
                const int n = int((noise >> shift) & 0x1f) - 16;
                return quint32(std::clamp(int(v) + n, 0, 255));
            };
            row[x] = 0xff000000u | channel(qRed(row[x]), 0) << 16 | channel(qGreen(row[x]), 5) << 8 |
                     channel(qBlue(row[x]), 10);
        }
    }
    const Window root = DefaultRootWindow(d);
    const Pixmap pixmap = XCreatePixmap(d, root, unsigned(width), unsigned(height), unsigned(DefaultDepth(d, s)));
    GC gc = XCreateGC(d, pixmap, 0, nullptr);
    const int band = std::max(1, (1 << 20) / (width * 4));
    for (int y = 0; y < height; y += band) {
        const int rows = std::min(band, height - y);
        XImage* image = XCreateImage(d, DefaultVisual(d, s), unsigned(DefaultDepth(d, s)), ZPixmap, 0,
                                     reinterpret_cast<char*>(picture.scanLine(y)), unsigned(width),
                                     unsigned(rows), 32, int(picture.bytesPerLine()));
        XPutImage(d, pixmap, gc, image, 0, 0, 0, y, unsigned(width), unsigned(rows));
        image->data = nullptr;
        XDestroyImage(image);
    }
    XFreeGC(d, gc);
    XSetWindowBackgroundPixmap(d, root, pixmap);
    XClearWindow(d, root);
    XFreePixmap(d, pixmap);
    XSync(d, False);
    // The connection stays: the background lasts as long as the bench.
}

std::optional<QRect> benchScreen(benchmark::State& state) {
    showBusyDesktop();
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
// a moment after each), untimed.
void BM_GrabScreen(benchmark::State& state) {
    const auto rect = benchScreen(state);
    if (!rect) return;
    AppLogic::imageBuffersFromTheSystem();
    WindowServer::prepareGrabs();
    turnEventLoop(500);
    QImage image;
    for (auto _ : state) {
        state.PauseTiming();
        image = QImage();
        turnEventLoop(1000);
        state.ResumeTiming();
        image = WindowServer::grabRect(*rect);
        benchmark::DoNotOptimize(image.constBits());
    }
    label(state, *rect);
}
BENCHMARK(BM_GrabScreen)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(benchSmoke(10, 1))
    ->ReportAggregatesOnly(true);

// The first grab of a process, the one a user meets first: a fresh copy of this bench (GLIMRA_BENCH_FIRST
// set) makes the start-up preparation of the program (0) or of its standby capture tool (1), lets its
// event loop settle, and times one grab.
const char* const firstGrabChild = "GLIMRA_BENCH_FIRST";

void BM_FirstGrabChild(benchmark::State& state) {
    const auto rect = benchScreen(state);
    if (!rect) return;
    const bool forGrabSoon = qEnvironmentVariable(firstGrabChild) == "1";
    if (!forGrabSoon) AppLogic::imageBuffersFromTheSystem();
    WindowServer::prepareGrabs(forGrabSoon);
    turnEventLoop(500);
    // Let go of after the timing: an image's memory going back is not part of its grab.
    QImage image;
    for (auto _ : state) {
        image = WindowServer::grabRect(*rect);
        benchmark::DoNotOptimize(image.constBits());
    }
}
[[maybe_unused]] const bool firstGrabChildRegistered = qEnvironmentVariableIsSet(firstGrabChild) &&
                                      benchmark::RegisterBenchmark("BM_FirstGrabChild", BM_FirstGrabChild)
                                          ->Unit(benchmark::kMillisecond)
                                          ->UseRealTime()
                                          ->Iterations(1);

void BM_FirstGrab(benchmark::State& state) {
    const auto rect = benchScreen(state);
    if (!rect) return;
    for (auto _ : state) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(firstGrabChild, QString::number(state.range(0)));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--benchmark_filter=^BM_FirstGrabChild/", "--benchmark_format=json"});
        if (!child.waitForFinished(60000)) {
            child.kill();
            child.waitForFinished();
        }
        const QJsonArray runs =
            QJsonDocument::fromJson(child.readAllStandardOutput()).object().value("benchmarks").toArray();
        const double ms = runs.isEmpty() ? -1 : runs.first().toObject().value("real_time").toDouble(-1);
        if (ms < 0) {
            state.SkipWithError("the fresh process gave no figure");
            return;
        }
        state.SetIterationTime(ms / 1000);
    }
    label(state, *rect);
}
BENCHMARK(BM_FirstGrab)
    ->ArgName("standby")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(benchSmoke(9, 1))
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
