/*
 * Takes a capture from command to result. A command clears the program's passing windows from the
 * screen, then starts the capture session, the region selector, the scrolling capturer or the
 * stitcher. The image goes to processCapture(), which loads it, describes it in the document and
 * runs the after-capture actions; addCapture() inserts it as an object instead. Clipboard images
 * and opened files share loadImage() with captures. The last-capture record in the hub's parts
 * links the steps: scale, app, window and area are read from it after the grab.
 */
#include "app/CaptureCommands.h"

#include "app/App.h"
#include "app/HubParts.h"
#include "app/AppLogic.h"
#include "capture/CaptureSession.h"
#include "capture/Capturer.h"
#include "capture/ImageLoading.h"
#include "capture/RegionSelector.h"
#include "capture/ScrollCapturer.h"
#include "capture/VisionStitcher.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "document/Document.h"
#include "document/ObjectRegistry.h"
#include "document/ObjImage.h"
#include "editor/BackdropViewController.h"
#include "editor/EditorSession.h"
#include "editor/ToolCommands.h"
#include "editor/MainWindowController.h"
#include "editor/ShotView.h"
#include "editor/ViewController.h"
#include "export/ExportCommands.h"
#include "export/PinCommands.h"
#include "export/PinViewController.h"
#include "export/PinWindowController.h"
#include "export/PreviewWindowController.h"
#include "platform/Dispatch.h"
#include "platform/ImageFileLoader.h"
#include "platform/WindowServer.h"
#include "ui/CtrlHelper.h"
#include "ui/Notifier.h"
#include "ui/WinNotifier.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace {

// An absent method still gives the key, with an invalid value, so the reported map has the same
// shape either way.
QVariantMap methodData(const CaptureCommands::Method& method) {
    return {{"method", method ? QVariant(*method) : QVariant()}};
}

// The backing scale of the main screen, else of the application's first window.
double mainScreenScale() {
    if (QScreen* s = QGuiApplication::primaryScreen()) return s->devicePixelRatio();
    const QWidgetList tops = QApplication::topLevelWidgets();
    // With neither a screen nor a window the scale is 1, one pixel per point.
    return tops.isEmpty() ? 1.0 : tops.first()->devicePixelRatioF();
}

// The pixels per point of the image about to be loaded.
void setScale(AppLogic& appl, double scale) {
    // The scale is kept twice, in the document's origin and in the framer of an open editor.
    // currentScale() asks the framer first, so changing just the origin would leave new objects
    // placed by the old scale.
    appl.document().origin.scale = scale;
    if (EditorSession* editor = appl.session()) editor->framer.dpr.set(scale);
}

double currentScale(AppLogic& appl) {
    if (EditorSession* editor = appl.session()) return editor->framer.dpr.get();
    return appl.document().view().dpr();
}

// Arms the tool named in the settings on a freshly loaded image. It leaves the tool alone when the
// setting names no class, when a selection is on or when there is no image, so it has to run after
// the load. A class the registry has no kind for is still set for the next click, but no tool is
// announced to the editor.
void selectStartingTool(EditorSession& editor) {
    Document& doc = editor.doc;
    const auto cls = CaptureCommands::defaultToolClass(Settings::shared().defaultTool());
    if (!cls || doc.selection.on || !doc.imgSource) return;
    doc.objects.createOnClick = *cls;
    if (const std::optional<ObjectKind> kind = ObjectRegistry::kindOf(*cls))
        Q_EMIT editor.status.selectTool(ToolCommands::stripName(*kind));
    Telemetry::shared().event("draw", {{"method", "auto"}});
}

// What the capture session takes for a command; none for a mode it does not run (scrolling).
std::optional<CaptureKind> captureKindOf(CaptureMode mode) {
    // Delayed shares the full-screen kind because its waiting is over before the session is asked:
    // the timer in scheduleDelayedGrab() runs first.
    switch (mode) {
    case CaptureMode::Window:
        return CaptureKind::window;
    case CaptureMode::Fullscreen:
    case CaptureMode::Delayed:
        return CaptureKind::fullscreen;
    case CaptureMode::Interactive:
        return CaptureKind::area;
    case CaptureMode::InteractiveRepeat:
        return CaptureKind::repeatArea;
    case CaptureMode::InteractiveWindow:
        return CaptureKind::pickWindow;
    case CaptureMode::Scrolling:
        return std::nullopt;
    }
    // The switch has no default, so a compiler can point out a mode added without a case; this
    // return serves a value outside the enumeration.
    return std::nullopt;
}

