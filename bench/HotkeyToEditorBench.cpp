// From the full-screen hotkey to the editor's first painted frame: the key comes from a second X client
// (XTest), the time ends when the canvas view has painted the new screenshot. Median of ten captures; the
// process's first capture is reported apart (first_ms). Needs an X server: run
// with QT_QPA_PLATFORM=xcb under e.g. Xvfb -screen 0 1920x1080x24; skipped offscreen.
#include "app/AppLogic.h"
#include "app/HotkeyManager.h"
#include "app/ToolIcons.h"
#include "document/Document.h"
#include "editor/MainWindowController.h"
#include "editor/ShotView.h"
#include "editor/ViewController.h"
#include "platform/WindowServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QThread>
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

// Notes the end of the first paint after it was armed.
class PaintWatch : public QObject {
public:
    bool armed = false;
    bool painted = false;
    QElapsedTimer* clock = nullptr;
    qint64 paintedAtNs = 0;
    QWidget* view = nullptr;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!armed || event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(watched);
        if (w != view && !view->isAncestorOf(w)) return false;
        armed = false;
        // Paint now, so the time covers the painting itself.
        static_cast<QObject*>(w)->event(event);
        paintedAtNs = clock->nsecsElapsed();
        painted = true;
        return true;
    }
};

void pressFullscreenHotkey(Display* d) {
    const KeyCode ctrl = XKeysymToKeycode(d, XK_Control_L), shift = XKeysymToKeycode(d, XK_Shift_L),
                  one = XKeysymToKeycode(d, XK_1);
    for (KeyCode k : {ctrl, shift, one})
        XTestFakeKeyEvent(d, k, True, CurrentTime);
    for (KeyCode k : {one, shift, ctrl})
        XTestFakeKeyEvent(d, k, False, CurrentTime);
    XFlush(d);
}

void BM_HotkeyToEditorFirstFrame(benchmark::State& state) {
    if (QGuiApplication::platformName() != "xcb" || !WindowServer::available()) {
        state.SkipWithError("needs an X server (QT_QPA_PLATFORM=xcb)");
        return;
    }
    // The hub's editor window, made as the program makes it.
    static MainWindowController* editor = [] {
        ToolIcons::registerAll();
        return AppLogic::shared().createMainWindow();
    }();
    static bool registered = [] {
        HotkeyManager::registerAll();
        return true;
    }();
    (void)registered;
    Display* other = XOpenDisplay(nullptr);
    QElapsedTimer clock;
    clock.start();
    PaintWatch watch;
    watch.clock = &clock;
    // The canvas view paints last in the window's first frame.
    watch.view = editor->viewController->shotView;
    qApp->installEventFilter(&watch);
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    // The editor's own start-up showing and hiding settles first.
    for (int i = 0; i < 300; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    const auto settle = [](int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
    };
    for (auto _ : state) {
        // The previous activation finishes before the editor goes away again.
        settle(400);
        editor->hide();
        settle(300);
        watch.painted = false;
        watch.armed = true;
        const qint64 pressed = clock.nsecsElapsed();
        pressFullscreenHotkey(other);
        QElapsedTimer timeout;
        timeout.start();
        while (!watch.painted && timeout.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const Document& doc = AppLogic::shared().document();
        if (!watch.painted || !doc.imgSource || doc.imgSource->size() != screen) {
            state.SkipWithError("the editor did not paint the capture");
            break;
        }
        const double seconds = double(watch.paintedAtNs - pressed) / 1e9;
        state.SetIterationTime(seconds);
        // The process's first capture (cold caches, first grab, first editor show), apart from the median.
        static const double firstMs = seconds * 1e3;
        state.counters["first_ms"] = firstMs;
    }
    qApp->removeEventFilter(&watch);
    XCloseDisplay(other);
    state.counters["width"] = screen.width();
    state.counters["height"] = screen.height();
}
BENCHMARK(BM_HotkeyToEditorFirstFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

} // namespace
