#pragma once
// What a document needs of the editor view that shows it: the viewport's scale and geometry, repaints,
// held keys and the editor's status. The editor session implements it; a document that no window shows
// (export, tests) answers with the plain view: zoom 1, device scale of its screenshot, nothing to update.
#include "core/Rect.h"

#include <QPointF>
#include <QString>

class TextEditorView;

class CanvasView {
public:
    virtual ~CanvasView() = default;

    virtual double zoom() const = 0;
    virtual double dpr() const = 0;
    // Pan offsets of the image origin in canvas pixels.
    virtual double bx() const { return 0; }
    virtual double by() const { return 0; }
    // The part of the image in view (image space) and the canvas area (canvas pixels).
    virtual Rect visible() const = 0;
    virtual Rect area() const = 0;
    virtual QPointF viewToImage(QPointF canvas) const = 0;
    virtual QPointF imageToView(QPointF image) const = 0;

    // 1 plain, 2 animated; carried out once at the end of the current event.
    virtual void requestRepaint(int kind) { (void)kind; }
    // Lays out and repaints at once (undo, restore).
    virtual void repaintNow(bool animated) { (void)animated; }
    virtual bool isKeyPressed(int code) const {
        (void)code;
        return false;
    }

    virtual void scheduleSelectionStatus(const QString& mode) { (void)mode; }
    virtual void selectCropTool() {}
    virtual void syncSelectedObjectUI() {}
    virtual void muteOptionsBarSoon() {}
    virtual void unmuteOptionsBar() {}
    // The pointer mode goes back to "default" (an object ended its own drag).
    virtual void resetPointerMode() {}
    // Undo moved to a snapshot with another crop, or another backdrop configuration.
    virtual void cropAbsolute(const Rect& crop) { (void)crop; }
    virtual void backdropRestored() {}
    // The backdrop was switched on or asked for again: the canvas is fitted anew for it.
    virtual void backdropShown() {}
    // Crops the document to the selection (the backdrop's smart adjust).
    virtual void cropToSelection(bool dontRepaint) { (void)dontRepaint; }
    // The canvas with its paddings and backdrop has a new size: the zoom floor must let it fit.
    virtual void canvasResized(const Rect& frame) { (void)frame; }
    // The canvas at 100 % with the image point under the canvas point (a new text below 100 %).
    virtual void zoomToActualSize(QPointF canvas, QPointF image) {
        (void)canvas;
        (void)image;
    }
    // The live text view of the window, none without a window.
    virtual TextEditorView* textEditor() { return nullptr; }
    // The copy text of the colour readout (what Tab types into a text being edited).
    virtual QString colorCopyString() const { return QString(); }
};
