#include "app/App.h"

#include "app/AppDelegate.h"
#include "app/AppLogic.h"
#include "app/AppMenu.h"
#include "app/AppLibraryHost.h"
#include "app/AppPinHost.h"
#include "app/AppPrefHost.h"
#include "app/CaptureCommands.h"
#include "app/DeepLinkHandler.h"
#include "app/HotkeyManager.h"
#include "app/HubParts.h"
#include "app/ImageCommands.h"
#include "app/LibraryShots.h"
#include "app/OcrCommands.h"
#include "app/StatusMenu.h"
#include "app/ToolIcons.h"
#include "app/UploadCommands.h"
#include "capture/ScrollCapturer.h"
#include "capture/Wallpaper.h"
#include "document/BackdropBackground.h"
#include "editor/MainWindowController.h"
#include "export/PinCommands.h"
#include "platform/Hotkeys.h"
#include "platform/TextRecognizer.h"
#include "preferences/PrefWindowController.h"
#include "preferences/UpdateDownload.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <utility>

App::App(Services services)
    : services_(std::move(services)), pinHost_(std::make_unique<AppPinHost>(*this)),
      libraryHost_(std::make_unique<AppLibraryHost>(*this)),
      parts_(std::make_unique<HubParts>(*pinHost_)), logic_(std::make_unique<AppLogic>(*this)),
      capture_(std::make_unique<CaptureCommands>(*this)), ocr_(std::make_unique<OcrCommands>(*this)),
      deepLinks_(std::make_unique<DeepLinkHandler>(*this)), statusMenu_(std::make_unique<StatusMenu>(*this)),
      delegate_(std::make_unique<AppDelegate>(*this)), hotkeys_(std::make_unique<HotkeyManager>(*this)),
      menu_(std::make_unique<AppMenu>(*this)), images_(std::make_unique<ImageCommands>(*this)),
      uploads_(std::make_unique<UploadCommands>(*this)) {
    // What the tray's icon shows: a capture done without a window, recognition at work and its end.
    StatusMenu* tray = statusMenu_.get();
    connect(capture_.get(), &CaptureCommands::handedOverQuietly, tray, &StatusMenu::flashSuccess);
    connect(ocr_.get(), &OcrCommands::started, tray, &StatusMenu::animateProgress);
    connect(ocr_.get(), &OcrCommands::recognized, tray, [tray] { tray->flashSuccess(); });
    connect(ocr_.get(), &OcrCommands::nothingRecognized, tray, &StatusMenu::stopProgress);
    // The backdrop's image kind shows the desktop picture, which the capture room finds.
    BackdropBackground::setWallpaperSource({[](int screen) { return rootWallpaper(screen); },
                                            [](int screen) { return wallpaperFile(screen); }});
    // What the editor saves into the library's folder is indexed off the GUI thread.
    // The library window shows each one once it is in; the worker hands that to the GUI thread (the
    // application object outlives the workers, which its parts wait for).
    LibraryShots::follow(logic_->exportCommands(), *parts_, this, [this] {
        QMetaObject::invokeMethod(
            this, [this] { if (statusMenu_) statusMenu_->reloadLibraryGallery(); }, Qt::QueuedConnection);
    });
    // Uploads: busy while one runs, success or back to normal at its end; the companion's callbacks.
    UploadCommands* uploads = uploads_.get();
    connect(uploads, &UploadCommands::progressStarted, tray, &StatusMenu::animateProgress);
    connect(uploads, &UploadCommands::succeeded, tray, [tray] { tray->flashSuccess(); });
    connect(uploads, &UploadCommands::failed, tray, &StatusMenu::stopProgress);
    deepLinks_->setUploader(
        uploads, [uploads](const QString& command) { return uploads->acceptsUploaderCallback(command); },
        [uploads](const QString& command, const std::optional<QString>& value) {
            uploads->handleUploaderCallback(command, value);
        });
    // The editor leaves the screen while an update downloads.
    connect(&parts_->updateDownload(), &UpdateDownload::hideAppRequested, logic_.get(), &AppLogic::hideApp);
    // Notices that point to a setting open its pane.
    connect(&parts_->scrolling(), &ScrollCapturer::preferencesRequested, this,
            [this](const QString& tab) { menu_->openPreferences(tab); });
}

