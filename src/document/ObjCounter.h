#pragma once
// A numbered step marker: a filled circle or a pin (round-headed or drop-shaped) pointing along its
// direction, its number written in the middle. rect holds the centre in x1, y1 and the direction vector
// in width, height, kept 1.5 radii long. Each new counter takes the container's next number.
#include "document/ProtoObject.h"
#include "render/ShapeLayer.h"
#include "render/TextLayer.h"

#include <QPointF>

#include <array>

class ObjCounter : public ProtoObject {
public:
    ObjCounter(ObjectHandlers* parent, const LayerPtr& canvas, const LayerPtr& controls);

    static constexpr std::array<double, 10> diameters = {22, 28, 36, 48, 64, 84, 112, 150, 200, 266};
    static constexpr double kDefaultAngle = -2.356194490192345; // down and to the left
    std::shared_ptr<TextLayer> ltext;
    int style = 1; // 0 circle, 1 round-headed pin, 2 drop-shaped pin
    int count = 0;
    double prevDigitHit = 0; // seconds since 1970

    std::shared_ptr<ShapeLayer> shapeLayer() const { return shape_; }
    // The circle's radius in image pixels.
    double radius() const;
    QPainterPath counterPath() const;
    // Gives the direction vector the length 1.5 R, its angle snapped to 45 degrees when asked.
    QPointF normalizePointer(bool snap);

    std::array<bool, 4> snap(std::optional<double> left, std::optional<double> bottom,
                             std::optional<double> right, std::optional<double> top) override;
    Rect snapRect() const override;
    void redraw() override;
    std::optional<ObjectState> handleName(double x, double y) const override;
    void mouseDown(const CanvasEvent& event, double x, double y, int button) override;
    void mouseDrag(const CanvasEvent& event, double x, double y, int button) override;
    void mouseUp() override;
    void keyDown(const KeyEvt& key) override;
    void remove() override;
    Rect getRect() const override;
    void changeSize(double by) override;
    void setProperty(const QString& name, const QString& value) override;
    QString dump() const override;
    bool load(const QString& json) override;
    int counterNumber() const override { return count; }

    static void registerType();

private:
    std::shared_ptr<ShapeLayer> shape_;
};
