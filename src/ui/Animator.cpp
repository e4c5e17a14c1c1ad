/*
 * Shows and hides widgets by combining timers, which change the real visibility and opacity, with
 * LayerEffect animations, which supply the motion. Each request first records its state for the
 * widget; the delayed steps that change visibility compare that state when they fire and give up
 * if a later request has replaced it. Timers are not cancelled, so this comparison is what settles
 * competing requests. Timer closures hold a QPointer, as the widget may be destroyed while they
 * wait.
 */
#include "ui/Animator.h"

#include "ui/LayerEffect.h"

#include <QPointer>
#include <QWidget>

namespace {

struct AnimatorGlobals {
    // Keyed by the widget's identity; entries are never removed, as widgets of the tool bars live on.
    QHash<const QWidget*, QString> animatorStates;
    double lastAnimatedShow = 0;
    TimerSource* timers = TimerSource::system();
};

AnimatorGlobals& globals() {
    static AnimatorGlobals g;
    return g;
}

// The control points are (0.58, 1) and (1, 1), the second one lying on the end point, so the
// motion starts fast and slows down.
QEasingCurve caEaseOut() {
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return c;
}

QEasingCurve caEaseIn() {
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(1, 1), QPointF(1, 1));
    return c;
}

void setOpacity(QWidget* view, double value) {
    LayerEffect::of(view)->setOpacity(value);
}

} // namespace

QString Animator::state(const QWidget* view) {
    return globals().animatorStates.value(view);
}

double Animator::lastAnimatedShow() {
    return globals().lastAnimatedShow;
}

void Animator::setTimerSource(TimerSource* source) {
    // Null goes back to the system timers, so the pointer is never left null.
    globals().timers = source ? source : TimerSource::system();
}

void Animator::reset() {
    globals().animatorStates.clear();
    globals().lastAnimatedShow = 0;
}

void Animator::show(QWidget* view, double delay) {
    auto& g = globals();
    g.animatorStates[view] = QStringLiteral("showing");
    QPointer<QWidget> guard(view);
    g.timers->after(delay, [guard] {
        if (!guard) return;
        auto& g = globals();
        // Fails after a later hide, and also when an earlier timer has already made the widget
        // "shown".
        if (g.animatorStates.value(guard) != QLatin1String("showing")) return;
        g.animatorStates[guard] = QStringLiteral("shown");
        setOpacity(guard, 1);
        guard->setHidden(false);
    });
}

void Animator::animatedShow(QWidget* view, bool keepLastShowTime, double delay) {
    auto& g = globals();
    const QString previous = g.animatorStates.value(view);
    g.animatorStates[view] = QStringLiteral("showing");
    // Already visible with no hide under way: nothing to animate. A widget being hidden is still
    // visible, hence the look at the previous state.
    if (!view->isHidden() && previous != QLatin1String("hiding")) {
        setOpacity(view, 1);
        return;
    }
    const double now = g.timers->now();
    // a switches the motion on or off. 0.5 s after the last show it is 0: d is 0, the scale 1, the
    // offset 0 and the opacity runs from 1 to 1. After 1 s it is 1: the scale starts at 0.85, the
    // offset at -10, and the fade takes 1.5 * 0.15 = 0.225 s.
    const double a = now - g.lastAnimatedShow > dampWindow ? 1 : 0;
    const double d = showDuration * a;
    // With keepLastShowTime the damping window still counts from the earlier show.
    if (!keepLastShowTime) g.lastAnimatedShow = now;

    setOpacity(view, 0);
    QPointer<QWidget> guard(view);
    g.timers->after(delay + d / 2, [guard] {
        if (guard) setOpacity(guard, 1);
    });
    // A delayed show leaves a hidden widget hidden until its time comes; without delay it must be
    // visible now for the animation to be seen.
    if (delay != 0) {
        g.timers->after(delay, [guard] {
            if (!guard) return;
            auto& g = globals();
            if (g.animatorStates.value(guard) != QLatin1String("showing")) return;
            g.animatorStates[guard] = QStringLiteral("shown");
            setOpacity(guard, 1);
            guard->setHidden(false);
        });
    } else {
        view->setHidden(false);
    }
    LayerEffect* layer = LayerEffect::of(view);
    const QTransform from =
        LayerEffect::scaleThenTranslate(1 - 0.15 * a, 1, -10 * a, 0, QRectF(QPointF(0, 0), view->size()));
    const double begin = delay > 0 ? delay : 0;
    layer->addAnimation(QStringLiteral("transform"), QVariant::fromValue(from),
                        QVariant::fromValue(QTransform()), d, LayerEffect::springCurve(), begin);
    layer->addAnimation(QStringLiteral("opacity"), 1 - a, 1.0, 1.5 * d, caEaseOut(), begin);
}

void Animator::animatedHide(QWidget* view, double delay) {
    auto& g = globals();
    g.animatorStates[view] = QStringLiteral("hiding");
    // The state is set before this return so that a pending delayed show of a hidden widget finds
    // "hiding" and gives up.
    if (view->isHidden()) return;
    QPointer<QWidget> guard(view);
    g.timers->after(delay + 0.045, [guard] {
        if (guard) setOpacity(guard, 0);
    });
    // The widget stays visible until the animation is over. Its opacity goes back to 1 once it is
    // hidden, so that showing it later by other means does not leave it transparent.
    g.timers->after(delay + hideDuration, [guard] {
        if (!guard) return;
        auto& g = globals();
        if (g.animatorStates.value(guard) != QLatin1String("hiding")) return;
        guard->setHidden(true);
        setOpacity(guard, 1);
        g.animatorStates[guard] = QStringLiteral("hidden");
    });
    LayerEffect* layer = LayerEffect::of(view);
    // Half the height, with an offset of a quarter of it: 10 for a widget 40 high.
    const QTransform to =
        LayerEffect::scaleThenTranslate(1, 0.5, 0, view->height() / 4.0, QRectF(QPointF(0, 0), view->size()));
    const double begin = delay > 0 ? delay : 0;
    layer->addAnimation(QStringLiteral("transform"), QVariant::fromValue(QTransform()),
                        QVariant::fromValue(to), hideDuration, caEaseIn(), begin);
    layer->addAnimation(QStringLiteral("opacity"), 1.0, 0.0, hideDuration, caEaseOut(), begin);
}
