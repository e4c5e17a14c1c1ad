/*
 * Binds one document to one editor view: it builds the viewport, painter and input parts around
 * itself and answers the document's view calls, mostly by passing them on. The functions that
 * place the image set the zoom and pan first and refresh the labels afterwards, because the labels
 * read the zoom. Many calls just leave a repaint request with the painter; a few draw at once. The
 * selection's signals are acted on while the document names this session as its view.
 */
#include "editor/EditorSession.h"

#include "core/Telemetry.h"

#include "core/Settings.h"
#include "document/Document.h"
#include "editor/EditCommands.h"
#include "render/Transaction.h"

#include <algorithm>

// The parts receive *this while the session is still being built, in the order the header declares
// them. A part's constructor may keep the reference but must not use a member declared after it,
// such as status.
EditorSession::EditorSession(Document& document, QObject* parent)
    : QObject(parent), doc(document), framer(document), painter(*this), ruler(*this), frameHandlers(*this), handlers(*this),
      status(*this) {
    // Every event says how the newest editor shows its image; the boxes are safe to read from any thread.
    Telemetry::shared().setContextProvider(this, [this] {
        return Telemetry::Context{framer.zoom.get(), framer.dpr.get()};
    });
    // Only the session that shows the document acts for its selection: a second window stays out of it.
    connect(&doc.selection, &CropTool::cropRequested, this, [this] {
        if (&doc.view() == this) EditCommands::cropToSelection(*this, false);
    });
    connect(&doc.selection, &CropTool::realPixelsToggleRequested, this, [this] {
        if (&doc.view() == this) setRealPixels(!Settings::shared().realPixels());
    });
}

// The document's view is cleared only if it is still this session, so another session that has
// taken over the document stays registered.
EditorSession::~EditorSession() {
    // Before the framer goes: events built meanwhile on a worker read it.
    Telemetry::shared().clearContextProvider(this);
    // The document outlives its windows; it must not keep reaching a session that went.
    if (&doc.view() == this) doc.setView(nullptr);
}

double EditorSession::startZoom(double fitted, double areaW, double areaH, double imageW, double imageH,
                                bool preferLargeWindow) {
    // Example with preferLargeWindow: fitted 0.7, area 900x700, image 1000x800. The area holds 80
    // % of both sides (800 and 640), so the zoom becomes 0.8; it does not hold the full width, so
    // it stays there. The 100 % test comes second because it must win when both hold.
    double zoom = std::min(fitted, 1.0);
    if (preferLargeWindow) {
        if (zoom < 1 && areaW >= 0.8 * imageW && areaH >= 0.8 * imageH) zoom = 0.8;
        if (zoom < 1 && areaW >= imageW && areaH >= imageH) zoom = 1;
    }
    return zoom;
}

void EditorSession::imageLoaded(bool soft, bool preferLargeWindow) {
    if (!doc.imgSource) return;
    const QImage image = *doc.imgSource;
    Transaction t;
    t.setDisableActions(true);
    framer.zoom.set(0.5);
    if (soft) {
        framer.zoomToFit(doc.canvasFrameWithBackdrop(), false);
        framer.zoom.set(std::min(framer.zoom.get(), 1.0));
    } else {
        // The floor left by the former image is lowered before the fit, then raised to the zoom
        // the new image opens at. The soft branch leaves the floor alone.
        framer.minzoom = 1.0 / 32;
        framer.zoomToFit(doc.canvasFrameWithBackdrop(), false);
        // Takes the zoom that the fit has just stored, so zoomToFit() has to run before this line.
        framer.zoom.set(startZoom(framer.zoom.get(), framer.area.width, framer.area.height, image.width(),
                                  image.height(), preferLargeWindow));
        framer.minzoom = framer.zoom.get();
    }
    handlers.mmode = Handlers::MouseMode::Default;
    framer.centerCanvas();
    status.selectCropTool();
    status.updateInfoLabels();
    painter.setScreenshot(image);
}

void EditorSession::refitCanvas(bool exact) {
    framer.minzoom = 1.0 / 32;
    framer.zoomToFit(doc.canvasFrameWithBackdrop(), exact);
    // A small image fitted at 1.6 is shown at 1, one fitted at 0.4 stays at 0.4, and the result
    // becomes the floor. Centring comes last because the cap can change the zoom after the fit.
    framer.zoom.set(std::min(framer.zoom.get(), 1.0));
    framer.minzoom = framer.zoom.get();
    framer.centerCanvas();
    // The zoom box reads the zoom of the fit.
    status.updateInfoLabels();
}

