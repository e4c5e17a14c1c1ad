// From the full-screen hotkey to the post-capture thumbnail's first painted picture: the key comes from a
// second X client (XTest) and reaches the real global-shortcut grab; its handler asks the hub for a
// full-screen capture with the thumbnail action (what "then=thumbnail" asks of a deep link); the time
// ends when the thumbnail's picture has painted the new screenshot. Median of ten captures; the process's
// first one (which also makes the window) is reported apart (first_ms). Needs an X server: run with
// QT_QPA_PLATFORM=xcb under e.g. Xvfb -screen 0 1920x1080x24; skipped offscreen.
#include "app/AppLogic.h"
#include "app/HotkeyManager.h"
#include "app/ToolIcons.h"
#include "document/Document.h"
#include "export/PreviewWindowController.h"
#include "platform/WindowServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

// Notes the end of the thumbnail picture's first paint after it was armed.
class PaintWatch : public QObject {
public:
    bool armed = false;
    bool painted = false;
    QElapsedTimer* clock = nullptr;
    qint64 paintedAtNs = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!armed || event->type() != QEvent::Paint) return false;
        PreviewWindowController* preview = AppLogic::shared().previewWindow();
        if (!preview || watched != preview->viewController->imgPreview ||
            !preview->viewController->hasImage())
            return false;
        armed = false;
        // Paint now, so the time covers the painting itself.
        static_cast<QObject*>(watched)->event(event);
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

void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
}

void BM_HotkeyToThumbnailPainted(benchmark::State& state) {
    if (QGuiApplication::platformName() != "xcb" || !WindowServer::available()) {
        state.SkipWithError("needs an X server (QT_QPA_PLATFORM=xcb)");
        return;
    }
    // The hub and its editor window, made as the program makes them; the capture tool kept ready.
    static bool ready = [] {
        ToolIcons::registerAll();
        AppLogic::shared().createMainWindow();
        CaptureCommands::prepareCaptures();
        HotkeyManager::registerAll();
        Hotkeys::shared().onKeyUp(HotkeyName::fullscreen(), [] {
            AfterGrab then;
            then.thumbnail = true;
            CaptureCommands::grabScreenshot(CaptureMode::Fullscreen,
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
    qApp->installEventFilter(&watch);
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    settle(1500);
    for (auto _ : state) {
        if (PreviewWindowController* preview = AppLogic::shared().previewWindow()) preview->hidePreview();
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
            state.SkipWithError("the thumbnail did not paint the capture");
            break;
        }
        const double seconds = double(watch.paintedAtNs - pressed) / 1e9;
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
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

} // namespace
