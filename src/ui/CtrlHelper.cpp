/*
 * Runs a floating panel that fades and springs in, fades out, and can close when the user clicks
 * elsewhere in its window. show and hide move state through hidden, showing, visible and hiding;
 * timers finish the moves, and LayerEffect carries the opacity and transform. Steps queued with
 * later() are not cancelled when the state changes, so each checks state before it acts. Two child
 * widgets paint the material and the tinted curtain over it, with colours that applyAppearance
 * sets on the panel.
 */
#include "ui/CtrlHelper.h"

#include "platform/Appearance.h"
#include "ui/LayerEffect.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <memory>

namespace {

// The platform's ease-out timing.
QEasingCurve easeOut() {
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return c;
}

// Paints one of the panel's two layers. It reads colours and radius from the owner at each paint,
// so a change there needs just an update() here, and it lets mouse events through to the panel.
class Backing : public QWidget {
public:
    Backing(CtrlHelper* owner, bool curtain) : QWidget(owner), owner_(owner), curtain_(curtain) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double r = owner_->cornerRadius;
        if (!curtain_) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), r, r);
            p.fillPath(path,
                       owner_->darkMaterial ? QColor(0x1E, 0x1F, 0x22, 230) : QColor(0xF4, 0xF4, 0xF6, 230));
            return;
        }
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), r, r);
        p.fillPath(path, owner_->curtainColor);
        p.setPen(QPen(owner_->curtainBorder, 0.5));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), r, r);
    }

private:
    CtrlHelper* owner_;
    bool curtain_;
};

} // namespace

CtrlHelper::CtrlHelper(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    buildSubviews();
}

// Pending callbacks capture this, so the delay timer and the steps still queued must be cancelled
// before the panel goes.
CtrlHelper::~CtrlHelper() {
    removeMonitor();
    cancelShowTimer();
    for (TimerSource::Id id : steps_)
        timers_->cancel(id);
}

void CtrlHelper::later(double seconds, std::function<void()> step) {
    // The id is known only once after() returns, yet the callback needs it to drop itself from
    // steps_; the shared pointer lets both see it.
    auto id = std::make_shared<TimerSource::Id>(0);
    *id = timers_->after(seconds, [this, id, step = std::move(step)] {
        std::erase(steps_, *id);
        step();
    });
    steps_.push_back(*id);
}

void CtrlHelper::buildSubviews() {
    if (!built_) {
        vCurtain = new Backing(this, true);
        vCurtain->lower();
        vEffect = new Backing(this, false);
        vEffect->lower(); // under the curtain
        built_ = true;
    }
    resizeEvent(nullptr);
    applyAppearance();
    if (transient) startMonitor();
}

void CtrlHelper::resizeEvent(QResizeEvent*) {
    // One point is left free all round for the border that paintEvent draws.
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    if (vCurtain) vCurtain->setGeometry(inner);
    if (vEffect) vEffect->setGeometry(inner);
}

void CtrlHelper::applyAppearance() {
    const bool dark = Appearance::isDark(this);
    darkMaterial = dark;
    curtainColor = dark ? QColor::fromRgbF(0.17f, 0.18f, 0.19f, float(opacity))
                        : QColor::fromRgbF(1, 1, 1, float(opacity));
    curtainBorder = dark ? QColor::fromRgbF(1, 1, 1, 0.25f) : QColor::fromRgbF(1, 1, 1, 1);
    panelBorder = dark ? QColor::fromRgbF(1, 1, 1, 0.01f) : QColor::fromRgbF(0, 0, 0, 0.08f);
    update();
    if (vEffect) vEffect->update();
    if (vCurtain) vCurtain->update();
}

void CtrlHelper::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The border's centre line runs 0.5 outside the layers, so its radius is 0.5 larger to keep
    // the corners parallel.
    const double r = cornerRadius + 0.5;
    p.setPen(QPen(panelBorder, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
}

void CtrlHelper::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) applyAppearance();
}

void CtrlHelper::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    applyAppearance();
}

double CtrlHelper::layerOpacity() const {
    auto* e = LayerEffect::existing(this);
    return e ? e->opacity() : 1.0;
}

void CtrlHelper::setLayerOpacity(double value) {
    LayerEffect::of(this)->setOpacity(value);
}

void CtrlHelper::cancelShowTimer() {
    if (tmrShow) timers_->cancel(tmrShow);
    tmrShow = 0;
}

void CtrlHelper::show() {
    // A panel hidden by another route than hide() would still say visible, and the next line would
    // refuse to show it.
    if (isHidden() && state == QLatin1String("visible")) state = QStringLiteral("hidden");
    if (state == QLatin1String("showing") || state == QLatin1String("visible")) return;
    if (state == QLatin1String("hiding")) {
        // Without a delay the running fade-out is left to finish; otherwise it is cancelled and
        // the panel returns straight to its target opacity, with no new fade.
        if (showDelay < 0.01) return;
        LayerEffect::of(this)->removeAllAnimations();
        state = QStringLiteral("visible");
        QWidget::show();
        setLayerOpacity(targetOpacity);
        return;
    }
    state = QStringLiteral("showing");
    if (showDelay < 0.01) {
        animateIn();
        return;
    }
    if (tmrShow) return;
    // A hide() within the delay cancels this timer, and the panel never appears.
    tmrShow = timers_->after(isHidden() ? showDelay : 0, [this] {
        tmrShow = 0;
        if (state == QLatin1String("showing")) animateIn();
    });
}

