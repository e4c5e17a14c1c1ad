#include "app/AppLogic.h"

#include "analysis/PixelMagicOcr.h"
#include "app/App.h"
#include "app/AppMenu.h"
#include "app/AppPinHost.h"
#include "app/CaptureCommands.h"
#include "app/DeepLinkHandler.h"
#include "app/HubHooks.h"
#include "app/HubParts.h"
#include "app/ImageCommands.h"
#include "app/OcrCommands.h"
#include "app/StatusMenu.h"
#include "app/UploadCommands.h"
#include "capture/Capturer.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "core/TimingProbes.h"
#include "document/BuiltKinds.h"
#include "document/Document.h"
#include "document/ObjImage.h"
#include "editor/BackdropImages.h"
#include "editor/BackdropViewController.h"
#include "editor/EditorSession.h"
#include "editor/MainWindowController.h"
#include "editor/ShotView.h"
#include "editor/ViewController.h"
#include "export/ExportCommands.h"
#include "export/Exporter.h"
#include "export/FileDraggOut.h"
#include "export/GifWriter.h"
#include "export/PinCommands.h"
#include "export/PreviewWindowController.h"
#include "platform/ActivationPolicy.h"
#include "platform/Appearance.h"
#include "platform/Defaults.h"
#include "platform/Dispatch.h"
#include "platform/TextRecognizer.h"
#include "platform/WindowActivation.h"
#include "preferences/Announcer.h"
#include "preferences/Updater.h"
#include "ui/CtrlDragOut.h"
#include "ui/CtrlHelper.h"
#include "ui/NotificationView.h"
#include "ui/Notifier.h"
#include "ui/WinNotifier.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImageReader>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTextBoundaryFinder>
#include <QThread>
#include <QUrl>
#include <QWindow>

#include <cmath>

#include <malloc.h>

namespace {

// The screen the user works on: the one of the active window, else the primary one.
QScreen* mainScreen() {
    if (QWidget* active = QApplication::activeWindow()) {
        if (QScreen* s = active->screen()) return s;
    }
    return QGuiApplication::primaryScreen();
}

// Reads a file through once, so that its pages stay in the system's file cache; none of it is kept here.
void readThrough(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return;
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    while (file.read(chunk.data(), chunk.size()) > 0) {
    }
}

} // namespace

// Image-sized blocks straight from the system and back to it the moment they are freed. The C library's
// own threshold rises to the largest block freed so far (up to 32 MiB, above a 4K screenshot), so after the
// first capture its images came from the heap, and what a later capture freed there stayed with the
// process in pieces. Few arenas: each worker thread's arena kept memory of its own while the tray idled.
// A fixed trim threshold: the C library raises its own with the largest block freed before these settings
// (to tens of MiB), and malloc_trim() never shortens a worker's arena, so the PNG encoder's band buffers
// (about one screenshot, freed on the export worker after the hide's trim) stayed resident for cycles.
void AppLogic::imageBuffersFromTheSystem() {
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 20);
    mallopt(M_ARENA_MAX, 4);
}

AppLogic::AppLogic(App& app)
    : app_(app), doc_(std::make_unique<Document>()),
      exportCommands_(std::make_unique<ExportCommands>(*this)) {
    imageBuffersFromTheSystem();
    registerBuiltKinds();
    Telemetry::shared().event("launch", {{"screens", int(QGuiApplication::screens().size())}});
    checkVersion(Telemetry::shared().vc());
    connectUpdates();
    Exporter::cleanTempFolder();
    Exporter::sweepSaveFolder();
    // A save or copy hides the editor first and encodes afterwards on a worker; at 4K that outlasts the
    // hide's trim, and the encoder's freed buffers (24 MiB) would wait in the heap for the next hide.
    QObject::connect(exportCommands_.get(), &ExportCommands::workFinished, exportCommands_.get(), [this] {
        if (!editorShown()) returnFreedMemorySoon();
    });

    // Notices placed right after a hide go to the screen the editor was on.
    Notifier::shared().setLastActive(
        doc_.get(), [this] { return lastActiveTime_; }, [this] { return lastActiveScreen_.data(); });
}

