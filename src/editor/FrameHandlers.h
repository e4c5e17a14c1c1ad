#pragma once
// Zoom and pan of the canvas from pointer gestures (wheel, touchpad, pinch, pan drags, the zoom key's
// click and marquee) and the zoom commands of menus, keys and the zoom panel. Points are canvas pixels.
#include "core/TimerSource.h"
#include "document/CanvasEvent.h"
#include "render/ShapeLayer.h"

#include <QList>
#include <QPointF>
#include <QString>

#include <optional>

class EditorSession;

class FrameHandlers {
public:
    explicit FrameHandlers(EditorSession& session);
    ~FrameHandlers();
    FrameHandlers(const FrameHandlers&) = delete;
    FrameHandlers& operator=(const FrameHandlers&) = delete;

    double pdx = -1, pdy = -1;
    double mdx = 0, mdy = 0;
    bool enforceConstraints = true;
    bool isDragging = false;
    std::shared_ptr<ShapeLayer> lmarquee;
    std::optional<TimerSource::Id> timerAdjustPosition;
    bool is12_0 = false;
    std::optional<TimerSource::Id> tmrScrollCheckConstraints;
    qint64 trackpadDeviceId = 888;
    double totalScrollDelta = 0;
    double accMagnification = 0;

    // Gestures (the dispatcher calls these).
    void scrollWheel(const CanvasEvent& event, const QList<bool>& pressedButtons, QPointF point);
    void magnify(const CanvasEvent& event, QPointF point);
    void mouseDragged(int button, QPointF point);
    void mouseUp(int button, QPointF point);
    void scheduleConstraintCheck();
    void pullCanvasToPointer(QPointF point);
    // The press point of a pan or zoom-key press; drops the pending constraint check.
    void beginPress(QPointF point);
    void cancelAdjustTimer();

    // Commands.
    void zoomStep(bool in);
    void zoomIn() { zoomStep(true); }
    void zoomOut() { zoomStep(false); }
    void zoomTo100();
    void zoomToFit(bool instant);
    void zoomToSelection();
    void zoomToSelectionTopLeft();
    void zoomToSelectionBottomRight();
    void handleZoomKey(int keyCode, quint32 modifiers, const std::optional<QString>& chars = std::nullopt);
    // Whether the key code is a zoom key (with Shift held).
    static bool isZoomKey(int keyCode);

    void setTimerSource(TimerSource* source) { timers_ = source; }

private:
    EditorSession& session_;
    bool zoomKeyHeld() const;
    void finishCommand(bool animated);
    void zoomToCorner(bool topLeft);
    void setPan(double px, double py);
    TimerSource* timers_ = TimerSource::system();
};