// The program's passing windows leave the screen; true when one was on it.
bool hideOwnWindows(AppLogic& appl, PinCommands& pins) {
    // The notice comes back once the capture has its image (noticeBack()).
    bool shown = Notifier::shared().keepOffScreen();
    // The thumbnail belongs to the screenshot before: the capture shows its own when it asks for one.
    if (PreviewWindowController* preview = appl.previewWindow(); preview && preview->isVisible()) {
        preview->closeQuietly();
        shown = true;
    }
    // The pins themselves are left where they are. An open toolbar is hidden and counts as
    // something that was on the screen, so whenScreenClear() waits for it to go.
    for (PinWindowController* pin : pins.pins()) {
        if (!pin->controller() || !pin->controller()->toolbarVisible()) continue;
        pin->controller()->hideToolbar();
        shown = true;
    }
    return shown;
}

// A selector's end (chosen or cancelled) gives the capture its image: the notice kept off may come back.
void noticeBackWhenClosed(QObject* selector) {
    // Bound to the application rather than to the commands object, so the notice returns even if
    // that object has gone. If another selector is open by then, the notice stays off, and the end
    // of that selector brings it back.
    QObject::connect(selector, &QObject::destroyed, qApp, [] {
        if (!currentRegionSelector) CaptureCommands::noticeBack();
    });
}

} // namespace

// --- Capture commands -----------------------------------------------------------------------------------

CaptureCommands::CaptureCommands(App& app, QObject* parent)
    : QObject(parent), app_(app), session_(new CaptureSession(app.parts().lastCapture(), this)),
      ocrSession_(new CaptureSession(app.parts().lastCapture(), this)) {}

CaptureCommands::~CaptureCommands() = default;

// Two ways lead to processCapture(). An interactive capture with the custom grabber setting uses
// the program's own selector and hands over a bare image; the other modes go through the session,
// which delivers a complete screenshot.
void CaptureCommands::startGrab(CaptureMode mode, const Method& method, const Then& then) {
    if (mode == CaptureMode::Interactive && Settings::shared().areaCustomGrabber()) {
        // These belong to the capture before. Left standing, an old screen would give the new
        // image its scale, and an old backdrop flag would end up in the new document's metadata.
        app_.parts().lastCapture().screen.reset();
        app_.parts().lastCapture().backdropApplied = false;
        noticeBackWhenClosed(showRegionSelector(true, [this, mode, method, then](const QRectF& rect) {
            Capturer::captureSelectedArea(app_.parts().lastCapture(), false, rect,
                                          [this, mode, method, then](const QImage& img, const QRectF&) {
                                              processCapture(mode, method, img, then);
                                              return true;
                                          });
        }));
        return;
    }
    const std::optional<CaptureKind> kind = captureKindOf(mode);
    if (!kind) return; // refused by grabScreenshot
    const WindowBackgroundMode bg = windowBackgroundMode(
        windowBackgroundCase(Settings::shared().windowShadow()), WindowBackgroundMode::transparent);
    CaptureSession& session = *session_;
    // Connected before the start, so an outcome that arrives while start() is still running is not
    // missed. The connection is kept in a variable for the case of a refused start.
    const QMetaObject::Connection delivery = QObject::connect(
        &session, &CaptureSession::finished, this,
        [this, mode, method, then](const CaptureOutcome& outcome) {
            // Comes before the outcome is looked at, so a failed or cancelled capture returns the
            // notice too.
            noticeBack();
            switch (outcome.kind) {
            case CaptureOutcome::Kind::captured:
                processCapture(mode, method, outcome.screenshot, then);
                break;
            case CaptureOutcome::Kind::failed: // the session has shown why
            case CaptureOutcome::Kind::cancelled:
                break;
            }
        },
        Qt::SingleShotConnection);
    if (!session.start({*kind, bg})) {
        // A refused start may leave the single-shot connection unused. It would then answer the
        // next capture as well, and that image would be processed twice, once with this command's
        // mode and actions.
        QObject::disconnect(delivery);
        noticeBack();
    }
}

// An open selector and the scrolling introduction count as running although nothing is being
// grabbed yet. A delayed capture still waiting for its timer does not count.
bool CaptureCommands::captureRunning() {
    return !session_->isIdle() || app_.parts().scrolling().running() || currentRegionSelector || scrollingIntroOpen_;
}

void CaptureCommands::prepareCaptures() {
    Capturer::provideFrozenScreens(app_.parts().lastCapture(), qApp);
    WindowServer::prepareGrabs();
    session_->keepToolReady(true);
}

