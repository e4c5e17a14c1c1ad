#pragma once
// The command hub: every user command ends here, and it owns the current screenshot, the editor window
// and the thumbnail, and the application's small run-time state. Made and owned by App.
#include <QColor>
#include <QCursor>
#include <QDateTime>
#include <QImage>
#include <QMap>
#include <QPointer>
#include <QRectF>
#include <QScreen>
#include <QSizeF>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "app/CaptureCommands.h"
#include "export/ExportHost.h"
#include "ui/DialogSlot.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class App;
class BackdropViewController;
class Document;
class EditorSession;
class ExportCommands;
class MainWindowController;
class PreviewWindowController;

class AppLogic : public QObject, public ExportHost {
    Q_OBJECT
public:
    explicit AppLogic(App& app);
    // The editor and thumbnail windows go first, then the document they show.
    ~AppLogic() override;
    // The C library's settings for image-sized blocks the hub makes at its start (the benchmarks make
    // them too, to measure as the program runs).
    static void imageBuffersFromTheSystem();

    AppLogic(const AppLogic&) = delete;
    AppLogic& operator=(const AppLogic&) = delete;

    // --- The main editor: its document and window ---------------------------------------------------------
    // The document the main editor window shows; it lives as long as the hub.
    Document& document() { return *doc_; }
    // The main editor window and its session; null until the window exists.
    MainWindowController* mainWindow() const;
    EditorSession* session() const;
    // Makes the main editor window for the document and connects its requests to the hub's commands.
    MainWindowController* createMainWindow();
    // Copy, save and save-as of the main document.
    ExportCommands& exportCommands() { return *exportCommands_; }

    // Whether the editor window is on screen.
    bool editorShown() const;
    // Deletes the editor and thumbnail windows (the application ends, or a test's hub goes).
    void closeWindows();
    // The preferences window once made; the hub hides around it.
    QWidget* preferencesWindow() const { return winPreferences_; }
    void setPreferencesWindow(QWidget* window) { winPreferences_ = window; }
    // A hide asked for in full screen, waiting for the window to leave it.
    bool hidesWhenLeavingFullScreen() const { return hideWhenExitFS_; }
    // When and from which screen the editor was last hidden; the notices placed right after go there.
    double lastActiveTime() const { return lastActiveTime_; }
    QScreen* lastActiveScreen() const { return lastActiveScreen_; }
    // Reads the document's pixel data a moment from now on a worker (the editor's pixel tools need it).
    void ensurePixelDataSoon();

    // --- Bringing forward and hiding ---------------------------------------------------------------------
    void activate(bool mayShowEditor = true);
    void finishActivation();
    void hideApp() override;
    void activateApp() override { activate(true); }
    // The post-capture thumbnail of image, taken from rect (global points, y down); the one window for the
    // run is made on first use.
    void showPreview(const QImage& image, const QRectF& rect);
    PreviewWindowController* previewWindow() const;
    QWidget* previewWidget() const { return wcPreview_; }

    // --- Editor window geometry --------------------------------------------------------------------------
    void fitMainWindow();
    void centerMainWindow();
    // The editor window's content size for an image of imagePixels at dpr on a screen of screenPoints
    // (none: no screen). Height not rounded.
    static QSizeF fitSize(QSizeF imagePixels, double dpr, std::optional<QSizeF> screenPoints,
                          bool preferLargeWindow);
    // Top-left of a window of frameSize on a screen whose available area is visible (y down): centred, and
    // lifted above the centre by 5 % of the spare height.
    static QPointF centeredOrigin(const QRectF& visible, QSizeF frameSize);

    // --- Text recognition readiness ----------------------------------------------------------------------
    // True (after the notice) when recognition is busy or still warming up.
    bool ensureOCRReady();
    void warmupOCR();
    void ocrWarmupDone();
    bool ocrBusy() const { return ocrBusy_; }
    bool ocrWarmingUp() const { return ocrWarmingUp_; }
    // Busy, and whether with the warm-up at launch.
    void setOcrBusy(bool busy, bool warmingUp = false) {
        ocrBusy_ = busy;
        ocrWarmingUp_ = warmingUp;
    }

