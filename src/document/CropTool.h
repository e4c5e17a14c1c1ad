#pragma once
// The editor's rectangular selection (crop, measure, copy...). Here: the selection model that the undo
// history, the status labels and the layer stack read and set.
#include "core/Rect.h"
#include "document/ObjectState.h"
#include "render/Layer.h"

#include <QPointF>
#include <QString>

#include <optional>

class Document;

class CropTool {
public:
    explicit CropTool(Document& doc);
    CropTool(const CropTool&) = delete;
    CropTool& operator=(const CropTool&) = delete;

    bool on = false;
    Rect selection{0, 0, 100, 100};
    // What a drag of the selection does; none while no drag runs.
    std::optional<ObjectState> mmode;
    LayerPtr layer; // shown by the canvas layer stack as its selection layer

    // Whole-pixel edges; even sizes unless the setting realPixels is on.
    void roundSelection();
    // Installs a selection (none, or a zero size, clears it).
    void setSelection(const std::optional<Rect>& rect);
    void reset();

    // Pointer input in canvas pixels. Here: a press and drag draw a new selection from corner to corner.
    void mouseDown(QPointF point);
    void mouseDragged(QPointF point);
    void mouseUp(QPointF point);
    void onMouseMoved(QPointF point);
    QString cursorName(QPointF point) const;

private:
    Document& doc_;
    QPointF pressImage_;
};
