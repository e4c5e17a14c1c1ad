/*
 * Waits for states that a test cannot observe directly: X events handled, background work done, a
 * window placed, focused or painted, the clipboard filled. All waits go through condition(), which
 * turns the Qt event loop and reports a time-out in words. Those concerning windows build on
 * xEventsHandled(), which sends a marker through the X server and waits for its return. On a
 * platform without X there is no connection, and the waits rely on what Qt itself reports.
 */
#include "support/WaitFor.h"

#include "platform/Dispatch.h"
#include "support/SpinUntil.h"

#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace WaitFor {

namespace {

// Qt's own connection, because the server keeps the order of events only within one connection.
// Null without an application or on another platform such as offscreen.
xcb_connection_t* connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Creates the atom when the server does not have it yet, so WM_STATE gets a valid number even
// before a window manager has used it. xcb allocates replies with malloc, hence std::free here and
// below.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The window's size as the X server has it: what the window manager applied, not what was asked.
QSize serverSize(xcb_connection_t* c, xcb_window_t window) {
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> reply(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr), &std::free);
    // The invalid size for a window that is gone equals no real widget's size.
    return reply ? QSize(reply->width, reply->height) : QSize();
}

// Asks for presence only: a missing property comes back with type NONE, and an empty one does not
// count either.
bool hasProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_ATOM_ANY, 0, 4), nullptr),
        &std::free);
    return reply && reply->type != XCB_ATOM_NONE && xcb_get_property_value_length(reply.get()) > 0;
}

