#pragma once
// A layer whose content is a path: filled, then stroked (dashes measured in points along the path).
#include "render/Layer.h"

#include <QList>

class ShapeLayer : public Layer {
public:
    enum class FillRule { NonZero, EvenOdd };
    enum class LineCap { Butt, Round, Square };
    enum class LineJoin { Miter, Round, Bevel };

    static std::shared_ptr<ShapeLayer> create() { return std::make_shared<ShapeLayer>(); }

    ShapeLayer();

    QPainterPath path() const { return path_; } // in this layer's space; never animated implicitly
    void setPath(const QPainterPath& path);
    // Animates the path from `from` to the model path over duration seconds (key "path"); call setPath()
    // with the end path as well. Paths whose elements do not match jump to the end.
    void animatePath(const QPainterPath& from, const QPainterPath& to, double duration,
                     const TimingFunction& timing = TimingFunction::defaultTiming());

    QColor fillColor() const { return fillColor_; } // opaque black; invalid or alpha 0: no fill
    void setFillColor(const QColor& color);
    FillRule fillRule() const { return fillRule_; }
    void setFillRule(FillRule rule);
    QColor strokeColor() const { return strokeColor_; } // none
    void setStrokeColor(const QColor& color);
    qreal lineWidth() const { return lineWidth_; } // 1
    void setLineWidth(qreal width);
    LineCap lineCap() const { return lineCap_; }
    void setLineCap(LineCap cap);
    LineJoin lineJoin() const { return lineJoin_; }
    void setLineJoin(LineJoin join);
    qreal miterLimit() const { return miterLimit_; } // 10
    void setMiterLimit(qreal limit);
    // Alternating dash and gap lengths in points; empty: solid.
    QList<qreal> lineDashPattern() const { return dashPattern_; }
    void setLineDashPattern(const QList<qreal>& pattern);
    qreal lineDashPhase() const { return dashPhase_; }
    void setLineDashPhase(qreal phase);

protected:
    bool hasContent() const override;
    bool cachesDrawing() const override { return true; }
    QRectF contentExtent(const DrawContext& context) const override;
    void drawContent(QPainter& painter, const DrawContext& context) const override;
    AnimationValue modelValue(LayerProperty property) const override;

private:
    QPainterPath path_;
    QColor fillColor_{0, 0, 0};
    FillRule fillRule_ = FillRule::NonZero;
    QColor strokeColor_;
    qreal lineWidth_ = 1;
    LineCap lineCap_ = LineCap::Butt;
    LineJoin lineJoin_ = LineJoin::Miter;
    qreal miterLimit_ = 10;
    QList<qreal> dashPattern_;
    qreal dashPhase_ = 0;
};