void CtrlHelper::animateIn() {
    cancelShowTimer();
    if (state != QLatin1String("showing")) return;
    const double d = animation;
    LayerEffect* layer = LayerEffect::of(this);
    if (d <= 0.01) {
        state = QStringLiteral("visible");
        layer->removeAllAnimations();
        setLayerOpacity(targetOpacity);
        QWidget::show();
        return;
    }
    // Opacity goes to 0 before QWidget::show so the panel does not flash at full strength. With
    // animation at 0.2, the target opacity is set at 0.1 s, the state becomes visible at 0.2 s and
    // the fade lasts 0.3 s.
    setLayerOpacity(0);
    later(0.5 * d, [this] {
        if (state == QLatin1String("showing")) setLayerOpacity(targetOpacity);
    });
    later(d, [this] {
        if (state == QLatin1String("showing")) state = QStringLiteral("visible");
    });
    QWidget::show();
    const double s = 1 - jump;
    // With jump 0.1 and height 100, s is 0.9 and the vertical offset is 1.1 * 0.1 * 100 = 11.
    const QTransform from =
        LayerEffect::scaleThenTranslate(1, s, 0, (jump + 1) * (1 - s) * height(), QRectF(rect()));
    layer->addAnimation(QStringLiteral("transform"), QVariant::fromValue(from),
                        QVariant::fromValue(QTransform()), d, LayerEffect::springCurve());
    layer->addAnimation(QStringLiteral("opacity"), 0.0, targetOpacity, 1.5 * d, easeOut());
}

void CtrlHelper::hide() {
    cancelShowTimer();
    // Also ends a show still waiting for its delay: its timer is cancelled above and nothing was
    // on screen.
    if (isHidden()) {
        state = QStringLiteral("hidden");
        return;
    }
    if (state == QLatin1String("hiding")) return;
    const double f = 1.33 * animation;
    LayerEffect* layer = LayerEffect::of(this);
    // A panel still animating in is taken away at once, without a fade-out.
    if (f <= 0.01 || state == QLatin1String("showing")) {
        layer->removeAllAnimations();
        if (f <= 0.01) {
            QWidget::hide();
            setLayerOpacity(targetOpacity);
            state = QStringLiteral("hidden");
        } else {
            state = QStringLiteral("hidden");
            QWidget::hide();
            setLayerOpacity(targetOpacity);
        }
        return;
    }
    state = QStringLiteral("hiding");
    later(0.5 * f, [this] {
        if (state == QLatin1String("hiding")) setLayerOpacity(0);
    });
    // With animation 0.3 and showDelay 0.2, f is 0.399: opacity is set to 0 at about 0.2 s and the
    // panel is hidden at about 0.5 s. Opacity then returns to the target, so the hidden panel is
    // ready for its next show.
    later(f + 0.5 * showDelay, [this] {
        if (state != QLatin1String("hiding")) return;
        QWidget::hide();
        setLayerOpacity(targetOpacity);
        state = QStringLiteral("hidden");
    });
    layer->addAnimation(QStringLiteral("opacity"), targetOpacity, 0.0, f, easeOut());
}

// Works from any state; steps left from a running fade find state hidden and do nothing.
void CtrlHelper::hideNow() {
    cancelShowTimer();
    QWidget::hide();
    LayerEffect::of(this)->removeAllAnimations();
    setLayerOpacity(targetOpacity);
    state = QStringLiteral("hidden");
}

void CtrlHelper::mute() {
    targetOpacity = 0.35;
    if (state == QLatin1String("visible")) setLayerOpacity(targetOpacity);
}

void CtrlHelper::unmute() {
    if (muteTimer) muteTimer->stop();
    muteTimer = nullptr;
    targetOpacity = 1.0;
    if (state == QLatin1String("visible")) setLayerOpacity(targetOpacity);
}

void CtrlHelper::startMonitor() {
    if (monitor) return;
    qApp->installEventFilter(this);
    monitor = true;
}

void CtrlHelper::removeMonitor() {
    if (!monitor) return;
    qApp->removeEventFilter(this);
    monitor = false;
}

bool CtrlHelper::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseButtonPress) return false;
    auto* me = static_cast<QMouseEvent*>(event);
    auto* w = qobject_cast<QWidget*>(watched);
    // Qt may deliver the same press to the native window object first and to parent widgets
    // afterwards. The cast drops the first, and a repeated hide() returns early.
    if (me->button() != Qt::LeftButton || !w || w->window() != window()) return false;
    if (isHidden()) return false;
    const QPoint inPanel = mapFromGlobal(me->globalPosition().toPoint());
    if (!rect().contains(inPanel)) hide();
    return false; // the click still reaches its target
}

void CtrlHelper::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    if (!window()->isActiveWindow()) return;
    Q_EMIT pointerInside(true);
    setCursor(Qt::ArrowCursor);
}

void CtrlHelper::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (!window()->isActiveWindow()) return;
    Q_EMIT pointerInside(false);
}

void CtrlHelper::mousePressEvent(QMouseEvent* event) {
    // Stops a press on the panel's empty area from passing on to the parent widget.
    event->accept();
}
