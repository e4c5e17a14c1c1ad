/*
 * Shows a window of known colours on the real X server and feeds pointer and key events to the
 * capture overlay through xdotool. The overlay is watched from outside: its window is looked for
 * in the window list, and its grabs are probed over a second X connection. A timer repeats those
 * checks and starts xdotool only when they hold, so a test can arrange the input first and then
 * enter the code that opens the overlay. drag() and click() build the argument lists that
 * xdotoolWhenOverlayShows takes.
 */
#include "support/ScreenFixtures.h"

#include "platform/WindowServer.h"
#include "support/SpinUntil.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPainter>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>

#include <X11/Xlib.h>

namespace ScreenFixtures {

Quadrants::Quadrants() { setCursor(Qt::ArrowCursor); }

// The right and bottom quadrants take what the halving leaves over, so no pixel stays unpainted: a
// width of 101 gives 50 and 51.
void Quadrants::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int w = width() / 2, h = height() / 2;
    p.fillRect(0, 0, w, h, red);
    p.fillRect(w, 0, width() - w, h, green);
    p.fillRect(0, h, w, height() - h, blue);
    p.fillRect(w, h, width() - w, height() - h, yellow);
}

QRect Quadrants::globalRect() const {
    return QRect(WindowServer::rootToGlobal(mapToGlobal(QPoint(0, 0))), size());
}

// The column is i % 2 and the row i / 2. In a window of 400x300, quadrant 3 has its centre at 200
// + 100 = 300 across and 150 + 75 = 225 down from the top left corner.
QPoint Quadrants::quadrantCentre(int i) const {
    const QRect r = globalRect();
    return r.topLeft() + QPoint((i % 2) * r.width() / 2 + r.width() / 4, (i / 2) * r.height() / 2 + r.height() / 4);
}

std::unique_ptr<Quadrants> showQuadrants(QRect geometry, const QString& title) {
    auto w = std::make_unique<Quadrants>();
    w->setWindowTitle(title);
    w->setGeometry(geometry);
    w->show();
    w->raise();
    w->activateWindow();
    spinUntil([&] { return w->isVisible() && WindowServer::activeWindow() != 0; }, 3000);
    // These expectations record a failure without leaving the function, so the caller gets a
    // window either way.
    EXPECT_TRUE(WaitFor::windowSettled(w.get()));
    EXPECT_TRUE(WaitFor::painted(w.get()));
    return w;
}

// The bounds must equal the main screen's frame exactly, so smaller unmanaged windows such as
// menus and tooltips do not count. Without a main screen the answer is false.
bool overlayShows() {
    const auto screen = WindowServer::mainScreen();
    for (const WindowInfo& w : WindowServer::windowList())
        if (!w.managed && screen && w.bounds == screen->frame) return true;
    return false;
}

namespace {

// A connection of our own: a probe from the connection that holds a grab would take the grab over.
Display* probeDisplay() {
    // Opened at the first probe and kept for the whole process. A failed opening is kept too, and
    // both probes then answer false.
    static Display* d = XOpenDisplay(nullptr);
    return d;
}

bool usesPointer(const QStringList& args) {
    return std::any_of(args.begin(), args.end(),
                       [](const QString& a) { return a.startsWith("mouse") || a == "click"; });
}

bool usesKeys(const QStringList& args) {
    return std::any_of(args.begin(), args.end(), [](const QString& a) { return a.startsWith("key"); });
}

// A window of the probe's that is never mapped. A grab for it is refused whatever happens: with
// AlreadyGrabbed while another client holds the grab, else with GrabNotViewable. So the probe never takes
// the grab itself, which would make the overlay's own grab fail (Qt counts a refused grab as taken).
Window probeWindow(Display* d) {
    static Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    return w;
}

} // namespace

// Only AlreadyGrabbed counts as a grab. The refusal for the unmapped window, GrabNotViewable,
// means that the pointer is free.
bool pointerGrabbed() {
    Display* d = probeDisplay();
    if (!d) return false;
    const int status = XGrabPointer(d, probeWindow(d), False, ButtonPressMask, GrabModeAsync, GrabModeAsync,
                                    None, None, CurrentTime);
    if (status == GrabSuccess) XUngrabPointer(d, CurrentTime);
    XSync(d, False);
    return status == AlreadyGrabbed;
}

bool keysTaken() {
    Display* d = probeDisplay();
    if (!d) return false;
    const int status = XGrabKeyboard(d, probeWindow(d), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (status == GrabSuccess) XUngrabKeyboard(d, CurrentTime);
    XSync(d, False);
    if (status == AlreadyGrabbed) return true;
    // An overlay can also receive keys without a grab, by holding the input focus, so the focus
    // window is looked up among the unmanaged ones.
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    for (const WindowInfo& w : WindowServer::windowList())
        if (!w.managed && w.number == quint32(focus)) return true;
    return false;
}

// Returns at once; the checks run later from the event loop, which the caller has to keep turning.
// The timer belongs to qApp and the lambda holds copies, because the arguments of this call are
// gone by then.
void xdotoolWhenOverlayShows(const QStringList& args, int timeoutMs) {
    const bool pointer = usesPointer(args), keys = usesKeys(args);
    auto* timer = new QTimer(qApp);
    timer->setInterval(20);
    const QDeadlineTimer deadline(timeoutMs);
    QObject::connect(timer, &QTimer::timeout, [timer, args, pointer, keys, deadline, timeoutMs] {
        const bool shows = overlayShows();
        // Only what the arguments need is probed: a click waits for the pointer grab, a key press
        // for the keys. The overlay itself must show in both cases.
        const bool ready = shows && (!pointer || pointerGrabbed()) && (!keys || keysTaken());
        // Readiness is looked at before the deadline, so an overlay that is ready at the last tick
        // still gets its input.
        if (!ready && !deadline.hasExpired()) return;
        timer->stop();
        // The timer is in the middle of its own signal here, so its deletion is left to the event
        // loop.
        timer->deleteLater();
        if (ready) {
            // Detached, so that the event loop stays free to handle the events while xdotool sends
            // them.
            QProcess::startDetached("xdotool", args);
            return;
        }
        ADD_FAILURE() << "within " << timeoutMs << " ms the overlay "
                      << (!shows ? "did not show" : pointer && !pointerGrabbed() ? "did not grab the pointer"
                                                                                 : "did not take the keys")
                      << ", so xdotool " << args.join(' ').toStdString() << " was not run";
    });
    timer->start();
}

// A drag from (10, 20) to (110, 60) passes through (60, 40), so the overlay sees movement with the
// button down before the final position.
QStringList drag(QPoint from, QPoint to) {
    const auto n = [](int v) { return QString::number(v); };
    return {"mousemove", n(from.x()), n(from.y()), "mousedown", "1", "mousemove", n((from.x() + to.x()) / 2),
            n((from.y() + to.y()) / 2), "mousemove", n(to.x()), n(to.y()), "mouseup", "1"};
}

QStringList click(QPoint at) {
    return {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"};
}

} // namespace ScreenFixtures
