#pragma once
// Pointer input for the annotation objects (points in canvas pixels): which object a press belongs to,
// creating the armed kind, choosing, raising, dragging with snapping, and what the pointer looks like.
#include "document/CanvasEvent.h"

#include <QPointF>
#include <QString>

#include <optional>

class Document;

class ObjectMouse {
public:
    explicit ObjectMouse(Document& doc) : doc_(doc) {}
    ObjectMouse(const ObjectMouse&) = delete;
    ObjectMouse& operator=(const ObjectMouse&) = delete;

    double tsMouseDown = 0;
    // Where the pointer was last seen over the canvas (canvas pixels).
    QPointF pointer;

    // The object that takes a click at the point; none when the click creates or hits nothing.
    std::optional<int> getResponder(QPointF point);
    bool takesMouseDown(int button, QPointF point);
    void mouseDown(const CanvasEvent& event, QPointF point, int button);
    void mouseDrag(const CanvasEvent& event, QPointF point, int button);
    void mouseUp(const CanvasEvent& event, QPointF point, int button);
    void hover(QPointF point);
    QString getCursor(QPointF point);

private:
    Document& doc_;
};
