#include "capture/CaptureSession.h"

#include <QEvent>

#include "analysis/PixelMagic.h"
#include "capture/ImageLoading.h"
#include "capture/Wallpaper.h"
#include "capture/WindowBackground.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "core/TempFolder.h"
#include "platform/WindowServer.h"
#include "ui/Notifier.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <utility>

namespace {

const QString interactiveName =
    QStringLiteral("interactive(mode:windowOnly:repeatArea:dontRememberArea:asyncMode:)");
// The tool starts its own error lines with its name.
const QByteArray toolErrorPrefix = "glimra-screencapture: ";
// A standby tool's property: it was given this process's grab buffer.
const char* const sharesGrabBuffer = "glimraSharesGrabBuffer";
// A tool given a grab buffer that has since become a screenshot: it must not capture into it.
const char* const grabBufferTaken = "glimraGrabBufferTaken";

QPointF centreOf(const QRectF& r) {
    return {r.x() + r.width() / 2, r.y() + r.height() / 2};
}

void removeLater(const QString& path) {
    if (path.isEmpty()) return;
    QTimer::singleShot(1000, qApp, [path] {
        if (QFileInfo::exists(path) && !QFile::remove(path))
            Telemetry::shared().oops(interactiveName, QStringLiteral("Can't delete temp image file (2)"));
    });
}

} // namespace

CaptureSession::CaptureSession(LastCapture& record, QObject* parent) : QObject(parent), record_(record) {
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            quitting_ = true;
            cancel();
            endProcess(standby_);
        });
    GrabSegmentNotices& notices = GrabSegmentNotices::shared();
    connect(&notices, &GrabSegmentNotices::taken, this, [this] {
        if (standby_ && standby_->property(sharesGrabBuffer).toBool())
            standby_->setProperty(grabBufferTaken, true);
    });
    // The waiting tool is replaced by one given the new buffer.
    connect(&notices, &GrabSegmentNotices::replaced, this, [this] {
        if (!standby_ || !standby_->property(grabBufferTaken).toBool()) return;
        endProcess(standby_);
        startStandby();
    });
}

CaptureSession::~CaptureSession() {
    ++generation_;
    endTool();
    endProcess(standby_);
}

void CaptureSession::keepToolReady(bool on) {
    keepReady_ = on;
    if (on)
        startStandby();
    else
        endProcess(standby_);
}

qint64 CaptureSession::standbyPid() const {
    return standby_ && standby_->state() == QProcess::Running ? standby_->processId() : 0;
}

std::unique_ptr<QProcess> CaptureSession::makeToolProcess() const {
    auto p = std::make_unique<QProcess>();
    p->setProcessChannelMode(QProcess::MergedChannels);
    // Set on the child, not through env(1): an install path holding "=" is a path, not an assignment.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OS_ACTIVITY_DT_MODE"), QStringLiteral("YES"));
    p->setProcessEnvironment(environment);
    return p;
}

void CaptureSession::startStandby() {
    if (!keepReady_ || standby_ || state_ != State::idle || quitting_ || QCoreApplication::closingDown())
        return;
    const QString tool = Capturer::toolPath();
    if (!QFileInfo(tool).isExecutable()) return; // a capture says so when it is asked for
    standby_ = makeToolProcess();
    standbyTool_ = tool;
    QProcess* p = standby_.get();
    // It grabs into this process's buffer (one capture runs at a time): the desktop's pixels once, not twice.
    const int segment = WindowServer::shareGrabSegment();
    if (segment >= 0) {
        QProcessEnvironment environment = p->processEnvironment();
        environment.insert(QStringLiteral("GLIMRA_GRAB_SEGMENT"), QString::number(segment));
        p->setProcessEnvironment(environment);
        p->setProperty(sharesGrabBuffer, true);
    }
    // One that ends while it waits (the display went away) is let go; the next capture starts cold.
    connect(p, &QProcess::finished, this, [this, p] {
        if (standby_.get() == p) standby_.release()->deleteLater();
    });
    connect(p, &QProcess::errorOccurred, this, [this, p](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart && standby_.get() == p) standby_.release()->deleteLater();
    });
    p->start(tool, {Capturer::standbyArgument});
}

