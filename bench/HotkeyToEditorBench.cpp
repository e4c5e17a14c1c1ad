// From the full-screen hotkey to the editor's first frame on the screen: the key comes from a second X client
// (XTest) on a busy screen; the time ends when the X server shows the editor's canvas with the new
// screenshot (read back from the server on another connection). Median of ten captures; the
// process's first capture is reported apart (first_ms). Needs an X server: run
// with QT_QPA_PLATFORM=xcb under e.g. Xvfb -screen 0 1920x1080x24; skipped offscreen.
#include "BenchSmoke.h"
#include "app/App.h"
#include "app/AppLogic.h"
#include "app/CaptureCommands.h"
#include "app/HotkeyManager.h"
#include "app/ToolIcons.h"
#include "document/Document.h"
#include "editor/MainWindowController.h"
#include "editor/ShotView.h"
#include "editor/ViewController.h"
#include "platform/WindowServer.h"

#include "HotkeyPaintBench.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QThread>
#include <benchmark/benchmark.h>

namespace {

// The application as the program makes it, kept for the run.
App& benchApp() {
    static App* app = new App;
    return *app;
}

using namespace hotkeybench;

void BM_HotkeyToEditorFirstFrame(benchmark::State& state) {
    if (QGuiApplication::platformName() != "xcb" || !WindowServer::available()) {
        state.SkipWithError("needs an X server (QT_QPA_PLATFORM=xcb)");
        return;
    }
    // The hub's editor window, made as the program makes it.
    static MainWindowController* editor = [] {
        ToolIcons::registerAll();
        return benchApp().logic().createMainWindow();
    }();
    static bool registered = [] {
        benchApp().capture().prepareCaptures();
        benchApp().hotkeys().registerAll();
        return true;
    }();
    (void)registered;
    ScreenWatch watch;
    static BusyScreen busy;
    static int round = 0;
    const QSize screen = busy.size();
    // The editor's own start-up showing and hiding settles first.
    settle(1500);
    for (auto _ : state) {
        // The previous activation finishes before the editor goes away again.
        settle(400);
        editor->hide();
        busy.show(++round);
        settle(300);
        const double seconds = watch.pressAndWait(busy.marker().center().y(), markerColour(round),
                                                  busy.marker().width() / 3, pressFullscreenHotkey);
        const Document& doc = benchApp().logic().document();
        if (seconds < 0 || !doc.imgSource || doc.imgSource->size() != screen) {
            state.SkipWithError("the editor did not show the capture");
            break;
        }
        state.SetIterationTime(seconds);
        // The process's first capture (cold caches, first grab, first editor show), apart from the median.
        static const double firstMs = seconds * 1e3;
        state.counters["first_ms"] = firstMs;
    }
    state.counters["width"] = screen.width();
    state.counters["height"] = screen.height();
}
BENCHMARK(BM_HotkeyToEditorFirstFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(benchSmoke(10, 1))
    ->ReportAggregatesOnly(true);

} // namespace
