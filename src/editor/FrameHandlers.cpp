/*
 * Turns wheel, pinch, drag and zoom keys into zoom and pan of the session's viewport, followed by
 * a repaint and, where the zoom may change, new labels. Wheel and pinch zooming suspend the pan
 * limits so the picture can follow the pointer, and a timer later brings it back inside them. A
 * drag needs the press recorded first, since both the pan and the marquee are measured from it.
 * The zoom commands share one ending that refreshes the labels and draws at once.
 */
#include "editor/FrameHandlers.h"

#include "core/Settings.h"
#include "core/Telemetry.h"
#include "core/TimingProbes.h"
#include "document/Document.h"
#include "editor/EditorSession.h"

#include <QPainterPath>

#include <cmath>

namespace {

constexpr int kSpace = 49;

// Moves a remainder `step` towards zero.
double towardsZero(double v, double step) {
    // The callers check that v is larger than the step, or the result would cross zero. 12.5 with
    // step 10 leaves 2.5, and -12.5 leaves -2.5.
    return v > 0 ? v - step : v + step;
}

} // namespace

FrameHandlers::FrameHandlers(EditorSession& session) : lmarquee(ShapeLayer::create()), session_(session) {
    // Two dashed strokes on one path, offset by a dash, so the marquee reads on any background.
    lmarquee->setHidden(true);
    lmarquee->setLineDashPattern({4, 4});
    lmarquee->setFillColor(Qt::transparent);
    lmarquee->setLineWidth(1);
    lmarquee->setStrokeColor(QColor::fromRgbF(0, 0, 0, 0.7f));
    auto white = ShapeLayer::create();
    // The pattern opens with a dash of length 0 and a gap of 4, so white covers 4 to 8 of each
    // period, just where the black pattern has its gap.
    white->setLineDashPattern({0, 4, 4, 0});
    white->setFillColor(Qt::transparent);
    white->setLineWidth(1);
    white->setStrokeColor(QColor::fromRgbF(1, 1, 1, 0.7f));
    lmarquee->addSublayer(white);
}

FrameHandlers::~FrameHandlers() {
    // Both callbacks capture `this`, so neither timer may outlive the object.
    cancelAdjustTimer();
    if (tmrScrollCheckConstraints) timers_->cancel(*tmrScrollCheckConstraints);
}

bool FrameHandlers::zoomKeyHeld() const {
    const PressedKeys& keys = session_.keys;
    return keys.isPressed(6) || keys.isPressed(16);
}

void FrameHandlers::setPan(double px, double py) {
    Framer& f = session_.framer;
    f.bpx = px;
    f.bpy = py;
    f.bx.set(Framer::round(f.bpx));
    f.by.set(Framer::round(f.bpy));
    f.updateDestFull();
}

void FrameHandlers::beginPress(QPointF point) {
    // pdx and pdy follow the pointer through a drag, while mdx and mdy stay at the press as the
    // marquee's fixed corner and the start of the click distance.
    pdx = mdx = point.x();
    pdy = mdy = point.y();
    // A check left over from wheel zooming must not fire during the press.
    if (tmrScrollCheckConstraints) timers_->cancel(*tmrScrollCheckConstraints);
    tmrScrollCheckConstraints.reset();
}

void FrameHandlers::cancelAdjustTimer() {
    if (timerAdjustPosition) timers_->cancel(*timerAdjustPosition);
    timerAdjustPosition.reset();
}