AppLogic::~AppLogic() {
    closeWindows();
    // Workers that read the document or report here end before it goes; they are short.
    while (workers_->load() > 0)
        QThread::msleep(1);
}

void AppLogic::closeWindows() {
    delete wcPreview_.data();
    delete winMain_.data();
}

bool AppLogic::editorShown() const {
    return winMain_ && winMain_->isVisible();
}

void AppLogic::runTracked(std::function<void()> job, int priority) {
    ++*workers_;
    Dispatch::background(
        [job = std::move(job), workers = workers_] {
            job();
            --*workers;
        },
        Dispatch::Priority(priority));
}

void AppLogic::ensurePixelDataSoon() {
    QTimer::singleShot(100, this, [this] {
        runTracked([doc = doc_.get()] { doc->ensurePixelData(); }, int(Dispatch::Priority::UserInitiated));
    });
}

MainWindowController* AppLogic::createMainWindow() {
    if (MainWindowController* existing = mainWindow()) return existing;
    auto* window = new MainWindowController(*doc_, nullptr, app_.parts().updater().canAutoupdate());
    winMain_ = window;
    QObject::connect(window, &MainWindowController::updateRequested, window,
                     [this] { startUpdate("toolbar"); });
    ObjImage::saveGIFHook.set(window, [this](const QImage& overlay, const QImage& screenshot) {
        GifWriter::saveGIF(*this, exportCommands(), *doc_, overlay, screenshot, 40,
                           GifWriter::defaultFolder());
    });
    // Every drag-out (the handles, the thumbnail's picture) writes the file and drags it from here.
    CtrlDragOut::initiateHook.set(window, [this](QWidget* view, QPoint pos) {
        return FileDraggOut::initiate(view, pos, *doc_, *this);
    });
    QObject::connect(&window->session(), &EditorSession::dragOutRequested, window, [this, window] {
        ShotView* canvas = window->viewController ? window->viewController->shotView : nullptr;
        if (canvas) FileDraggOut::initiate(canvas, canvas->mapFromGlobal(QCursor::pos()), *doc_, *this);
    });
    app_.images().connectSelection(window);
    using Action = MainWindowController::ExportAction;
    using Tool = MainWindowController::ToolCommand;
    using Hide = MainWindowController::HideReason;
    QObject::connect(window, &MainWindowController::exportRequested, window, [this](Action action) {
        switch (action) {
        case Action::Copy:
            exportCommands().copyImage(*doc_, false, false);
            break;
        case Action::Save:
            exportCommands().saveImage(*doc_, false, false);
            break;
        case Action::Pin:
            app_.parts().pins().pinImage();
            break;
        case Action::Upload:
            app_.uploads().uploadImage();
            break;
        }
    });
    QObject::connect(window, &MainWindowController::toolCommandRequested, window, [this](Tool command) {
        switch (command) {
        case Tool::AddCapture:
            app_.capture().addCapture();
            break;
        case Tool::Backdrop:
            toggleBackdrop("toolbar");
            break;
        }
    });
    QObject::connect(window, &MainWindowController::hideRequested, window, [this](Hide reason) {
        if (reason == Hide::StartAtLogin && winPreferences_ && winPreferences_->isVisible()) return;
        hideApp();
    });
    // A hide asked for in full screen waits for the window to leave it.
    QObject::connect(window, &MainWindowController::exitedFullScreen, window, [this] {
        if (!hideWhenExitFS_) return;
        hideWhenExitFS_ = false;
        hideApp();
    });
    QObject::connect(window->viewController->shotView, &ShotView::imageDropped, window,
                     [this](const QString& path, QPointF canvasPoint) {
                         return app_.capture().droppedImageAt(path, canvasPoint);
                     });
    if (BackdropViewController* panel = window->viewController->backdropViewController)
        QObject::connect(panel->images, &BackdropImages::chooseImageRequested, window,
                         [this, panel] { chooseBackdropImage(*panel); });
    QObject::connect(window->viewController, &ViewController::resizeRequested, window,
                     [this](QSize size) { resizeScreenshot(size); });
    QObject::connect(window->viewController, &ViewController::setupHotkeysRequested, window,
                     [this] { app_.menu().openPreferences("hotkeys"); });
    connectKeyRequests(window);
    // The Upload control shows while an upload mode is set, whoever sets it.
    QObject::connect(&Settings::shared().changes(), &SettingsSignals::changed, window, [window](const QString& key) {
        if (key == "uploadMode") window->setupExportButtons();
    });
    return window;
}

