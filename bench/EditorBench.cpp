// The editor on a 4K screenshot: from loading it into the editor window to the first painted frame of the
// canvas, and one repaint while the canvas is dragged around (the pan event and the frame it paints).
// Offscreen the frame is painted into an image; the *OnScreen ones (QT_QPA_PLATFORM=xcb, e.g. under
// bench/run-x11-benches.sh) paint the real window on the X server and wait until the server has the frame.
#include "BenchScreenshot.h"
#include "core/Settings.h"
#include "document/CanvasEvent.h"
#include "document/Document.h"
#include "editor/EditorSession.h"
#include "editor/FrameHandlers.h"
#include "editor/Handlers.h"
#include "editor/MainWindowController.h"
#include "editor/Painter.h"
#include "editor/ShotView.h"
#include "editor/ViewController.h"
#include "platform/XDisplay.h"
#include "render/Transaction.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QWindow>
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

namespace {

MainWindowController& window() {
    static Document* doc = new Document();
    static MainWindowController* win = [] {
        auto* w = new MainWindowController(*doc);
        w->resize(1440, 900);
        w->show();
        QApplication::processEvents();
        // On an X server the window is mapped and exposed before anything is measured.
        QElapsedTimer t;
        t.start();
        while (w->windowHandle() && !w->windowHandle()->isExposed() && t.elapsed() < 3000)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        return w;
    }();
    return *win;
}

// Installs and shows a screenshot the way the program's loader does: the document takes the image, the
// view gives its canvas size, the session fits the image into it and the history starts afresh.
bool load(MainWindowController& win, const QImage& image) {
    return win.loadImage(image, false);
}

// A screenshot at 100 % in a 1440 × 900 window.
void loadInto(MainWindowController& win) {
    load(win, busyScreenshot4K());
    win.resize(1440, 900);
    QApplication::processEvents();
    win.session().frameHandlers.zoomTo100();
}

// Paints the canvas view as the window system would on its next expose.
void paintFrame(ShotView* view, QImage& frame) {
    view->render(&frame); // an opaque view: nothing to clear first
}

void BM_LoadToFirstFrame(benchmark::State& state) {
    MainWindowController& win = window();
    ShotView* view = win.viewController->shotView;
    for (auto _ : state) {
        state.PauseTiming();
        QImage img = busyScreenshot4K(); // a fresh capture each time, as the capture hands one over
        state.ResumeTiming();
        load(win, img);
        QApplication::sendPostedEvents();
        state.PauseTiming();
        QImage frame(view->size() * view->devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
        frame.setDevicePixelRatio(view->devicePixelRatioF());
        state.ResumeTiming();
        paintFrame(view, frame);
        benchmark::DoNotOptimize(frame.constBits());
        state.counters["canvas_px"] = frame.width() * frame.height();
    }
}
BENCHMARK(BM_LoadToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PanRepaint(benchmark::State& state) {
    MainWindowController& win = window();
    ShotView* view = win.viewController->shotView;
    loadInto(win);
    QImage frame(view->size() * view->devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(view->devicePixelRatioF());
    Handlers& h = win.session().handlers;
    const QPointF start(700, 450);
    h.mouseDown(CanvasEvent(), start, 1);
    int i = 0;
    for (auto _ : state) {
        // Back and forth, so the pan stays within the image.
        const double dx = (i++ % 40 < 20 ? 1 : -1) * 7;
        h.mouseDragged(CanvasEvent(), start + QPointF(dx * (i % 20), 3), 1);
        paintFrame(view, frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["canvas_px"] = frame.width() * frame.height();
    h.mouseUp(CanvasEvent(), start, 1);
}
BENCHMARK(BM_PanRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

// One frame at 100 % with the checkerboard hidden: what the checkerboard's pattern fill costs of a frame.
void BM_FrameWithoutCheckerboard(benchmark::State& state) {
    MainWindowController& win = window();
    ShotView* view = win.viewController->shotView;
    loadInto(win);
    win.session().painter.lcheckers->setHidden(true);
    QImage frame(view->size() * view->devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(view->devicePixelRatioF());
    for (auto _ : state) {
        paintFrame(view, frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    win.session().painter.lcheckers->setHidden(false);
    if (qEnvironmentVariableIsSet("GLIMRA_BENCH_DUMP")) frame.save("/tmp/editorbench-frame.png");
}
BENCHMARK(BM_FrameWithoutCheckerboard)->Unit(benchmark::kMillisecond)->UseRealTime();

bool onScreen(benchmark::State& state) {
    if (QGuiApplication::platformName() == "xcb" && XDisplay::get()) return true;
    state.SkipWithError("needs an X server (QT_QPA_PLATFORM=xcb)");
    return false;
}

// The view painted into its window and flushed, and the X server done with the frame.
void paintOnScreen(ShotView* view) {
    view->repaint();
    XSync(XDisplay::get(), False);
}

void BM_LoadToFirstFrameOnScreen(benchmark::State& state) {
    if (!onScreen(state)) return;
    MainWindowController& win = window();
    ShotView* view = win.viewController->shotView;
    for (auto _ : state) {
        state.PauseTiming();
        QImage img = busyScreenshot4K();
        state.ResumeTiming();
        load(win, img);
        QApplication::sendPostedEvents();
        paintOnScreen(view);
    }
}
BENCHMARK(BM_LoadToFirstFrameOnScreen)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PanOnScreen(benchmark::State& state) {
    if (!onScreen(state)) return;
    MainWindowController& win = window();
    ShotView* view = win.viewController->shotView;
    loadInto(win);
    Handlers& h = win.session().handlers;
    const QPointF start(700, 450);
    h.mouseDown(CanvasEvent(), start, 1);
    int i = 0;
    for (auto _ : state) {
        const double dx = (i++ % 40 < 20 ? 1 : -1) * 7;
        h.mouseDragged(CanvasEvent(), start + QPointF(dx * (i % 20), 3), 1);
        paintOnScreen(view);
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    h.mouseUp(CanvasEvent(), start, 1);
}
BENCHMARK(BM_PanOnScreen)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
