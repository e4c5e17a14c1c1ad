/*
 * Picks the X11 or the null set of backends for the session and serves it through four accessors.
 * Whichever entry point comes first runs the selection once: it reads the session, chooses a kind,
 * makes that kind's objects and fills the slots. Later calls just load a pointer from its slot.
 * Installed puts other backends into the slots for its own lifetime and then restores the earlier
 * ones.
 */
#include "platform/PlatformBackends.h"

#include "platform/NullDesktopIntegration.h"
#include "platform/NullGlobalShortcuts.h"
#include "platform/NullScreenGrabber.h"
#include "platform/NullWindowList.h"
#include "platform/X11DesktopIntegration.h"
#include "platform/X11GlobalShortcuts.h"
#include "platform/X11ScreenGrabber.h"
#include "platform/X11WindowList.h"

#include <QGuiApplication>

#include <atomic>
#include <mutex>

namespace {

// Read from worker threads too (grabs); written on the GUI thread at start-up and by tests.
std::atomic<ScreenGrabber*> grabberNow{nullptr};
// The slots are null until the selection has run, and they own nothing.
std::atomic<WindowList*> windowsNow{nullptr};
std::atomic<GlobalShortcuts*> shortcutsNow{nullptr};
std::atomic<DesktopIntegration*> desktopNow{nullptr};
// Installed leaves this alone, so select() keeps reporting the kind chosen for the session.
std::atomic<PlatformBackends::Kind> chosen{PlatformBackends::Kind::null};
std::once_flag selection;

void selectOnce() {
    // A second thread arriving meanwhile waits here until the slots are filled. Nothing inside may
    // call an accessor, since that would enter the same call_once again and never return.
    std::call_once(selection, [] {
        const PlatformBackends::Session session = PlatformBackends::currentSession();
        const QString asked = session.override.trimmed().toLower();
        if (!asked.isEmpty() && asked != "x11" && asked != "null")
            qWarning("GLIMRA_PLATFORM=%s is neither x11 nor null; going by the session", qPrintable(asked));
        const PlatformBackends::Kind kind = PlatformBackends::choose(session);
        const PlatformBackends::Set set = PlatformBackends::backendsOf(kind);
        chosen = kind;
        grabberNow = set.grabber;
        windowsNow = set.windows;
        shortcutsNow = set.shortcuts;
        desktopNow = set.desktop;
    });
}

// Key events arrive on the GUI thread, whichever thread first asked for a backend.
template <typename T> T* onGuiThread(T* object) {
    // moveToThread has to be called from the object's own thread, so this must run where the
    // object was just made. Without an application object it stays on that thread.
    if (auto* app = QCoreApplication::instance()) object->moveToThread(app->thread());
    return object;
}

template <typename T> T& current(std::atomic<T*>& slot) {
    selectOnce();
    return *slot.load();
}

} // namespace

PlatformBackends::Session PlatformBackends::currentSession() {
    // platformName() counts only once the application object exists. A selection made earlier goes
    // by the environment, and its outcome is kept.
    return Session{qEnvironmentVariable("GLIMRA_PLATFORM"),
                   qGuiApp ? QGuiApplication::platformName() : QString(), qEnvironmentVariable("DISPLAY"),
                   qEnvironmentVariable("XDG_SESSION_TYPE")};
}

PlatformBackends::Kind PlatformBackends::choose(const Session& session) {
    // Trimmed and lowercased, so " X11 " counts as x11. An unknown word falls through to the
    // checks below.
    const QString asked = session.override.trimmed().toLower();
    if (asked == QLatin1String("x11")) return Kind::x11;
    if (asked == QLatin1String("null")) return Kind::null;
    // Once Qt is up its platform decides: our windows and key events are X11's only on xcb (XWayland
    // included), and offscreen nothing may talk to a display server.
    if (!session.qtPlatform.isEmpty())
        return session.qtPlatform == QLatin1String("xcb") ? Kind::x11 : Kind::null;
    if (session.display.isEmpty()) return Kind::null;
    // Before Qt is up, display ":0" with session type "Wayland" gives null; with "x11" or no type
    // it gives x11.
    return session.sessionType.compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0 ? Kind::null
                                                                                           : Kind::x11;
}

QString PlatformBackends::name(Kind kind) {
    return kind == Kind::x11 ? QStringLiteral("x11") : QStringLiteral("null");
}

PlatformBackends::Kind PlatformBackends::select() {
    selectOnce();
    return chosen;
}

PlatformBackends::Set PlatformBackends::backendsOf(Kind kind) {
    // The statics make a kind's objects on its first request only; later calls return the same
    // pointers. The grabber comes first because two of the others are built on it.
    if (kind == Kind::x11) {
        // Making them talks to no server: each call reaches the display when it is made.
        static auto* grabber = new X11ScreenGrabber;
        static auto* windows = new X11WindowList(*grabber);
        static auto* shortcuts = onGuiThread(new X11GlobalShortcuts);
        static auto* desktop = new X11DesktopIntegration(*grabber);
        return {grabber, windows, shortcuts, desktop};
    }
    static auto* grabber = new NullScreenGrabber;
    static auto* windows = new NullWindowList;
    static auto* shortcuts = onGuiThread(new NullGlobalShortcuts);
    static auto* desktop = new NullDesktopIntegration;
    return {grabber, windows, shortcuts, desktop};
}

ScreenGrabber& PlatformBackends::grabber() {
    return current(grabberNow);
}

WindowList& PlatformBackends::windows() {
    return current(windowsNow);
}

GlobalShortcuts& PlatformBackends::shortcuts() {
    return current(shortcutsNow);
}

DesktopIntegration& PlatformBackends::desktop() {
    return current(desktopNow);
}

PlatformBackends::Installed::Installed(const Set& backends) {
    // Selecting first matters: a first selection after the swap would overwrite the installed
    // backends.
    selectOnce();
    previous_ = {grabberNow, windowsNow, shortcutsNow, desktopNow};
    // A null member leaves its slot as it was. The slots change one by one, so another thread can
    // briefly see a mixture.
    if (backends.grabber) grabberNow = backends.grabber;
    if (backends.windows) windowsNow = backends.windows;
    if (backends.shortcuts) shortcutsNow = backends.shortcuts;
    if (backends.desktop) desktopNow = backends.desktop;
}

PlatformBackends::Installed::~Installed() {
    // Nested instances must end in reverse order, or a slot gets back a backend that an outer one
    // had already replaced.
    grabberNow = previous_.grabber;
    windowsNow = previous_.windows;
    shortcutsNow = previous_.shortcuts;
    desktopNow = previous_.desktop;
}