    // --- Folder, quit, versions --------------------------------------------------------------------------
    void selectDefaultFolder(std::function<void(const QString& folder)> whenReady = {},
                             const QString& why = {}, std::function<void()> whenCancelled = {},
                             QObject* context = nullptr) override;
    std::optional<QString> folderWithAccess() const override { return folderWithAccessURL_; }
    void confirmQuit(const QString& method);
    void checkVersion(qint64 runningCode);
    // The version checker found an installable version: its event once per text and run, the entries shown.
    void newVersionNotice(const std::optional<QString>& version);
    // The status menu's item and the editor window's button follow canAutoupdate().
    void revealUpdateButtons();
    // An update entry was chosen (method "menu" or "toolbar"): the update offer.
    void startUpdate(const QString& method);
    QString latestVersion() const { return latestVersion_; }
    void migrateSettings(qint64 oldVersionCode);

    // --- Small hub operations ----------------------------------------------------------------------------
    void showFirstHideHint() override;
    static inline const QString firstHideTitle = QStringLiteral("Glimra is still running");
    static inline const QString firstHideMessage =
        QStringLiteral("Its icon in the tray captures and reopens the editor.");
    // Asks for an image file; the chosen one becomes the current screenshot, cancel changes nothing.
    void openImageDialog();
    // Asks for an image file and hands it to the backdrop panel as its picture.
    void chooseBackdropImage(BackdropViewController& panel);
    void copyTextWithNotice(const QString& text, const QString& title, const QString& message,
                            std::optional<QColor> color = std::nullopt);
    void setRealPixels(bool on);
    // The editor's backdrop command (tool strip, K): on, or shown again; refused for a capture that has
    // its own background and for a canvas above 15 megapixels. method: "toolbar" or "hotkey:" + key.
    void toggleBackdrop(const QString& method);

    // Loads the image as the screenshot (the capture commands' loader).
    bool loadImage(const QImage& image, bool soft);

    // Ends the run: the termination steps run from the application's aboutToQuit.
    void terminate();

private:
    // Replaces the screenshot by the composed image at a new size (the pixel-size panel).
    void resizeScreenshot(QSize size);
    // What the editor window's keys ask of the hub.
    void connectKeyRequests(MainWindowController* window);
    // Hands the C library's free memory back to the system a moment from now, off the GUI thread.
    static void returnFreedMemorySoon();
    // A worker job that reads the document or reports here: the hub waits for it before it goes.
    void runTracked(std::function<void()> job, int priority);
    // The version checker's launch timer and its reports.
    void connectUpdates();

    App& app_;
    std::unique_ptr<Document> doc_;
    std::unique_ptr<ExportCommands> exportCommands_;
    DialogSlot folderPanel_;
    DialogSlot openImagePanel_;
    DialogSlot backdropImagePanel_;
    QPointer<QWidget> winMain_;
    QPointer<QWidget> winPreferences_;
    QPointer<QWidget> wcPreview_;
    bool ocrBusy_ = false;
    bool ocrWarmingUp_ = false;
    QPointer<QScreen> lastActiveScreen_;
    double lastActiveTime_ = 0;
    bool hideWhenExitFS_ = false;
    QString latestVersion_; // the last version text reported as new in this run
    std::optional<QString> folderWithAccessURL_;
    std::shared_ptr<std::atomic<int>> workers_ = std::make_shared<std::atomic<int>>(0);
};

// The activation fall-backs, tried one after another while the application (window) is still not active.
void activationReopenPing(QWidget* window);
void activationFrontmostFallback(QWidget* window);
void scheduleFrontmostFallback(QWidget* window);

// Opens the text as a URL in the default browser; text that is no URL does nothing.
void openLinkText(const QString& text);
// The text without its first offset characters; empty when offset is at or beyond the end.
QString substring(const QString& text, qsizetype offset);
