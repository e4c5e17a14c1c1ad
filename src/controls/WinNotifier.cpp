/*
 * Paints a notice plate with a soft shadow and lets the left button drag it up or down, fading it
 * on the way. The press records the start frame and opacity, and each move computes both anew from
 * that record. A move that reaches closeThreshold ends the drag and asks the manager to hide; an
 * earlier release animates the notice back to the recorded state.
 */
#include "controls/WinNotifier.h"

#include "core/Notifier.h"

#include <QAbstractButton>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

#include <algorithm>
#include <cmath>

WinNotifier::WinNotifier(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_NoSystemBackground);
    setWindowTitle(QStringLiteral("Glimra notice"));
}

// With originalAlpha 1, a minimum of 0.5 and a threshold of 100, a drag of 50 either way gives
// 0.75. A threshold below 1 is not divided by, which also keeps zero out of the division.
double WinNotifier::dragAlpha(double dy) const {
    const double p = closeThreshold >= 1 ? std::abs(dy) / closeThreshold : std::abs(dy);
    const double alpha = originalAlpha - (originalAlpha - minAlphaDuringDrag) * std::min(p, 1.0);
    return std::max(alpha, minAlphaDuringDrag);
}

void WinNotifier::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // childAt gives the innermost child, so its parents are searched too; a press within a button
    // starts no drag.
    for (QWidget* w = childAt(event->position().toPoint()); w && w != this; w = w->parentWidget())
        if (qobject_cast<QAbstractButton*>(w)) return;
    // A snap back still running would go on moving the window against the pointer.
    if (snapBack_) snapBack_->stop();
    isDragging = true;
    dragStartScreenPoint = event->globalPosition().toPoint();
    dragStartFrame = geometry();
    totalDeltaY = 0;
    originalAlpha = windowOpacity();
    event->accept();
}

void WinNotifier::mouseMoveEvent(QMouseEvent* event) {
    if (!isDragging || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // Screen y grows downwards, so the sign is turned: from 500 to 480 gives 20, and a frame at
    // 300 moves to 280. Global positions are used because the widget itself moves under the
    // pointer.
    totalDeltaY = -(event->globalPosition().y() - dragStartScreenPoint.y());
    move(dragStartFrame.x(), dragStartFrame.y() - int(std::lround(totalDeltaY)));
    setWindowOpacity(dragAlpha(totalDeltaY));
    if (std::abs(totalDeltaY) >= closeThreshold) {
        // Cleared first, so that later moves and the release do nothing more.
        isDragging = false;
        if (manager) manager->hideNow();
    }
    event->accept();
}

void WinNotifier::mouseReleaseEvent(QMouseEvent* event) {
    if (isDragging) closeAnimated();
    isDragging = false;
    QWidget::mouseReleaseEvent(event);
}

void WinNotifier::closeAnimated() {
    if (std::abs(totalDeltaY) >= closeThreshold) {
        close();
        return;
    }
    animateFrame(dragStartFrame, originalAlpha, snapBackDuration);
}

void WinNotifier::animateFrame(const QRect& frame, double alpha, double duration) {
    if (!snapBack_) snapBack_ = new QParallelAnimationGroup(this);
    snapBack_->stop();
    // Deletes the previous pair of animations, whose old end values would otherwise run along.
    // With no start value set, the new ones begin at the current position and opacity.
    snapBack_->clear();
    auto* pos = new QPropertyAnimation(this, "pos");
    pos->setEndValue(frame.topLeft());
    // Durations are in seconds here: 0.25 becomes 250 ms.
    pos->setDuration(int(std::lround(duration * 1000)));
    auto* opacity = new QPropertyAnimation(this, "windowOpacity");
    opacity->setEndValue(alpha);
    opacity->setDuration(int(std::lround(duration * 1000)));
    snapBack_->addAnimation(pos);
    snapBack_->addAnimation(opacity);
    snapBack_->start();
}

void WinNotifier::paintEvent(QPaintEvent*) {
    if (plateRect.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Soft shadow: the plate's outline drawn in widening, fading rings below the plate.
    const double radius = std::max(1.0, plateShadowRadius);
    const int steps = int(std::ceil(radius));
    const QRectF shadow = plateRect.translated(plateShadowOffset);
    p.setPen(Qt::NoPen);
    // The widest ring comes first and the smaller ones add up over it. With radius 10 there are
    // ten rings, the outermost grown by 6.
    for (int i = steps; i >= 1; --i) {
        const double t = double(i) / steps;
        const double grow = radius * t * 0.6;
        const double a = plateShadowOpacity * std::exp(-4.0 * t * t) / steps * 2.2;
        p.setBrush(QColor::fromRgbF(0, 0, 0, float(std::clamp(a, 0.0, 1.0))));
        p.drawRoundedRect(shadow.adjusted(-grow, -grow, grow, grow), plateCornerRadius + grow,
                          plateCornerRadius + grow);
    }
    QPainterPath plate;
    plate.addRoundedRect(plateRect, plateCornerRadius, plateCornerRadius);
    p.fillPath(plate, plateFill);
}