void FrameHandlers::scrollWheel(const CanvasEvent& event, const QList<bool>& pressedButtons, QPointF point) {
    // The device that sends MayBegin is remembered as the trackpad. A touch event from any other
    // id counts as a touch mouse, provided the setting is on.
    if (event.phase == CanvasEvent::Phase::MayBegin) trackpadDeviceId = event.deviceId;
    const bool touch = event.touch;
    const bool magicMouse =
        Settings::shared().enableMagicMouseZoom() && touch && event.deviceId != trackpadDeviceId;
    const bool magicZoom = magicMouse && !is12_0;
    const bool cmdAlone = event.commandAlone();
    const bool leftHeld = pressedButtons.value(0, false);
    const bool rightHeld = pressedButtons.value(1, false);
    Framer& f = session_.framer;
    Painter& painter = session_.painter;

    // Everything in this branch zooms; plain touch scrolling falls through to the pan below.
    if (!touch || rightHeld || cmdAlone || magicZoom) {
        const double dy = event.deltaY;
        if (dy == 0) return;
        const bool fine = magicZoom || (touch && cmdAlone);
        if (fine) {
            // Momentum events are dropped, so the zoom does not run on after the fingers have
            // left.
            if (event.momentumPhase == CanvasEvent::Phase::Changed) return;
            totalScrollDelta += dy;
            // Small deltas are collected until they pass 10. Deltas of 6 and 6 give no step and
            // then one step, with 2 carried over. One event makes at most one step, even when its
            // delta is 35.
            if (std::fabs(totalScrollDelta) <= 10) return;
            totalScrollDelta = towardsZero(totalScrollDelta, 10);
        }
        if (tmrScrollCheckConstraints) timers_->cancel(*tmrScrollCheckConstraints);
        tmrScrollCheckConstraints.reset();
        enforceConstraints = false;
        // Must come before the zoom, which takes the pointer as its fixed point: it brings the
        // canvas under a pointer that lies outside it.
        pullCanvasToPointer(point);
        bool in = dy > 0;
        if (Settings::shared().altZoomDirection()) in = !in;
        if (fine)
            f.zoomFine(in, point);
        else
            f.zoomStep(in, point);
        painter.repaintRequested = 1;
        session_.status.updateInfoLabels();
        QString label = magicZoom ? "MagicMouse-" : touch ? "Trackpad-" : "";
        label += "wheel";
        if (rightHeld) label += "+1";
        if (cmdAlone) label += "+Cmd";
        Telemetry::shared().eventDedup("zoom", {{"method", label}});
        // Each further notch cancels this wait and starts it anew, so the canvas settles about
        // 0.45 s after the last one: 0.4 s here and 0.05 s in scheduleConstraintCheck().
        if (!leftHeld && !rightHeld && !cmdAlone) {
            tmrScrollCheckConstraints = timers_->after(0.4, [this] {
                tmrScrollCheckConstraints.reset();
                scheduleConstraintCheck();
                session_.painter.repaintRequested = 1;
            });
        }
        return;
    }

    const double d = f.dpr.get();
    // Deltas are scaled by the device ratio and doubled: a deltaX of 3 at ratio 2 moves the
    // picture 12 pixels.
    setPan(f.bpx + 2 * event.deltaX * d, f.bpy - 2 * event.deltaY * d);
    f.constrainPan(true);
    session_.status.updateInfoLabels();
    painter.repaintRequested = 1;
    Telemetry::shared().eventDedup("pan", {{"method", "trackpad"}});
}

void FrameHandlers::pullCanvasToPointer(QPointF point) {
    Framer& f = session_.framer;
    const Backdrop& b = session_.doc.backdrop;
    const double z = f.zoom.get(), d = f.dpr.get();
    // destFull is scaled by the device ratio, the paddings by the zoom, which puts both in the
    // pointer's units.
    const double r = (f.destFull.x1 + f.destFull.width) * d + (b.padBR + b.padCR) * z;
    // Moves the right edge to the pointer. With zoom 2, source width 100, paddings of 10 and the
    // pointer at 500, the pan becomes 500 - 110 * 2 = 280, and the edge is at 280 + 200 + 20 =
    // 500.
    if (point.x() > r) setPan(point.x() - (b.padBR + b.padCR + f.source.width) * z, f.bpy);
    // Worked out only now because setPan() above may have changed destFull. The two vertical edges
    // follow the same scheme.
    const double l = f.destFull.x1 * d - (b.padBL + b.padCL) * z;
    if (l > point.x()) setPan(point.x() + (b.padBL + b.padCL) * z, f.bpy);
    const double t = (f.destFull.y1 + f.destFull.height) * d + (b.padBT + b.padCT) * z;
    if (point.y() > t) setPan(f.bpx, point.y() - (b.padBT + b.padCT + f.source.height) * z);
    const double bottom = f.destFull.y1 * d - (b.padBB + b.padCB) * z;
    if (bottom > point.y()) setPan(f.bpx, point.y() + (b.padBB + b.padCB) * z);
}

void FrameHandlers::magnify(const CanvasEvent& event, QPointF point) {
    enforceConstraints = false;
    accMagnification += event.magnification;
    // Pinch amounts gather in the same way as wheel deltas: 0.06 and 0.06 make one step and leave
    // 0.02.
    if (std::fabs(accMagnification) > 0.1) {
        pullCanvasToPointer(point);
        session_.framer.zoomFine(accMagnification > 0, point);
        session_.painter.repaintRequested = 1;
        session_.status.updateInfoLabels();
        accMagnification = towardsZero(accMagnification, 0.1);
    }
    if (event.phase == CanvasEvent::Phase::Ended) scheduleConstraintCheck();
    Telemetry::shared().eventDedup("zoom", {{"method", "pinch"}});
}