// The checks come before anything on the screen changes: the session must admit the command, the
// screen must be readable and the mode must be one that can be started here. A refused command
// therefore leaves the thumbnail and the pin toolbars as they were.
void CaptureCommands::grabScreenshot(CaptureMode mode, const Method& method, const Then& then) {
    AppLogic& appl = app_.logic();
    CaptureSession& session = *session_;
    if (!session.admit("grabScreenshot(mode:method:then:)")) return;
    if (!Capturer::hasScreenRecordingPermission()) {
        appl.activate(true);
        const QString title = Capturer::screenUnreadableTitle;
        showAlert(title, Capturer::screenUnreadableMessage(qEnvironmentVariable("DISPLAY")));
        Telemetry::shared().event("alert", {{"message", title}});
        return;
    }
    const bool ownSelector = mode == CaptureMode::Interactive && Settings::shared().areaCustomGrabber();
    // Scrolling is the mode that ends here, since captureKindOf() has no kind for it; it is
    // started through grabScrolling() or grabScrollingManual().
    if (!ownSelector && !captureKindOf(mode)) {
        Telemetry::shared().oops("grabScreenshot(mode:method:then:)",
                                 "Unrecognized capture mode: " + captureModeName(mode));
        return;
    }
    whenScreenClear([this, mode, method, then] { startGrab(mode, method, then); });
}

// Starts at once, within this call, when nothing had to be hidden; otherwise the start waits
// screenClearSettleMs. Callers that hid the editor themselves pass justHidden to get the wait in
// any case. The hiding stands first in the condition so that it runs whatever justHidden says. The
// timer belongs to this object, so a start still waiting is dropped when the object is destroyed.
void CaptureCommands::whenScreenClear(std::function<void()> start, bool justHidden) {
    if (!hideOwnWindows(app_.logic(), app_.parts().pins()) && !justHidden) {
        start();
        return;
    }
    // Without a compositor what a window covered shows again only once its program has drawn it.
    QTimer::singleShot(screenClearSettleMs, this, std::move(start));
}

// The counterpart of keepOffScreen() in hideOwnWindows(). A capture that ends without passing here
// would leave the notice off the screen.
void CaptureCommands::noticeBack() {
    Notifier::shared().returnToScreen();
}

// Goes through grabScreenshot() when the time is up, so admission and permission are judged at
// that moment and not when the delay was chosen.
void CaptureCommands::fireDelayedGrab(const Method& method, const Then& then) {
    grabScreenshot(CaptureMode::Delayed, method, then);
}

void CaptureCommands::scheduleDelayedGrab(double seconds, const Method& method, const Then& then) {
    // Seconds become whole milliseconds by rounding, so 2.5 gives 2500. Nothing is hidden and no
    // session is taken during the wait.
    QTimer::singleShot(int(std::lround(seconds * 1000)), this,
                       [this, method, then] { fireDelayedGrab(method, then); });
}

void CaptureCommands::grabScrolling(int direction, const Method& method, const Then& then) {
    if (!app_.parts().scrolling().permissionsGranted()) return;
    // Without a screen in the record, processCapture() falls back to the main screen's scale,
    // unless the scrolling capture notes a screen of its own.
    app_.parts().lastCapture().screen.reset();
    Telemetry::shared().preset("grab:scrolling", methodData(method));
    if (!Settings::shared().everScrollingCapture()) {
        // One introduction leads to one capture, however often it was asked for meanwhile.
        if (scrollingIntroOpen_) return;
        scrollingIntroOpen_ = true;
        showAlert(
            "Scrolling Capture",
            "Select the area and let Glimra scroll automatically for you. Don't touch your mouse or press "
            "any keys until it stops. If you want to interrupt scrolling, press Escape.",
            [self = QPointer(this), direction, method] {
                // The alert can be answered after the commands object is gone; the guarded pointer
                // turns the answer into nothing then.
                if (self) self->confirmScrollingIntro(direction, method);
            });
        return;
    }
    whenScreenClear([this, direction, then] {
        app_.parts().scrolling().start(direction, std::nullopt,
                              [self = QPointer(this), then](const std::optional<QImage>& image) {
                                  // Called ahead of the test of self, since it needs no object:
                                  // the notice comes back even when nobody is left to take the
                                  // image.
                                  noticeBack();
                                  if (self) self->onScrollingCaptured(image, then);
                              });
    });
}

// No image and a null image are treated alike: reported, with the document left as it is.
void CaptureCommands::onScrollingCaptured(const std::optional<QImage>& image, const Then& then) {
    if (!image || image->isNull()) {
        Telemetry::shared().oops("grabScrolling(direction:method:then:)", "Failed to get screenshot image");
        return;
    }
    processCapture(CaptureMode::Scrolling, std::nullopt, *image, then);
}