void EditorSession::setRealPixels(bool on) {
    // The setting is stored before this because the labels read it back to choose between px and
    // pt.
    Settings::shared().setRealPixels(on);
    if (doc.selection.on) doc.selection.roundSelection();
    status.updateInfoLabels();
    painter.animationForbidden = true;
    painter.repaint(false);
    // The ban covers this one repaint; left on, it would outlast the switch of units.
    painter.animationForbidden = false;
}

// --- CanvasView -------------------------------------------------------------------------------------------

double EditorSession::zoom() const {
    return framer.zoom.get();
}

double EditorSession::dpr() const {
    return framer.dpr.get();
}

double EditorSession::bx() const {
    return framer.bx.get();
}

double EditorSession::by() const {
    return framer.by.get();
}

Rect EditorSession::visible() const {
    return framer.visible;
}

Rect EditorSession::area() const {
    return framer.area;
}

QPointF EditorSession::viewToImage(QPointF canvas) const {
    return framer.viewToImage(canvas);
}

QPointF EditorSession::imageToView(QPointF image) const {
    return framer.imageToView(image);
}

void EditorSession::zoomToActualSize(QPointF canvas, QPointF image) {
    doc.updateCanvasPaddings();
    framer.zoom.set(1);
    // A view position is image * zoom + pan, so at zoom 1 the pan is the plain difference. Image x
    // 1000 wanted at canvas x 400 gives -600. The exact pan is kept in bpx and bpy, the rounded
    // one in bx and by.
    framer.bpx = canvas.x() - image.x();
    framer.bpy = canvas.y() - image.y();
    framer.bx.set(Framer::round(framer.bpx));
    framer.by.set(Framer::round(framer.bpy));
    framer.updateDestFull();
    framer.constrainPan(false);
    status.updateInfoLabels();
    requestRepaint(1);
}

QString EditorSession::colorCopyString() const {
    return status.colorCopyString;
}

void EditorSession::requestRepaint(int kind) {
    painter.repaintRequested = kind;
}

void EditorSession::repaintNow(bool animated) {
    painter.repaintRequested = animated ? 2 : 1;
    painter.repaint(animated);
    // Cleared after drawing so that the request just served does not stay pending.
    painter.repaintRequested = 0;
}

bool EditorSession::isKeyPressed(int code) const {
    return keys.isPressed(code);
}

void EditorSession::scheduleSelectionStatus(const QString& mode) {
    status.scheduleSelectionStatus(mode);
}

void EditorSession::selectCropTool() {
    status.selectCropTool();
}

void EditorSession::syncSelectedObjectUI() {
    status.syncSelectedObjectUI();
}

void EditorSession::muteOptionsBarSoon() {
    Q_EMIT status.muteOptionsBarSoon();
}

void EditorSession::unmuteOptionsBar() {
    Q_EMIT status.unmuteOptionsBar();
}

void EditorSession::resetPointerMode() {
    handlers.mmode = Handlers::MouseMode::Default;
}

void EditorSession::cropAbsolute(const Rect& crop) {
    EditCommands::cropAbsolute(*this, crop);
    // Requested whether or not the crop succeeded; a refused one leaves the crop as it was.
    painter.repaintRequested = 1;
}

void EditorSession::backdropRestored() {
    // The paddings may have changed: the canvas keeps its pan limits and its size label in step.
    framer.constrainPan(false);
    status.updateInfoLabels();
    painter.repaintRequested = 1;
}

// The slot that shows the panel must run during the emit. Over a queued connection the canvas
// would be fitted to the area as it was before the panel.
void EditorSession::backdropShown() {
    // The panel first: the canvas fits into what it leaves.
    Q_EMIT backdropPanelWanted();
    refitCanvas(true);
    painter.repaintRequested = 1;
}

void EditorSession::cropToSelection(bool dontRepaint) {
    EditCommands::cropToSelection(*this, dontRepaint);
}

void EditorSession::canvasResized(const Rect& frame) {
    framer.updateMinZoom(frame);
}