// Catches our own markers on their way back from the server.
class Markers : public QAbstractNativeEventFilter {
public:
    explicit Markers(xcb_connection_t* c) : type(atom(c, "GLIMRA_TEST_MARKER")) {
        window.create(); // never shown: the marker's address
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    bool nativeEventFilter(const QByteArray& kind, void* message, qintptr*) override {
        if (kind != "xcb_generic_event_t") return false;
        const auto* e = static_cast<const xcb_generic_event_t*>(message);
        // The top bit marks events sent by a client, as the markers are: 161 & 0x7f gives 33, the
        // client message type.
        if ((e->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
        const auto* m = static_cast<const xcb_client_message_event_t*>(message);
        if (m->type != type) return false;
        returned = m->data.data32[0];
        // The marker is swallowed here, so Qt does not handle it further.
        return true;
    }
    const xcb_atom_t type;
    QWindow window;
    // The numbers grow with each marker, so returned tells how far the event stream has been
    // handled.
    quint32 sent = 0, returned = 0;
};

// Handlers may post further events; the later passes deliver what the first one gave rise to.
void handlePosted() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace

// The condition is tested before the event loop turns, so one that already holds returns at once.
// It is called many times and should have no side effects.
testing::AssertionResult condition(const std::function<bool()>& holds, const QString& what, int timeoutMs) {
    if (spinUntil(holds, timeoutMs)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "timed out after " << timeoutMs << " ms waiting for "
                                       << what.toStdString();
}

// The server queues events for a connection in order. Once the marker is back, the events queued
// ahead of it have gone through Qt.
testing::AssertionResult xEventsHandled(int timeoutMs) {
    handlePosted();
    xcb_connection_t* c = connection();
    if (!c) return testing::AssertionSuccess();
    // Created at the first call with X and kept until the process ends, so the filter and its
    // window serve later calls too.
    static Markers* markers = new Markers(c);
    const quint32 id = ++markers->sent;
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = xcb_window_t(markers->window.winId());
    m.type = markers->type;
    m.data.data32[0] = id;
    // With an empty event mask the server delivers the message to the client that created the
    // window, which is this process.
    xcb_send_event(c, 0, m.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
    // Without the flush the marker could sit in the output buffer while the wait runs out.
    xcb_flush(c);
    // A late marker from an earlier call that timed out does not end this wait: 4 returning while
    // 5 is awaited is too small.
    const auto result = condition([&] { return markers->returned >= id; },
                                  "the X server to hand back the events it had for this process", timeoutMs);
    handlePosted();
    return result;
}

testing::AssertionResult backgroundWorkDone(int timeoutMs) {
    // A job's answer on the main queue may hand out more work: idle twice over, with the answers between.
    for (int round = 0; round < 2; ++round) {
        // If a first job's answer starts a second job, handlePosted() in round one starts it and
        // round two waits for it. Each round has the full time-out of its own.
        auto idle = condition(Dispatch::backgroundIdle, "the background work to finish", timeoutMs);
        if (!idle) return idle;
        handlePosted();
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult keyboardFocus(QWidget* window, int timeoutMs) {
    // The event loop may delete the window during the wait. The QPointer then turns null and the
    // condition stays false instead of touching freed memory.
    QPointer<QWidget> w(window);
    if (!w) return testing::AssertionFailure() << "no window to wait for";
    xcb_connection_t* c = connection();
    const auto serverFocus = [&]() -> xcb_window_t {
        std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> reply(
            xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &std::free);
        return reply ? reply->focus : xcb_window_t(XCB_NONE);
    };
    // Taken now, as the message may be needed after the window is gone.
    const QString name = QString::fromLatin1(w->metaObject()->className());
    return condition(
        [&] {
            if (!w || !w->isVisible() || !w->windowHandle() || !xEventsHandled(timeoutMs)) return false;
            const bool qt = QGuiApplication::focusWindow() == w->windowHandle();
            // Qt learns of a focus change from an event, the server decides it. Both must agree,
            // so that keys sent through the server reach the window and Qt passes them on. Without
            // X, Qt's word is enough.
            return qt && (!c || serverFocus() == xcb_window_t(w->winId()));
        },
        "\"" + name + "\" to have the keyboard", timeoutMs);
}

// Goes through three stages, each with its own time-out: exposed, taken over by the window
// manager, and at rest. Without X the first is enough.
testing::AssertionResult windowSettled(QWidget* window, int timeoutMs) {
    QPointer<QWidget> w(window);
    if (!w) return testing::AssertionFailure() << "no window to wait for";
    const QString name = w->windowTitle().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                    : w->windowTitle();
    auto shown = condition(
        [&] { return w && w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed(); },
        "\"" + name + "\" to be shown and exposed", timeoutMs);
    if (!shown) return shown;
    xcb_connection_t* c = connection();
    if (!c) return testing::AssertionSuccess();
    const Qt::WindowType type = w->windowType();
    // Windows that bypass the window manager do not get WM_STATE from it, so waiting for that
    // property would only time out.
    const bool managed = !(w->windowFlags() & Qt::X11BypassWindowManagerHint) && type != Qt::Popup &&
                         type != Qt::ToolTip && type != Qt::SplashScreen;
    if (managed) {
        static const xcb_atom_t wmState = atom(c, "WM_STATE");
        auto framed = condition([&] { return w && hasProperty(c, xcb_window_t(w->winId()), wmState); },
                                "the window manager to manage \"" + name + "\"", timeoutMs);
        if (!framed) return framed;
    }
    // Placed: the server has the size the widget has, and the frame stays where it is over two round trips.
    QRect last = w->frameGeometry();
    // Counts checks in a row with an unchanged frame and the right size. Two quiet checks give 1,
    // then 2 and end the wait; a move in between sets it back to 0.
    int still = 0;
    return condition(
        [&] {
            if (!w || !xEventsHandled(timeoutMs)) return false;
            const QRect now = w->frameGeometry();
            // The server counts device pixels and the widget logical ones: 400x300 at a ratio of 2
            // must be 800x600 on the server.
            const bool applied = serverSize(c, xcb_window_t(w->winId())) == w->size() * w->devicePixelRatio();
            still = now == last && applied ? still + 1 : 0;
            last = now;
            return still >= 2;
        },
        "\"" + name + "\" to stop moving", timeoutMs)
        << " (widget " << (w ? w->width() : 0) << "x" << (w ? w->height() : 0) << ", server "
        << (w ? serverSize(c, xcb_window_t(w->winId())).width() : 0) << "x"
        << (w ? serverSize(c, xcb_window_t(w->winId())).height() : 0) << ")";
}

testing::AssertionResult painted(QWidget* widget, int timeoutMs) {
    QPointer<QWidget> w(widget);
    if (!w) return testing::AssertionFailure() << "no widget to wait for";
    struct Counter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++paints;
            // Only counts; the paint event goes on to the widget.
            return false;
        }
    } counter;
    // The widget or what it holds: a parent that its children cover may paint nothing itself.
    QList<QPointer<QWidget>> watched{w};
    for (QWidget* child : w->findChildren<QWidget*>())
        watched.append(child);
    // The filters are in place before update() asks for a frame, so a paint from before this call
    // cannot satisfy the wait.
    for (QWidget* each : watched)
        each->installEventFilter(&counter);
    w->update();
    auto result = condition([&] { return counter.paints > 0; }, "a frame painted", timeoutMs);
    for (QWidget* each : watched)
        if (each) each->removeEventFilter(&counter);
    if (!result) return result;
    // The server handles a connection's requests in order, so those sent ahead of the marker are
    // done when it returns.
    return xEventsHandled(timeoutMs);
}

testing::AssertionResult clipboardHas(const QString& mime, int timeoutMs) {
    return condition(
        [&] {
            // Fetched anew at each check, because the data object can be replaced when the
            // clipboard changes; null counts as not there yet.
            const QMimeData* data = QGuiApplication::clipboard()->mimeData();
            return data && data->hasFormat(mime);
        },
        "the clipboard to offer " + mime, timeoutMs);
}

} // namespace WaitFor
