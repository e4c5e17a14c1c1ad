/*
 * Keeps the zoom and pan of the editor canvas consistent and converts points between image, canvas
 * and widget spaces. A zoom step picks a new zoom, and anchor then clamps it and derives the pan
 * that holds the image point under the pointer still. Fitting and centring derive the pan from the
 * middle of the usable area instead. Pan changes made here end in setOffsets, which stores the
 * offsets and refreshes destFull, so the zoom has to be set before it is called.
 */
#include "editor/Framer.h"

#include "core/Telemetry.h"
#include "document/Document.h"
#include "platform/Dispatch.h"

#include <QWidget>

#include <execinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kMaxZoom = 64;
constexpr double kFineFactor = 1.189207115002721; // 2^(1/4)
} // namespace

// The three rectangles are references into the document, so the document has to outlive the
// framer.
Framer::Framer(Document& doc) : crop(doc.crop), source(doc.source), original(doc.original), doc_(doc) {}

double Framer::round(double v) {
    return std::round(v);
}

Rect Framer::getEffectiveArea() const {
    // A call off the main thread is reported with its stack on standard output and then still
    // answered, although the widget read below belongs to the main thread.
    if (!Dispatch::isMainThread()) {
        void* frames[64];
        const int n = backtrace(frames, 64);
        backtrace_symbols_fd(frames, n, STDOUT_FILENO);
        Telemetry::shared().oops("getEffectiveArea()", "Calling .getEffectiveArea() from background thread");
    }
    const QWidget* panel = backdropPanel ? backdropPanel() : nullptr;
    if (!panel || panel->isHidden()) return area;
    Rect e = area;
    // The panel width and its gap of 20 are view points, hence the dpr: a 300-point panel at dpr 2
    // takes 640 canvas pixels.
    e.width -= (panel->width() + 20) * dpr.get();
    return e;
}

// Works in half powers of two. Below 1 only even n remain, giving whole powers of two: 0.7 yields
// n = -1, then -2, so 0.5. Above 2 the result becomes even: 6 yields n = 5, then 5.66, so 6.
void Framer::snapZoom() {
    double n = round(2 * std::log2(zoom.get()));
    if (n < 0) n = round(n / 2) * 2;
    double z = std::sqrt(std::pow(2.0, n));
    if (z > 2)
        z = round(z / 2) * 2;
    else if (z >= 1)
        z = round(z);
    zoom.set(z);
}

void Framer::updateMinZoom(const Rect& rect) {
    Rect e = getEffectiveArea();
    if (area.width > e.width) e.width -= 20 * dpr.get();
    const double f = std::min(e.width / rect.width, e.height / rect.height);
    // An area not laid out yet (no room at all) must not drive the floor of the zoom to 0.
    if (!(f > 0) || !std::isfinite(f)) return;
    if (f < minzoom) {
        // Both roundings go downward for a negative n, so the new minimum still shows the whole
        // rectangle: 0.025 yields -11, then -12, hence 1/64.
        double n = std::floor(2 * std::log2(f));
        if (n < 0) n = round(n / 2) * 2;
        minzoom = std::sqrt(std::pow(2.0, n));
    }
}

void Framer::setOffsets(double px, double py) {
    // The exact pan is kept beside the rounded one; the conversions use the rounded bx and by, so
    // they match whole canvas pixels.
    bpx = px;
    bpy = py;
    bx.set(round(bpx));
    by.set(round(bpy));
    updateDestFull();
}

void Framer::anchor(QPointF at, QPointF p) {
    zoom.set(std::min(std::max(zoom.get(), minzoom), kMaxZoom));
    const double z = zoom.get();
    setOffsets(at.x() - p.x() * z, at.y() - p.y() * z);
}

void Framer::zoomStep(bool in, QPointF at) {
    // Read before the zoom changes, since the conversion depends on it.
    const QPointF p = viewToImage(at);
    double z = zoom.get();
    if (in)
        z = z < 4 ? z * 2 : round(z * 1.414 / 2) * 2;
    else
        z = z <= 4 ? z / 2 : round(z / 1.414 / 2) * 2;
    zoom.set(z);
    snapZoom();
    anchor(at, p);
}

void Framer::zoomFine(bool in, QPointF at) {
    const QPointF p = viewToImage(at);
    // Four steps double the zoom before rounding; the grid then widens with the zoom, so 1 becomes
    // 1.189 and lands on 1.25.
    double z = in ? zoom.get() * kFineFactor : zoom.get() / kFineFactor;
    if (z > 6)
        z = round(z);
    else if (z > 2)
        z = round(z * 2) / 2;
    else if (z > 0.65)
        z = round(z * 4) / 4;
    else if (z >= 0.5)
        z = round(z * 10) / 10;
    else if (z >= 0.2)
        z = round(z * 20) / 20;
    zoom.set(z);
    anchor(at, p);
}

