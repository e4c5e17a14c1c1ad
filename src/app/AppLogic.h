#pragma once
// The command hub: every user command ends here, and it owns the current screenshot, the editor window
// and the application's small run-time state.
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

#include <functional>
#include <memory>
#include <optional>

class Document;
class EditorSession;
class ExportCommands;
class MainWindowController;
class PreviewWindowController;

class AppLogic : public ExportHost {
public:
    static AppLogic& shared();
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

    QString latestVersion;
    QPointer<QWidget> winMain;
    QPointer<QWidget> winPreferences;
    QPointer<QWidget> wcPreview;
    bool ocrBusy = false;
    bool ocrWarmingUp = false;
    QPointer<QScreen> lastActiveScreen;
    double lastActiveTime = 0;
    bool hideWhenExitFS = false;
    std::optional<QString> folderWithAccessURL;
    QString lastOCROriginal;

    // --- Bringing forward and hiding ---------------------------------------------------------------------
    void activate(bool mayShowEditor = true);
    void finishActivation();
    void hideApp() override;
    void activateApp() override { activate(true); }
    // The post-capture thumbnail of image, taken from rect (global points, y down); the one window for the
    // run is made on first use and kept in wcPreview.
    void showPreview(const QImage& image, const QRectF& rect);
    PreviewWindowController* previewWindow() const;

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
    bool ensureOCRReady();
    void warmupOCR();
    void ocrWarmupDone();

    // --- Folder, quit, versions --------------------------------------------------------------------------
    void selectDefaultFolder(std::function<void(const QString& folder)> whenReady = {},
                             const QString& why = {}, std::function<void()> whenCancelled = {},
                             QObject* context = nullptr) override;
    std::optional<QString> folderWithAccess() const override { return folderWithAccessURL; }
    void confirmQuit(const QString& method);
    void checkVersion(qint64 runningCode);
    void migrateSettings(qint64 oldVersionCode);

    // --- Small hub operations ----------------------------------------------------------------------------
    void showFirstHideHint() override;
    static inline const QString firstHideTitle = QStringLiteral("Glimra is still running");
    static inline const QString firstHideMessage =
        QStringLiteral("Its icon in the tray captures and reopens the editor.");
    // Asks for an image file; the chosen one becomes the current screenshot, cancel changes nothing.
    void openImageDialog();
    void copyTextWithNotice(const QString& text, const QString& title, const QString& message,
                            std::optional<QColor> color = std::nullopt);
    void setRealPixels(bool on);

    // --- Capture commands, hand-over and loading (bodies in app/CaptureCommands) -------------------------
    using AfterGrab = ::AfterGrab;
    void grabScreenshot(CaptureMode mode, const std::optional<QString>& method,
                        const std::optional<AfterGrab>& then) {
        CaptureCommands::grabScreenshot(mode, method, then);
    }
    void processCapture(CaptureMode mode, const std::optional<QString>& method, const QImage& image,
                        const std::optional<AfterGrab>& then) {
        CaptureCommands::processCapture(mode, method, image, then);
    }
    void grabScrolling(int direction, const std::optional<QString>& method, const std::optional<AfterGrab>& then) {
        CaptureCommands::grabScrolling(direction, method, then);
    }
    void addCapture() { CaptureCommands::addCapture(); }
    void insertCaptureObject(const QImage& image) { CaptureCommands::insertCaptureObject(image); }
    bool loadImage(const QImage& image, bool soft) { return CaptureCommands::loadImage(image, soft); }
    void loadFromClipboard(const QString& method) { CaptureCommands::loadFromClipboard(method); }
    bool openImage(const QString& file) { return CaptureCommands::openImage(file); }
    bool droppedImageAt(const QString& file, QPointF canvasPoint) {
        return CaptureCommands::droppedImageAt(file, canvasPoint);
    }

    // Deep links arrive here once parsed.
    void handleURLCommand(const QString& url, const QString& host, const QString& path,
                          const QString& command, const std::optional<QString>& value,
                          const QMap<QString, QString>& params);

    // Ends the run: the termination steps run from the application's aboutToQuit.
    void terminate();

private:
    AppLogic();
    void findMainWindow();
    // Replaces the screenshot by the composed image at a new size (the pixel-size panel).
    void resizeScreenshot(QSize size);
    // What the editor window's keys ask of the hub.
    void connectKeyRequests(MainWindowController* window);
    // Hands the C library's free memory back to the system a moment from now, off the GUI thread.
    static void returnFreedMemorySoon();
    std::unique_ptr<Document> doc_;
    std::unique_ptr<ExportCommands> exportCommands_;
    DialogSlot folderPanel_;
    DialogSlot openImagePanel_;
};

// The activation fall-backs, tried one after another while the application is still not active.
void activationReopenPing();
void activationFrontmostFallback();
void scheduleFrontmostFallback();

// Opens the text as a URL in the default browser; text that is no URL does nothing.
void openLinkText(const QString& text);
// The text without its first offset characters; empty when offset is at or beyond the end.
QString substring(const QString& text, qsizetype offset);
