#pragma once
// One capture from trigger to result. Full screen and front window are grabbed at once; area, window
// pick and repeat area run the capture tool as a child process, followed through its signals while the
// user selects, and the tool's PNG is decoded (and the window background laid under it) on a worker.
// Every capture ends in exactly one outcome, delivered by finished() on the GUI thread from the event
// loop (never from inside start()). A session runs one capture at a time; it is reused afterwards.
// A failed capture says why in an error notice of its own before finished(): callers show nothing more.
//
// Quitting the application (aboutToQuit) or destroying the session ends a running tool: SIGTERM, then
// SIGKILL after a short grace.
//
// Where each capture came from goes into the record the session is given (LastCapture), which its
// screenshot reads; sessions given one record share the remembered area.
//
// With keepToolReady(), one standby tool waits ahead of need (Capturer::standbyArgument): a capture hands
// it its command line instead of starting a process, so the overlay shows without the process start-up.
// The tool's command line, output and file are the same either way. A fresh standby tool is started
// after each capture; it ends with the session and the application. It is given this process's grab
// buffer (WindowServer::shareGrabSegment) rather than making its own, and lent it while its capture runs.
#include "capture/Capturer.h"
#include "capture/WindowBackgroundMode.h"
#include "document/Screenshot.h"

#include <QObject>
#include <QProcess>
#include <QString>

#include <memory>
#include <optional>

template <typename T> class QFutureWatcher;

enum class CaptureKind {
    fullscreen, // the main screen, in-process
    window,     // the front window, in-process (the tool's window pick when the server refuses it)
    area,       // the tool: select an area (Space switches to a window pick)
    pickWindow, // the tool: pick a window
    repeatArea, // the tool: the remembered area again at once (an ordinary selection when none)
};

struct CaptureRequest {
    CaptureKind kind = CaptureKind::area;
    WindowBackgroundMode background = WindowBackgroundMode::transparent;
    // The remembered area (LastCapture::area) stays as it is.
    bool dontRememberArea = false;
};

struct CaptureOutcome {
    enum class Kind { captured, failed, cancelled };
    Kind kind = Kind::cancelled;
    Screenshot screenshot; // captured
    QString reason;        // failed: a sentence for the user
    QString title;         // failed: the notice's title

    static CaptureOutcome captured(Screenshot shot) { return {Kind::captured, std::move(shot), {}, {}}; }
    static CaptureOutcome failed(QString why, QString title) {
        return {Kind::failed, {}, std::move(why), std::move(title)};
    }
    static CaptureOutcome cancelled() { return {}; }
};

class CaptureSession : public QObject {
    Q_OBJECT
public:
    enum class State {
        idle,       // ready for start()
        launching,  // the tool is being started
        selecting,  // the tool runs and waits for the user
        decoding,   // the tool's file is being read on a worker
        delivering, // the outcome is known and reaches finished() at the next turn of the event loop
    };

    // record: where the captures came from, written by each capture; it outlives the session.
    explicit CaptureSession(LastCapture& record, QObject* parent = nullptr);
    ~CaptureSession() override;

    // Starts a capture. False, with a report, when one is already running: nothing else happens then.
    bool start(const CaptureRequest& request);
    // True when idle; otherwise reports (telemetry) that caller's trigger is refused.
    bool admit(const QString& caller);
    // Ends a running capture as cancelled (the tool is terminated).
    void cancel();

    State state() const { return state_; }
    bool isIdle() const { return state_ == State::idle; }
    // The running tool's process id; 0 when none runs.
    qint64 toolPid() const;
    // On: a standby tool is started now (when idle) and after every capture. Off: the waiting one ends.
    void keepToolReady(bool on);
    // The waiting standby tool's process id; 0 when none waits.
    qint64 standbyPid() const;
    // The temporary file of the latest tool run; it is removed a second after the outcome.
    QString tempFile() const { return tempFile_; }

    // How long a terminated tool has before it is killed.
    static constexpr int terminateGraceMs = 500;
    // How long after a capture the next standby tool starts: out of the way of the editor's first frame.
    static constexpr int standbyDelayMs = 300;
    // The titles of the failure notices: a run of the capture tool, a grab in this process.
    static inline const QString toolFailureTitle = QStringLiteral("Area capture failed");
    static inline const QString grabFailureTitle = QStringLiteral("Can't take a screenshot");

    // The worker's part for one tool file: the capture attribute (when asked for), the decoded image and
    // its background. Any thread.
    struct FileResult {
        QImage image;
        std::optional<QRectF> attributeRect;
        bool backdropApplied = false;
    };
    // Decodes the tool's file and puts the background behind a window: the root picture given, or the
    // desktop's picture file read here when wallpaperFromFile.
    static FileResult readToolFile(const QString& path, WindowBackgroundMode mode, bool readAttribute,
                                   const QColor& solid, const QImage& rootPicture,
                                   bool wallpaperFromFile = false);

protected:
    bool event(QEvent* e) override;

Q_SIGNALS:
    void finished(const CaptureOutcome& outcome);

private:
    void grabNow(const CaptureRequest& request);
    void composeOnWallpaper(const QImage& window);
    void launchTool(const CaptureRequest& request, bool windowOnly, bool repeat);
    void onReadyRead();
    // One piece of complete output lines: the tool's error lines are kept, the rest is parsed.
    void takeOutput(const QByteArray& chunk);
    void onToolFinished(int exitCode, QProcess::ExitStatus status);
    void onToolError(QProcess::ProcessError error);
    void onDecoded();
    // Ends the capture with this outcome: the state goes back to idle, a failure is shown, then
    // finished() is emitted.
    void finish(const CaptureOutcome& outcome);
    // The tool run failed: the reason in a notice titled for the tool.
    void finishToolFailure(const QString& why);
    // The same at the next turn of the event loop: the image as captured (the source record read then),
    // or, when null, failed with the reason under the title.
    void finishLater(const QImage& image, const QString& failure, const QString& title = grabFailureTitle);
    // Stops the tool without waiting for it: SIGTERM now, SIGKILL after the grace.
    void endTool();
    void endProcess(std::unique_ptr<QProcess>& holder);
    std::unique_ptr<QProcess> makeToolProcess() const;
    void startStandby();
    Screenshot screenshotOf(const QImage& image, const std::optional<QRectF>& area) const;

    LastCapture& record_;
    State state_ = State::idle;
    CaptureRequest request_;
    std::unique_ptr<QProcess> process_;
    std::unique_ptr<QProcess> standby_;
    QString standbyTool_; // the program the standby tool runs
    bool keepReady_ = false;
    QByteArray pending_;     // output after the last complete line
    QStringList toolErrors_; // the tool's own error lines
    Capturer::OutputState output_;
    QString tempFile_;
    QColor solid_;
    QImage wallpaper_;
    QFutureWatcher<FileResult>* decoding_ = nullptr;
    quint64 generation_ = 0; // a queued outcome of an ended capture is dropped
    bool quitting_ = false;  // the application's event loop has ended
};