void Framer::zoomToFit(const Rect& rect, bool exact) {
    const Rect e = getEffectiveArea();
    const double w = rect.width, h = rect.height;
    const double f = std::min(e.height / h, e.width / w);
    // Nothing to fit, or no room to fit it in (an area not laid out yet): the zoom stays.
    if (!(w > 0 && h > 0) || !(f > 0) || !std::isfinite(f)) return;
    double z;
    // At a ratio of exactly 0.5 or 1 the margin is dropped, as it would push the zoom just below
    // that value.
    if (f == 0.5) {
        z = 0.5;
    } else {
        const double margin = 20 * dpr.get();
        z = f == 1.0 ? 1.0 : std::min((e.width - margin) / w, (e.height - margin) / h);
        // An area narrower than the margin fits without one rather than at a negative zoom.
        if (!(z > 0)) z = f;
        if (!exact && z >= 0.8) {
            // The fit ladder starts at minzoom, even when minzoom is off the zoom ladder.
            double best = minzoom;
            // Takes the highest rung not above z: with minzoom 1/32, a z of 3 gives 2.
            for (double c = minzoom; c < kMaxZoom;) {
                if (c <= z) best = c;
                c = c < 4 ? std::pow(2.0, round(std::log2(2 * c))) : round(c * 1.414 / 2) * 2;
            }
            z = best;
        }
    }
    zoom.set(z);
    setOffsets(e.width / 2 - (rect.x1 + w / 2) * z, e.height / 2 - (rect.y1 + h / 2) * z);
}

QPointF Framer::viewToImage(QPointF c) const {
    const double z = zoom.get();
    return QPointF((c.x() - bx.get()) / z, (c.y() - by.get()) / z);
}

QPointF Framer::imageToView(QPointF i) const {
    const double z = zoom.get();
    return QPointF(i.x() * z + bx.get(), i.y() * z + by.get());
}

Rect Framer::imageRectToView(const Rect& image) const {
    const Rect n = image.normalized();
    const QPointF o = imageToView(QPointF(n.x1, n.y1));
    const double z = zoom.get();
    return Rect(o.x(), o.y(), n.width * z, n.height * z);
}

QPointF Framer::widgetToCanvas(QPointF w, double widgetHeight) const {
    const double d = dpr.get();
    return QPointF(w.x() * d, (widgetHeight - w.y()) * d);
}

QPointF Framer::canvasToWidget(QPointF c, double widgetHeight) const {
    const double d = dpr.get();
    return QPointF(c.x() / d, widgetHeight - c.y() / d);
}

QPointF Framer::globalToImage(QPointF g, const QRectF& captureGlobal, double scale) {
    return QPointF((g.x() - captureGlobal.x()) * scale,
                   (captureGlobal.y() + captureGlobal.height() - g.y()) * scale);
}

void Framer::updateDestFull() {
    const double d = dpr.get(), z = zoom.get();
    // Rounded in canvas pixels first and divided by dpr last, so the edges stay on whole pixels.
    destFull = Rect(round(bx.get()) / d, round(by.get()) / d, round(source.width * z) / d,
                    round(source.height * z) / d);
}

void Framer::centerCanvas() {
    const Rect e = getEffectiveArea();
    const Rect c = doc_.canvasFrameWithBackdrop();
    const double z = zoom.get();
    setOffsets(e.width / 2 - (c.x1 + c.width / 2) * z, e.height / 2 - (c.y1 + c.height / 2) * z);
}

void Framer::centerWhereItFits() {
    const Rect e = getEffectiveArea();
    const Rect c = doc_.canvasFrameWithBackdrop();
    const double z = zoom.get();
    double px = bpx, py = bpy;
    if (c.width * z <= e.width) px = e.width / 2 - (c.x1 + c.width / 2) * z;
    if (c.height * z <= e.height) py = e.height / 2 - (c.y1 + c.height / 2) * z;
    setOffsets(px, py);
}

void Framer::constrainPan(bool margin) {
    double m = margin ? 20 : 0;
    if (zoom.get() > 1) m *= zoom.get();
    const Backdrop& b = doc_.backdrop;
    const QPointF lb = imageToView(QPointF(-(b.padBL + b.padCL), -(b.padBB + b.padCB)));
    const QPointF rt = imageToView(
        QPointF(source.x1 + source.width + b.padBR + b.padCR, source.y1 + source.height + b.padBT + b.padCT));
    // Every test of one axis starts from the offsets as they were on entry.
    const auto limit = [m](double lo, double hi, double extent, double offset, double& pan) {
        // A canvas that fits is kept wholly inside the area. A larger one may leave a gap of at
        // most m: with m = 20 and lo = 100, the pan moves back by 80.
        if (hi - lo <= extent) {
            if (lo < 0) pan = offset - lo;
            if (hi > extent) pan = offset - (hi - extent);
        } else {
            if (hi < extent - m) pan = offset - (hi - extent + m);
            if (lo > m) pan = offset - lo + m;
        }
    };
    double px = bpx, py = bpy;
    limit(lb.x(), rt.x(), area.width, bx.get(), px);
    limit(lb.y(), rt.y(), area.height, by.get(), py);
    setOffsets(px, py);
}