void CaptureCommands::confirmScrollingIntro(int direction, const Method& method) {
    // Straight into the cache and the user defaults: no "setting-" event for it.
    Settings::shared().setEverScrollingCapture(true);
    // The setting is stored before this wait, so the second grabScrolling() passes the
    // introduction instead of showing it again. The flag stays up through the half second, and
    // captureRunning() keeps answering yes between the alert and the capture.
    QTimer::singleShot(500, this, [this, direction, method] {
        scrollingIntroOpen_ = false;
        grabScrolling(direction, method, std::nullopt);
    });
}

void CaptureCommands::grabScrollingManual(const Method& method, const Then& then) {
    AppLogic& appl = app_.logic();
    // Read before the editor is hidden, because it is passed on as justHidden: hideOwnWindows()
    // does not look at the editor and would report a clear screen too early.
    const bool editorShown = appl.editorShown();
    if (editorShown) appl.mainWindow()->hide();
    whenScreenClear(
        [this, method, then] {
            app_.parts().stitcher().begin([self = QPointer(this), method,
                                            then](const std::optional<QImage>& image, const QRectF& rect) {
                noticeBack();
                if (self) self->onManualScrollingCaptured(image, rect, then, method);
            });
        },
        editorShown);
}

void CaptureCommands::onManualScrollingCaptured(const std::optional<QImage>& image, const QRectF& rect,
                                                const Then& then, const Method& method) {
    if (!image || image->isNull()) {
        Telemetry::shared().oops("grabScrollingManual(method:then:)", "Failed to get screenshot image");
        return;
    }
    Telemetry::shared().preset("grab:scrolling", {{"subtype", "manual"}});
    // The window is looked up at the middle of the chosen area: a rectangle at (100, 200) of 400
    // by 300 asks for (300, 350). It has to come before processCapture(), which copies app and
    // window from the last-capture record.
    Capturer::noteWindow(app_.parts().lastCapture(),
                         QPointF(rect.x() + rect.width() / 2, rect.y() + rect.height() / 2));
    processCapture(CaptureMode::Scrolling, method, *image, then);
}

QPointF CaptureCommands::appendedOrigin(double bMinX, double bMaxX, double bMaxY, double sourceMaxX, double w,
                                        double h, double dpr) {
    (void)bMinX;
    const double x1 = std::min(bMaxX + 20 * dpr, sourceMaxX + 1920 * dpr - w - 20 * dpr);
    return {x1, bMaxY - h};
}

void CaptureCommands::addCapture() {
    AppLogic& appl = app_.logic();
    CaptureSession& session = *session_;
    if (!session.admit("addCapture()")) return;
    // An added capture becomes an object beside the screenshot, so it needs one to belong to.
    if (!appl.document().imgSource) {
        Notifier::shared().show("No Screenshot", "Take a screenshot before adding a capture to it",
                                std::nullopt, QString(), true, 5.0);
        QApplication::beep();
        return;
    }
    const WindowBackgroundMode bg = windowBackgroundMode(
        windowBackgroundCase(Settings::shared().windowShadow()), WindowBackgroundMode::wallpaper);
    // Has to be read before hideApp(), after which the editor no longer tells whether it was on
    // the screen and the wait for it could be skipped.
    const bool editorShown = appl.editorShown();
    appl.hideApp();
    whenScreenClear(
        [this, bg] {
            CaptureSession& session = *session_;
            const QMetaObject::Connection delivery = QObject::connect(
                &session, &CaptureSession::finished, this,
                [this](const CaptureOutcome& outcome) {
                    noticeBack();
                    if (outcome.kind == CaptureOutcome::Kind::captured) {
                        insertCaptureObject(outcome.screenshot.image);
                        app_.logic().document().undo.record("");
                    }
                    // Outside the condition, so the hidden editor also comes back after a
                    // cancelled or failed capture.
                    app_.logic().activate(true);
                },
                Qt::SingleShotConnection);
            if (!session.start({CaptureKind::area, bg})) {
                QObject::disconnect(delivery);
                noticeBack();
            }
        },
        editorShown);
}

// Puts an image into the document as a new active object, placed by appendedOrigin(). Used for an
// added capture and for a file dropped on the canvas.
void CaptureCommands::insertCaptureObject(const QImage& image) {
    ObjImage::registerType();
    Document& doc = app_.logic().document();
    ObjectHandlers& handlers = doc.objects;
    // Taken before the object is made; afterwards the new object could count towards the bounds it
    // is to be placed beside.
    const Rect b = handlers.imageObjectsBounds();
    handlers.deselectAll();
    auto* obj = dynamic_cast<ObjImage*>(handlers.makeObject("ObjImage"));
    if (!obj) return;
    // The new object is the last in the list, so its index is the size less one.
    handlers.active = int(handlers.objects.size()) - 1;
    obj->setImage(image);
    obj->size = 0;
    const double d = currentScale(app_.logic());
    // Read after setImage(), so the placing works with the size the object has with its picture in
    // it.
    const double w = obj->rect.width;
    const double h = obj->rect.height;
    const QPointF origin = appendedOrigin(b.minX(), b.maxX(), b.maxY(), doc.source.maxX(), w, h, d);
    obj->rect.x1 = origin.x();
    obj->rect.y1 = origin.y();
    obj->redraw();
    Telemetry::shared().event(
        "draw", {{"object", obj->typeName()}, {"width", w}, {"height", h}, {"method", "capture"}});
    // The canvas grows over the new object before the fit takes it in.
    doc.updateCanvasPaddings();
    if (EditorSession* editor = app_.logic().session()) editor->refitCanvas(false);
    doc.view().repaintNow(false);
}

