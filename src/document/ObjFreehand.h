#pragma once
// The freehand pen: one stroke per press, drag and release, filled as a smooth outline whose width follows
// the speed of the hand. The samples are kept as drawn (rawPoints, image coordinates, in the box rawRect
// they had at release) and never move; what is seen is rebuilt from them and scaled from rawRect to the
// object's current rect, so moving or resizing the stroke changes only rect. The record carries only the
// samples' hash: the samples themselves live in the document's freehandPoints store.
//
// The stroke layer sits at rect's origin; its path is relative to rawRect's origin (while drawing both boxes
// are (0, 0, 1, 1), so the path is in plain image coordinates).
#include "core/TimerSource.h"
#include "document/FreehandHelper.h"
#include "document/ProtoObject.h"
#include "document/StrokePipeline.h"
#include "render/ShapeLayer.h"

#include <QJsonObject>

#include <optional>
#include <vector>

class ObjFreehand : public ProtoObject {
public:
    ObjFreehand(ObjectHandlers* parent, const LayerPtr& canvas, const LayerPtr& controls);
    ~ObjFreehand() override;

    // Stroke width in points by size index.
    std::vector<double> widths = {1.5, 2.5, 3.8, 5.6, 8.4, 12.7, 19, 28.5, 42.7, 64};
    Points points;            // centre line of the live preview
    Points shape;             // vertices of the closed outline
    Points rawPoints;         // the samples as drawn
    Points segmentizedPoints; // the finished centre curve with widths, for hit testing
    std::optional<QPainterPath> pathOutline;
    double variability = 0.25;  // how much the width follows the speed; 0 is uniform
    double smoothing = 0.6;     // 0 to 0.9
    bool realtimeShape = false; // the whole outline is rebuilt on every drag event while drawing
    int capStyle = 0;
    double resolution = 0; // zoom / display scale while drawing
    Rect rawRect{0, 0, 1, 1};
    int lockDirection = 0; // Shift axis lock: 0 none, 1 horizontal, 2 vertical
    // First letter: "" undecided, "c" oval, "s" rectangle, "h" level start, anything else none. Each
    // repeat of the letter pulls harder (1 − 2^−n).
    QString shapeCorrection;
    QString pointsHash;

    std::shared_ptr<ShapeLayer> strokeLayer() const { return stroke_; }

    void redraw() override;
    Rect snapRect() const override { return Rect(0, 0, 0, 0); }
    std::array<bool, 4> snap(std::optional<double>, std::optional<double>, std::optional<double>,
                             std::optional<double>) override {
        return {false, false, false, false};
    }
    QString getCursor(double x, double y) const override;
    std::optional<ObjectState> handleName(double x, double y) const override;
    void mouseDown(const CanvasEvent& event, double x, double y, int button) override;
    void mouseDrag(const CanvasEvent& event, double x, double y, int button) override;
    void mouseUp() override;
    void dblClick() override;
    void remove() override;
    void keyDown(const KeyEvt& key) override;
    void changeSize(double by) override;
    std::optional<QString> getProperty(const QString& name) const override;
    void setProperty(const QString& name, const QString& value) override;
    QString dump() const override;
    // The record with the samples in it ("rawPoints"), which load() puts back into the store: a copy
    // pasted after a new screenshot still has its stroke.
    QString copyDump() const override;
    bool load(const QString& json) override;

    // The cheap centre line drawn while the pen moves.
    virtual void buildPoints();
    // After a new stroke: an undecided correction becomes "c" or "s" when the stroke looks like an oval or
    // a rectangle.
    virtual void detectShape();
    // The filled outline from the samples; after every change of geometry, options or size.
    virtual void rebuildOutline();

    // Samples while drawing; moves or resizes otherwise.
    void applyDrag(const CanvasEvent& event, double x, double y);
    // Escape, arrows, Command-arrows, Option-arrows and Command-Return.
    void nudge(const KeyEvt& key);
    // The whole-pixel box of the samples; (0, 0, 0, 0) for none.
    static Rect pointsBounds(const Points& pts);
    // 25 characters from 0-9 and a-z, drawn uniformly.
    static QString newPointsHash();
    // The table's width for the size index (clamped into the table).
    double nominalWidth() const;

    static void registerType();

protected:
    ObjFreehand(ObjectKind kind, ObjectHandlers* parent, const LayerPtr& canvas, const LayerPtr& controls);
    // The colour the record keeps.
    virtual QColor recordColor() const { return color; }
    // The highest cap style a record may carry.
    virtual int maxCapStyle() const { return 6; }

    // What the stroke pipeline is given: sizes, smoothing, caps and correction of this stroke.
    StrokeStyle style() const;

private:
    QJsonObject record() const;
    // The samples into the document's store under the hash.
    void storeSamples() const;
    // A move or a resize by a handle, from the box at the press.
    void dragBox(QPointF pointer, bool shift);
    void placeKnobs();
    double effectiveResolution() const;
    void scheduleDetection();

    std::shared_ptr<ShapeLayer> stroke_;
    // The pending shape detection and the clock it waits on.
    std::optional<TimerSource::Id> detection_;
    TimerSource* detectionClock_ = nullptr;
    bool commandAtRelease_ = false;
};