void AppLogic::connectKeyRequests(MainWindowController* window) {
    HandlerRequests& keys = window->session().handlers.requests;
    QObject::connect(&keys, &HandlerRequests::copyImage, window, [this](bool selection, bool dontHide) {
        exportCommands().copyImage(*doc_, selection, dontHide);
    });
    QObject::connect(&keys, &HandlerRequests::saveImage, window, [this](bool quiet, bool dontHide) {
        exportCommands().saveImage(*doc_, quiet, dontHide);
    });
    QObject::connect(&keys, &HandlerRequests::hideApp, window, [this] { hideApp(); });
    QObject::connect(&keys, &HandlerRequests::confirmQuit, window,
                     [this](const QString& m) { confirmQuit(m); });
    QObject::connect(&keys, &HandlerRequests::addCapture, window, [this] { app_.capture().addCapture(); });
    QObject::connect(&keys, &HandlerRequests::copyTextWithNotice, window,
                     [this](const QString& text, const QString& title, const QString& message,
                            const QColor& c) { copyTextWithNotice(text, title, message, c); });
    QObject::connect(&keys, &HandlerRequests::uploadImage, window, [this] { app_.uploads().uploadImage(); });
    QObject::connect(&keys, &HandlerRequests::pinImage, window, [this] { app_.parts().pins().pinImage(); });
    QObject::connect(&keys, &HandlerRequests::recognizeText, window, [this] { app_.ocr().ocrSelection(); });
    QObject::connect(&keys, &HandlerRequests::toggleBackdrop, window,
                     [this](const QString& method) { toggleBackdrop(method); });
    // An image object is copied as PNG, encoded off the GUI thread by the exporter.
    ObjectKeys::imageCopier.set(
        window, [](const QImage& image, double dpr) { Exporter::copyToClipboard(image, dpr); });
}

void AppLogic::toggleBackdrop(const QString& method) {
    if (doc_->metadata.value("backdropApplied") == "true") {
        Notifier::shared().showResult("Window already has backdrop",
                                      "Change window capture setting to \"Transparent\", and take another screenshot.",
                                      std::nullopt, "Settings", [this] { app_.menu().openPreferences("general"); });
        Telemetry::shared().event("backdrop:denied", {{"error", "Window with embedded background"}});
    } else if (doc_->backdrop.switchOn(method) == Backdrop::SwitchOn::TooLarge) {
        Notifier::shared().show("The image is too large", "Crop or resize to 15 megapixel first", std::nullopt,
                                QString(), true, 5);
        QApplication::beep();
    }
    if (MainWindowController* window = mainWindow()) window->session().status.selectCropTool();
}

void AppLogic::resizeScreenshot(QSize size) {
    const auto failed = [](const QString& title, const QString& message) {
        Notifier::shared().show(title, message, std::nullopt, QString(), true, 5);
        QApplication::beep();
    };
    const std::optional<QImage> img = Exporter::compileImage(*doc_, false);
    if (!img || img->isNull()) {
        failed("Error", "No image to resize");
        return;
    }
    const QImage resized = Exporter::resize(*img, size.width(), size.height());
    if (resized.isNull() || !loadImage(resized, true)) {
        failed("Something went wrong", "Not sure what though");
        return;
    }
    Telemetry::shared().event("resizeImage",
                              {{"scale", std::round(double(size.width()) * 100 / img->width()) / 100},
                               {"width", resized.width()},
                               {"height", resized.height()}});
}

