#pragma once
// The desktop services that differ between display servers, picked once per process from the session:
// the X11 backends when Qt runs on xcb (or, before Qt is up, when $DISPLAY names an X session), the null
// backends otherwise. GLIMRA_PLATFORM=x11|null overrides the choice (tests, benchmarks).
//
// The backends live for the whole process. A test puts its own in place for a while with install(); what
// it leaves out stays as it was.
#include <QString>

class DesktopIntegration;
class GlobalShortcuts;
class ScreenGrabber;
class WindowList;

class PlatformBackends {
public:
    enum class Kind { x11, null };

    // What the choice is made from.
    struct Session {
        QString override;    // GLIMRA_PLATFORM
        QString qtPlatform;  // QGuiApplication::platformName(); empty before Qt is up
        QString display;     // DISPLAY
        QString sessionType; // XDG_SESSION_TYPE
    };
    static Session currentSession();
    static Kind choose(const Session& session);
    static QString name(Kind kind);

    // Picks the backends for the current session, once: later calls keep the first choice. The first use
    // of a backend picks them too.
    static Kind select();

    static ScreenGrabber& grabber();
    static WindowList& windows();
    static GlobalShortcuts& shortcuts();
    static DesktopIntegration& desktop();

    struct Set {
        ScreenGrabber* grabber = nullptr;
        WindowList* windows = nullptr;
        GlobalShortcuts* shortcuts = nullptr;
        DesktopIntegration* desktop = nullptr;
    };
    // The process's own backends of a kind (made on first use, never destroyed).
    static Set backendsOf(Kind kind);

    // Puts the given backends in place until it goes out of scope; null members keep the current ones.
    class [[nodiscard]] Installed {
    public:
        explicit Installed(const Set& backends);
        ~Installed();
        Installed(const Installed&) = delete;
        Installed& operator=(const Installed&) = delete;

    private:
        Set previous_;
    };
    static Installed install(const Set& backends) { return Installed(backends); }
};
