/*
 * Turns a picture of text into clipboard text. Instant recognition grabs a screen area through
 * either the app's own region selector or a capture session, while selection recognition crops the
 * open document; both end in runOCR. That sets the busy flag, sends the image to a worker and has
 * the answer queued back to the main thread, where onOCRResult clears the flag, keeps the text in
 * lastOCROriginal_ and copies it. The notice shown after copying has a button that copies again
 * from lastOCROriginal_, so the original line breaks can be removed and restored any number of
 * times.
 */
#include "app/OcrCommands.h"

#include "analysis/PixelMagicOcr.h"
#include "app/App.h"
#include "app/HubParts.h"
#include "app/AppLogic.h"
#include "app/CaptureCommands.h"
#include "capture/CaptureSession.h"
#include "capture/Capturer.h"
#include "capture/RegionSelector.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "core/TimingProbes.h"
#include "editor/EditorSession.h"
#include "export/Exporter.h"
#include "platform/Dispatch.h"
#include "ui/Alerts.h"
#include "ui/Notifier.h"

#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>

namespace {

double editorDpr(AppLogic& appl) {
    EditorSession* editor = appl.session();
    if (editor) return editor->framer.dpr.get();
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

void noAreaSelected() {
    Telemetry::shared().oops("instantOCR(method:)", "Failed to get screenshot image");
    Notifier::shared().showResult("You didn't select the area",
                                  "Activate the feature once again, and select the area containing the text "
                                  "or QR code.");
}

} // namespace

OcrCommands::OcrCommands(App& app) : app_(app) {}

void OcrCommands::instantOCR(const QString& method) {
    AppLogic& appl = app_.logic();
    if (!Capturer::hasScreenRecordingPermission()) {
        appl.activate(true);
        showAlert("Glimra needs the screen recording permission to perform OCR",
                  Capturer::screenUnreadableMessage(qEnvironmentVariable("DISPLAY")));
        Telemetry::shared().event("alert", {{"message", "Glimra needs permission to record the screen"}});
        return;
    }
    // A true answer means recognition is busy, so the command ends before any selector appears.
    // runOCR asks again, because another job may start while the user is still selecting.
    if (appl.ensureOCRReady()) return;
    if (Settings::shared().areaCustomGrabber()) {
        // The last recognition's notice is not part of the text to read.
        app_.capture().whenScreenClear([this, method] {
            RegionSelector* selector = showRegionSelector(true, [this, method](const QRectF& rect) {
                Capturer::captureSelectedArea(app_.parts().lastCapture(), true, rect,
                                              [this, method](const QImage& image, const QRectF&) {
                    return ocrGrabbedArea(image, method);
                });
            });
            // The handler hangs on the selector's end, so it runs whether an area was chosen or
            // the selection was cancelled. It leaves the notice hidden while another selector is
            // current.
            QObject::connect(selector, &QObject::destroyed, qApp, [] {
                if (!currentRegionSelector) CaptureCommands::noticeBack();
            });
        });
        return;
    }
    // Asked before the screen is cleared, so a refusal here can return at once with no notice to
    // bring back.
    if (!app_.capture().ocrSession().admit("instantOCR(method:)")) return;
    app_.capture().whenScreenClear([this, method] {
        CaptureSession& session = app_.capture().ocrSession();
        // Connected before start, so an outcome that arrives during the call is not missed. The
        // session belongs to the capture commands and lives on after this grab, hence the
        // single-shot connection: a lasting one would run recognition again on later outcomes.
        const QMetaObject::Connection delivery = QObject::connect(
            &session, &CaptureSession::finished, this,
            [this, method](const CaptureOutcome& outcome) {
                CaptureCommands::noticeBack();
                if (outcome.kind == CaptureOutcome::Kind::failed) return; // the session has said why
                if (outcome.kind != CaptureOutcome::Kind::captured || outcome.screenshot.image.isNull()) {
                    noAreaSelected();
                    return;
                }
                ocrGrabbedArea(outcome.screenshot.image, method);
            },
            Qt::SingleShotConnection);
        if (!session.start({CaptureKind::area, WindowBackgroundMode::solid, true})) {
            // No outcome is expected after a refused start. Left connected, the handler would
            // answer the next capture with this call's method.
            QObject::disconnect(delivery);
            CaptureCommands::noticeBack();
        }
    });
}

// Returns true even when runOCR refuses the image because a job is running; the result says that
// the image was taken, not that text was found.
bool OcrCommands::ocrGrabbedArea(const QImage& image, const QString& method) {
    Telemetry::shared().preset("ocr_api", {{"method", method}});
    runOCR(image);
    return true;
}

void OcrCommands::ocrSelection() {
    AppLogic& appl = app_.logic();
    if (appl.ensureOCRReady()) return;
    const std::optional<QImage> cut = Exporter::preCrop(appl.document(), std::nullopt);
    if (!cut) return;
    appl.hideApp();
    // Either side alone can refuse the selection: 6000 x 3000 pixels is still read, 6001 x 10 is
    // not. The check uses the cropped image's pixels, not its size on screen.
    if (cut->height() > maxHeight || cut->width() > maxWidth) {
        showAlert("Area is too large", "Select a smaller area and try again");
        Telemetry::shared().event("alert", {{"message", "OCR: Area is too large"}});
        return;
    }
    runOCR(*cut);
}

// The busy flag set here stays set until onOCRResult clears it, so each started job must come back
// through that method. completion runs when text was found, and is dropped when the job is refused
// or finds nothing.
bool OcrCommands::runOCR(const QImage& image, std::function<void()> completion) {
    AppLogic& appl = app_.logic();
    if (appl.ensureOCRReady()) return true;
    appl.setOcrBusy(true);
    timerStart("OCR_api");
    Q_EMIT started();
    const double dpr = editorDpr(appl);
    // The result comes back queued to this object: gone by then (a test's hub), it is dropped.
    QPointer<OcrCommands> self(this);
    Dispatch::background(
        [self, image, dpr, completion = std::move(completion)] {
            // The recognizer's callback hops to the main thread before self is tested, since the
            // object lives there and could be destroyed between a test on the worker and the call.
            PixelMagicOcr::ocr(
                image, false,
                [self, completion](const QString& text) {
                    Dispatch::main([self, text, completion] {
                        if (self) self->onOCRResult(text, completion);
                    });
                },
                dpr);
        },
        Dispatch::Priority::UserInitiated);
    return false;
}

void OcrCommands::onOCRResult(const QString& text, const std::function<void()>& completion) {
    AppLogic& appl = app_.logic();
    appl.setOcrBusy(false);
    Telemetry::shared().event("ocr_api", {{"timer", timerText("OCR_api")}, {"length", text.size()}});
    // Whitespace alone counts as no text, but found text is kept untrimmed. On this path
    // completion does not run, and both the clipboard and lastOCROriginal_ keep what they held
    // before.
    if (text.trimmed().isEmpty()) {
        Q_EMIT nothingRecognized();
        Notifier::shared().show("No text detected", "Selected area seems to be empty", std::nullopt,
                                QString(), true, 5.0);
        QApplication::beep();
        return;
    }
    Q_EMIT recognized(text);
    if (completion) completion();
    lastOCROriginal_ = text;
    if (Settings::shared().ocrRemoveBreaks())
        copyRecognizedText(withoutBreaks(lastOCROriginal_), false);
    else
        copyRecognizedText(lastOCROriginal_, true);
}

QString OcrCommands::withoutBreaks(const QString& text) {
    static const QRegularExpression breaks(QStringLiteral("\n+"), QRegularExpression::CaseInsensitiveOption);
    return QString(text).replace(breaks, QStringLiteral(" "));
}

// Each line feed becomes its own space here, unlike in withoutBreaks: "a\n\nb" gives two spaces,
// there one. Text of up to 120 characters passes whole; 121 characters are cut to 107 plus three
// dots, 110 in all.
QString OcrCommands::preview(const QString& text) {
    const QString flat = QString(text).replace('\n', ' ');
    return flat.size() > 120 ? flat.left(107) + "..." : flat;
}

// withBreaks tells which form text is in, and the button offers the other one. Pressing it comes
// back here with the flag reversed, so the notices alternate. The button reads lastOCROriginal_
// when pressed, so an older notice copies the text of the latest recognition.
void OcrCommands::copyRecognizedText(const QString& text, bool withBreaks) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
    const QString title = withBreaks ? "Text copied to the clipboard" : "Text without line breaks copied";
    const QString button = withBreaks ? "Cut Breaks" : "Add Breaks";
    QPointer<OcrCommands> self(this);
    std::function<void()> action = [self, withBreaks] {
        if (!self) return;
        if (withBreaks)
            self->copyTextWithoutBreaks();
        else
            self->copyTextWithBreaks();
    };
    // The floating notice stays 5 seconds here, longer than other results: it has a button to reach.
    if (Settings::shared().notificationType() == Choice::NotificationType::Custom)
        Notifier::shared().show(title, preview(text), std::nullopt, button, false, 5.0, std::move(action));
    else
        Notifier::shared().showResult(title, preview(text), std::nullopt, button, std::move(action));
}

void OcrCommands::copyTextWithoutBreaks() {
    copyRecognizedText(withoutBreaks(lastOCROriginal_), false);
}

void OcrCommands::copyTextWithBreaks() {
    copyRecognizedText(lastOCROriginal_, true);
}