MainWindowController* AppLogic::mainWindow() const {
    return qobject_cast<MainWindowController*>(winMain_.data());
}

bool AppLogic::loadImage(const QImage& image, bool soft) {
    return app_.capture().loadImage(image, soft);
}

EditorSession* AppLogic::session() const {
    MainWindowController* w = mainWindow();
    return w ? &w->session() : nullptr;
}

// --- Bringing forward and hiding
// ----------------------------------------------------------------------------

void AppLogic::activate(bool /*mayShowEditor*/) {
    Notifier::shared().hideNow();
    app_.parts().updater().scheduleCheck();
    // Moving the window to the desktop the user is on needs nothing here: a window shown again appears on
    // the current desktop.
    if (Settings::shared().showDockIcon() != kShowDockIconNever)
        ActivationPolicy::set(ActivationPolicy::Policy::Regular);
    if (winMain_) {
        winMain_->show();
        winMain_->raise();
        winMain_->activateWindow();
    }
    QTimer::singleShot(5, this, [this] { finishActivation(); });
}

void AppLogic::finishActivation() {
    // Without a window there is nothing to bring forward: an application is active here only through one.
    if (winMain_ && !WindowActivation::applicationIsActive()) {
        winMain_->activateWindow();
        QTimer::singleShot(10, this, [this] { activationReopenPing(winMain_); });
    }
    centerMainWindow();
    if (winMain_ && !winMain_->isActiveWindow()) {
        winMain_->setWindowOpacity(1.0);
        winMain_->show();
        winMain_->raise();
        winMain_->activateWindow();
    }
    QTimer::singleShot(20, this, [this] {
        if (winMain_) winMain_->activateWindow();
    });
    // Panels left open when the editor went away do not come back with it.
    if (MainWindowController* window = mainWindow()) {
        window->viewController->hideHelpers();
        if (CtrlHelper* tooltip = window->viewController->ctrlHelperTooltip) tooltip->hide();
    }
    const QWidgetList tops = QApplication::topLevelWidgets();
    const bool dark = Appearance::isDark(tops.isEmpty() ? nullptr : tops.first());
    Telemetry::shared().event("show", {{"darkMode", dark}});
    if (MainWindowController* window = mainWindow()) app_.parts().psa().show(window->viewController);
}

void activationReopenPing(QWidget* window) {
    if (WindowActivation::applicationIsActive()) return;
    Telemetry::shared().oops("activate(mayShowEditor:)", "App activation: LS reopen ping");
    // Ask again, the ordinary way, before going to the window manager directly.
    if (window && window->windowHandle()) window->windowHandle()->requestActivate();
    QTimer::singleShot(10, qApp, [w = QPointer<QWidget>(window)] { activationFrontmostFallback(w); });
}

void activationFrontmostFallback(QWidget* window) {
    if (WindowActivation::applicationIsActive()) return;
    if (WindowActivation::forceActivate(window)) {
        Telemetry::shared().oops("activate(mayShowEditor:)",
                                 "App activation: going AXUIElementSetAttributeValue");
    } else {
        Telemetry::shared().oops("activate(mayShowEditor:)",
                                 "App activation: AXIsProcessTrusted() failed, options exhausted");
    }
    // The window manager answers asynchronously: look a moment later.
    Dispatch::after(0.1, [] {
        if (!WindowActivation::applicationIsActive())
            Telemetry::shared().oops("activate(mayShowEditor:)", "App activation: nothing helped : (");
    });
}

void scheduleFrontmostFallback(QWidget* window) {
    if (!WindowActivation::applicationIsActive())
        QTimer::singleShot(10, qApp, [w = QPointer<QWidget>(window)] { activationFrontmostFallback(w); });
}

