/*
 * Paints a push button from colours and images chosen by mouse state. Pointer and press handlers
 * set mouseState and call updateLook, which resolves the look through applyLook and schedules a
 * repaint. paintEvent runs applyLook again, so public fields changed in between take effect at the
 * next paint. The resolved colours and image_ are the state shared between the two steps.
 */
#include "ui/CtrlButton.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>

CtrlButton::CtrlButton(QWidget* parent) : CtrlButton(QString(), parent) {}

CtrlButton::CtrlButton(const QString& title, QWidget* parent) : QPushButton(title, parent) {
    setAttribute(Qt::WA_Hover, false);
    setFocusPolicy(Qt::NoFocus);
    setAutoDefault(false);
}

void CtrlButton::setImage(const QIcon& image) {
    image_ = image;
    imageMain = image;
    // The base class gets the icon too, because its sizeHint counts the icon in.
    QPushButton::setIcon(image);
    update();
}

// A checked button with a selected colour ignores mouseState. The hover and pressed branches set
// only what differs: the border stays as last resolved, and a press during hover keeps the hover
// image.
void CtrlButton::applyLook() {
    if (isChecked() && backgroundColorSelected) {
        layerBorder_ = resolveColor(borderColor);
        layerBackground_ = resolveColor(*backgroundColorSelected);
        image_ = imageMain;
        return;
    }
    if (mouseState == QLatin1String("normal")) {
        layerBorder_ = resolveColor(borderColor);
        layerBackground_ = resolveColor(backgroundColor);
        image_ = imageMain;
    } else if (mouseState == QLatin1String("hover")) {
        layerBackground_ = resolveColor(backgroundColorHover);
        if (!imageHover.isNull()) image_ = imageHover;
    } else if (mouseState == QLatin1String("pressed")) {
        layerBackground_ = resolveColor(backgroundColorPressed);
    }
}

void CtrlButton::updateLook() {
    applyLook();
    update();
}

QSize CtrlButton::sizeHint() const {
    return QPushButton::sizeHint() + QSize(15, 8);
}

void CtrlButton::paintEvent(QPaintEvent*) {
    applyLook();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(r, cornerRadius, cornerRadius);
    p.fillPath(shape, layerBackground_);
    if (borderWidth > 0) {
        QPainterPath inner;
        // A stroke is centred on its path, so the path moves in by half the width: width 2 and
        // radius 4 give an inset of 1 and a radius of 3.
        const double h = borderWidth / 2;
        inner.addRoundedRect(r.adjusted(h, h, -h, -h), std::max(0.0, cornerRadius - h),
                             std::max(0.0, cornerRadius - h));
        p.setPen(QPen(layerBorder_, borderWidth));
        p.drawPath(inner);
    }

    const QString title = text();
    QSize iconSz = iconSize();
    QPixmap pm;
    if (!image_.isNull()) {
        const QSize avail = image_.actualSize(iconSz);
        pm = image_.pixmap(avail, devicePixelRatioF(), isEnabled() ? QIcon::Normal : QIcon::Disabled);
        if (contentTint) {
            QPainter tp(&pm);
            // SourceIn keeps the icon's alpha and replaces its colour.
            tp.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tp.fillRect(pm.rect(), *contentTint);
        }
        iconSz = avail;
    }
    const int gap = (!pm.isNull() && !title.isEmpty()) ? 4 : 0;
    const int textW = title.isEmpty() ? 0 : fontMetrics().horizontalAdvance(title);
    const int totalW = (pm.isNull() ? 0 : iconSz.width()) + gap + textW;
    // Icon, gap and title are centred as one block: in a width of 100, a 16-point icon, gap 4 and
    // 40-point title start at 20, and the title itself at 40.
    int x = int((width() - totalW) / 2);
    if (!pm.isNull()) {
        p.drawPixmap(QRect(QPoint(x, (height() - iconSz.height()) / 2), iconSz), pm);
        x += iconSz.width() + gap;
    }
    if (!title.isEmpty()) {
        QColor c = textColor ? resolveColor(*textColor) : palette().color(QPalette::ButtonText);
        if (!isEnabled()) c.setAlphaF(c.alphaF() * 0.4f);
        p.setPen(c);
        p.drawText(QRect(x, 0, textW + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, title);
    }
}

void CtrlButton::enterEvent(QEnterEvent* event) {
    QPushButton::enterEvent(event);
    if (!window()->isActiveWindow()) return;
    mouseState = QStringLiteral("hover");
    updateLook();
}

void CtrlButton::leaveEvent(QEvent* event) {
    QPushButton::leaveEvent(event);
    if (!window()->isActiveWindow()) return;
    mouseState = QStringLiteral("normal");
    updateLook();
}

void CtrlButton::mousePressEvent(QMouseEvent* event) {
    mouseState = QStringLiteral("pressed");
    updateLook();
    QPushButton::mousePressEvent(event);
}

void CtrlButton::mouseReleaseEvent(QMouseEvent* event) {
    // The base class runs the click before mouseState changes, so slots called directly by clicked
    // still see the pressed state.
    QPushButton::mouseReleaseEvent(event);
    // The look after the click is settled by the next paint or pointer move.
    mouseState = QStringLiteral("normal");
}

void CtrlButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) update();
}
