#pragma once
// A measuring ruler: a horizontal or vertical line one point thick (rect: start in x1, y1, the length in
// height when vertical, in width when horizontal, the other size kept at 0), a tick across each end and a
// pill-shaped label with the length in pixels (dpr 1) or points (the length divided by dpr). The label can
// be dragged along and across the line; a double or Command-click on it switches the unit.
#include "document/ProtoObject.h"
#include "render/ShapeLayer.h"
#include "render/TextLayer.h"

class ObjRuler : public ProtoObject {
public:
    ObjRuler(ObjectHandlers* parent, const LayerPtr& canvas, const LayerPtr& controls);

    bool vertical = true;
    double dpr = 2;            // 1: pixels, anything else: points of that ratio
    double tperc = 0.5;        // label along the line, 0 at the start end, 1 at the far end
    double tdist = 20;         // label across the line in canvas points: right of vertical, above horizontal
    bool flipIfNeeded = false; // one-shot: move the label across the line when it would leave the image
    Rect textRect{0, 0, 0, 0}; // the pill in image coordinates, where the label is grabbed
    std::shared_ptr<TextLayer> ltext;

    // The state of a label drag.
    static ObjectState labelState() { return ObjectState::point(kLabelPoint); }

    void setVertical(bool v);
    // Line and end ticks in image pixels for a display ratio r.
    QPainterPath linePath(double r) const;
    QString labelText() const;
    // Pixels become points of the display ratio r and back.
    void toggleUnits();

    std::shared_ptr<ShapeLayer> shapeLayer() const { return shape_; }

    void redraw() override;
    std::optional<ObjectState> handleName(double x, double y) const override;
    QString getCursor(double x, double y) const override;
    void mouseDown(const CanvasEvent& event, double x, double y, int button) override;
    void mouseDrag(const CanvasEvent& event, double x, double y, int button) override;
    void mouseUp() override;
    std::array<bool, 4> snap(std::optional<double> left, std::optional<double> bottom,
                             std::optional<double> right, std::optional<double> top) override;
    void dblClick() override;
    void keyDown(const KeyEvt& key) override;
    std::optional<QString> getProperty(const QString& name) const override;
    void setProperty(const QString& name, const QString& value) override;
    QString dump() const override;
    bool load(const QString& json) override;

    static void registerType();

private:
    static constexpr int kLabelPoint = 3;
    std::shared_ptr<ShapeLayer> shape_;
    double mdPerc_ = 0;
    double mdDist_ = 0;
    bool pressOnLabel_ = false; // the last press was on the label: a double click there switches units
};
