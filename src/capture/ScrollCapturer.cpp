/*
 * Scrolls an area of the screen by itself and joins the shots into one tall image. start obtains
 * the area and beginWithArea sets up a Run with the first shot; from then on timers alternate
 * scroll, which leads to postScroll and parkCursor, with captureStep, which grabs, compares and
 * decides whether to go on. The state of the capture lives in run_, and later() drops timers whose
 * run is over. Shots are collected both as strips for fixed-stride stitching and in the
 * FrameStitcher, which serves when the strides were uneven. A run ends in finish, which restores
 * the cursor and calls the completion.
 */
#include "capture/ScrollCapturer.h"

#include "analysis/FrameStitcher.h"
#include "analysis/ScrollStitch.h"
#include "capture/Capturer.h"
#include "capture/RegionSelector.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "core/TempFolder.h"
#include "platform/SyntheticInput.h"
#include "platform/UserInputMonitor.h"
#include "platform/VisionModule.h"
#include "platform/WindowServer.h"
#include "ui/Notifier.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QRegion>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

int ms(double seconds) {
    return int(std::lround(seconds * 1000));
}

QRect pixelRect(const QRectF& r) {
    return QRect(int(std::lround(r.x())), int(std::lround(r.y())), int(std::lround(r.width())),
                 int(std::lround(r.height())));
}

// Points within a shot → its pixels.
QRect scaled(const QRect& r, double s) {
    return QRect(int(std::lround(r.x() * s)), int(std::lround(r.y() * s)), int(std::lround(r.width() * s)),
                 int(std::lround(r.height() * s)));
}

// The own selector stays on screen during the capture with its hints: the region is cut out of it, so
// that shots see the content under it and the wheel reaches that content (without a compositor the
// overlay is opaque).
void openSelectorOver(const QRectF& region) {
    RegionSelector* selector = currentRegionSelector.data();
    if (!selector || !selector->screen()) return;
    const QRect local = pixelRect(region).translated(-selector->screen()->frame.topLeft());
    selector->setMask(QRegion(selector->rect()).subtracted(QRegion(local)));
}

// Without a compositor, what the overlay covered is drawn again by its windows only after it has gone
// (or been cut open): the first shot waits for that.
void afterRepaint(std::function<void()> fn) {
    // Tied to the application and not to a capturer, so the function passed in has to check that
    // its capturer still exists.
    QTimer::singleShot(150, qApp, std::move(fn));
}

} // namespace

// State of one capture: made by beginWithArea, owned by run_ and dropped by finish. Region, step
// and rectOffset are in points; limit and pixelsPerClick are in pixels of the shots.
struct ScrollCapturer::Run {
    quint64 id = 0;
    QRectF region;
    // -1 moves toward the end of the content, 1 toward its beginning.
    int direction = -1;
    int step = 0;
    int rectOffset = 0;
    double interval = 0.12;
    double dpr = 1;
    int limit = 20000;
    QPointF centre;
    // The first shot is the whole region, the later ones just the strip at the leading edge.
    QList<QImage> shots;
    std::optional<QImage> lastCapture;
    int segments = 0;
    // Checksums of the latest frame and the one before it. Both start as that of the first shot
    // and differ as soon as a change has been accepted.
    quint32 lastChecksum = 0;
    quint32 previousChecksum = 0;
    bool interrupted = false;
    bool confirming = false; // the region looked unmoved at the tick before
    std::optional<QPoint> savedCursor;
    Completion completion;
    FrameStitcher stitcher{-1};
    // Wheel clicks posted since the latest frame went into the image, and what one click moved.
    int clicksSinceFrame = 0;
    // 0 until a first frame has been matched; until then each step is one click.
    double pixelsPerClick = 0;
    // Frames without a match since the latest one that was appended.
    int unmatched = 0;
    std::unique_ptr<UserInputMonitor> monitor;

    int stepPixels() const { return ScrollStitch::scaled(step, dpr); }
};