void AppLogic::hideApp() {
    if (!winMain_) return;
    if (winMain_->isFullScreen()) {
        // The editor finishes the hide once the window has left full screen.
        hideWhenExitFS_ = true;
        winMain_->showNormal();
        return;
    }
    if (wcPreview_) wcPreview_->close();
    lastActiveTime_ = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    lastActiveScreen_ = winMain_->screen();
    winMain_->hide();
    if (MainWindowController* window = mainWindow()) {
        ViewController* view = window->viewController;
        if (view->ctrlHelperTooltip) view->ctrlHelperTooltip->hide();
        if (view->backdropView) view->backdropView->hideNow();
    }
    Telemetry::shared().event("hide");
    // What the hidden editor let go of goes back to the system: after the first capture that is tens of
    // MiB of the C library's heap, which would otherwise sit beside the next capture's images.
    returnFreedMemorySoon();
    if (winPreferences_ && winPreferences_->isVisible()) return;
    ActivationPolicy::set(ActivationPolicy::Policy::Accessory);
}

void AppLogic::returnFreedMemorySoon() {
    Dispatch::after(0.1, [] { Dispatch::background([] { malloc_trim(0); }, Dispatch::Priority::Utility); });
}

PreviewWindowController* AppLogic::previewWindow() const {
    return qobject_cast<PreviewWindowController*>(wcPreview_.data());
}

void AppLogic::showPreview(const QImage& image, const QRectF& rect) {
    PreviewWindowController* preview = previewWindow();
    if (!preview) {
        preview = new PreviewWindowController(*this);
        wcPreview_ = preview;
        using Command = PreviewWindowController::Command;
        // The thumbnail's buttons and keys run the editor's own commands on the current screenshot.
        QObject::connect(preview, &PreviewWindowController::commandRequested, preview, [this](Command c) {
            switch (c) {
            case Command::Copy:
                exportCommands().copyImage(*doc_, false, false);
                break;
            case Command::Save:
                exportCommands().saveImage(*doc_, false, false);
                break;
            case Command::SaveQuietly:
                exportCommands().saveImage(*doc_, true, false);
                break;
            case Command::SaveAs:
                exportCommands().saveImageAs(*doc_, std::nullopt, Exporter::fileName(*doc_));
                break;
            case Command::Edit:
                activate(true);
                break;
            case Command::RecognizeText:
                if (doc_->imgSource) app_.ocr().runOCR(*doc_->imgSource, {});
                break;
            case Command::Upload:
                app_.uploads().uploadImage();
                break;
            case Command::Pin:
                app_.parts().pins().pinImage();
                break;
            }
        });
    }
    if (winMain_ && !winMain_->isFullScreen()) winMain_->hide();
    if (MainWindowController* window = mainWindow()) {
        if (CtrlHelper* tooltip = window->viewController->ctrlHelperTooltip) tooltip->hide();
    }
    // The thumbnail comes forward instead of a regular application's windows.
    if (ActivationPolicy::current() == ActivationPolicy::Policy::Regular && winPreferences_)
        winPreferences_->close();
    preview->show(image, rect);
}

// --- Editor window geometry -----------------------------------------------------------------------------

QSizeF AppLogic::fitSize(QSizeF imagePixels, double dpr, std::optional<QSizeF> screenPoints,
                         bool preferLargeWindow) {
    constexpr double minWidth = 836;
    const double f = preferLargeWindow ? 0.8 : 0.5;
    double w = screenPoints ? std::max(minWidth, f * screenPoints->width()) : minWidth;
    const double h0 = screenPoints ? f * screenPoints->height() : 0;
    double h = h0 <= w * 0.5 ? w * 0.5 : h0;
    const double imageW = imagePixels.width() / dpr;
    const double imageH = imagePixels.height() / dpr;
    if (imageW < w) w = std::max(imageW, minWidth);
    if (imageH < h) h = imageH <= w * 0.5 ? w * 0.5 : imageH;
    return {w, h};
}

