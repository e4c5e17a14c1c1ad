#pragma once
// A straight line from a start point to an end point (rect: start in x1, y1 and the signed offset to the
// end in width, height, never normalised), each end bare, an open arrow head or a round bullet, the body
// solid or dotted. Command-click or a double click on an end cycles its cap, on the body the dotted style.
#include "document/ProtoObject.h"
#include "render/ShapeLayer.h"

#include <QPointF>

#include <array>

class ObjLine : public ProtoObject {
public:
    ObjLine(ObjectHandlers* parent, const LayerPtr& canvas, const LayerPtr& controls);

    // Nominal stroke width in points by size index.
    static constexpr std::array<double, 10> widths = {1, 2, 3, 4, 6, 8, 11, 15, 21, 30};
    QString startCap = "none"; // "none", "arrow" or "bullet"
    QString endCap = "none";
    bool dotted = false;

    std::shared_ptr<ShapeLayer> shapeLayer() const { return shape_; }

    void redraw() override;
    std::optional<ObjectState> handleName(double x, double y) const override;
    void mouseDown(const CanvasEvent& event, double x, double y, int button) override;
    void mouseDrag(const CanvasEvent& event, double x, double y, int button) override;
    void mouseUp() override;
    void dblClick() override;
    void keyDown(const KeyEvt& key) override;
    std::optional<QString> getProperty(const QString& name) const override;
    void setProperty(const QString& name, const QString& value) override;
    QString dump() const override;
    bool load(const QString& json) override;

    // At a view point: an end handle advances that end's cap (arrow, bullet, none), the body toggles the
    // dotted style.
    void cycleCap(double x, double y);
    double presetWidth() const;
    // The drawn path in image pixels, for a zoom and device-pixel ratio; sets the stroke width it is drawn
    // with into lineWidth.
    QPainterPath linePath(double zoom, double dpr, double& lineWidth) const;

    static void registerType();

private:
    std::shared_ptr<ShapeLayer> shape_;
    // Where the pointer was at the last press or drag, and whether Command was held: a release and a
    // double click act there.
    QPointF pointer_;
    bool commandHeld_ = false;
};