// --- Hand-over ------------------------------------------------------------------------------------------

void CaptureCommands::processCapture(CaptureMode mode, const Method& method, const QImage& image,
                                     const Then& then) {
    // Completes a bare image from the last-capture record, for the paths that do not receive a
    // whole screenshot from the session: the selector and both scrolling captures. The record must
    // still describe this image, so nothing may start another capture in between.
    Screenshot shot;
    shot.image = image;
    shot.scale = app_.parts().lastCapture().screen ? app_.parts().lastCapture().screen->scale : mainScreenScale();
    shot.app = app_.parts().lastCapture().app;
    shot.window = app_.parts().lastCapture().window;
    shot.area = app_.parts().lastCapture().area;
    shot.backdropApplied = app_.parts().lastCapture().backdropApplied;
    shot.taken = QDateTime::currentDateTime();
    processCapture(mode, method, shot, then);
}

void CaptureCommands::processCapture(CaptureMode mode, const Method& method, const Screenshot& shot,
                                     const Then& then) {
    AppLogic& appl = app_.logic();
    Settings& settings = Settings::shared();
    const QImage& image = shot.image;
    const bool interactive = mode == CaptureMode::Interactive;
    // The first interactive capture without actions of its own asks where to show the result and
    // stops here. The screenshot travels by value through the timer and the alert.
    // onCaptureModeChosen() stores the answer and calls this method again; the setting is no
    // longer None then, so the question is not repeated.
    if (!then && interactive && settings.afterGrabShow() &&
        settings.areaCaptureMode() == Choice::AreaCaptureMode::None) {
        QTimer::singleShot(30, this, [this, mode, method, shot, then] {
            showChoiceAlert("Open Editor", "Show Preview", "Show small Preview or open the Editor?",
                            "We will remember your choice. You can always change it in preferences Later.",
                            [self = QPointer(this), mode, method, shot, then](int answer) {
                                if (self) self->onCaptureModeChosen(answer, mode, method, shot, then);
                            });
        });
        return;
    }
    if (interactive && settings.afterGrabShow() &&
        settings.areaCaptureMode() == Choice::AreaCaptureMode::Preview) {
        // The result will appear as a thumbnail, so the editor gets out of the way; a full-screen
        // editor is left as it is.
        if (QWidget* editor = appl.mainWindow(); editor && !editor->isFullScreen()) editor->hide();
    }
    // Comes before the load, because loading fits the image into the window and works with the
    // scale.
    setScale(appl, shot.scale);

    if (!loadImage(image, false)) return;
    Document& doc = appl.document();
    // The description is written after the load has succeeded, so a refused image does not put its
    // app, window and date on the document that is still open.
    doc.origin = shot;
    doc.origin.image = QImage(); // the document keeps the pixels once, in imgSource
    doc.screenshotDate = shot.taken.isValid() ? shot.taken : QDateTime::currentDateTime();

    doc.metadata.insert("mode", captureModeName(mode));
    if (shot.backdropApplied &&
        (interactive || mode == CaptureMode::InteractiveWindow || mode == CaptureMode::Window))
        doc.metadata.insert("backdropApplied", "true");
    // Every capture mode names where it came from. A full-screen capture learns its front window just after
    // it is shown (the note was queued behind it), so the names follow then.
    doc.metadata.insert("app", shot.app);
    doc.metadata.insert("window", shot.window);
    if (mode == CaptureMode::Fullscreen || mode == CaptureMode::Delayed) {
        // Queued to this object, not inline: a hub gone meanwhile (a test's) drops it.
        QMetaObject::invokeMethod(this, [this, key = image.cacheKey()] {
            Document& d = app_.logic().document();
            // The cache key identifies the pixels. If another image was loaded before this call
            // ran, the keys differ and the late names are dropped rather than attached to the
            // wrong screenshot.
            if (!d.imgSource || d.imgSource->cacheKey() != key) return;
            d.origin.app = app_.parts().lastCapture().app;
            d.origin.window = app_.parts().lastCapture().window;
            d.metadata.insert("app", app_.parts().lastCapture().app);
            d.metadata.insert("window", app_.parts().lastCapture().window);
        }, Qt::QueuedConnection);
    }

    const QString event = "grab:" + captureModeName(mode);
    if (mode == CaptureMode::Fullscreen || interactive)
        Telemetry::shared().preset(event, {{"cursor", Choice::spelling(settings.captureCursor())}});
    if (interactive) Telemetry::shared().preset(event, {{"customGrabber", settings.areaCustomGrabber()}});
    QVariantMap data{{"width", image.width()}, {"height", image.height()}};
    if (method) data.insert("method", *method);
    Telemetry::shared().event(event, data);
    // Listeners hear of the capture when the document is complete but before any after-capture
    // action has run.
    Q_EMIT captured(mode);

    // Actions given with the command replace the settings altogether; the two are not merged.
    if (then) {
        runThenActions(*then, method);
        return;
    }
    // Thumbnail and Edit exclude each other here. With showing on and the area mode at Preview, an
    // interactive capture sets Thumbnail and leaves Edit off, while a window capture with the same
    // settings sets Edit. With showing off neither is set.
    const bool preview = interactive && settings.afterGrabShow() &&
                         settings.areaCaptureMode() == Choice::AreaCaptureMode::Preview;
    AfterGrab fromSettings;
    fromSettings.set(AfterGrabAction::Copy, settings.afterGrabCopy());
    fromSettings.set(AfterGrabAction::Save, settings.afterGrabSave());
    fromSettings.set(AfterGrabAction::Edit, settings.afterGrabShow() && !preview);
    fromSettings.set(AfterGrabAction::Thumbnail, preview);
    runThenActions(fromSettings, QString("auto"));
}