QPointF AppLogic::centeredOrigin(const QRectF& visible, QSizeF frameSize) {
    const double x = visible.center().x() - frameSize.width() / 2;
    // Qt's y grows downwards: lifting the window means a smaller y.
    const double y =
        visible.center().y() - frameSize.height() / 2 - (visible.height() - frameSize.height()) * 0.05;
    return {x, y};
}

void AppLogic::fitMainWindow() {
    EditorSession* editor = session();
    if (!doc_->imgSource || !editor) return;
    const double dpr = editor->framer.dpr.get();
    QScreen* screen = mainScreen();
    std::optional<QSizeF> screenSize;
    if (screen) screenSize = QSizeF(screen->geometry().size());
    const QSizeF size =
        fitSize(QSizeF(doc_->imgSource->size()), dpr, screenSize, Settings::shared().preferLargeWindow());
    centerMainWindow();
    winMain_->resize(qRound(size.width()), int(std::floor(size.height())));
    centerMainWindow();
}

void AppLogic::centerMainWindow() {
    if (!winMain_) return;
    // The screen of the latest capture, else the main one.
    QScreen* screen = app_.parts().lastCapture().screen ? app_.parts().lastCapture().screen->qscreen() : nullptr;
    if (!screen) screen = mainScreen();
    if (!screen) return;
    const QPointF origin =
        centeredOrigin(QRectF(screen->availableGeometry()), QSizeF(winMain_->frameGeometry().size()));
    winMain_->move(qRound(origin.x()), qRound(origin.y()));
}

// --- Text recognition readiness -------------------------------------------------------------------------

bool AppLogic::ensureOCRReady() {
    if (!ocrBusy_) return false;
    QString title, message, report;
    if (ocrWarmingUp_) {
        title = "OCR is not ready yet";
        message = "The first run after a system update or language change can take a minute or two. Please "
                  "try again later.";
        report = "OCR is Not Ready";
    } else {
        title = "OCR is still running";
        message = "Please wait a moment and try again";
        report = "OCR is Busy";
    }
    Notifier::shared().showResult(title, message);
    Telemetry::shared().event("alert", {{"message", report}});
    return true;
}

void AppLogic::warmupOCR() {
    if (ocrBusy_) return;
    const QStringList codes = PixelMagicOcr::recognitionLanguages(Settings::shared().primaryOCRLang());
    const QString languages = TextRecognizer::languagesFor(codes.isEmpty() ? QStringList{"en-US"} : codes);
    ocrBusy_ = true;
    ocrWarmingUp_ = true;
    runTracked(
        [this, languages] {
            timerStart("OCR_warmup");
            // The language data of the user's languages read into the system's file cache, where the first
            // recognition finds it, rather than an engine built from it: a loaded engine held about 15 MiB
            // of the idle tray's memory, against about 0.1 s that the first recognition spends building
            // one from data in memory.
            for (const QString& name : languages.split('+'))
                readThrough(TextRecognizer::dataPath() + "/" + name + ".traineddata");
            ocrWarmupDone();
        },
        int(Dispatch::Priority::Utility));
}

void AppLogic::ocrWarmupDone() {
    // Reported on the main queue: a warm-up that ends while the program quits is not recorded after "quit".
    // Queued to the hub: a hub gone meanwhile (a test's) drops it.
    QMetaObject::invokeMethod(
        this,
        [this, timer = timerText("OCR_warmup")] {
            Telemetry::shared().event("ocr:warmup", {{"timer", timer}});
            ocrBusy_ = false;
            ocrWarmingUp_ = false;
        },
        Qt::QueuedConnection);
}

// --- Folder, quit, versions -----------------------------------------------------------------------------

