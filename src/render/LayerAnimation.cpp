/*
 * Blends two animation values at a fraction t. interpolateAnimationValue() looks at the type the
 * start value holds and hands both ends to the mix() overload for it; rectangles are blended in
 * place. Nothing here clamps t, so numbers outside 0 to 1 extrapolate.
 */
#include "render/LayerAnimation.h"

namespace {

qreal mix(qreal a, qreal b, double t) {
    return a + (b - a) * t;
}

QPointF mix(const QPointF& a, const QPointF& b, double t) {
    return a + (b - a) * t;
}

QColor mix(const QColor& a, const QColor& b, double t) {
    // An invalid colour stands for "none": the other one fades in or out.
    QColor ca = a.isValid() ? a.toRgb() : QColor();
    QColor cb = b.isValid() ? b.toRgb() : QColor();
    if (!ca.isValid() && !cb.isValid()) return QColor();
    // Borrowing the other end's RGB leaves only alpha to move: from none to opaque red, t = 0.5
    // gives red at half alpha rather than a darker red.
    if (!ca.isValid()) {
        ca = cb;
        ca.setAlpha(0);
    }
    if (!cb.isValid()) {
        cb = ca;
        cb.setAlpha(0);
    }
    return QColor::fromRgbF(float(mix(ca.redF(), cb.redF(), t)), float(mix(ca.greenF(), cb.greenF(), t)),
                            float(mix(ca.blueF(), cb.blueF(), t)), float(mix(ca.alphaF(), cb.alphaF(), t)));
}

// Blends the nine entries separately, with no split into rotation and scale: scale 1 to scale 3 at
// t = 0.5 gives 2.
QTransform mix(const QTransform& a, const QTransform& b, double t) {
    return QTransform(mix(a.m11(), b.m11(), t), mix(a.m12(), b.m12(), t), mix(a.m13(), b.m13(), t),
                      mix(a.m21(), b.m21(), t), mix(a.m22(), b.m22(), t), mix(a.m23(), b.m23(), t),
                      mix(a.m31(), b.m31(), t), mix(a.m32(), b.m32(), t), mix(a.m33(), b.m33(), t));
}

QPainterPath mix(const QPainterPath& a, const QPainterPath& b, double t) {
    if (a.elementCount() != b.elementCount()) return b;
    for (int i = 0; i < a.elementCount(); ++i)
        if (a.elementAt(i).type != b.elementAt(i).type) return b;
    // Starting from the end path keeps its element types and fill rule; only the positions are
    // overwritten.
    QPainterPath out = b;
    for (int i = 0; i < a.elementCount(); ++i) {
        const auto& ea = a.elementAt(i);
        const auto& eb = b.elementAt(i);
        out.setElementPositionAt(i, mix(ea.x, eb.x, t), mix(ea.y, eb.y, t));
    }
    return out;
}

} // namespace

AnimationValue interpolateAnimationValue(const AnimationValue& a, const AnimationValue& b, double t) {
    // Values of different types cannot blend: the start holds until t reaches 1, but an empty
    // start gives way to the end at once.
    if (a.index() != b.index()) return t < 1.0 ? (a.index() == 0 ? b : a) : b;
    return std::visit(
        [&](const auto& va) -> AnimationValue {
            using T = std::decay_t<decltype(va)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return b;
            } else if constexpr (std::is_same_v<T, QRectF>) {
                const QRectF& vb = std::get<QRectF>(b);
                return QRectF(mix(va.x(), vb.x(), t), mix(va.y(), vb.y(), t), mix(va.width(), vb.width(), t),
                              mix(va.height(), vb.height(), t));
            } else {
                return mix(va, std::get<T>(b), t);
            }
        },
        a);
}