void CaptureCommands::onCaptureModeChosen(int answer, CaptureMode mode, const Method& method,
                                          const QImage& image, const Then& then) {
    Settings::shared().setAreaCaptureMode(answer == 2 ? Choice::AreaCaptureMode::Preview
                                                      : Choice::AreaCaptureMode::Editor);
    processCapture(mode, method, image, then);
}

void CaptureCommands::onCaptureModeChosen(int answer, CaptureMode mode, const Method& method,
                                          const Screenshot& shot, const Then& then) {
    // Answer 2 is the second button, Show Preview; any other answer stores Editor. Storing must
    // come before the call below, which would otherwise ask again.
    Settings::shared().setAreaCaptureMode(answer == 2 ? Choice::AreaCaptureMode::Preview
                                                      : Choice::AreaCaptureMode::Editor);
    processCapture(mode, method, shot, then);
}

QRectF CaptureCommands::thumbnailRect(const std::optional<QRectF>& area, QSizeF imagePixels,
                                      QPointF pointer) {
    if (area) return *area;
    // Without a captured area, the rectangle has the image's size and ends at the pointer: pointer
    // (1000, 800) and an image of 400 by 300 give a rectangle from (600, 500).
    return {pointer.x() - imagePixels.width(), pointer.y() - imagePixels.height(), imagePixels.width(),
            imagePixels.height()};
}

// The after-capture actions in the order they run. A new action is one row here and one handler.
const std::vector<CaptureCommands::AfterGrabRow>& CaptureCommands::afterGrabTable() {
    // The last column says whether the action puts up a window that shows the result, which
    // decides about handedOverQuietly(). A pin does not count as one. Row order is the order of
    // the calls; the save handler merely queues its work, so the file is written after the later
    // rows have run.
    static const std::vector<AfterGrabRow> rows{
        {AfterGrabAction::Copy, "copy", &CaptureCommands::thenCopy, false},
        {AfterGrabAction::Save, "save", &CaptureCommands::thenSave, false},
        {AfterGrabAction::Pin, "pin", &CaptureCommands::thenPin, false},
        {AfterGrabAction::Thumbnail, "thumbnail", &CaptureCommands::thenThumbnail, true},
        {AfterGrabAction::Edit, "edit", &CaptureCommands::thenEdit, true},
    };
    return rows;
}

void CaptureCommands::runThenActions(const AfterGrab& then, const Method& method) {
    Document& doc = app_.logic().document();
    // The handlers for pin and thumbnail dereference imgSource without a test of their own and
    // rely on this one.
    if (!doc.imgSource) return;
    bool windowShown = false;
    for (const AfterGrabRow& row : afterGrabTable()) {
        if (!then.has(row.action)) continue;
        (this->*row.run)(doc, method);
        windowShown = windowShown || row.showsWindow;
    }
    // Without a window to show the result, the status icon says it is done.
    if (!windowShown) Q_EMIT handedOverQuietly();
}

