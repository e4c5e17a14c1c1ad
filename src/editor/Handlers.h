#pragma once
// The editor's one input dispatcher: the canvas view hands it every press, drag, release, move, scroll
// and pinch (points in view points, y up), the editor window every key. A mouse mode decides who owns a
// press until its release: zoom and pan, the selection tool or the annotation objects. Every event ends
// with at most one repaint.
#include "core/TimerSource.h"
#include "document/CanvasEvent.h"
#include "document/KeyEvt.h"

#include <QList>
#include <QPointF>
#include <QString>

class Handlers {
public:
    static Handlers& shared();

    double mouseDX = 0;
    double mouseDY = 0;
    QString mmode = "default";
    QString mmodePrev = "default";
    QList<bool> pressedMouseButtons = QList<bool>(6, false);

    void mouseDown(const CanvasEvent& event, QPointF point, int button);
    void mouseDragged(const CanvasEvent& event, QPointF point, int button);
    void mouseUp(const CanvasEvent& event, QPointF point, int button);
    void mouseMoved(const CanvasEvent& event, QPointF point);
    void scrollWheel(const CanvasEvent& event, QPointF point);
    void onMagnify(const CanvasEvent& event, QPointF point);
    void keyDown(const KeyEvt& key);
    void keyUp(const KeyEvt& key);
    void updateCursor();

    // The drag-out of the rendered image (Control-drag); installed by the editor window.
    std::function<void()> dragOut;

    // View points (y up) to canvas pixels: presses, drags, releases and moves sit one pixel left of the
    // same point scrolled or pinched.
    static QPointF pointerToCanvas(QPointF view);
    static QPointF gestureToCanvas(QPointF view);

    void setTimerSource(TimerSource* source) { timers_ = source; }

private:
    Handlers() = default;
    void dblClick(const CanvasEvent& event, QPointF point, int button);
    void finishEvent();
    TimerSource* timers_ = TimerSource::system();
};
