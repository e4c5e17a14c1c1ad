/*
 * Paints the plate behind the notice and turns mouse drags into moving, fading and hiding the
 * window. A press records the starting frame and opacity, each move derives position and alpha
 * from that record, and a release short of the threshold animates back to it. Painting has two
 * modes chosen by updateShape(): a blurred shadow with a translucent plate, or an opaque fill cut
 * by a window mask. The shadow is computed on the CPU and cached until its key changes.
 */
#include "ui/WinNotifier.h"

#include "platform/Compositor.h"
#include "ui/Notifier.h"

#include <QAbstractButton>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

#include <algorithm>
#include <cmath>
#include <vector>

WinNotifier::WinNotifier(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Together with the flag refusing focus, this keeps the keyboard with the program the user is
    // typing in when a notice appears.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_NoSystemBackground);
    setWindowTitle(QStringLiteral("Glimra notice"));
}

double WinNotifier::dragAlpha(double dy) const {
    // A threshold below 1 is not divided by, which also rules out a division by zero; the raw
    // distance then serves as progress. With the defaults and a starting alpha of 1, a drag of 15
    // gives 1 - 0.95 * 0.5 = 0.525, and 30 or more gives 0.05.
    const double p = closeThreshold >= 1 ? std::abs(dy) / closeThreshold : std::abs(dy);
    const double alpha = originalAlpha - (originalAlpha - minAlphaDuringDrag) * std::min(p, 1.0);
    return std::max(alpha, minAlphaDuringDrag);
}

QRegion WinNotifier::plateRegion() const {
    QPainterPath plate;
    plate.addRoundedRect(plateRect, plateCornerRadius, plateCornerRadius);
    // The curve becomes a polygon with whole-pixel corners, so the cut edge is not antialiased.
    return QRegion(plate.toFillPolygon().toPolygon());
}

void WinNotifier::updateShape() {
    // Off X11 (no answer) the platform composes windows itself.
    shaped_ = !Compositor::running().value_or(true) && !plateRect.isEmpty();
    if (shaped_)
        setMask(plateRegion());
    else
        clearMask();
    // The two modes paint differently, so a change of mode needs a full repaint.
    update();
}

void WinNotifier::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Walks up from the deepest child under the pointer, so a press on a button, or on something
    // inside one, never starts a drag.
    for (QWidget* w = childAt(event->position().toPoint()); w && w != this; w = w->parentWidget())
        if (qobject_cast<QAbstractButton*>(w)) return;
    // A snap-back still running would write the position and opacity that the drag is about to
    // set.
    if (snapBack_) snapBack_->stop();
    // A slide still under way would keep moving the window under the drag: finish it first.
    for (auto* slide : findChildren<QPropertyAnimation*>(QString(), Qt::FindDirectChildrenOnly))
        if (slide->propertyName() == "pos" && slide->state() == QAbstractAnimation::Running)
            slide->setCurrentTime(slide->totalDuration());
    isDragging = true;
    dragStartScreenPoint = event->globalPosition().toPoint();
    // Read only after the slide has jumped to its end, so a short drag snaps back to the slide's
    // final place and not to a point along its way.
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
    // Screen y grows downward, hence the minus: a pointer going from 100 to 80 gives +20, and the
    // window moves up by 20.
    totalDeltaY = -(event->globalPosition().y() - dragStartScreenPoint.y());
    // Counted from the starting frame and not from the last move, so rounding does not add up; x
    // stays fixed.
    move(dragStartFrame.x(), dragStartFrame.y() - int(std::lround(totalDeltaY)));
    setWindowOpacity(dragAlpha(totalDeltaY));
    if (std::abs(totalDeltaY) >= closeThreshold) {
        // Cleared before hiding, so the button release that follows does not start a snap-back on
        // a notice being hidden.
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
    // The usual end of a release, since a drag that reaches the threshold is already ended in
    // mouseMoveEvent().
    animateFrame(dragStartFrame, originalAlpha, snapBackDuration);
}