// Runs fn only if the same run is still under way. That is why the steps passed here may use run_
// without a check; a new run has another id, so it is not driven by timers of the old one.
template <typename F> void ScrollCapturer::later(double seconds, quint64 id, F fn) {
    QTimer::singleShot(ms(seconds), this, [this, id, fn] {
        if (run_ && run_->id == id) fn();
    });
}

namespace {

// The notices of this capture follow the notification mode, without a button.
void notice(const QString& title, const QString& message) {
    Notifier::shared().showResult(title, message);
}

} // namespace

// --- Permission and start -------------------------------------------------------------------------------

ScrollCapturer::ScrollCapturer(LastCapture& record, QObject* parent) : QObject(parent), record_(record) {}

// Defined here because Run is complete only in this file, and the unique_ptr needs that to delete
// it.
ScrollCapturer::~ScrollCapturer() = default;

// Each refusal shows the notification and beeps; telemetry hears of it from the second one on.
bool ScrollCapturer::permissionsGranted() {
    if (SyntheticInput::available()) return true;
    ++permissionAttempts_;
    // X11 asks no permission for synthetic input; what can be missing is the server's XTest extension.
    if (permissionAttempts_ >= 2) {
        Telemetry::shared().oops("permissionsGranted()",
                                 "Accessibility Permissions weren't granted, attempt #" +
                                     QString::number(permissionAttempts_));
    }
    Notifier::shared().show("Permissions Not Granted", "Scrolling Capture requires accessibility permissions",
                            std::nullopt, QString(), true, 5.0);
    QApplication::beep();
    return false;
}

void ScrollCapturer::start(int direction, const std::optional<QRectF>& area, Completion completion) {
    if (area) {
        beginWithArea(direction, *area, std::move(completion));
        return;
    }
    // The selector and the tool answer later: a capturer gone by then starts nothing.
    const QPointer<ScrollCapturer> self(this);
    // Storing the setting makes the own selector the choice for later captures too, also when it
    // opened only because the tool gave no rectangle.
    const auto openSelector = [self, direction, completion] {
        Settings::shared().setScrollingCustomGrabber(true);
        showRegionSelector(false, [self, direction, completion](const QRectF& rect) {
            // Escape's zero rectangle and a mere click end here; the completion is not called for
            // them.
            if (rect.width() < 5 || rect.height() < 5) {
                closeRegionSelector();
                return;
            }
            openSelectorOver(rect);
            afterRepaint([self, direction, rect, completion] {
                if (!self) return;
                // The selector with its hints stays until the image is ready, and goes before the
                // caller gets it.
                self->beginWithArea(direction, rect, [completion](const std::optional<QImage>& image) {
                    closeRegionSelector();
                    completion(image);
                });
            });
        });
    };
    if (Settings::shared().scrollingCustomGrabber()) {
        openSelector();
        return;
    }
    captureRect([self, direction, completion, openSelector](const std::optional<QRectF>& rect) {
        if (!self) return;
        if (rect) {
            afterRepaint([self, direction, area = *rect, completion] {
                if (self) self->beginWithArea(direction, area, completion);
            });
            return;
        }
        notice("Failed to get coordinates", "Let's try again");
        openSelector();
    });
}