App::~App() {
    // The windows first: closing them may still ask the parts (a hide, a last drag).
    logic_->closeWindows();
    preferences_.reset();
    // Open pins end with the program, at once: none may outlive the document its host hands it.
    parts_->pins().closeAll();
    uploads_.reset();
    images_.reset();
    menu_.reset();
    hotkeys_.reset();
    delegate_.reset();
    statusMenu_.reset();
    deepLinks_.reset();
    ocr_.reset();
    capture_.reset();
    logic_.reset();
    parts_.reset();
    libraryHost_.reset();
    pinHost_.reset();
}

void App::launch(const QStringList& arguments) {
    if (finishing_ || launched_) return;
    finishing_ = true;
    waitingArguments_ += arguments;
    delegate_->applicationWillFinishLaunching();
    // Nothing the icon does not need comes before it: the editor window alone is a good part of the
    // start-up's time.
    statusMenu_->setupStatusItem();
    whenTrayIconShown([self = QPointer(this)] {
        if (self) self->finishLaunch();
    });
}

void App::finishLaunch() {
    ToolIcons::registerAll();
    // The editor window of the hub's document; the hub connects its requests to its commands.
    MainWindowController* editor = logic_->createMainWindow();
    // The application menu lives in the editor window's menu bar.
    menu_->attach(editor);
    delegate_->applicationDidFinishLaunching();
    // The library's records load in the background, after the icon and the editor are there (the library
    // window, when the tray made one just now, has started that load already).
    if (!statusMenu_->libController()) parts_->loadLibrary();
    launched_ = true;
    Q_EMIT launchFinished();
    delegate_->handleArguments(std::exchange(waitingArguments_, {}));
}

void App::handleArguments(const QStringList& arguments) {
    if (!launched_) {
        waitingArguments_ += arguments;
        return;
    }
    delegate_->handleArguments(arguments);
}

namespace {

// Qt's own window for a status icon the tray embeds (XEmbed); none where the icon goes over D-Bus.
bool isTrayIconWindow(const QObject* object) {
    return object->isWidgetType() && object->inherits("QSystemTrayIconSys");
}

// Watches the application's events for the tray icon window's first paint.
class TrayIconPaintWatch : public QObject {
public:
    explicit TrayIconPaintWatch(std::function<void()> then) : then_(std::move(then)) {
        qApp->installEventFilter(this);
        // A tray that never embeds the icon (it went away, or takes long) holds the launch no longer.
        QTimer::singleShot(500, this, [this] { done(); });
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && isTrayIconWindow(watched))
            // After the paint has reached the screen: the next turn of the event loop.
            QTimer::singleShot(0, this, [this] { done(); });
        return false;
    }

private:
    void done() {
        if (!then_) return;
        qApp->removeEventFilter(this);
        auto then = std::exchange(then_, {});
        deleteLater();
        then();
    }
    std::function<void()> then_;
};

} // namespace

void App::whenTrayIconShown(std::function<void()> then) {
    const QSystemTrayIcon* icon = statusMenu_->trayIcon();
    bool embedded = false;
    for (const QWidget* w : QApplication::topLevelWidgets())
        embedded = embedded || isTrayIconWindow(w);
    if (!icon || !icon->isVisible() || !embedded || !QSystemTrayIcon::isSystemTrayAvailable()) {
        QTimer::singleShot(0, this, std::move(then));
        return;
    }
    auto* watch = new TrayIconPaintWatch(std::move(then));
    watch->setParent(this);
}

PrefWindowController& App::preferences() {
    if (!preferences_) {
        prefHost_ = std::make_unique<AppPrefHost>(*this);
        preferences_ = std::make_unique<PrefWindowController>(PrefWindowController::Needs{
            *prefHost_, Hotkeys::shared(), HotkeyName::all(), TextRecognizer::installedLanguages()});
    }
    return *preferences_;
}