bool CaptureSession::admit(const QString& caller) {
    if (isIdle()) return true;
    Telemetry::shared().oops(caller, QStringLiteral("A capture is already running"));
    return false;
}

bool CaptureSession::start(const CaptureRequest& request) {
    if (!admit(QStringLiteral("CaptureSession::start(request:)"))) return false;
    request_ = request;
    ++generation_;
    quitting_ = false; // an event loop runs again (tests run several)
    record_.screen.reset();
    record_.backdropApplied = false;
    switch (request.kind) {
    case CaptureKind::fullscreen:
    case CaptureKind::window:
        grabNow(request);
        break;
    case CaptureKind::area:
        launchTool(request, false, false);
        break;
    case CaptureKind::pickWindow:
        launchTool(request, true, false);
        break;
    case CaptureKind::repeatArea:
        launchTool(request, false, true);
        break;
    }
    return true;
}

void CaptureSession::cancel() {
    if (state_ == State::idle) return;
    ++generation_;
    const bool toolRan = process_ || decoding_;
    endTool();
    if (toolRan) removeLater(tempFile_);
    if (decoding_) {
        decoding_->disconnect(this);
        decoding_->deleteLater();
        decoding_ = nullptr;
    }
    finish(CaptureOutcome::cancelled());
}

qint64 CaptureSession::toolPid() const {
    return process_ ? process_->processId() : 0;
}

void CaptureSession::grabNow(const CaptureRequest& request) {
    if (request.kind == CaptureKind::fullscreen) {
        // The front window is noted after the grab; until then no earlier capture's names stand in.
        record_.app.clear();
        record_.window.clear();
        finishLater(Capturer::fullscreen(record_), QStringLiteral("The screen could not be read"));
        return;
    }
    Capturer::WindowMiss miss = Capturer::WindowMiss::none;
    // The desktop picture goes behind the window on a worker (finding its file may wait on the desktop).
    const bool wallpaper = request.background == WindowBackgroundMode::wallpaper;
    const QImage image =
        Capturer::window(record_, wallpaper ? WindowBackgroundMode::transparent : request.background, &miss);
    if (miss == Capturer::WindowMiss::none && wallpaper && !image.isNull()) {
        composeOnWallpaper(image);
        return;
    }
    switch (miss) {
    case Capturer::WindowMiss::grabRefused:
        launchTool(request, true, false);
        return;
    case Capturer::WindowMiss::noWindow:
        finishLater({}, QStringLiteral("No windows are present, try taking a fullscreen screenshot instead"));
        return;
    case Capturer::WindowMiss::none:
        finishLater(image, QStringLiteral("The window could not be read"));
        return;
    }
}

void CaptureSession::composeOnWallpaper(const QImage& window) {
    bool screenKnown = false;
    const QImage root = rootWallpaper(0, &screenKnown);
    const bool fromFile = root.isNull() && screenKnown;
    record_.backdropApplied = isEdgeTransparent(window);
    state_ = State::decoding;
    auto* composing = new QFutureWatcher<QImage>(this);
    const quint64 generation = generation_;
    connect(composing, &QFutureWatcher<QImage>::finished, this, [this, composing, generation] {
        composing->deleteLater();
        if (generation == generation_)
            finishLater(composing->result(), QStringLiteral("The window could not be read"));
    });
    composing->setFuture(QtConcurrent::run(
        [window, root, fromFile] { return addWallpaper(window, fromFile ? wallpaperFile(0) : root); }));
}

