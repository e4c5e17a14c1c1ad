// From the full-screen hotkey to the post-capture thumbnail's first painted picture: the key comes from a
// second X client (XTest) and reaches the real global-shortcut grab; its handler asks the hub for a
// full-screen capture with the thumbnail action (what "then=thumbnail" asks of a deep link); the time
// ends when the thumbnail's picture has painted the new screenshot. Median of ten captures; the process's
// first one (which also makes the window) is reported apart (first_ms). Needs an X server: run with
// QT_QPA_PLATFORM=xcb under e.g. Xvfb -screen 0 1920x1080x24; skipped offscreen.
#include "BenchSmoke.h"
#include "app/App.h"
#include "app/AppLogic.h"
#include "app/CaptureCommands.h"
#include "app/HotkeyManager.h"
#include "app/ToolIcons.h"
#include "document/Document.h"
#include "export/PreviewWindowController.h"
#include "platform/WindowServer.h"

#include "HotkeyPaintBench.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <benchmark/benchmark.h>

namespace {

// The application as the program makes it, kept for the run.
App& benchApp() {
    static App* app = new App;
    return *app;
}

using namespace hotkeybench;

void BM_HotkeyToThumbnailPainted(benchmark::State& state) {
    if (QGuiApplication::platformName() != "xcb" || !WindowServer::available()) {
        state.SkipWithError("needs an X server (QT_QPA_PLATFORM=xcb)");
        return;
    }
    // The hub and its editor window, made as the program makes them; the capture tool kept ready.
    static bool ready = [] {
        ToolIcons::registerAll();
        benchApp().logic().createMainWindow();
        benchApp().capture().prepareCaptures();
        benchApp().hotkeys().registerAll();
        Hotkeys::shared().onKeyUp(HotkeyName::fullscreen(), [] {
            AfterGrab then;
            then.set(AfterGrabAction::Thumbnail);
            benchApp().capture().grabScreenshot(CaptureMode::Fullscreen,
                                            HotkeyManager::triggerText(HotkeyName::fullscreen()), then);
        });
        return true;
    }();
    (void)ready;
    Display* other = XOpenDisplay(nullptr);
    QElapsedTimer clock;
    clock.start();
    PaintWatch watch;
    watch.clock = &clock;
    watch.awaited = [](QObject* w) {
        PreviewWindowController* preview = benchApp().logic().previewWindow();
        return preview && w == preview->viewController->imgPreview && preview->viewController->hasImage();
    };
    qApp->installEventFilter(&watch);
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    settle(1500);
    for (auto _ : state) {
        if (PreviewWindowController* preview = benchApp().logic().previewWindow()) preview->hidePreview();
        // More than the half second after which the program has the next grab's memory ready: captures
        // closer together are a burst (CaptureBench measures those).
        settle(700);
        const double seconds = pressAndWaitForPaint(other, watch, clock);
        const Document& doc = benchApp().logic().document();
        if (seconds < 0 || !doc.imgSource || doc.imgSource->size() != screen) {
            state.SkipWithError("the thumbnail did not paint the capture");
            break;
        }
        state.SetIterationTime(seconds);
        static const double firstMs = seconds * 1e3;
        state.counters["first_ms"] = firstMs;
    }
    qApp->removeEventFilter(&watch);
    XCloseDisplay(other);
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
