/*
 * Paints a rounded box behind a frameless line edit, then lets the base class draw the text over
 * it. Inset, fill and stroke follow from keyboard focus at paint time and nothing is cached, so
 * the focus handlers only have to ask for a repaint.
 */
#include "ui/CtrlInputCell.h"

#include <QPainter>
#include <QPainterPath>

namespace {

QColor blend(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(
        float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
        float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

} // namespace

CtrlInputCell::CtrlInputCell(QWidget* parent) : CtrlInputCell(QString(), parent) {}

CtrlInputCell::CtrlInputCell(const QString& text, QWidget* parent) : QLineEdit(text, parent) {
    setFrame(false);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setTextMargins(4, 0, 4, 0);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    // An opaque base colour would let QLineEdit paint over the box.
    setPalette(pal);
    setAttribute(Qt::WA_MacShowFocusRect, false);
}

QRectF CtrlInputCell::boxRect() const {
    // Half the pen width keeps the stroke inside the widget. Idle, the inset is 0.25 + 1 = 1.25;
    // focused, it is 1 + 0.
    const double w = lineWidth(), i = isEditing() ? 0 : 1;
    return QRectF(rect()).adjusted(w / 2 + i, w / 2 + i, -(w / 2 + i), -(w / 2 + i));
}

QColor CtrlInputCell::fillColor() const {
    // The field's own base colour is transparent, hence the parent's.
    if (isEditing())
        return parentWidget() ? parentWidget()->palette().color(QPalette::Base) : QColor(Qt::white);
    QColor c = palette().color(QPalette::Text);
    c.setAlphaF(0.07f);
    return c;
}

QColor CtrlInputCell::strokeColor() const {
    if (isEditing()) {
        const QColor control =
            parentWidget() ? parentWidget()->palette().color(QPalette::Base) : QColor(Qt::white);
        // 70% highlight, 30% control colour.
        return blend(palette().color(QPalette::Highlight), control, 0.3);
    }
    QColor c = palette().color(QPalette::Text);
    c.setAlphaF(0.13f);
    return c;
}

void CtrlInputCell::paintEvent(QPaintEvent* event) {
    {
        // The inner block ends this painter before the base class opens its own on the same
        // widget.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(boxRect(), cornerRadius, cornerRadius);
        p.fillPath(box, fillColor());
        p.setPen(QPen(strokeColor(), lineWidth()));
        p.drawPath(box);
    }
    QLineEdit::paintEvent(event);
}

void CtrlInputCell::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    update();
}

void CtrlInputCell::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    update();
}