void CaptureSession::launchTool(const CaptureRequest& request, bool windowOnly, bool repeat) {
    record_.app.clear();
    record_.window.clear();

    const std::optional<QString> folder = TempFolder::path();
    if (!folder) {
        Telemetry::shared().oops(interactiveName, QStringLiteral("Can't create temp directory"));
        finishLater({}, QStringLiteral("Failed to create temporary directory"), toolFailureTitle);
        return;
    }
    tempFile_ = Capturer::claimTempFile(*folder, QDateTime::currentMSecsSinceEpoch());

    std::optional<QRectF> area;
    if (repeat) {
        if (!record_.area) {
            Notifier::shared().showResult(
                QStringLiteral("No area to repeat"),
                QStringLiteral("Repeat Area Capture takes a screenshot of the previously captured area. You "
                               "need to perform the area capture first."));
        } else {
            area = record_.area;
            Capturer::noteWindow(record_, centreOf(*area));
        }
    }
    const QString tool = Capturer::toolPath();
    if (!QFileInfo(tool).isExecutable()) {
        Telemetry::shared().oops(interactiveName, QStringLiteral("Capture tool not found"));
        removeLater(tempFile_);
        finishLater({}, QStringLiteral("The capture tool was not found at ") + tool, toolFailureTitle);
        return;
    }

    output_ = {};
    output_.dontRememberArea = request.dontRememberArea;
    pending_.clear();
    toolErrors_.clear();
    if (request.background == WindowBackgroundMode::solid) {
        solid_ = PixelMagic::colorFromHex(Settings::shared().windowSolidColor(), 1.0);
    }

    const QStringList arguments = Capturer::toolArguments(request.background, windowOnly, area, tempFile_);
    if (standby_ && (standbyTool_ != tool || standby_->property(grabBufferTaken).toBool()))
        endProcess(standby_);
    const bool ready = standby_ && standby_->state() != QProcess::NotRunning;
    process_ = ready ? std::move(standby_) : makeToolProcess();
    QProcess* p = process_.get();
    p->disconnect(this);
    connect(p, &QProcess::started, this, [this] {
        if (state_ == State::launching) state_ = State::selecting;
    });
    connect(p, &QProcess::readyRead, this, &CaptureSession::onReadyRead);
    connect(p, &QProcess::finished, this, &CaptureSession::onToolFinished);
    connect(p, &QProcess::errorOccurred, this, &CaptureSession::onToolError);
    if (ready && p->property(sharesGrabBuffer).toBool()) {
        // From its command line on until it has ended, it may write into the grab buffer it shares with
        // this process: grabs here go without it meanwhile.
        WindowServer::lendGrabSegment(true);
        auto lent = std::make_shared<bool>(true);
        const auto giveBack = [lent] {
            if (std::exchange(*lent, false)) WindowServer::lendGrabSegment(false);
        };
        connect(p, &QProcess::finished, p, giveBack);
        connect(p, &QObject::destroyed, giveBack);
    }
    if (ready) {
        // It grabs the screen when it reads its command line (a pipe keeps the line until it does).
        state_ = p->state() == QProcess::Running ? State::selecting : State::launching;
        p->write(Capturer::standbyRequest(arguments));
        return;
    }
    state_ = State::launching;
    p->start(tool, arguments);
}

void CaptureSession::onReadyRead() {
    if (!process_) return;
    pending_ += process_->readAll();
    // Whole lines only: a line the pipe splits in two still shows its rectangle or window.
    const qsizetype end = pending_.lastIndexOf('\n') + 1;
    if (end == 0) return;
    const QByteArray chunk = pending_.left(end);
    pending_.remove(0, end);
    takeOutput(chunk);
}

void CaptureSession::takeOutput(const QByteArray& chunk) {
    for (const QByteArray& line : chunk.split('\n'))
        if (line.startsWith(toolErrorPrefix))
            toolErrors_ << QString::fromUtf8(line.mid(toolErrorPrefix.size())).trimmed();
    Capturer::parseCaptureOutput(chunk, output_, record_);
}

void CaptureSession::onToolError(QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart || state_ != State::launching) return;
    // Reported from inside QProcess::start(): the outcome waits for the event loop.
    const QString why = process_ ? process_->errorString() : QString();
    Telemetry::shared().oops(interactiveName, QStringLiteral("Capture tool failed to start"));
    removeLater(tempFile_);
    if (process_) process_.release()->deleteLater();
    finishLater({}, QStringLiteral("The capture tool could not start: ") + why, toolFailureTitle);
}