void FrameHandlers::scheduleConstraintCheck() {
    enforceConstraints = true;
    // A repeated call replaces the pending check, so the canvas is brought back once, 0.05 s after
    // the last call.
    cancelAdjustTimer();
    timerAdjustPosition = timers_->after(0.05, [this] {
        timerAdjustPosition.reset();
        session_.framer.constrainPan(true);
        session_.painter.repaint(true);
    });
}

void FrameHandlers::mouseDragged(int button, QPointF point) {
    Framer& f = session_.framer;
    const double d = f.dpr.get();
    if (button == 0 && zoomKeyHeld()) {
        // Pixels are divided by the device ratio for the layer: at ratio 2, a press at 100 and a
        // pointer at 160 give x 50 and width 30.
        const QRectF r(Framer::round(mdx) / d, Framer::round(mdy) / d, Framer::round(point.x() - mdx) / d,
                       Framer::round(point.y() - mdy) / d);
        QPainterPath path;
        path.addRect(r);
        lmarquee->setHidden(false);
        lmarquee->setPath(path);
        // The white layer needs the very same path, or its dashes would no longer fall into the
        // black gaps.
        for (const LayerPtr& sub : lmarquee->sublayers())
            if (auto shape = std::dynamic_pointer_cast<ShapeLayer>(sub)) shape->setPath(path);
    } else {
        // Letting go of the zoom key during a drag hides the marquee.
        lmarquee->setHidden(true);
    }
    if (isDragging) {
        // Adds just the distance since the last event. The new point is stored below; without
        // that, every event would add the whole way from the press again.
        setPan(f.bpx + point.x() - pdx, f.bpy + point.y() - pdy);
        // After a zoom has suspended the limits, the drag moves freely until the release schedules
        // a check.
        if (enforceConstraints) f.constrainPan(true);
        session_.painter.repaintRequested = 1;
        const QString space = session_.keys.isPressed(kSpace) ? "Space+" : "";
        Telemetry::shared().eventDedup("pan", {{"method", "mouse:" + space + QString::number(button)}});
        pdx = point.x();
        pdy = point.y();
    }
}

void FrameHandlers::mouseUp(int button, QPointF point) {
    isDragging = false;
    // The check runs 0.05 s later, so it sees the pan that the zoom below leaves behind.
    scheduleConstraintCheck();
    lmarquee->setHidden(true);
    if (button == 0 && zoomKeyHeld()) {
        Framer& f = session_.framer;
        const double dist = std::hypot(point.x() - mdx, point.y() - mdy);
        // A release less than 6 pixels from the press counts as a click: 3 across and 4 down is 5,
        // still a click.
        if (dist < 6) {
            // Read before the zoom changes, as it converts with the current one.
            const QPointF p = f.viewToImage(point);
            const double z = f.zoom.get();
            // Climbs a ladder: 1 goes to 4, 5 goes to 16, and 64 or more stays as it is.
            f.zoom.set(z < 4 ? 4 : z < 16 ? 16 : z < 64 ? 64 : z);
            // Keeps the clicked image point under the pointer: image x 50 at pointer 300 and zoom
            // 4 gives pan 100, and 100 + 50 * 4 is 300 again.
            setPan(point.x() - p.x() * f.zoom.get(), point.y() - p.y() * f.zoom.get());
            Telemetry::shared().event("zoom", {{"method", "z+click"}});
        } else {
            const QPointF a = f.viewToImage(QPointF(mdx, mdy)), b = f.viewToImage(point);
            // Minimum and absolute value allow the marquee to be drawn in any direction.
            f.zoomToFit(Rect(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::fabs(b.x() - a.x()),
                             std::fabs(b.y() - a.y())),
                        false);
            Telemetry::shared().event(
                "zoom", {{"method", "z+drag"}, {"dragdistance", QString::number(Framer::round(dist), 'f', 1)}});
        }
    }
    session_.painter.repaintRequested = 1;
}

// --- Commands ---------------------------------------------------------------------------------------------

void FrameHandlers::finishCommand(bool animated) {
    session_.status.updateInfoLabels();
    Painter& painter = session_.painter;
    painter.repaintRequested = animated ? 2 : 1;
    painter.flushRepaint();
    // Sent without a method of its own; for a hotkey, handleZoomKey() has passed one to preset()
    // beforehand.
    Telemetry::shared().eventDedup("zoom", {});
}

void FrameHandlers::zoomStep(bool in) {
    Framer& f = session_.framer;
    f.zoomStep(in, QPointF(f.area.width / 2, f.area.height / 2));
    f.constrainPan(false);
    finishCommand(true);
}

