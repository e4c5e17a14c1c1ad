/*
 * Keeps a path with its fill and stroke settings and paints it, the fill first and the stroke over
 * it. The path and both colours are read through valueFor with the context's presentation flag, so
 * animated values can take part; width, caps, joins and dashes come straight from the fields.
 * contentExtent and drawContent rely on the same tests for an empty path and an invisible stroke,
 * so a change to the pen or to those tests belongs in both.
 */
#include "render/ShapeLayer.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

ShapeLayer::ShapeLayer() = default;

void ShapeLayer::setPath(const QPainterPath& path) {
    setField(path_, path);
}

void ShapeLayer::animatePath(const QPainterPath& from, const QPainterPath& to, double duration,
                             const TimingFunction& timing) {
    LayerAnimation a;
    a.property = LayerProperty::Path;
    a.from = from;
    a.to = to;
    a.duration = duration;
    a.timing = timing;
    addAnimation(a, QStringLiteral("path"));
}

void ShapeLayer::setFillColor(const QColor& color) {
    setAnimatable(LayerProperty::FillColor, fillColor_, color);
}

void ShapeLayer::setFillRule(FillRule rule) {
    setField(fillRule_, rule);
}

void ShapeLayer::setStrokeColor(const QColor& color) {
    setAnimatable(LayerProperty::StrokeColor, strokeColor_, color);
}

void ShapeLayer::setLineWidth(qreal width) {
    // Negative widths become 0, which contentExtent and drawContent both take as no stroke.
    width = std::max<qreal>(0, width);
    setField(lineWidth_, width);
}

void ShapeLayer::setLineCap(LineCap cap) {
    setField(lineCap_, cap);
}

void ShapeLayer::setLineJoin(LineJoin join) {
    setField(lineJoin_, join);
}

void ShapeLayer::setMiterLimit(qreal limit) {
    setField(miterLimit_, limit);
}

void ShapeLayer::setLineDashPattern(const QList<qreal>& pattern) {
    setField(dashPattern_, pattern);
}

void ShapeLayer::setLineDashPhase(qreal phase) {
    setField(dashPhase_, phase);
}

AnimationValue ShapeLayer::modelValue(LayerProperty property) const {
    switch (property) {
    case LayerProperty::FillColor:
        return fillColor_;
    case LayerProperty::StrokeColor:
        return strokeColor_;
    case LayerProperty::Path:
        return path_;
    default:
        return Layer::modelValue(property);
    }
}

bool ShapeLayer::hasContent() const {
    // An animation can supply a path while path_ is empty, so having one counts as content,
    // whichever property it drives; drawing checks the path again.
    return !path_.isEmpty() || hasAnimations();
}

QRectF ShapeLayer::contentExtent(const DrawContext& context) const {
    const QPainterPath path = valueFor(LayerProperty::Path, path_, context.presentation);
    if (path.isEmpty()) return QRectF();
    // The control points enclose the curve, so this rect may be too large but never too small.
    QRectF r = path.controlPointRect();
    const QColor stroke = valueFor(LayerProperty::StrokeColor, strokeColor_, context.presentation);
    if (stroke.isValid() && stroke.alpha() > 0 && lineWidth_ > 0) {
        // Miter joins may reach miterLimit / 2 line widths out; square caps √2 / 2.
        const qreal reach =
            lineWidth_ * std::max<qreal>(0.75, lineJoin_ == LineJoin::Miter ? miterLimit_ / 2 : 0.5);
        // With width 2 and a miter limit of 10 each side grows by 10; with round joins by 1.5, as
        // 0.75 covers the 0.707 of a square cap's corner.
        r.adjust(-reach, -reach, reach, reach);
    }
    return r;
}

void ShapeLayer::drawContent(QPainter& painter, const DrawContext& context) const {
    QPainterPath path = valueFor(LayerProperty::Path, path_, context.presentation);
    if (path.isEmpty()) return;
    const QColor fill = valueFor(LayerProperty::FillColor, fillColor_, context.presentation);
    const QColor stroke = valueFor(LayerProperty::StrokeColor, strokeColor_, context.presentation);
    if (fill.isValid() && fill.alpha() > 0) {
        // The fill rule belongs to the path object, so it is set on the local copy.
        path.setFillRule(fillRule_ == FillRule::EvenOdd ? Qt::OddEvenFill : Qt::WindingFill);
        painter.fillPath(path, fill);
    }
    // Leaving here for a zero width also protects the divisions by lineWidth_ below.
    if (!stroke.isValid() || stroke.alpha() == 0 || lineWidth_ <= 0) return;

    QPen pen(stroke, lineWidth_);
    pen.setCapStyle(lineCap_ == LineCap::Round    ? Qt::RoundCap
                    : lineCap_ == LineCap::Square ? Qt::SquareCap
                                                  : Qt::FlatCap);
    pen.setJoinStyle(lineJoin_ == LineJoin::Round   ? Qt::RoundJoin
                     : lineJoin_ == LineJoin::Bevel ? Qt::BevelJoin
                                                    : Qt::SvgMiterJoin);
    // Qt measures the miter from the join point in line widths, so half the ratio of miter to width.
    pen.setMiterLimit(miterLimit_ / 2);
    // Negative entries count as 0, and a list adding up to 0 leaves the line solid.
    qreal total = 0;
    for (qreal v : dashPattern_)
        total += std::max<qreal>(0, v);
    if (!dashPattern_.isEmpty() && total > 0) {
        // Qt counts dashes in line widths and wants pairs; an odd list repeats to make them.
        QList<qreal> dashes;
        // At width 2 the list 6, 3, 2 becomes 3, 1.5, 1, 3, 1.5, 1, so dashes and gaps swap roles
        // in the second half.
        const int n = int(dashPattern_.size()) % 2 ? int(dashPattern_.size()) * 2 : int(dashPattern_.size());
        for (int i = 0; i < n; ++i)
            dashes << std::max<qreal>(0, dashPattern_[i % dashPattern_.size()]) / lineWidth_;
        pen.setDashPattern(dashes);
        pen.setDashOffset(dashPhase_ / lineWidth_);
    }
    painter.strokePath(path, pen);
}