void CaptureSession::onToolFinished(int exitCode, QProcess::ExitStatus status) {
    if (!process_ || (state_ != State::launching && state_ != State::selecting)) return;
    // What is left in the pipe comes before the end of the output.
    const QByteArray rest = pending_ + process_->readAll();
    pending_.clear();
    if (!rest.isEmpty()) takeOutput(rest);
    Capturer::parseCaptureOutput({}, output_, record_);
    process_.release()->deleteLater();

    const QString path = tempFile_;
    const auto dropFile = [&path] {
        if (QFileInfo::exists(path) && !QFile::remove(path))
            Telemetry::shared().oops(interactiveName, QStringLiteral("Can't delete temp image file (1)"));
    };
    if (status == QProcess::CrashExit) {
        dropFile();
        finishToolFailure(QStringLiteral("The capture tool stopped unexpectedly"));
        return;
    }
    if (exitCode != 0) {
        dropFile();
        // Escape: status 1 and nothing said. Anything else is the tool's failure, in its own words.
        if (exitCode == 1 && toolErrors_.isEmpty()) {
            finish(CaptureOutcome::cancelled());
            return;
        }
        finishToolFailure(toolErrors_.isEmpty()
                              ? QStringLiteral("The capture tool ended with status %1").arg(exitCode)
                              : QStringLiteral("The capture tool failed: ") + toolErrors_.last());
        return;
    }

    state_ = State::decoding;
    const bool readAttribute = !request_.dontRememberArea && !record_.area;
    // The root picture comes from the window server, which is read on this thread only; the desktop's
    // picture file, when there is no root picture, is read and decoded on the worker.
    bool screenKnown = false;
    const bool wantsWallpaper = request_.background == WindowBackgroundMode::wallpaper;
    wallpaper_ = wantsWallpaper ? rootWallpaper(0, &screenKnown) : QImage();
    const bool fileFallback = wantsWallpaper && wallpaper_.isNull() && screenKnown;
    decoding_ = new QFutureWatcher<FileResult>(this);
    connect(decoding_, &QFutureWatcher<FileResult>::finished, this, &CaptureSession::onDecoded);
    decoding_->setFuture(QtConcurrent::run(&CaptureSession::readToolFile, path, request_.background,
                                           readAttribute, solid_, wallpaper_, fileFallback));
}

CaptureSession::FileResult CaptureSession::readToolFile(const QString& path, WindowBackgroundMode mode,
                                                        bool readAttribute, const QColor& solid,
                                                        const QImage& rootPicture, bool wallpaperFromFile) {
    FileResult r;
    if (!QFileInfo(path).isFile()) return r;
    if (readAttribute) r.attributeRect = getXattrRect(path);
    const QImage image = loadCGImage(path);
    if (image.isNull()) return r;
    switch (mode) {
    case WindowBackgroundMode::transparent:
    case WindowBackgroundMode::trimmed:
        r.image = image;
        break;
    case WindowBackgroundMode::wallpaper:
        r.backdropApplied = isEdgeTransparent(image);
        r.image = addWallpaper(image, wallpaperFromFile ? wallpaperFile(0) : rootPicture);
        break;
    case WindowBackgroundMode::solid:
        r.backdropApplied = isEdgeTransparent(image);
        r.image = addColor(image, solid);
        break;
    }
    return r;
}

