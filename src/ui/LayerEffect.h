#pragma once
// The layer of a child widget: an opacity and a 2-D transform applied when the widget is painted, plus
// named animations of either ("opacity", "transform") that run from a value to the model value, as
// layer animations do. Installed on demand as the widget's graphics effect.
#include <QEasingCurve>
#include <QGraphicsEffect>
#include <QHash>
#include <QPointer>
#include <QTransform>
#include <QVariantAnimation>

class LayerEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    // The widget's layer, made when it has none.
    static LayerEffect* of(QWidget* widget);
    static LayerEffect* existing(const QWidget* widget);

    explicit LayerEffect(QObject* parent = nullptr);

    // The model values.
    double opacity() const { return opacity_; }
    void setOpacity(double opacity);
    QTransform transform() const { return transform_; }
    void setTransform(const QTransform& transform);

    // What is drawn now (an animation's current value, else the model value).
    double presentedOpacity() const;
    QTransform presentedTransform() const;

    struct Animation {
        QVariant from;
        QVariant to;
        double duration = 0;
        double beginDelay = 0;
        QEasingCurve curve;
    };
    // Adds (or replaces) the animation under key, starting after delay seconds.
    void addAnimation(const QString& key, const QVariant& from, const QVariant& to, double duration,
                      const QEasingCurve& curve, double delay = 0);
    void removeAllAnimations();
    bool hasAnimation(const QString& key) const { return animations_.contains(key); }
    Animation animation(const QString& key) const { return records_.value(key); }
    QStringList animationKeys() const { return animations_.keys(); }

    // The overshooting curve with control points (0.465, 1.6) and (0.69, 1.0).
    static QEasingCurve springCurve();
    // A scale about the layer's centre followed by a translation, like a layer transform.
    static QTransform scaleThenTranslate(double sx, double sy, double tx, double ty, const QRectF& bounds);

protected:
    void draw(QPainter* painter) override;
    QRectF boundingRectFor(const QRectF& rect) const override;

private:
    double opacity_ = 1;
    QTransform transform_;
    QHash<QString, QPointer<QVariantAnimation>> animations_;
    QHash<QString, Animation> records_;
};