void FrameHandlers::zoomTo100() {
    Framer& f = session_.framer;
    const QPointF c(f.area.width / 2, f.area.height / 2);
    // The image point in the middle is taken at the old zoom and put back there at zoom 1, where
    // the pan is the plain difference.
    const QPointF p = f.viewToImage(c);
    f.zoom.set(1);
    setPan(c.x() - p.x(), c.y() - p.y());
    f.constrainPan(false);
    // Centres only when the image is smaller than the area both ways; if one side is longer, the
    // spot that was in the middle is kept.
    if (f.area.width > f.source.width && f.area.height > f.source.height) f.centerCanvas();
    finishCommand(true);
}

void FrameHandlers::zoomToFit(bool instant) {
    Framer& f = session_.framer;
    f.zoomToFit(session_.doc.canvasFrameWithBackdrop(), false);
    f.constrainPan(false);
    finishCommand(!instant);
}

void FrameHandlers::zoomToSelection() {
    Framer& f = session_.framer;
    ObjectHandlers& objects = session_.doc.objects;
    Rect r;
    // The selection comes first, then the active object; with neither, the command fits the whole
    // canvas.
    if (session_.doc.selection.on)
        r = session_.doc.selection.selection;
    else if (objects.active)
        r = objects.getRect().normalized();
    else
        r = session_.doc.canvasFrameWithBackdrop();
    f.zoomToFit(r, false);
    f.constrainPan(false);
    finishCommand(true);
}

void FrameHandlers::zoomToCorner(bool topLeft) {
    const CropTool& crop = session_.doc.selection;
    ObjectHandlers& objects = session_.doc.objects;
    if (!crop.on && !objects.active) return;
    const Rect r = crop.on ? crop.selection : objects.getRect().normalized();
    Framer& f = session_.framer;
    const double old = f.zoom.get();
    f.zoom.set(16);
    // Image y grows upwards here, so the top edge is y1 + height and the bottom edge is y1.
    const QPointF corner = topLeft ? QPointF(r.x1, r.y1 + r.height) : QPointF(r.x1 + r.width, r.y1);
    // Puts the corner in the middle of the area: with a width of 800 and a corner at x 100, the
    // pan is 400 - 1600 = -1200.
    setPan(f.area.width / 2 - corner.x() * 16, f.area.height / 2 - corner.y() * 16);
    f.constrainPan(false);
    // Animated only when coming from below 8; going from one corner to the other at 16 jumps
    // straight there.
    finishCommand(old < 8);
}

void FrameHandlers::zoomToSelectionTopLeft() {
    zoomToCorner(true);
}

void FrameHandlers::zoomToSelectionBottomRight() {
    zoomToCorner(false);
}

namespace {

enum class ZoomCommand { Fit, Selection, In, Out, Hundred };

// The zoom key of a key code (with Shift held): the digit row and the keypad.
std::optional<ZoomCommand> zoomCommand(int keyCode) {
    switch (keyCode) {
    case 18:
    case 83: return ZoomCommand::Fit;
    case 19:
    case 84: return ZoomCommand::Selection;
    case 24:
    case 69: return ZoomCommand::In;
    case 27:
    case 78: return ZoomCommand::Out;
    case 29:
    case 82: return ZoomCommand::Hundred;
    default: return std::nullopt;
    }
}

} // namespace

bool FrameHandlers::isZoomKey(int keyCode) {
    // Uses the same table as handleZoomKey(), so the two cannot disagree about a key. Shift is not
    // tested here; handleZoomKey() ignores the key without it.
    return zoomCommand(keyCode).has_value();
}

void FrameHandlers::handleZoomKey(int keyCode, quint32 modifiers, const std::optional<QString>&) {
    if (!(modifiers & KeyEvt::kShift)) return;
    const std::optional<ZoomCommand> command = zoomCommand(keyCode);
    if (!command) return;
    const VirtualKeys::Modifiers m{true, bool(modifiers & KeyEvt::kCommand), bool(modifiers & KeyEvt::kOption),
                                   bool(modifiers & KeyEvt::kControl)};
    // Has to precede the command, whose finishCommand() sends the zoom event.
    Telemetry::shared().preset("zoom", {{"method", "hotkey:" + keyName(keyCode, m)}});
    switch (*command) {
    case ZoomCommand::Fit: zoomToFit(false); break;
    case ZoomCommand::Selection: zoomToSelection(); break;
    case ZoomCommand::In: zoomStep(true); break;
    case ZoomCommand::Out: zoomStep(false); break;
    case ZoomCommand::Hundred: zoomTo100(); break;
    }
}
