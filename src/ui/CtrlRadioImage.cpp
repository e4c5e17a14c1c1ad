/*
 * Paints a checkable swatch in two steps: updateLayers() turns the button's state, palette and
 * size into a Look, and paintEvent() draws it from the background up to the border. The Look is
 * worked out anew for each paint and kept for look().
 */
#include "ui/CtrlRadioImage.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

CtrlRadioImage::CtrlRadioImage(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
}

QList<double> CtrlRadioImage::effectiveStops(const QList<QColor>& colors, const QList<double>& stops) {
    QList<double> s = stops;
    // At most one stop is added at each end. Three colours with {0.4} give {0, 0.4, 1}; four
    // colours with {0.5} still lack one, and paintEvent() uses 1.0 for it.
    if (s.size() < colors.size()) s.prepend(0);
    if (s.size() < colors.size()) s.append(1.0);
    return s;
}

CtrlRadioImage::Look CtrlRadioImage::updateLayers() {
    Look l;
    const QRectF f(QPointF(0, 0), QSizeF(size()));
    l.inner = QRectF(2, 2, f.width() - 4, f.height() - 4);
    l.inner2 = QRectF(3, 3, f.width() - 6, f.height() - 6);
    l.gradientShown = !gradColors.isEmpty();
    if (l.gradientShown) l.stops = effectiveStops(gradColors, gradStops);
    l.shading = isDown() ? QColor::fromRgbF(0, 0, 0, 0.2f) : QColor(Qt::transparent);
    if (isChecked()) {
        l.border = palette().color(QPalette::Highlight);
        l.borderWidth = 2;
        l.ringsShown = true;
    } else {
        QColor t = palette().color(QPalette::WindowText);
        t.setAlphaF(0.1f);
        l.border = t;
        l.borderWidth = 1;
    }
    look_ = l;
    return l;
}

void CtrlRadioImage::paintEvent(QPaintEvent*) {
    const Look l = updateLayers();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF f(rect());
    const double radius = 6;
    QPainterPath shape;
    shape.addRoundedRect(f, radius, radius);
    // The gradient, image and shading are not rounded themselves, so the clip gives them the
    // swatch's corners.
    p.setClipPath(shape);
    p.fillPath(shape, backgroundColor);
    if (l.gradientShown) {
        QLinearGradient g(f.center().x(), f.top(), f.center().x(), f.bottom());
        for (int i = 0; i < gradColors.size(); ++i)
            g.setColorAt(std::clamp(l.stops.value(i, 1.0), 0.0, 1.0), gradColors[i]);
        p.fillRect(f, g);
    }
    // The platform's drawing of the button's image, centred.
    if (!icon().isNull()) {
        const QSize s = iconSize();
        icon().paint(&p, QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s));
    }
    if (l.shading.alpha() > 0) p.fillRect(f, l.shading);
    p.setClipping(false);
    auto ring = [&](const QRectF& r, double rad, const QColor& c, double w) {
        // A stroke is centred on its path, so half its width is taken off the rectangle and the
        // radius. The 2-point border is drawn 1 point in with radius 5, and its outer edge meets
        // the swatch's.
        const double h = w / 2;
        p.setPen(QPen(c, w));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(h, h, -h, -h), std::max(0.0, rad - h), std::max(0.0, rad - h));
    };
    ring(f, radius, l.border, l.borderWidth);
    if (l.ringsShown) {
        QColor win = palette().color(QPalette::Window);
        win.setAlphaF(0.9f);
        ring(l.inner, 4, win, 1);
        QColor text = palette().color(QPalette::WindowText);
        text.setAlphaF(0.25f);
        ring(l.inner2, 3, text, 0.5);
    }
}
