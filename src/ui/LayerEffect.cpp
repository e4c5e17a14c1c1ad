/*
 * Gives a widget an opacity and a transform that can be animated without touching its layout.
 * setOpacity() and setTransform() hold the lasting values; addAnimation() runs a temporary one
 * under a key, and draw() uses whichever applies at that moment. When an animation ends the
 * lasting value shows again, so set that to the end value if the result should stay. Drawing looks
 * up only the keys "opacity" and "transform".
 */
#include "ui/LayerEffect.h"

#include <QPainter>
#include <QTimer>
#include <QWidget>

LayerEffect* LayerEffect::existing(const QWidget* widget) {
    return widget ? qobject_cast<LayerEffect*>(widget->graphicsEffect()) : nullptr;
}

// The widget must not be null here. It takes ownership of the new effect, and installing it
// deletes an effect of another kind.
LayerEffect* LayerEffect::of(QWidget* widget) {
    if (auto* e = existing(widget)) return e;
    auto* e = new LayerEffect(widget);
    widget->setGraphicsEffect(e);
    return e;
}

LayerEffect::LayerEffect(QObject* parent) : QGraphicsEffect(parent) {}

void LayerEffect::setOpacity(double opacity) {
    opacity_ = opacity;
    update();
}

void LayerEffect::setTransform(const QTransform& transform) {
    transform_ = transform;
    updateBoundingRect();
    update();
}

double LayerEffect::presentedOpacity() const {
    auto a = animations_.value(QStringLiteral("opacity"));
    // An animation waiting out its delay is not running yet, so the set opacity shows until it
    // starts.
    if (a && a->state() == QAbstractAnimation::Running) return a->currentValue().toDouble();
    return opacity_;
}

QTransform LayerEffect::presentedTransform() const {
    auto a = animations_.value(QStringLiteral("transform"));
    if (a && a->state() == QAbstractAnimation::Running) return a->currentValue().value<QTransform>();
    return transform_;
}

QEasingCurve LayerEffect::springCurve() {
    QEasingCurve c(QEasingCurve::BezierSpline);
    // The control point at 1.6 lifts the curve to about 1.11 before it settles at 1, so values
    // overshoot their end.
    c.addCubicBezierSegment(QPointF(0.465, 1.6), QPointF(0.69, 1.0), QPointF(1, 1));
    return c;
}

QTransform LayerEffect::scaleThenTranslate(double sx, double sy, double tx, double ty, const QRectF& bounds) {
    // Layers scale about their centre; the translation is in the layer's own (y-up) space.
    const QPointF c = bounds.center();
    QTransform t;
    // The last call acts first on a point, so the shift is scaled too: with 100 by 100 bounds at
    // the origin, scale 2 and tx 10, the centre (50, 50) lands on (70, 50).
    t.translate(c.x(), c.y());
    t.scale(sx, sy);
    t.translate(tx, -ty);
    t.translate(-c.x(), -c.y());
    return t;
}

namespace {

// Entries mix linearly, which suits scaling and shifting; a half turn would collapse to a point
// midway.
QVariant interpolateTransform(const QTransform& a, const QTransform& b, qreal p) {
    auto mix = [p](qreal x, qreal y) { return x + (y - x) * p; };
    return QVariant::fromValue(QTransform(mix(a.m11(), b.m11()), mix(a.m12(), b.m12()), mix(a.m13(), b.m13()),
                                          mix(a.m21(), b.m21()), mix(a.m22(), b.m22()), mix(a.m23(), b.m23()),
                                          mix(a.m31(), b.m31()), mix(a.m32(), b.m32()),
                                          mix(a.m33(), b.m33())));
}

// A variant animation that can interpolate transforms.
class LayerAnimation : public QVariantAnimation {
public:
    using QVariantAnimation::QVariantAnimation;

protected:
    QVariant interpolated(const QVariant& from, const QVariant& to, qreal progress) const override {
        // QVariantAnimation has no interpolation of its own for QTransform.
        if (from.canConvert<QTransform>() && from.metaType() == QMetaType::fromType<QTransform>())
            return interpolateTransform(from.value<QTransform>(), to.value<QTransform>(), progress);
        return QVariantAnimation::interpolated(from, to, progress);
    }
};

} // namespace

void LayerEffect::addAnimation(const QString& key, const QVariant& from, const QVariant& to, double duration,
                               const QEasingCurve& curve, double delay) {
    if (auto old = animations_.take(key)) {
        old->stop();
        old->deleteLater();
    }
    records_.insert(key, Animation{from, to, duration, delay, curve});
    // Without a duration just the record stays, and drawing keeps to the set value.
    if (duration <= 0) return;
    auto* anim = new LayerAnimation(this);
    anim->setStartValue(from);
    anim->setEndValue(to);
    anim->setDuration(int(duration * 1000));
    anim->setEasingCurve(curve);
    connect(anim, &QVariantAnimation::valueChanged, this, [this] {
        updateBoundingRect();
        update();
    });
    connect(anim, &QAbstractAnimation::finished, this, [this, key, anim] {
        // A replacement may already hold this key and must stay in the table.
        if (animations_.value(key) == anim) animations_.remove(key);
        records_.remove(key);
        anim->deleteLater();
        updateBoundingRect();
        update();
    });
    animations_.insert(key, anim);
    // The animation may be replaced and deleted during the delay; the guard is then null and the
    // timer does nothing.
    QPointer<QVariantAnimation> guard(anim);
    if (delay > 0)
        QTimer::singleShot(int(delay * 1000), this, [guard] {
            if (guard) guard->start();
        });
    else
        anim->start();
}

void LayerEffect::removeAllAnimations() {
    for (auto& a : animations_)
        if (a) {
            a->stop();
            a->deleteLater();
        }
    animations_.clear();
    records_.clear();
    updateBoundingRect();
    update();
}

// Covers both the original and the transformed place. It changes as a transform animation runs,
// hence updateBoundingRect() at each step; otherwise the moved image could be cut off.
QRectF LayerEffect::boundingRectFor(const QRectF& rect) const {
    return rect.united(presentedTransform().mapRect(rect));
}

void LayerEffect::draw(QPainter* painter) {
    const double o = presentedOpacity();
    if (o <= 0.001) return;
    QPoint offset;
    const QPixmap pm = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (pm.isNull()) return;
    painter->save();
    painter->setOpacity(painter->opacity() * o);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // Combined with the painter's own transform, since replacing that would lose the widget's
    // position.
    painter->setTransform(presentedTransform(), true);
    painter->drawPixmap(offset, pm);
    painter->restore();
}