void CaptureCommands::thenCopy(Document& doc, const Method& method) {
    Telemetry::shared().preset("copyImage", methodData(method));
    app_.logic().exportCommands().copyImage(doc, false, true);
}

void CaptureCommands::thenSave(Document& doc, const Method& method) {
    // The queued call is tied to the document, so it is dropped if the document is destroyed first
    // and the captured reference is not used after that.
    Telemetry::shared().preset("saveImage", methodData(method));
    // After the hand-over has returned (the editor or thumbnail shown first), at the next turn of the event
    // loop rather than a tenth of a second later: the order is what matters.
    QMetaObject::invokeMethod(
        &doc, [this, &doc] { app_.logic().exportCommands().saveImage(doc, true, true); }, Qt::QueuedConnection);
}

void CaptureCommands::thenPin(Document& doc, const Method&) {
    app_.parts().pins().pinImage(*doc.imgSource, PinCommands::mainScreenCentre());
}

void CaptureCommands::thenThumbnail(Document& doc, const Method&) {
    const QImage& image = *doc.imgSource;
    // The area comes from the origin that processCapture() has just stored, so the thumbnail can
    // start from where the capture was made.
    app_.logic().showPreview(image, thumbnailRect(doc.origin.area, QSizeF(image.size()), QCursor::pos()));
}

void CaptureCommands::thenEdit(Document&, const Method&) {
    // The image is in the editor since loadImage(), so bringing the program forward is enough.
    app_.logic().activate(true);
}

// --- Loading ---------------------------------------------------------------------------------------------

std::optional<QString> CaptureCommands::defaultToolClass(const QString& defaultTool) {
    // The empty test also protects the access to the first character below. A name such as "arrow"
    // becomes "Arrow" and then "ObjArrow"; "objText" becomes "ObjText" and gets no second prefix.
    if (defaultTool.isEmpty() || defaultTool == "crop") return std::nullopt;
    QString name = defaultTool;
    name[0] = name[0].toUpper();
    if (!name.startsWith("Obj")) name.prepend("Obj");
    return name;
}

namespace {

// The editor holds the screenshot now; what the grabber keeps for a quick next grab would double it. Let go
// once the editor's frame with it is on the screen (at 4K, 2 ms that need not come before it), or soon when
// the editor is not shown.
void releaseGrabMemoryAfterFrame(ShotView* view) {
    constexpr double releaseAfterSeconds = 0.5;
    struct Pending {
        QMetaObject::Connection painted;
        bool done = false;
    };
    // Shared by the paint connection and the timer, whichever comes first. The connection is
    // filled in after the release function exists, which is why both live in a common structure.
    const auto pending = std::make_shared<Pending>();
    const auto release = [pending] {
        // The first caller sets the mark and does the work; the later one finds it set and
        // returns, so the memory is released once per load.
        if (std::exchange(pending->done, true)) return;
        QObject::disconnect(pending->painted);
        WindowServer::releaseGrabMemory();
    };
    if (view)
        pending->painted =
            QObject::connect(view, &ShotView::framePainted, view, [release] { Dispatch::main(release); });
    // Runs in any case and is the sole trigger when there is no view or no frame is painted.
    Dispatch::after(releaseAfterSeconds, release);
}

} // namespace

// The common way into the editor for captures, clipboard images and opened files. Callers set the
// scale beforehand and write their metadata after a true result; false means an empty image, no
// main window or a refusal by the window. A soft load skips the fitting of the window.
bool CaptureCommands::loadImage(const QImage& image, bool soft) {
    AppLogic& appl = app_.logic();
    if (image.width() < 1 || image.height() < 1) {
        Telemetry::shared().oops("loadImage(imgSource:soft:)", "Invalid screenshot was taken");
        return false;
    }
    MainWindowController* window = appl.mainWindow();
    if (!window) {
        Telemetry::shared().oops("loadImage(imgSource:soft:)", ".winMain is nil");
        return false;
    }
    // The window takes its size before the fit: the fit reads the canvas area.
    if (!window->loadImage(image, soft, [&appl, soft] {
            if (!soft) appl.fitMainWindow();
        }))
        return false;
    appl.ensurePixelDataSoon();
    // Needs the image in the document, so it follows the window's load.
    selectStartingTool(window->session());
    releaseGrabMemoryAfterFrame(window->viewController->shotView);
    return true;
}