void ScrollCapturer::beginWithArea(int direction, const QRectF& area, Completion completion) {
    // The zero rectangle stands for a cancelled selection and ends without calling the completion.
    if (area.isEmpty() && area.topLeft().isNull()) return;
    if (running()) {
        Telemetry::shared().oops("start(direction:area:completion:)",
                                 "A scrolling capture is running already");
        if (completion) completion(std::nullopt);
        return;
    }
    // The frames are aligned on this thread; what aligns them loads meanwhile on a worker.
    VisionModule::preload();
    auto run = std::make_unique<Run>();
    run->id = nextRunId_++;
    run->region = area;
    run->direction = direction < 0 ? -1 : 1;
    run->stitcher = FrameStitcher(run->direction);
    // Read before the pointer is parked, else finish would bring it back to the parking point.
    if (WindowServer::available()) run->savedCursor = WindowServer::pointer();
    WindowServer::movePointer(parkingPoint());
    run->dpr = scaleFactor(area);
    Settings& settings = Settings::shared();
    const Speed speedRow = speed(settings.scrollingSpeed());
    run->interval = speedRow.interval;
    run->limit = settings.scrollingMax();
    run->completion = std::move(completion);
    const Geometry g = geometry(area, speedRow.step);
    run->step = g.step;
    run->rectOffset = g.rectOffset;
    run->centre = g.centre;
    Capturer::noteWindow(record_, run->centre);

    const QImage first = WindowServer::grabRect(pixelRect(area));
    // Has to be in place before the check below, since finish takes the completion and the cursor
    // from run_.
    run_ = std::move(run);
    if (first.isNull()) {
        // Nothing to scroll over: the cursor comes back and the caller hears of it.
        Telemetry::shared().oops("start(direction:area:completion:)", "Can't take a shot of the region");
        finish(std::nullopt, false);
        return;
    }
    Run& r = *run_;
    r.shots = {first};
    r.stitcher.add(first);
    r.monitor = std::make_unique<UserInputMonitor>();
    // The monitor is the context object, so these connections end with it and run_ is valid
    // whenever they fire. They only set a flag, which captureStep reads after its frame has gone
    // into the image.
    QObject::connect(r.monitor.get(), &UserInputMonitor::buttonPressed, r.monitor.get(), [this](int button) {
        if (button == 1 || button == 3) run_->interrupted = true;
    });
    QObject::connect(r.monitor.get(), &UserInputMonitor::keyPressed, r.monitor.get(),
                     [this](bool) { run_->interrupted = true; });
    r.previousChecksum = checksum(first);
    r.lastChecksum = r.previousChecksum;
    // With an interval of 0.12 s the scroll begins at 60 ms, the wheel turns at 78, the pointer
    // parks at 96 and the shot follows at 240. In later rounds these come at 30, 48, 66 and 120 ms
    // after the previous shot.
    later(0.5 * r.interval, r.id, [this] { scroll(); });
    later(2 * r.interval, r.id, [this] { captureStep(); });
}

// --- The tick --------------------------------------------------------------------------------------------

