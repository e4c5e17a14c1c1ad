/*
 * Joins frames of a marked region into one growing image while the user scrolls it by hand. A
 * usable selection stores the region, cuts it out of the selector and starts a repeating timer;
 * each tick grabs a frame, measures its shift against the last accepted frame and grows the
 * stitched image by that many rows. The first 100 rows of net movement fix the direction, and
 * later shifts against it are not stitched. Esc or too long without an accepted shift hands the
 * image to the callback, which closes the selector first.
 */
#include "capture/VisionStitcher.h"

#include "analysis/ScrollStitch.h"
#include "capture/RegionSelector.h"
#include "core/Trace.h"
#include "platform/UserInputMonitor.h"
#include "platform/WindowServer.h"

#include <QLoggingCategory>
#include <QPainter>
#include <QRegion>

#include <cmath>
#include <numeric>

// The shifts of a manual capture, for finding out why one came out wrong: off unless asked for.
Q_LOGGING_CATEGORY(lcManualScrolling, "glimra.capture.manualscrolling", QtWarningMsg)

namespace {

// Rounds position and size separately, halves away from zero. The hole in the selector and the
// grabbed frame both go through here, so they round alike.
QRect pixelRect(const QRectF& r) {
    return QRect(int(std::lround(r.x())), int(std::lround(r.y())), int(std::lround(r.width())),
                 int(std::lround(r.height())));
}

double unixSeconds() {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

} // namespace

VisionStitcher::VisionStitcher(QObject* parent) : VisionStitcher(Timing(), parent) {}
VisionStitcher::VisionStitcher(const Timing& timing, QObject* parent) : QObject(parent), timing_(timing) {}
// Defined here because the header only forward-declares UserInputMonitor, and destroying listener_
// needs the complete type.
VisionStitcher::~VisionStitcher() = default;

void VisionStitcher::begin(Callback callback) {
    if (capturing_) stop();
    callback_ = [this, callback](const std::optional<QImage>& image) {
        closeRegionSelector();
        callback(image, captureRegion_);
        const double mean =
            shifts_.empty() ? 0
                            : std::accumulate(shifts_.begin(), shifts_.end(), 0.0) / double(shifts_.size());
        qCDebug(lcManualScrolling) << "mean shift" << mean;
        qCDebug(lcManualScrolling) << nilShifts_ << "frames without a shift," << shifts_.size() << "with one";
    };
    showRegionSelector(false, [this](const QRectF& rect) { onSelection(rect); });
}

void VisionStitcher::onSelection(const QRectF& rect) {
    if (rect.width() < 5 || rect.height() < 5) {
        closeRegionSelector();
        return;
    }
    captureRegion_ = rect;
    // The region is cut out of the selector: the frames see the content and the wheel reaches it.
    if (RegionSelector* selector = currentRegionSelector.data(); selector && selector->screen()) {
        // Global to selector coordinates: on a screen whose left edge is at 1920, a region at x
        // 2000 is cut out at x 80.
        const QRect local = pixelRect(rect).translated(-selector->screen()->frame.topLeft());
        selector->setMask(QRegion(selector->rect()).subtracted(QRegion(local)));
    }
    start();
}

void VisionStitcher::start() {
    if (capturing_) return;
    lastScreenshot_.reset();
    stitchedScreenshot_.reset();
    shifts_.clear();
    nilShifts_ = 0;
    direction_ = 0;
    cancelPlease_ = false;
    capturing_ = true;
    lastShiftDetectedTime_ = QDateTime::currentDateTimeUtc();
    listener_ = std::make_unique<UserInputMonitor>();
    // Esc only sets a flag that the next tick reads. Delivering from here would destroy the
    // monitor inside its own signal.
    connect(listener_.get(), &UserInputMonitor::keyPressed, this, [this](bool escape) {
        if (escape) cancelPlease_ = true;
    });
    hint(startHint);
    // The timer is reused by every capture; without this, a second capture would run
    // captureAndProcess twice per tick.
    timer_.disconnect();
    timer_.setInterval(int(std::lround(timing_.screenshotInterval * 1000)));
    connect(&timer_, &QTimer::timeout, this, &VisionStitcher::captureAndProcess);
    timer_.start();
}

// Leaves shifts_, nilShifts_, direction_ and captureRegion_ alone: the callback still reads some
// of them after deliver has stopped the capture.
void VisionStitcher::stop() {
    timer_.stop();
    capturing_ = false;
    listener_.reset();
    lastScreenshot_.reset();
    stitchedScreenshot_.reset();
    lastShiftDetectedTime_.reset();
}

// Image and callback are taken out first, because stop clears the image and the callback may begin
// a new capture, which assigns callback_ again. Esc before the first frame delivers no image.
void VisionStitcher::deliver() {
    const std::optional<QImage> image = stitchedScreenshot_;
    const auto callback = std::move(callback_);
    callback_ = nullptr;
    stop();
    if (callback) callback(image);
}

void VisionStitcher::hint(const QString& text) {
    if (RegionSelector* selector = currentRegionSelector.data()) selector->showHint(text);
}

void VisionStitcher::captureAndProcess() {
    if (cancelPlease_) {
        deliver();
        return;
    }
    const QImage shot = WindowServer::grabRect(pixelRect(captureRegion_));
    if (shot.isNull()) return;
    if (!lastScreenshot_) {
        stitchedScreenshot_ = shot;
        lastScreenshot_ = shot;
        return;
    }
    // The clock runs from start or from the last accepted shift, so standstill, unmeasurable
    // frames and scrolling back all count as pause. Up to 100 rows of net movement the start
    // timeout applies, then the shorter one.
    if (lastShiftDetectedTime_) {
        const double allowed = std::abs(direction_) <= 100 ? timing_.startTimeout : timing_.noShiftTimeout;
        if (lastShiftDetectedTime_->msecsTo(QDateTime::currentDateTimeUtc()) > allowed * 1000) {
            deliver();
            return;
        }
    }
    const int t = std::max(int(captureRegion_.height()), lastScreenshot_->height());
    const std::optional<int> measured = computeShift(*lastScreenshot_, shot);
    // lastScreenshot_ stays, so the next frame is measured against the last one that matched and
    // the rows moved meanwhile are not lost.
    if (!measured) {
        ++nilShifts_;
        return;
    }
    const int shift = *measured;
    if (shift != 0) {
        shifts_.push_back(shift);
        // Shifts of 40, 40 and 30 add up to 110; from then on the sum is frozen and its sign is
        // the direction.
        if (std::abs(direction_) <= 99) direction_ += shift;
    }
    if (std::abs(direction_) >= 100 && unixSeconds() - lastWarning_ > 1.2)
        hint(keepScrollingHint(direction_ > 0));
    // With a frame 600 rows high, a shift of 201 warns but is still stitched. The warning comes
    // after the keep-scrolling hint so that it wins within a tick, and lastWarning_ holds that
    // hint back for 1.2 seconds.
    if (std::abs(shift) > t / 3) {
        hint(tooFastHint);
        lastWarning_ = unixSeconds();
    }
    if (shift == 0) {
        lastScreenshot_ = shot;
        return;
    }
    // Scrolled back: the reference frame stays, so stitching resumes only once the content passes
    // the point already reached.
    if ((shift < 0 && direction_ > 0) || (shift > 0 && direction_ < 0)) return;
    lastShiftDetectedTime_ = QDateTime::currentDateTimeUtc();
    stitchedScreenshot_ =
        appendStrip(stitchedScreenshot_ ? *stitchedScreenshot_ : *lastScreenshot_, shot, shift);
    lastScreenshot_ = shot;
}

std::optional<int> VisionStitcher::computeShift(const QImage& a, const QImage& b) {
    // The exact row match first, phase correlation behind it (ScrollStitch measures both ways).
    if (const auto down = ScrollStitch::measureShift(a, b, -1)) return down->rows;
    if (const auto up = ScrollStitch::measureShift(a, b, 1)) return -up->rows;
    return std::nullopt;
}

std::optional<QImage> VisionStitcher::appendStrip(const QImage& stitched, const QImage& frame, int shift) {
    const int w = stitched.width(), h = stitched.height();
    QImage canvas(w, h + std::abs(shift), QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull() || frame.isNull()) return std::nullopt;
    canvas.fill(Qt::transparent);
    // Example: 1000 stitched rows, a frame of 400 and a shift of 50 give a canvas of 1050. The
    // frame's lowest 280 rows land on rows 770 to 1049, replacing 230 old rows and adding 50 new
    // ones.
    const int f = int(std::floor(frame.height() * 0.7));
    QPainter p(&canvas);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    // Rows from the top: new content at the bottom when the shift is positive, at the top otherwise.
    if (shift > 0) {
        p.drawImage(0, 0, stitched);
        p.drawImage(0, canvas.height() - f, frame, 0, frame.height() - f, w, f);
    } else {
        p.drawImage(0, std::abs(shift), stitched);
        p.drawImage(0, 0, frame, 0, 0, w, f);
    }
    p.end();
    return canvas;
}