void AppLogic::selectDefaultFolder(std::function<void(const QString& folder)> whenReady, const QString& why,
                                   std::function<void()> whenCancelled, QObject* context) {
    // Asked again while the chooser is open (a second save), the open one comes forward.
    if (folderPanel_.bringForward()) return;
    if (ActivationPolicy::current() == ActivationPolicy::Policy::Prohibited)
        ActivationPolicy::set(ActivationPolicy::Policy::Regular);
    auto* panel = new QFileDialog;
    Exporter::prepareFolderPanel(*panel, why);
    folderPanel_.open(panel, context,
                      [this, whenReady = std::move(whenReady),
                       whenCancelled = std::move(whenCancelled)](QDialog& dialog, int result) {
                          if (result != QDialog::Accepted) {
                              if (whenCancelled) whenCancelled();
                              return;
                          }
                          const QStringList chosen = static_cast<QFileDialog&>(dialog).selectedFiles();
                          if (chosen.isEmpty() || chosen.first().isEmpty()) {
                              Telemetry::shared().oops("selectDefaultFolder(whenReady:)",
                                                       "File Open modal Result is nil");
                              if (whenCancelled) whenCancelled();
                              return;
                          }
                          const QString folder = chosen.first();
                          Settings::shared().setDefaultFolder(folder);
                          Settings::shared().setDefaultFolderURL(QUrl::fromLocalFile(folder));
                          folderWithAccessURL_ = folder;
                          const bool firstLibrary = !app_.parts().library();
                          app_.parts().openLibrary(folder);
                          // A library made for a first folder: the library window attaches to it.
                          if (firstLibrary) app_.statusMenu().connectLibrary();
                          if (whenReady) whenReady(folder);
                      });
}

void AppLogic::confirmQuit(const QString& method) {
    const Choice::CmdQAction action = Settings::shared().cmdQAction();
    if (action == Choice::CmdQAction::Quit) {
        Telemetry::shared().preset("quit", {{"method", method}});
        terminate();
        return;
    }
    if (action == Choice::CmdQAction::Close) {
        Telemetry::shared().preset("hide", {{"method", method}});
        hideApp();
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this, method] {
            showChoiceAlert(
                "Quit", "Close", "Red pill or blue pill?",
                "If you quit the app, shortcuts will stop working. If you close the window, dock icon "
                "will go away, but the app will stay in the menu bar. We will remember your choice.",
                [this, method](int answer) {
                    if (answer == 1)
                        Settings::shared().setCmdQAction(Choice::CmdQAction::Quit);
                    else if (answer == 2)
                        Settings::shared().setCmdQAction(Choice::CmdQAction::Close);
                    else
                        return;
                    confirmQuit(method);
                });
        },
        Qt::QueuedConnection);
}

void AppLogic::terminate() {
    // exit(), not quit(): quit() first asks every window to close and gives up when one stays open, and
    // the editor window answers a close by hiding, which does not always take.
    QCoreApplication::exit(0);
}

void AppLogic::checkVersion(qint64 runningCode) {
    const qint64 stored = Settings::shared().activeAppVersion();
    if (stored == runningCode) return;
    if (runningCode < stored) Telemetry::shared().event("version-downgrade", {{"oldVC", stored}});
    if (stored != 0 && stored < runningCode) {
        Telemetry::shared().event("version-upgrade", {{"oldVC", stored}});
        migrateSettings(stored);
    }
    Settings::shared().setActiveAppVersion(runningCode);
}

void AppLogic::migrateSettings(qint64 oldVersionCode) {
    if (oldVersionCode > 1080109) return;
    Settings::shared().readToken(qApp, [](const QString& token) {
        if (token.size() >= 12 && token.size() <= 24)
            Settings::shared().setUploadMode(Choice::UploadMode::Cloud);
    });
    // Deep links were once allowed by a plain setting; the permission is asked again.
    Defaults& defaults = Settings::shared().storage();
    if (defaults.entryType("allowDeeplinks") == Defaults::Type::Bool && defaults.boolForKey("allowDeeplinks"))
        defaults.removeObject("allowDeeplinks");
    Telemetry::shared().event("migration", {{"message", "Migrated from 1.8.1 #108"}});
}

// --- Small hub operations -------------------------------------------------------------------------------