void ScrollCapturer::captureStep() {
    Run& r = *run_;
    const QRect region = pixelRect(r.region);
    const QImage frame = WindowServer::grabRect(region);
    // Stays 0 for a failed grab. One failure thus counts as a change and the run goes on; repeated
    // failures look like an unmoved region and end it.
    quint32 c = 0;
    if (!frame.isNull()) {
        const double s = double(frame.width()) / std::max(1, region.width());
        const auto toPixels = [s](const QRect& points) { return scaled(points, s); };
        // The strip at the leading edge, as the fixed-stride stitching wants it.
        const int band = r.step + r.rectOffset;
        // For a region 600 high with a step of 100, rectOffset is 250 and the band 350: scrolling
        // toward the end, the strip runs from y 250 to 600.
        const QRect strip = r.direction < 0 ? QRect(0, region.height() - band, region.width(), band)
                                            : QRect(0, 0, region.width(), band);
        r.shots.append(frame.copy(toPixels(strip)));
        c = checksum(frame);
        r.lastCapture = frame;
        // What the clicks since the latest frame should have moved, once a click's distance is known.
        const int expected = int(std::lround(r.clicksSinceFrame * r.pixelsPerClick));
        const FrameStitcher::Result added = r.stitcher.add(frame, expected);
        switch (added.added) {
        case FrameStitcher::Added::Appended:
            // Measured anew with each appended frame: 2 clicks that moved 106 rows make 53 pixels
            // per click.
            if (r.clicksSinceFrame > 0) r.pixelsPerClick = double(added.shift.rows) / r.clicksSinceFrame;
            r.clicksSinceFrame = 0;
            r.unmatched = 0;
            break;
        case FrameStitcher::Added::Unmoved: // the clicks may not show yet: they still count
            break;
        case FrameStitcher::Added::Unmatched:
            ++r.unmatched;
            break;
        case FrameStitcher::Added::First:
        case FrameStitcher::Added::Refused:
            break;
        }
    } else {
        r.lastCapture.reset();
    }
    ++r.segments;

    // A busy application may show a step a little late: an unmoved region is looked at once more, an
    // interval later and without scrolling, before it counts as the end.
    if (c == r.lastChecksum && !r.confirming) {
        r.confirming = true;
        // The second look appends its own strip, so this one would be there twice. A failed grab
        // has appended nothing.
        if (!frame.isNull()) r.shots.removeLast();
        --r.segments;
        later(r.interval, r.id, [this] { captureStep(); });
        return;
    }
    r.confirming = false;
    // Looks one step ahead: with a limit of 20000 and steps of 200, a height of 19850 already ends
    // the run.
    const bool limitReached = r.stitcher.height() + r.stepPixels() >= r.limit;
    // While the region still changes, the order of the checks matters: unmatched frames first,
    // then going on, then the limit, which wins over an interruption if both apply.
    if (c != r.lastChecksum) {
        // Frames that move but match nothing cannot be stitched: end with what is there.
        if (r.unmatched >= 3) {
            endByInterruption("unmatched");
            return;
        }
        if (!limitReached && !r.interrupted) {
            later(0.25 * r.interval, r.id, [this] { scroll(); });
            r.previousChecksum = r.lastChecksum;
            r.lastChecksum = c;
            later(r.interval, r.id, [this] { captureStep(); });
            return;
        }
        if (limitReached) {
            Notifier::shared().showResult(maxHeightTitle,
                                          "You can change scrolling height limit in the app preferences",
                                          std::nullopt, "Settings",
                                          [self = QPointer(this)] {
                                              if (self) Q_EMIT self->preferencesRequested("general");
                                          });
            endByInterruption("maxHeight");
            return;
        }
        endByInterruption("interrupted");
        return;
    }
    // Here c equals lastChecksum. The two stored checksums advance only on a change and then
    // differ, so all three being equal means that the region never moved since the first shot,
    // which is then delivered alone.
    if (c == r.previousChecksum) {
        showAlert(neverMovedTitle, neverMovedMessage(Settings::shared().scrollingManualEnabled()));
        Telemetry::shared().preset("grab:scrolling",
                                   {{"stopped", "withoutStarting"}, {"segments", r.segments}});
        finish(r.shots.first(), false);
        return;
    }
    Telemetry::shared().preset("grab:scrolling", {{"stopped", "endReached"}, {"segments", r.segments}});
    // The cursor comes back before the stitching.
    if (r.savedCursor) WindowServer::movePointer(*r.savedCursor);
    std::optional<QImage> image;
    // The fixed-stride way is tried only if the stitcher reports a uniform shift of the step and
    // no sticky rows at either edge. If that does not apply or finds nothing, the stitcher
    // composes the image.
    if (r.stitcher.uniformShift(r.stepPixels()) && r.stitcher.stickyTop() == 0 &&
        r.stitcher.stickyBottom() == 0) {
        if (const auto found = ScrollStitch::findShift(r.shots, r.lastCapture, r.step, r.rectOffset, r.dpr,
                                                       r.direction, r.region))
            image = found->image;
    }
    if (!image) image = r.stitcher.compose();
    finish(image, true);
}

