#pragma once
// Automatic scrolling capture: the user marks a region over a scrollable view, the engine scrolls the
// content under it with synthetic wheel clicks, takes a shot of the region after every step, notices
// from a checksum when the content stops moving (the end of the document) and stitches the shots into
// one tall image.
//
// One capture at a time per instance; the program makes one, with the record of the latest capture the
// region's window is noted in. Everything runs on the main thread, paced by one-shot timers. X11 wheel
// clicks move the content by a distance each application picks, so every shot is measured against the
// one before (FrameStitcher) and the frames are stitched by those measured shifts; the fixed-stride
// stitching and its end-of-document search still run when every measured shift was the stride. Clicks
// per step: one click first; from then on as many clicks as bring the last measured distance per click
// closest to the step (at least one).
//
// Coordinates: the region is global, in points, origin at the top left of the first screen, y down.
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

struct LastCapture;

class ScrollCapturer : public QObject {
    Q_OBJECT
public:
    // Called once per capture that began (a shot of the region was tried), with the image or none.
    using Completion = std::function<void(const std::optional<QImage>&)>;

    // record: where the latest capture came from; the region's window is noted there. It outlives this.
    explicit ScrollCapturer(LastCapture& record, QObject* parent = nullptr);
    // A running capture ends without completing; its timers and input monitor go with it.
    ~ScrollCapturer() override;

    // Synthetic scrolling reaches the display server. When it does not, tells the user (a notice the
    // first time, also a report from the second time on) and answers false.
    bool permissionsGranted();
    // direction -1: the content scrolls toward its end (new rows at the bottom); 1 toward its beginning.
    // No area: the user marks one (the capture tool, or the own selector when scrollingCustomGrabber is
    // on). Returns at once. A start while a capture runs is refused (reported).
    void start(int direction, const std::optional<QRectF>& area, Completion completion);
    bool running() const { return run_ != nullptr; }

Q_SIGNALS:
    // The height-limit notice's button asks for the preferences pane with that name.
    void preferencesRequested(const QString& tab);

public:
    // The region from the capture tool, asynchronously: none when the user cancelled or the tool failed.
    static void captureRect(std::function<void(const std::optional<QRectF>&)> then);
    // The first parenthesised group of four numbers in the tool's output, else the file's attribute.
    static std::optional<QRectF> rectFromToolOutput(const QString& output,
                                                    const std::optional<QRectF>& attribute);

    // --- The numbers of one capture -------------------------------------------------------------------
    struct Speed {
        double interval = 0.12; // seconds between ticks
        int step = 100;         // points per step
    };
    // The speed table's row; settings outside 0 to 3 take the nearest row.
    static Speed speed(int scrollingSpeed);
    struct Geometry {
        int step = 0;       // points: the table's step, at most a third of the region's height
        int rectOffset = 0; // points: (height - step) / 2
        QPointF centre;
    };
    static Geometry geometry(const QRectF& region, int tableStep);
    // zlib's crc32 over the pixels of the image: of a shot of the whole region, which tells movement from
    // standstill. Content may move at its edges only (a terminal's short lines at the left), so no margin
    // is left out.
    static quint32 checksum(const QImage& image);
    // The largest scale factor of the screens the region touches; 1 when it touches none.
    static double scaleFactor(const QRectF& region);
    // Wheel clicks for the next step: one while the distance of a click is unknown (pixelsPerClick <= 0),
    // else the count that moves closest to stepPixels, at least one.
    static int clicksFor(int stepPixels, double pixelsPerClick);
    // Where the cursor waits between steps: near the top right corner of the first screen.
    static QPoint parkingPoint();

    // The notice texts and the alert of a region whose content never moved.
    static inline const QString neverMovedTitle = QStringLiteral("Glimra wasn't able to scroll");
    static inline const QString maxHeightTitle = QStringLiteral("Max height reached");
    // The advice of that alert: what the user can do instead on this desktop, with the way to the manual
    // capture's menu item when the menu does not offer it yet.
    static QString neverMovedMessage(bool manualOffered);

private:
    // The state of the running capture (defined in the source file).
    struct Run;

    void beginWithArea(int direction, const QRectF& area, Completion completion);
    void captureStep();
    void scroll();
    void postScroll(int clicks);
    static void parkCursor();
    void endByInterruption(const QString& stopped);
    void finish(const std::optional<QImage>& image, bool cursorRestored);
    // Runs fn after the delay while the same capture still runs.
    template <typename F> void later(double seconds, quint64 id, F fn);

    LastCapture& record_;
    std::unique_ptr<Run> run_;
    quint64 nextRunId_ = 1;
    int permissionAttempts_ = 0;
};