// Only the frame's top left corner is used, the size is left alone. The duration is in seconds, so
// 0.15 becomes 150 ms.
void WinNotifier::animateFrame(const QRect& frame, double alpha, double duration) {
    if (!snapBack_) snapBack_ = new QParallelAnimationGroup(this);
    snapBack_->stop();
    // Deletes the previous pair of animations; the group itself is reused.
    snapBack_->clear();
    auto* pos = new QPropertyAnimation(this, "pos");
    // With no start value set, the animation begins wherever the window is now.
    pos->setEndValue(frame.topLeft());
    pos->setDuration(int(std::lround(duration * 1000)));
    auto* opacity = new QPropertyAnimation(this, "windowOpacity");
    opacity->setEndValue(alpha);
    opacity->setDuration(int(std::lround(duration * 1000)));
    snapBack_->addAnimation(pos);
    snapBack_->addAnimation(opacity);
    snapBack_->start();
}

namespace {

// One box-blur pass over an alpha map, horizontally or vertically.
void boxBlur(std::vector<float>& a, int w, int h, int r, bool horizontal) {
    if (r <= 0) return;
    std::vector<float> out(a.size());
    const int n = horizontal ? w : h, lines = horizontal ? h : w;
    for (int line = 0; line < lines; ++line) {
        auto at = [&](int i) -> float& {
            return horizontal ? a[size_t(line) * w + i] : a[size_t(i) * w + line];
        };
        auto put = [&](int i) -> float& {
            return horizontal ? out[size_t(line) * w + i] : out[size_t(i) * w + line];
        };
        float sum = 0;
        // Samples outside the map count as zero, so the shadow fades out towards the borders.
        for (int i = -r; i <= r; ++i)
            sum += (i >= 0 && i < n) ? at(i) : 0;
        for (int i = 0; i < n; ++i) {
            put(i) = sum / float(2 * r + 1);
            const int add = i + r + 1, drop = i - r;
            if (add < n) sum += at(add);
            if (drop >= 0) sum -= at(drop);
        }
    }
    a.swap(out);
}

// The plate's soft shadow: the shape in black at the shadow's opacity, blurred by about the radius.
QImage shadowImage(QSize size, const QRectF& plate, double cornerRadius, QPointF offset, double radius,
                   double opacity) {
    QImage shape(size, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(plate.translated(offset), cornerRadius, cornerRadius);
    }
    const int w = size.width(), h = size.height();
    std::vector<float> alpha(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(shape.constScanLine(y));
        for (int x = 0; x < w; ++x)
            alpha[size_t(y) * w + x] = qAlpha(row[x]) / 255.0f;
    }
    // A radius of 20 gives r = 7, a window of 15 pixels in each pass.
    const int r = std::max(1, int(std::lround(radius / 3))); // three passes come close to a Gaussian
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(alpha, w, h, r, true);
        boxBlur(alpha, w, h, r, false);
    }
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int a = std::clamp(int(std::lround(alpha[size_t(y) * w + x] * opacity * 255)), 0, 255);
            // Black has zero colour channels at any alpha, so the value is already premultiplied.
            row[x] = qRgba(0, 0, 0, a);
        }
    }
    return out;
}

} // namespace

void WinNotifier::paintEvent(QPaintEvent*) {
    if (plateRect.isEmpty()) return;
    if (shaped_) {
        // Nothing blends with the desktop here: an opaque plate under the card's translucent paint.
        QPainter p(this);
        // A mostly opaque plateFill picks the dark plate, a faint one such as the default 0.1 the
        // light one.
        p.fillRect(rect(), plateFill.alphaF() > 0.5 ? QColor(0x1E, 0x1F, 0x21) : QColor(0xF2, 0xF2, 0xF4));
        return;
    }
    const QString key = QStringLiteral("%1 %2 %3 %4 %5 %6")
                            .arg(width())
                            .arg(height())
                            .arg(plateShadowRadius)
                            .arg(plateShadowOpacity)
                            .arg(plateRect.x())
                            .arg(plateRect.width());
    // Blurring the whole window is costly, so repaints with an unchanged key reuse the image.
    if (key != shadowKey_) {
        shadow_ = shadowImage(size(), plateRect, plateCornerRadius, plateShadowOffset, plateShadowRadius,
                              plateShadowOpacity);
        shadowKey_ = key;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawImage(0, 0, shadow_);
    QPainterPath plate;
    plate.addRoundedRect(plateRect, plateCornerRadius, plateCornerRadius);
    p.fillPath(plate, plateFill);
}
