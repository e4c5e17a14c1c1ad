#pragma once
// Manual scrolling capture: the user marks a region with the own selector and scrolls the content under
// it himself. A frame of the region is taken every 0.3 s, registered against the previous frame, and the
// rows that scrolled into view are appended to a growing image. Hints on the selector say to start,
// to keep scrolling, or to slow down; Esc ends the capture, and so does a pause that lasts too long.
//
// One for the run, made by its owner; everything runs on the main thread. The selector stays open during the
// capture with the region cut out of it, so that the content under it shows and takes the wheel.
#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class UserInputMonitor;

class VisionStitcher : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(const std::optional<QImage>& image, const QRectF& region)>;

    // Seconds: between frames; the pause that ends a capture once it moved, and before it first moved.
    struct Timing {
        double screenshotInterval = 0.3;
        double noShiftTimeout = 3.0;
        double startTimeout = 10.0;
    };

    explicit VisionStitcher(QObject* parent = nullptr);
    explicit VisionStitcher(const Timing& timing, QObject* parent = nullptr);
    ~VisionStitcher() override;

    const Timing& timing() const { return timing_; }

    // Opens the selector; a running capture ends first without delivering.
    void begin(Callback callback);
    void onSelection(const QRectF& rect);
    void start();
    void stop();
    void captureAndProcess();

    // Rows the content moved from a to b: positive when it moved up (scrolled toward the end), negative
    // when it moved down; none when no shift can be measured.
    static std::optional<int> computeShift(const QImage& a, const QImage& b);
    // The stitched image grown by |shift| rows, with the leading 70 % of the new frame painted over its
    // growing edge; none when the canvas cannot be made.
    static std::optional<QImage> appendStrip(const QImage& stitched, const QImage& frame, int shift);

    bool capturing() const { return capturing_; }
    // The first frame is taken: what the user scrolls from now on is followed.
    bool hasFirstFrame() const { return capturing_ && lastScreenshot_.has_value(); }
    QRectF captureRegion() const { return captureRegion_; }
    int direction() const { return direction_; }
    const std::vector<int>& shifts() const { return shifts_; }

    static inline const QString startHint = QStringLiteral("Start Scrolling (Up or Down)");
    static inline const QString tooFastHint = QStringLiteral("You're Going Too Fast!");
    static QString keepScrollingHint(bool down) {
        return QStringLiteral("Keep Scrolling ") + (down ? "DOWN" : "UP") + QStringLiteral(", then hit Esc");
    }

private:
    void deliver();
    void hint(const QString& text);

    const Timing timing_;
    QRectF captureRegion_;
    std::function<void(const std::optional<QImage>&)> callback_;
    QTimer timer_;
    std::optional<QImage> lastScreenshot_;
    std::optional<QImage> stitchedScreenshot_;
    std::optional<QDateTime> lastShiftDetectedTime_;
    bool capturing_ = false;
    int direction_ = 0;
    std::vector<int> shifts_;
    int nilShifts_ = 0;
    std::unique_ptr<UserInputMonitor> listener_;
    bool cancelPlease_ = false;
    double lastWarning_ = 0;
};
