#pragma once
// What the hotkey benches share: the full-screen hotkey pressed by a second X client (XTest), so it reaches
// the real global-shortcut grab, and a watch that notes when the awaited window has painted.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <functional>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace hotkeybench {

// Notes the end of the first paint of a widget `awaited` accepts after it was armed.
class PaintWatch : public QObject {
public:
    bool armed = false;
    bool painted = false;
    QElapsedTimer* clock = nullptr;
    qint64 paintedAtNs = 0;
    std::function<bool(QObject*)> awaited;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!armed || event->type() != QEvent::Paint || !watched->isWidgetType() || !awaited(watched))
            return false;
        armed = false;
        // Paint now, so the time covers the painting itself.
        watched->event(event);
        paintedAtNs = clock->nsecsElapsed();
        painted = true;
        return true;
    }
};

// Ctrl+Shift and the key: the program's default capture hotkeys (1 full screen, 2 area).
inline void pressCtrlShift(Display* d, KeySym key) {
    const KeyCode ctrl = XKeysymToKeycode(d, XK_Control_L), shift = XKeysymToKeycode(d, XK_Shift_L),
                  code = XKeysymToKeycode(d, key);
    for (KeyCode k : {ctrl, shift, code})
        XTestFakeKeyEvent(d, k, True, CurrentTime);
    for (KeyCode k : {code, shift, ctrl})
        XTestFakeKeyEvent(d, k, False, CurrentTime);
    XFlush(d);
}

inline void pressFullscreenHotkey(Display* d) {
    pressCtrlShift(d, XK_1);
}

// Runs the event loop for ms milliseconds.
inline void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
}

// Presses the hotkey and waits (at most 10 s) for the watch to see the paint; the seconds from the press,
// or a negative number when nothing painted.
inline double pressAndWaitForPaint(Display* other, PaintWatch& watch, const QElapsedTimer& clock) {
    watch.painted = false;
    watch.armed = true;
    const qint64 pressed = clock.nsecsElapsed();
    pressFullscreenHotkey(other);
    QElapsedTimer timeout;
    timeout.start();
    while (!watch.painted && timeout.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return watch.painted ? double(watch.paintedAtNs - pressed) / 1e9 : -1;
}

} // namespace hotkeybench
