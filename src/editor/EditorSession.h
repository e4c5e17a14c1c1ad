#pragma once
// One editor window's view of a document: the viewport (Framer), the canvas layers (Painter), the input
// dispatchers (Handlers, FrameHandlers), the held keys, the ruler and the editor's status. It is the
// document's CanvasView while it lives.
#include "document/CanvasView.h"
#include "editor/EditorStatus.h"
#include "editor/FrameHandlers.h"
#include "editor/Framer.h"
#include "editor/Handlers.h"
#include "editor/Painter.h"
#include "editor/PressedKeys.h"
#include "editor/Ruler.h"

#include <QObject>

class Document;

class EditorSession : public QObject, public CanvasView {
    Q_OBJECT
public:
    explicit EditorSession(Document& doc, QObject* parent = nullptr);
    ~EditorSession() override;
    EditorSession(const EditorSession&) = delete;
    EditorSession& operator=(const EditorSession&) = delete;

    Document& doc;
    Framer framer;
    Painter painter;
    PressedKeys keys;
    Ruler ruler;
    FrameHandlers frameHandlers;
    Handlers handlers;
    EditorStatus status;

    // Shows the document's new image: fits it into the canvas area (soft keeps the zoom at most 100 %),
    // resets the selection tool and the status, and repaints. Call it once the window has its size for
    // the image (framer.area).
    void imageLoaded(bool soft, bool preferLargeWindow);
    // Fit and centre after a new image or a change of the backdrop.
    void refitCanvas(bool exact);
    // The zoom a new screenshot opens at, from the fitted zoom: at most 100 %; with preferLargeWindow 80 %
    // or 100 % when the canvas area holds that much of the image.
    static double startZoom(double fitted, double areaW, double areaH, double imageW, double imageH,
                            bool preferLargeWindow);
    // Shows sizes in pixels (on) or points (off): stores the setting, rounds the selection, relabels and
    // repaints without animation.
    void setRealPixels(bool on);

    // --- CanvasView
    // -----------------------------------------------------------------------------------------
    double zoom() const override;
    double dpr() const override;
    double bx() const override;
    double by() const override;
    Rect visible() const override;
    Rect area() const override;
    QPointF viewToImage(QPointF canvas) const override;
    QPointF imageToView(QPointF image) const override;
    void requestRepaint(int kind) override;
    void repaintNow(bool animated) override;
    bool isKeyPressed(int code) const override;
    void scheduleSelectionStatus(const QString& mode) override;
    void selectCropTool() override;
    void syncSelectedObjectUI() override;
    void muteOptionsBarSoon() override;
    void unmuteOptionsBar() override;
    void resetPointerMode() override;
    void cropAbsolute(const Rect& crop) override;
    void backdropRestored() override;
    void backdropShown() override;
    void cropToSelection(bool dontRepaint) override;
    void canvasResized(const Rect& frame) override;
    void zoomToActualSize(QPointF canvas, QPointF image) override;
    TextEditorView* textEditor() override { return textEditor_; }
    QString colorCopyString() const override;
    // The window's live text view (it outlives the session's texts).
    void setTextEditor(TextEditorView* editor) { textEditor_ = editor; }

Q_SIGNALS:
    // Control-drag on the canvas: the rendered image is to be dragged out.
    void dragOutRequested();
    // The backdrop was switched on or asked for again: its panel is to be shown.
    void backdropPanelWanted();

private:
    TextEditorView* textEditor_ = nullptr;
};