void CaptureSession::onDecoded() {
    if (!decoding_) return;
    const FileResult r = decoding_->result();
    decoding_->deleteLater();
    decoding_ = nullptr;
    wallpaper_ = {};
    removeLater(tempFile_);
    if (r.image.isNull()) {
        Telemetry::shared().oops(interactiveName, QStringLiteral("Can't read the captured image"));
        // Status 0 with an empty or damaged file (a full disk the tool did not notice) is no capture.
        finishToolFailure(QStringLiteral("The captured image could not be read"));
        return;
    }
    std::optional<QRectF> area = output_.area;
    if (!request_.dontRememberArea && !record_.area) {
        // File systems without user attributes (tmpfs before Linux 6.6): the rectangle the tool printed.
        const std::optional<QRectF> rect = r.attributeRect ? r.attributeRect : output_.area;
        if (rect) {
            record_.area = *rect;
            area = rect;
            if (!output_.windowPicked) Capturer::noteWindow(record_, centreOf(*rect));
        }
    }
    record_.backdropApplied = r.backdropApplied;
    finish(CaptureOutcome::captured(screenshotOf(r.image, area)));
}

void CaptureSession::finish(const CaptureOutcome& outcome) {
    state_ = State::idle;
    if (keepReady_ && !standby_) QTimer::singleShot(standbyDelayMs, this, &CaptureSession::startStandby);
    // An error notice: it shows whatever the setting for result notices says.
    if (outcome.kind == CaptureOutcome::Kind::failed)
        Notifier::shared().show(outcome.title, outcome.reason, std::nullopt, QString(), true);
    Q_EMIT finished(outcome);
}

void CaptureSession::finishToolFailure(const QString& why) {
    finish(CaptureOutcome::failed(why, toolFailureTitle));
}

namespace {

const QEvent::Type kDeliverEvent = QEvent::Type(QEvent::registerEventType());

class DeliverEvent : public QEvent {
public:
    explicit DeliverEvent(std::function<void()> deliver)
        : QEvent(kDeliverEvent), deliver(std::move(deliver)) {}
    std::function<void()> deliver;
};

} // namespace

bool CaptureSession::event(QEvent* e) {
    if (e->type() != kDeliverEvent) return QObject::event(e);
    static_cast<DeliverEvent*>(e)->deliver();
    return true;
}

void CaptureSession::finishLater(const QImage& image, const QString& failure, const QString& title) {
    state_ = State::delivering;
    const quint64 generation = generation_;
    // Ahead of the front-window note the grab queued: the editor shows the screenshot first, and the
    // note names its window just after (the hub fills the names in then).
    QCoreApplication::postEvent(this, new DeliverEvent([this, generation, image, failure, title] {
                                    if (generation != generation_ || state_ != State::delivering) return;
                                    if (image.isNull()) {
                                        finish(CaptureOutcome::failed(failure, title));
                                        return;
                                    }
                                    std::optional<QRectF> area;
                                    if (request_.kind == CaptureKind::fullscreen && record_.screen)
                                        area = QRectF(record_.screen->frame);
                                    finish(CaptureOutcome::captured(screenshotOf(image, area)));
                                }),
                                Qt::HighEventPriority);
}

void CaptureSession::endTool() {
    endProcess(process_);
}

void CaptureSession::endProcess(std::unique_ptr<QProcess>& holder) {
    if (!holder) return;
    QProcess* p = holder.release();
    p->disconnect(this);
    if (p->state() == QProcess::NotRunning) {
        p->deleteLater();
        return;
    }
    p->terminate();
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QCoreApplication::closingDown() || quitting_) {
        // No event loop will turn again: the grace is waited here, and the child is reaped before exit.
        if (!p->waitForFinished(terminateGraceMs)) p->kill();
        delete p;
        return;
    }
    // The process outlives the session for its grace; the application reaps it at the latest on exit.
    p->setParent(app);
    connect(p, &QProcess::finished, p, &QObject::deleteLater);
    QTimer::singleShot(terminateGraceMs, p, [p] {
        if (p->state() != QProcess::NotRunning) p->kill();
    });
}

Screenshot CaptureSession::screenshotOf(const QImage& image, const std::optional<QRectF>& area) const {
    Screenshot s;
    s.image = image;
    if (record_.screen)
        s.scale = record_.screen->scale;
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        s.scale = screen->devicePixelRatio();
    s.app = record_.app;
    s.window = record_.window;
    s.area = area;
    s.backdropApplied = record_.backdropApplied;
    s.taken = QDateTime::currentDateTime();
    return s;
}
