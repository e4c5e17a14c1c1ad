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

#include <initializer_list>
#include <optional>

class EditorSession;

class Handlers {
public:
    explicit Handlers(EditorSession& session);
    ~Handlers();
    Handlers(const Handlers&) = delete;
    Handlers& operator=(const Handlers&) = delete;

    double mouseDX = 0;
    double mouseDY = 0;
    // Who owns a press until its release.
    enum class MouseMode { Default, Pan, ObjectHandlers, CropTool };
    MouseMode mmode = MouseMode::Default;
    MouseMode mmodePrev = MouseMode::Default;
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

    // View points (y up) to canvas pixels: presses, drags, releases and moves sit one pixel left of the
    // same point scrolled or pinched.
    QPointF pointerToCanvas(QPointF view) const;
    QPointF gestureToCanvas(QPointF view) const;

    void setTimerSource(TimerSource* source) { timers_ = source; }

private:
    void dblClick(const CanvasEvent& event, QPointF point, int button);
    void finishEvent();
    // The tool letters: true when the key armed a tool or went back to the pointer.
    bool toolKey(const KeyEvt& key);
    bool held(int code) const;
    bool anyHeld(std::initializer_list<int> codes) const;
    bool anyCreating() const;
    EditorSession& session_;
    TimerSource* timers_ = TimerSource::system();
    std::optional<TimerSource::Id> cursorTimer_;
};
