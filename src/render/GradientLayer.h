#pragma once
// A layer filled with a linear, radial or conic gradient. Points are unit coordinates of the bounds,
// y-up: (0, 0) is the bottom-left corner.
#include "render/Layer.h"

#include <QList>

class GradientLayer : public Layer {
public:
    // Axial runs from startPoint to endPoint. Radial is centred on startPoint, with radii
    // |endPoint - startPoint| in each axis (an ellipse on non-square bounds). Conic turns about
    // startPoint, beginning in the direction of endPoint.
    enum class Type { Axial, Radial, Conic };

    static std::shared_ptr<GradientLayer> create() { return std::make_shared<GradientLayer>(); }

    GradientLayer();

    QList<QColor> colors() const { return colors_; }
    void setColors(const QList<QColor>& colors);
    // Stop positions 0...1, one per colour; empty (or a count that differs) spaces them evenly.
    QList<qreal> locations() const { return locations_; }
    void setLocations(const QList<qreal>& locations);
    Type type() const { return type_; }
    void setType(Type type);
    QPointF startPoint() const { return start_; } // (0.5, 0)
    void setStartPoint(const QPointF& point);
    QPointF endPoint() const { return end_; } // (0.5, 1)
    void setEndPoint(const QPointF& point);

protected:
    bool hasContent() const override;
    void drawContent(QPainter& painter, const DrawContext& context) const override;

private:
    QList<QColor> colors_;
    QList<qreal> locations_;
    Type type_ = Type::Axial;
    QPointF start_{0.5, 0.0};
    QPointF end_{0.5, 1.0};
};