void CaptureCommands::loadFromClipboard(const QString& method) {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    QImage image;
    // The clipboard may offer no data at all, or data without an image. Both leave the image null
    // and end in the notice below.
    if (mime && mime->hasImage()) image = imgNS2CG(qvariant_cast<QImage>(mime->imageData()));
    if (image.isNull()) {
        Notifier::shared().showResult("Can't load image from the clipboard",
                                      "Make sure your clipboard contains an image and try again");
        Telemetry::shared().oops("loadFromClipboard(method:)", "Failed to load image from the clipboard");
        return;
    }
    // The image is given the main screen's scale, since no capture record describes where it came
    // from.
    setScale(app_.logic(), mainScreenScale());
    if (loadImage(image, false)) app_.logic().document().metadata.insert("mode", "clipboard");
    Telemetry::shared().event("loadClipboard", {{"method", method}});
    app_.logic().activate(true);
}

// The one loader of the files opened or dropped into the editor, owned by the screenshot they load into:
// the newest file asked for wins.
ImageFileLoader& CaptureCommands::fileLoader() {
    // Made on first use as a child of the document, so it is deleted together with it. Opening and
    // dropping share it, so a file dropped while another is still being read takes its place.
    if (!loader_) loader_ = new ImageFileLoader(&app_.logic().document());
    return *loader_;
}

namespace {

void tellCannotOpen(const QString& file, ImageFileLoader::Failure failure) {
    if (failure == ImageFileLoader::Failure::NoMemory)
        Telemetry::shared().oops(QStringLiteral("imgNS2CG(nsi:)"), QStringLiteral("Can't create context"));
    Telemetry::shared().oops("openImage(file:)", "Failed to open image file");
    // Tells a file that exists but cannot be read as an image from a path with no file behind it;
    // a folder falls into the second group.
    const QFileInfo info(file);
    Notifier::shared().show("Can't open image",
                            info.isFile() ? info.fileName() + " is not an image Glimra can read"
                                          : "There is no file " + file,
                            std::nullopt, QString(), true, 5.0);
}

} // namespace

// The result says whether reading was begun, not whether the image was opened; that is what done
// receives later. A file refused at once returns false without calling done.
bool CaptureCommands::openImage(const QString& file, std::function<void(bool opened)> done) {
    if (!ImageFileLoader::canRead(file)) {
        tellCannotOpen(file, ImageFileLoader::Failure::NotAnImage);
        return false;
    }
    fileLoader().load(file, [this, file, done = std::move(done)](const ImageFileLoader::Result& read) {
        if (!read) tellCannotOpen(file, read.failure);
        bool opened = false;
        if (read) {
            // Set when the pixels have arrived, so a file that cannot be decoded leaves the scale
            // of the open document alone.
            setScale(app_.logic(), mainScreenScale());
            opened = loadImage(read.image, false);
        }
        if (opened) {
            Telemetry::shared().event("openImage",
                                      {{"width", read.image.width()}, {"height", read.image.height()}});
            Document& doc = app_.logic().document();
            doc.metadata.insert("mode", "file");
            doc.openedURL = file;
        }
        if (done) done(opened);
    });
    return true;
}

bool CaptureCommands::droppedImageAt(const QString& file, QPointF canvasPoint) {
    Document& doc = app_.logic().document();
    // The frames below are in image coordinates, so the drop point is converted before it is
    // compared.
    const QPointF p = doc.view().viewToImage(canvasPoint);
    const auto strictlyInside = [&p](const Rect& r) {
        // A point exactly on an edge counts as outside: with a canvas from 0 to 100, a drop at x
        // 100 goes on to the backdrop test.
        return p.x() > r.minX() && p.x() < r.maxX() && p.y() > r.minY() && p.y() < r.maxY();
    };
    // The smaller frame is tested first, because a point on the canvas would also pass the test
    // for the backdrop around it.
    if (strictlyInside(doc.canvasFrameWithCanvasPaddings())) {
        // Taken on what the file's header says; a file that then fails to decode is reported the same way.
        if (!ImageFileLoader::canRead(file)) {
            Telemetry::shared().oops("droppedImageAt(file:x:y:)", "Failed to open image file");
            return false;
        }
        fileLoader().load(file, [this](const ImageFileLoader::Result& read) {
            if (!read) {
                Telemetry::shared().oops("droppedImageAt(file:x:y:)", "Failed to open image file");
                return;
            }
            // The drop point has decided what becomes of the file, not where it lands: the object
            // is placed beside the present images like an added capture.
            insertCaptureObject(read.image);
        });
        return true;
    }
    // On the backdrop around it, the file becomes the backdrop's picture; without the panel the drop is
    // refused.
    if (strictlyInside(doc.canvasFrameWithBackdrop())) {
        MainWindowController* window = app_.logic().mainWindow();
        BackdropViewController* panel = window ? window->viewController->backdropViewController : nullptr;
        return panel && panel->loadNewFile(file, QStringLiteral("drop"));
    }
    // Outside both frames the file is opened as the new image in place of the present one.
    return openImage(file);
}
