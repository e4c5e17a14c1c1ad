#pragma once
// Where the screenshot lies on the editor canvas: image rectangles, zoom, display scale and pan offsets,
// and the only conversions between the coordinate spaces of the editor:
//  - image space: pixels of the working image, origin bottom left, y up (Rect);
//  - canvas pixels: canvas view points × dpr, origin bottom left, y up (pan offsets, `area`);
//  - widget space: the canvas widget's Qt coordinates in view points, origin top left, y down;
//  - global capture space: desktop points, origin top left of the first screen, y down.
#include "core/Atomic.h"
#include "core/Rect.h"

#include <QPointF>
#include <QRectF>

#include <functional>

class Document;
class QWidget;

class Framer {
public:
    explicit Framer(Document& doc);
    Framer(const Framer&) = delete;
    Framer& operator=(const Framer&) = delete;

    Rect visible{0, 0, 100, 100};
    // The document's rectangles: the framer reads and moves them in place.
    Rect& crop;
    Rect dest{0, 0, 100, 100};
    Rect destFull{0, 0, 100, 100}; // view points
    Rect& source;
    Rect& original;
    Rect area{0, 0, 600, 400}; // canvas pixels

    // Read from any thread (telemetry reads zoom and dpr for every event).
    Atomic<double> zoom{0.5};
    Atomic<double> dpr{2.0};
    double bpx = 0;
    double bpy = 0;
    Atomic<double> bx{0.0};
    Atomic<double> by{0.0};
    double minzoom = 1.0 / 32;

    // The backdrop settings panel of the open editor, when it has one; it narrows the usable area.
    std::function<const QWidget*()> backdropPanel;

    Rect getEffectiveArea() const;
    void snapZoom();
    void updateMinZoom(const Rect& rect);
    void zoomStep(bool in, QPointF at);
    void zoomFine(bool in, QPointF at);
    void zoomToFit(const Rect& rect, bool exact);

    QPointF viewToImage(QPointF canvas) const;
    QPointF imageToView(QPointF image) const;
    Rect imageRectToView(const Rect& image) const;

    // Widget (view points, y down) ↔ canvas pixels (y up), for a widget of the given height in points.
    QPointF widgetToCanvas(QPointF widget, double widgetHeight) const;
    QPointF canvasToWidget(QPointF canvas, double widgetHeight) const;
    // A point of global capture space (points, y down) inside a capture of the given global rectangle,
    // as a pixel position of the captured image (y up); `scale` is the capture's pixels per point.
    static QPointF globalToImage(QPointF global, const QRectF& captureGlobal, double scale);

    void updateDestFull();
    void centerCanvas();
    // Centres the canvas with its backdrop along each axis on which it fits the effective area whole.
    void centerWhereItFits();
    void constrainPan(bool margin);

    // Half away from zero, the rounding of the whole canvas geometry.
    static double round(double v);

private:
    Document& doc_;
    void anchor(QPointF at, QPointF imagePoint);
    void setOffsets(double px, double py);
};
