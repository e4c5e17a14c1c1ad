/*
 * Draws a colour swatch whose look depends on whether it is pressed or checked. Each paint calls
 * repaint, which here only computes and stores a Look, and then draws the fill and the rings from
 * it; look() returns that last result.
 */
#include "ui/CtrlColorButton.h"

#include <QPainter>
#include <QPainterPath>

CtrlColorButton::CtrlColorButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
}

CtrlColorButton::Look CtrlColorButton::repaint() {
    Look l;
    const QRectF f(QPointF(0, 0), QSizeF(size()));
    // For a 24-point square, inner is 21 wide and inner2 is 18, both centred.
    l.inner = QRectF(1.5, 1.5, f.width() - 3, f.height() - 3);
    l.inner2 = QRectF(3, 3, f.width() - 6, f.height() - 6);
    if (isDown()) {
        // 20 % towards black; no fill for a colour that cannot blend.
        if (backgroundColor.isValid())
            l.fill = QColor::fromRgbF(backgroundColor.redF() * 0.8f, backgroundColor.greenF() * 0.8f,
                                      backgroundColor.blueF() * 0.8f, backgroundColor.alphaF());
    } else {
        l.fill = backgroundColor;
    }
    // Being checked is not enough: without togglable the thin border stays.
    if (isChecked() && togglable) {
        QColor text = palette().color(QPalette::WindowText);
        text.setAlphaF(0.6f);
        l.border = text;
        l.borderWidth = 1.5;
        l.ringsShown = true;
    } else {
        l.border = QColor::fromRgbF(0, 0, 0, 0.3f);
        l.borderWidth = 0.5;
    }
    look_ = l;
    return l;
}

void CtrlColorButton::paintEvent(QPaintEvent*) {
    const Look l = repaint();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF f(rect());
    QPainterPath shape;
    shape.addRoundedRect(f, radius, radius);
    if (l.fill.isValid()) p.fillPath(shape, l.fill);
    // Layer borders lie inside the edge.
    auto ring = [&](const QRectF& r, double rad, const QColor& c, double w) {
        // The stroke's centre sits half its width inside r. With the rings shown, the three
        // strokes cover depths 0 to 1.5, 1.5 to 3 and 3 to 3.5, so they touch without overlapping.
        const double h = w / 2;
        p.setPen(QPen(c, w));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(h, h, -h, -h), std::max(0.0, rad - h), std::max(0.0, rad - h));
    };
    ring(f, radius, l.border, l.borderWidth);
    if (l.ringsShown) {
        ring(l.inner, radius - 1.5, palette().color(QPalette::Window), 1.5);
        ring(l.inner2, radius - 3, QColor::fromRgbF(0, 0, 0, 0.15f), 0.5);
    }
}
