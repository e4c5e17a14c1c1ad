#pragma once
// The application object, made once in main() after the single-instance check (and by each test that
// needs the hub). It owns the hub's parts and hands each this object, which the part keeps as app_; the
// parts tell what happened through signals that App connects. Process-wide services (Settings, Secrets,
// Telemetry, Notifier, Reporter, Dispatch, Hotkeys, the platform backends) keep their shared().
//
// The parts are made in the order of the members below and go in reverse, after the windows: nothing a
// part connected outlives it, and no window asks a part already gone.
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class AppDelegate;
class AppLibraryHost;
class AppLogic;
class AppMenu;
class AppPinHost;
class AppPrefHost;
class CaptureCommands;
class DeepLinkHandler;
class HubParts;
class HotkeyManager;
class ImageCommands;
class MainWindowController;
class OcrCommands;
class PrefWindowController;
class StatusMenu;
class UploadCommands;
class QWidget;

class App : public QObject {
    Q_OBJECT
public:
    // What parts outside the app room provide (none at the moment: the preferences window is the app's own
    // part, see preferences()).
    struct Services {};

    explicit App(Services services = {});
    ~App() override;
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // The launch after the single-instance check. The status item's icon comes first; once it is on the
    // screen (or at once where the desktop draws it itself), the editor window with its menus, the tray's
    // menu, the hotkeys and the capture tools are made, then the arguments are handled.
    void launch(const QStringList& arguments = {});
    // Whether the launch has ended: the editor window exists and the hotkeys are set.
    bool launched() const { return launched_; }
    // Deep links and files from a later start; those that come before the launch has ended wait for it.
    void handleArguments(const QStringList& arguments);

Q_SIGNALS:
    void launchFinished();

public:

    // The parts from the rooms below: pins, thumbnail cache, capture record, scrolling capture, updater.
    HubParts& parts() { return *parts_; }
    AppLogic& logic() { return *logic_; }
    CaptureCommands& capture() { return *capture_; }
    OcrCommands& ocr() { return *ocr_; }
    DeepLinkHandler& deepLinks() { return *deepLinks_; }
    StatusMenu& statusMenu() { return *statusMenu_; }
    AppDelegate& delegate() { return *delegate_; }
    HotkeyManager& hotkeys() { return *hotkeys_; }
    AppMenu& menu() { return *menu_; }
    ImageCommands& images() { return *images_; }
    UploadCommands& uploads() { return *uploads_; }
    const Services& services() const { return services_; }
    // The preferences window, made on first use and kept for the run.
    PrefWindowController& preferences();
    // What the library window's file actions and capture tools ask of the hub.
    AppLibraryHost& libraryHost() { return *libraryHost_; }

private:
    void finishLaunch();
    // Runs then once the status item's icon has been painted; at once when this desktop has no such
    // window of ours to paint (no tray, the icon hidden, or the tray drawn by the desktop over D-Bus).
    void whenTrayIconShown(std::function<void()> then);

    bool launched_ = false;
    bool finishing_ = false;
    QStringList waitingArguments_;
    Services services_;
    // The pin host only keeps this object; the parts are made before the hub, which uses them.
    std::unique_ptr<AppPinHost> pinHost_;
    std::unique_ptr<AppLibraryHost> libraryHost_;
    std::unique_ptr<HubParts> parts_;
    std::unique_ptr<AppLogic> logic_;
    std::unique_ptr<CaptureCommands> capture_;
    std::unique_ptr<OcrCommands> ocr_;
    std::unique_ptr<DeepLinkHandler> deepLinks_;
    std::unique_ptr<StatusMenu> statusMenu_;
    std::unique_ptr<AppDelegate> delegate_;
    std::unique_ptr<HotkeyManager> hotkeys_;
    std::unique_ptr<AppMenu> menu_;
    std::unique_ptr<ImageCommands> images_;
    std::unique_ptr<UploadCommands> uploads_;
    std::unique_ptr<AppPrefHost> prefHost_;
    std::unique_ptr<PrefWindowController> preferences_;
};
