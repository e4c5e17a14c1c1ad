/*
 * Fills the layer's bounds, rounded by its corner radius, with a gradient brush built anew on each
 * draw. The setters store colours, locations and unit points; drawContent() maps the points into
 * the bounds, pairs colours with stops and picks the Qt gradient for the type. Without colours
 * there is no content.
 */
#include "render/GradientLayer.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <cmath>

GradientLayer::GradientLayer() = default;

void GradientLayer::setColors(const QList<QColor>& colors) {
    setField(colors_, colors);
}

void GradientLayer::setLocations(const QList<qreal>& locations) {
    setField(locations_, locations);
}

void GradientLayer::setType(Type type) {
    setField(type_, type);
}

void GradientLayer::setStartPoint(const QPointF& point) {
    setField(start_, point);
}

void GradientLayer::setEndPoint(const QPointF& point) {
    setField(end_, point);
}

bool GradientLayer::hasContent() const {
    return !colors_.isEmpty();
}

void GradientLayer::drawContent(QPainter& painter, const DrawContext& context) const {
    const QRectF b = context.bounds;
    if (colors_.isEmpty() || b.isEmpty()) return;
    auto unit = [&](const QPointF& u) {
        return QPointF(b.x() + u.x() * b.width(), b.y() + u.y() * b.height());
    };
    const QPointF s = unit(start_), e = unit(end_);

    QGradientStops stops;
    const int n = int(colors_.size());
    // Locations that do not pair up with the colours are not guessed at: the colours spread evenly.
    const bool paired = locations_.size() == n;
    for (int i = 0; i < n; ++i) {
        // Three unpaired colours land at 0, 0.5 and 1. A single colour is handled apart, since n -
        // 1 would divide by zero.
        const qreal at = paired ? locations_[i] : (n == 1 ? 0.0 : qreal(i) / (n - 1));
        stops << QGradientStop(std::clamp<qreal>(at, 0, 1), colors_[i]);
    }
    // Stable, so colours sharing a location keep their given order.
    std::stable_sort(stops.begin(), stops.end(),
                     [](const auto& a, const auto& c) { return a.first < c.first; });

    QBrush brush;
    switch (type_) {
    case Type::Axial: {
        QLinearGradient g(s, e);
        g.setStops(stops);
        brush = QBrush(g);
        break;
    }
    case Type::Radial: {
        // A unit circle stretched to the ellipse of radii |e - s| per axis.
        const qreal rx = std::max<qreal>(1e-6, std::abs(e.x() - s.x()));
        // The small floor keeps the brush transform invertible when both points share a
        // coordinate.
        const qreal ry = std::max<qreal>(1e-6, std::abs(e.y() - s.y()));
        QRadialGradient g(QPointF(0, 0), 1.0);
        g.setStops(stops);
        brush = QBrush(g);
        // Scales first, then moves to the centre. In 200 by 100 bounds at the origin, points (0.5,
        // 0.5) and (1, 1) give centre (100, 50) and radii 100 and 50.
        brush.setTransform(QTransform::fromScale(rx, ry) * QTransform::fromTranslate(s.x(), s.y()));
        break;
    }
    case Type::Conic: {
        const qreal angle = std::atan2(e.y() - s.y(), e.x() - s.x()) * 180.0 / M_PI;
        QConicalGradient g(s, angle);
        g.setStops(stops);
        brush = QBrush(g);
        break;
    }
    }
    QPainterPath path;
    // At half the shorter side the corners meet; a larger radius is cut to that.
    const qreal r = std::min({cornerRadius(), b.width() / 2, b.height() / 2});
    if (r > 0)
        path.addRoundedRect(b, r, r);
    else
        path.addRect(b);
    painter.fillPath(path, brush);
}
