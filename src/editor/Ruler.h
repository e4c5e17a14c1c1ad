#pragma once
// The live measuring ruler: while an arrow key (or 1, 2) is held, a line through the pixel under the
// pointer out to the nearest colour edge on each side, with its length in a label beside the pointer. Not
// an annotation: one object per editor session whose layer the canvas stacks topmost. A click while it
// is shown imprints the measurement as a ruler annotation, or in guide mode (Option) as a thin line.
// Geometry: `rect` in image pixels (width 0 when vertical, height 0 when horizontal); layers in points of
// the canvas area.
#include "core/Rect.h"
#include "core/TimerSource.h"
#include "render/Layer.h"
#include "render/ShapeLayer.h"
#include "render/TextLayer.h"

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>
#include <utility>

class EditorSession;
struct KeyEvt;

class Ruler {
public:
    explicit Ruler(EditorSession& session);
    ~Ruler();
    Ruler(const Ruler&) = delete;
    Ruler& operator=(const Ruler&) = delete;

    static constexpr double kDefaultSensitivity = 3.54;
    static constexpr double kHideAfter = 0.8;

    LayerPtr layer;
    std::shared_ptr<ShapeLayer> lshape;
    std::shared_ptr<TextLayer> ltext;
    QPointF point{0, 0};       // last pointer position, canvas pixels
    QPointF pointSource{0, 0}; // the same in image pixels, not rounded
    Rect rect{10, 10, 1000, 1};
    QString text;
    double value = 0;
    bool vertical = true;
    bool guide = false;
    int persistence = 0;
    double validZoom = 0;
    bool on = false;
    double sensitivity = kDefaultSensitivity;

    // A key went down (already in the held keys). enabled: neither the selection nor an object is active.
    void handleKey(const KeyEvt* event, int keyCode, quint32 modifiers, bool enabled);
    // The pointer moved to a canvas point; re-measures while shown.
    void mouseMoved(QPointF to);
    // Turns the shown measurement into an annotation, with one undo entry.
    void imprint();
    // Lays the layers out for the current measurement; hides them when off or after a zoom change.
    void repaint();
    // The wheel's vertical delta tunes the edge sensitivity while shown.
    void scroll(double deltaY);
    // Off by the neighbours: no ruler key held any more.
    void turnOff();

    void measure(bool vertical, int persistence, bool guide, const QString& keys);
    // The edges around an image point along its column (vertical) or row: (low, high) in image pixels.
    std::pair<long, long> scout(double sx, double sy, bool vertical, int persistence) const;
    // Stores the distance and its label ("120px", "60pt", "60.5pt").
    void format(double distance);
    // The path of line, ticks and pill, and the label's frame, in points of the canvas area.
    std::pair<QPainterPath, QRectF> drawRuler() const;
    // The label pill's origin for a line starting at (x, y) points.
    QPointF labelOrigin(double x, double y) const;

    // The clock of the hide timer (tests install a manual one).
    void setTimerSource(TimerSource* source) { timers_ = source; }

private:
    EditorSession& session_;
    TimerSource* timers_ = TimerSource::system();
    std::optional<TimerSource::Id> timerHide_;
};