void ScrollCapturer::endByInterruption(const QString& stopped) {
    Run& r = *run_;
    Telemetry::shared().preset("grab:scrolling", {{"stopped", stopped}, {"segments", r.segments}});
    std::optional<QImage> image;
    // The same condition as at the end of the content, but combine works from the strips without
    // the last full frame.
    if (r.stitcher.uniformShift(r.stepPixels()) && r.stitcher.stickyTop() == 0 &&
        r.stitcher.stickyBottom() == 0)
        image = ScrollStitch::combine(r.shots, r.region, r.direction, r.step, r.rectOffset, r.dpr);
    if (!image) image = r.stitcher.compose();
    // A step of more clicks than asked for can pass the limit: the image stops at it, on the side where
    // the capture began.
    if (image && image->height() > r.limit && r.limit > 0) {
        *image = r.direction < 0 ? image->copy(0, 0, image->width(), r.limit)
                                 : image->copy(0, image->height() - r.limit, image->width(), r.limit);
    }
    finish(image, false);
}

// --- Scrolling ------------------------------------------------------------------------------------------

void ScrollCapturer::scroll() {
    Run& r = *run_;
    WindowServer::movePointer(r.centre.toPoint());
    WindowServer::hideCursor();
    int d = r.direction * r.step;
    if (Settings::shared().scrollingReverseAutoscroll()) d = -d;
    // Only the sign of d is used below; how far to scroll comes from the clicks.
    const int clicks = clicksFor(r.stepPixels(), r.pixelsPerClick);
    // A negative amount moves the content toward its end: the wheel turns down.
    const int wheel = d < 0 ? clicks : -clicks;
    later(0.15 * r.interval, r.id, [this, wheel] { postScroll(wheel); });
}

void ScrollCapturer::postScroll(int clicks) {
    Run& r = *run_;
    // Clicks that were not sent must not count, or the measured distance per click would come out
    // too small.
    if (WindowServer::scrollWheel(clicks)) r.clicksSinceFrame += std::abs(clicks);
    later(0.15 * r.interval, r.id, [] { parkCursor(); });
}

void ScrollCapturer::parkCursor() {
    WindowServer::movePointer(parkingPoint());
    WindowServer::hideCursor();
}

QString ScrollCapturer::neverMovedMessage(bool manualOffered) {
    // What works here: the wheel over the region's centre, or the user's own scrolling.
    QString text = QStringLiteral(
        "Try again over a view that scrolls with the mouse wheel. Or scroll it yourself: choose Manual "
        "Scrolling Capture in the Glimra menu");
    if (!manualOffered)
        text += QStringLiteral(" (to show that item, open the link glimra://settings/scrolling/manual/enable)");
    return text + '.';
}

// Near the right edge of the first screen: (1918, 100) on one 1920 wide that starts at (0, 0).
QPoint ScrollCapturer::parkingPoint() {
    const QList<ScreenInfo> screens = WindowServer::screens();
    const QRect first = screens.isEmpty() ? QRect(0, 0, 1280, 800) : screens.first().frame;
    return {first.x() + first.width() - 2, first.y() + 100};
}

// --- Delivery -------------------------------------------------------------------------------------------

void ScrollCapturer::finish(const std::optional<QImage>& image, bool cursorRestored) {
    // run_ is emptied before the completion is called, so pending timers lapse and the completion
    // may start a new capture. The Run is destroyed on return: callers holding a reference to it
    // must not use it afterwards.
    std::unique_ptr<Run> run = std::move(run_);
    if (!run) return;
    // Its handlers use run_, which is empty by now.
    run->monitor.reset();
    if (!cursorRestored && run->savedCursor) WindowServer::movePointer(*run->savedCursor);
    WindowServer::showCursor();
    if (run->completion) run->completion(image);
}

// --- The region from the capture tool --------------------------------------------------------------------

