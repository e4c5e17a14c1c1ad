#pragma once
// The capture commands of the command hub, the hand-over of a capture to the current screenshot with the
// after-capture actions, and the loading of any image (capture, clipboard, file, drop) as the current
// screenshot. It owns the program's capture session (its state refuses a trigger that arrives while a
// capture runs: a deep link, a delayed capture, a hotkey) and instant OCR's own one. Main thread only.
#include "app/AfterGrab.h"
#include "capture/CaptureMode.h"
#include "document/Screenshot.h"

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class App;
class CaptureSession;
class Document;
class ImageFileLoader;

class CaptureCommands : public QObject {
    Q_OBJECT
public:
    using Method = std::optional<QString>;
    using Then = std::optional<AfterGrab>;

    explicit CaptureCommands(App& app, QObject* parent = nullptr);
    ~CaptureCommands() override;

    // Instant OCR's capture session: its area never becomes the editor's screenshot.
    CaptureSession& ocrSession() { return *ocrSession_; }

    // One after-capture action: the word that names it in a link's "then", its handler, and whether it
    // shows a window (else the status icon signals the end).
    struct AfterGrabRow {
        AfterGrabAction action;
        const char* word;
        void (CaptureCommands::*run)(Document& doc, const Method& method);
        bool showsWindow;
    };
    static const std::vector<AfterGrabRow>& afterGrabTable();

    // --- Capture commands --------------------------------------------------------------------------------
    // Starts the capture and returns; the result is handed over when the capture session delivers it, a
    // failure is shown, a cancel ends quietly. Refused (reported) while a capture runs.
    void grabScreenshot(CaptureMode mode, const Method& method, const Then& then);
    // Before a grab the program's own notice, thumbnail and pins' toolbars leave the screen (pins stay:
    // a user pins to capture over them; the thumbnail closes for good, the notice comes back with
    // noticeBack()); start runs at once when none was showing, else once what they covered has been drawn
    // again. justHidden: the caller has just put a window of ours away itself.
    void whenScreenClear(std::function<void()> start, bool justHidden = false);
    // How long the windows under them get to draw again: other programs repaint on their own time.
    static constexpr int screenClearSettleMs = 150;
    // The capture has its image (or ended): the notice put away for it comes back unless it ended.
    static void noticeBack();
    // Whether a capture is under way: the capture session's, a scrolling capture, or a region selector
    // waiting for the user.
    bool captureRunning();
    // At start-up: the first capture costs what the later ones do (a standby capture tool waits, the
    // screen grab's shared memory is made).
    void prepareCaptures();
    // The delayed capture the trigger's one-shot timer runs.
    void fireDelayedGrab(const Method& method, const Then& then);
    // Schedules fireDelayedGrab after the given seconds (already checked by the caller).
    void scheduleDelayedGrab(double seconds, const Method& method, const Then& then);
    // direction -1 scrolls down, 1 up.
    void grabScrolling(int direction, const Method& method, const Then& then);
    void confirmScrollingIntro(int direction, const Method& method);
    void grabScrollingManual(const Method& method, const Then& then);
    // The scrolling engines' completions: no image is reported, an image is handed over as "scrolling".
    void onScrollingCaptured(const std::optional<QImage>& image, const Then& then);
    void onManualScrollingCaptured(const std::optional<QImage>& image, const QRectF& rect, const Then& then,
                                   const Method& method);
    // A second capture added beside the open one as an image object, once the user has selected it.
    void addCapture();
    void insertCaptureObject(const QImage& image);

    // --- Hand-over -------------------------------------------------------------------------------------
    // The image with the capture source record (the parts' LastCapture) as its screenshot.
    void processCapture(CaptureMode mode, const Method& method, const QImage& image, const Then& then);
    void processCapture(CaptureMode mode, const Method& method, const Screenshot& shot, const Then& then);
    void onCaptureModeChosen(int answer, CaptureMode mode, const Method& method, const QImage& image,
                             const Then& then);
    void onCaptureModeChosen(int answer, CaptureMode mode, const Method& method, const Screenshot& shot,
                             const Then& then);
    void runThenActions(const AfterGrab& then, const Method& method);
    // The captured area the thumbnail reaches into (global points, y down): the capture's own, else a
    // rectangle of the image's size that ends at the pointer.
    static QRectF thumbnailRect(const std::optional<QRectF>& area, QSizeF imagePixels, QPointF pointer);

    // --- Loading ---------------------------------------------------------------------------------------
    bool loadImage(const QImage& image, bool soft);
    void loadFromClipboard(const QString& method);
    // Opens an image file as the screenshot. The file is decoded on a worker: false at once (after the
    // notice) when it is no file or no image by its header; else true, and done(opened) runs on the GUI
    // thread once it is read and shown (false after the same notice when it then fails to decode). A
    // newer open or drop replaces one still being read.
    bool openImage(const QString& file, std::function<void(bool opened)> done = {});
    // The drop point in canvas pixels (origin bottom left), as the canvas view hands it over. Whether the
    // drop is taken, judged from the file's header; the file is then read on a worker and inserted (on
    // the canvas) or opened (outside it).
    bool droppedImageAt(const QString& file, QPointF canvasPoint);

    // The class a defaultTool text selects: "arrow" → "ObjArrow"; none for "" and "crop".
    static std::optional<QString> defaultToolClass(const QString& defaultTool);
    // Image coordinates (x1, y1) of an appended image of size w × h next to the content bounds b.
    static QPointF appendedOrigin(double bMinX, double bMaxX, double bMaxY, double sourceMaxX, double w,
                                  double h, double dpr);

Q_SIGNALS:
    // A capture became the current screenshot (before its after-capture actions run).
    void captured(CaptureMode mode);
    // The after-capture actions ran without showing a window: the status icon says it is done.
    void handedOverQuietly();

private:
    void startGrab(CaptureMode mode, const Method& method, const Then& then);
    ImageFileLoader& fileLoader();
    void thenCopy(Document& doc, const Method& method);
    void thenSave(Document& doc, const Method& method);
    void thenPin(Document& doc, const Method& method);
    void thenThumbnail(Document& doc, const Method& method);
    void thenEdit(Document& doc, const Method& method);

    App& app_;
    CaptureSession* session_;
    CaptureSession* ocrSession_;
    QPointer<ImageFileLoader> loader_;
    // The scrolling capture's introduction is on screen (or its capture about to start): that capture has
    // begun.
    bool scrollingIntroOpen_ = false;
};