void AppLogic::showFirstHideHint() {
    if (Settings::shared().everHidMainWindow()) return;
    Settings::shared().setEverHidMainWindow(true);
    // The hint tells where the app went: without a tray icon there is nothing to point at, and the hint
    // still counts as shown.
    const QSystemTrayIcon* tray = app_.statusMenu().trayIcon();
    if (!tray || !tray->isVisible()) return;
    QTimer::singleShot(100, this, [] {
        Notifier::shared().show(firstHideTitle, firstHideMessage, std::nullopt, QString(), false, 10.0);
    });
}

void AppLogic::openImageDialog() {
    // Opening a file needs the editor to show it: without its window the command is not available.
    if (!mainWindow()) {
        HubHooks::notAvailable("openImageDialog");
        return;
    }
    // One dialog at a time: asked again while it is open (a second link, the menu), it comes forward.
    if (openImagePanel_.bringForward()) return;
    if (ActivationPolicy::current() == ActivationPolicy::Policy::Prohibited)
        ActivationPolicy::set(ActivationPolicy::Policy::Regular);
    auto* panel = new QFileDialog;
    panel->setWindowTitle("Open Image");
    panel->setSizeGripEnabled(true);
    panel->setFileMode(QFileDialog::ExistingFile);
    // The types the loader reads; without any the dialog shows every file.
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << "*." + QString::fromLatin1(format).toLower();
    if (!patterns.isEmpty()) panel->setNameFilter("Images (" + patterns.join(' ') + ")");
    // The editor shows the chosen file: without it, the answer has nowhere to go.
    openImagePanel_.open(panel, mainWindow(), [this](QDialog& dialog, int result) {
        if (result != QDialog::Accepted) return;
        const QStringList chosen = static_cast<QFileDialog&>(dialog).selectedFiles();
        if (chosen.isEmpty() || chosen.first().isEmpty()) return;
        app_.menu().openImageFromDialog(chosen.first());
    });
}

void AppLogic::chooseBackdropImage(BackdropViewController& panel) {
    if (backdropImagePanel_.bringForward()) return;
    if (ActivationPolicy::current() == ActivationPolicy::Policy::Prohibited)
        ActivationPolicy::set(ActivationPolicy::Policy::Regular);
    auto* dialog = new QFileDialog;
    dialog->setWindowTitle("Open Image");
    dialog->setSizeGripEnabled(true);
    dialog->setFileMode(QFileDialog::ExistingFile);
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << "*." + QString::fromLatin1(format).toLower();
    if (!patterns.isEmpty()) dialog->setNameFilter("Images (" + patterns.join(' ') + ")");
    // The answer goes to the panel that asked; gone with it, the dialog goes too.
    const QPointer<BackdropViewController> target(&panel);
    backdropImagePanel_.open(dialog, &panel, [target](QDialog& d, int result) {
        if (result != QDialog::Accepted || !target) return;
        const QStringList chosen = static_cast<QFileDialog&>(d).selectedFiles();
        if (chosen.isEmpty() || chosen.first().isEmpty()) return;
        target->loadNewFile(chosen.first(), "dialog");
    });
}

void AppLogic::copyTextWithNotice(const QString& text, const QString& title, const QString& message,
                                  std::optional<QColor> color) {
    if (text.isEmpty()) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
    hideApp();
    // The notice outlives a hub that goes (a test's): its button then does nothing.
    Notifier::shared().showResult(title, message, color, "Show Glimra", [hub = QPointer<AppLogic>(this)] {
        if (hub) hub->activate(true);
    });
}

void AppLogic::setRealPixels(bool on) {
    if (EditorSession* editor = session())
        editor->setRealPixels(on);
    else
        Settings::shared().setRealPixels(on);
}

void openLinkText(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) return;
    QDesktopServices::openUrl(url);
}

QString substring(const QString& text, qsizetype offset) {
    if (offset <= 0) return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype skipped = 0;
    while (skipped < offset) {
        if (finder.toNextBoundary() < 0) return {};
        ++skipped;
    }
    const qsizetype at = finder.position();
    return at < 0 || at >= text.size() ? QString() : text.mid(at);
}