void ScrollCapturer::captureRect(std::function<void(const std::optional<QRectF>&)> then) {
    const std::optional<QString> folder = TempFolder::path();
    if (!folder) Telemetry::shared().oops("captureRect()", "OOPS: Can't create temp folder");
    const QString path =
        Capturer::claimTempFile(folder.value_or(QDir::tempPath()), QDateTime::currentMSecsSinceEpoch());
    // Owned by the application, so the tool can outlive the capturer; the callback has to check
    // for that itself.
    auto* process = new QProcess(qApp);
    process->setProcessChannelMode(QProcess::MergedChannels);
    // Mouse selection of an area; the tool prints the rectangle and puts it on the file.
    QObject::connect(process, &QProcess::finished, qApp, [process, path, then](int, QProcess::ExitStatus) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString output = utf8(process->readAll());
        process->deleteLater();
        // Read before the file that carries it is removed.
        const std::optional<QRectF> attribute = getXattrRect(path);
        if (QFile::exists(path) && !QFile::remove(path))
            Telemetry::shared().oops("captureRect()", "OOPS: Can't delete temp image file");
        std::optional<QRectF> rect = rectFromToolOutput(output, attribute);
        if (rect && rect->isEmpty()) rect.reset();
        then(rect);
    });
    // A process that fails to start emits no finished signal, so the answer is given here. Other
    // errors are left to that signal, otherwise the callback could run twice.
    QObject::connect(process, &QProcess::errorOccurred, qApp, [process, then](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        process->deleteLater();
        then(std::nullopt);
    });
    process->start(Capturer::toolPath(), {"-i", "-x", path});
}

std::optional<QRectF> ScrollCapturer::rectFromToolOutput(const QString& output,
                                                         const std::optional<QRectF>& attribute) {
    // Matches four numbers in parentheses, such as (10, 20, 300, 400), taken as x, y, width and
    // height. The pattern allows exactly three commas, so the split below yields four parts.
    static const QRegularExpression group(R"(\(([0-9\-\. ]+\,){3}[0-9\-\. ]+\))",
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = group.match(output);
    if (!m.hasMatch()) return attribute;
    QString inner = m.captured(0);
    inner.remove('(').remove(')');
    const QStringList parts = inner.split(',');
    double v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].trimmed().toDouble(&ok);
        // The pattern lets through text like "1 2" that is no number; the file's attribute is used
        // then.
        if (!ok) return attribute;
    }
    return QRectF(v[0], v[1], v[2], v[3]);
}

// --- Numbers --------------------------------------------------------------------------------------------

ScrollCapturer::Speed ScrollCapturer::speed(int scrollingSpeed) {
    // Seconds per round and points per step; a setting out of range takes the nearest row.
    static constexpr Speed table[] = {{0.8, 100}, {0.2, 100}, {0.12, 100}, {0.1, 300}};
    return table[std::clamp(scrollingSpeed, 0, 3)];
}

// The step is at most a third of the height, so neighbouring frames share at least two thirds. A
// region 240 high with a table step of 100 gets step 80 and rectOffset (240 - 80) / 2 = 80.
ScrollCapturer::Geometry ScrollCapturer::geometry(const QRectF& region, int tableStep) {
    Geometry g;
    g.step = std::min(tableStep, int(std::floor(region.height() / 3.0)));
    g.rectOffset = (int(std::floor(region.height())) - g.step) / 2;
    g.centre = QPointF(region.x() + region.width() * 0.5, region.y() + region.height() * 0.5);
    return g;
}

// Equal values are taken as an unchanged region; a null image gives 0, like a failed grab in
// captureStep.
quint32 ScrollCapturer::checksum(const QImage& image) {
    if (image.isNull()) return 0;
    return quint32(crc32(0, image.constBits(), uInt(image.sizeInBytes())));
}

// The largest scale among the screens the region touches, and at least 1.
double ScrollCapturer::scaleFactor(const QRectF& region) {
    double scale = 1.0;
    for (const ScreenInfo& s : WindowServer::screens())
        if (QRectF(s.frame).intersects(region)) scale = std::max(scale, s.scale);
    return scale;
}

// A step of 100 pixels at 53 per click is 1.89, so 2 clicks. At least one is sent, even if it
// moves more than the step, since with none the region would seem to have reached its end.
int ScrollCapturer::clicksFor(int stepPixels, double pixelsPerClick) {
    if (pixelsPerClick <= 0) return 1;
    return std::max(1, int(std::lround(stepPixels / pixelsPerClick)));
}
