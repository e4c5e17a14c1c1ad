#include "ui/ConfettiBurst.h"

#include "platform/Compositor.h"

#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace {

// The emitter: 150 alike cells, each born twice a second times the burst's factor of 5, during 0.18 s;
// a particle lives 3 s times the factor 0.1 and loses 6 of its alpha each second.
constexpr int cells = 150;
constexpr double birthRate = 2.0 * 5.0;
constexpr double emitDuration = 0.18;
constexpr double particleLifetime = 3.0 * 0.1;
constexpr double alphaSpeed = -6.0;
constexpr double velocity = 140, velocityRange = 5;
constexpr double scale = 0.11, scaleRange = 0.125;
// The particle picture, a 6-point disc, shown at its own size at the cells' mean scale.
constexpr double discDiameter = 6;

} // namespace

ConfettiBurst* ConfettiBurst::start(const QRect& item, const QColor& color) {
    if (item.isEmpty()) return nullptr;
    auto* burst = new ConfettiBurst(item, color);
    burst->step();
    return burst;
}

ConfettiBurst::ConfettiBurst(const QRect& item, const QColor& color)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::WindowTransparentForInput),
      color_(color) {
    setObjectName(QStringLiteral("confetti"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_DeleteOnClose);
    setGeometry(item.adjusted(-margin, -margin, margin, margin));
    // Off X11 (no answer) the platform composes windows itself.
    shaped_ = !Compositor::running().value_or(true);

    QRandomGenerator* random = QRandomGenerator::global();
    const QPointF centre = QRectF(rect()).center();
    const int count = int(std::lround(cells * birthRate * emitDuration));
    particles_.reserve(count);
    for (int i = 0; i < count; ++i) {
        Particle p;
        // The first ones at once, so the window has something to show when it appears.
        p.born = i < cells ? 0 : random->generateDouble() * emitDuration;
        const double onCircle = random->generateDouble() * 2 * M_PI;
        p.origin = centre + QPointF(std::cos(onCircle), std::sin(onCircle)) * (innerDiameter / 2);
        const double direction = (random->generateDouble() * 2 - 1) * M_PI;
        const double speed = velocity + (random->generateDouble() * 2 - 1) * velocityRange;
        p.velocity = QPointF(std::cos(direction), std::sin(direction)) * speed;
        const double s = std::abs(scale + (random->generateDouble() * 2 - 1) * scaleRange);
        p.diameter = std::max(1.5, discDiameter * s / scale);
        particles_.push_back(p);
    }
    if (!shaped_) setMask(ring());
    clock_.start();
    frames_.setInterval(16);
    connect(&frames_, &QTimer::timeout, this, &ConfettiBurst::step);
    frames_.start();
    QTimer::singleShot(lifetimeMs, this, &QWidget::close);
}

double ConfettiBurst::alphaAt(const Particle& p, double t, QPointF& at) const {
    const double age = t - p.born;
    if (age < 0 || age > particleLifetime) return 0;
    at = p.origin + p.velocity * age;
    return 1 + alphaSpeed * age;
}

QRegion ConfettiBurst::ring() const {
    const QPointF c = QRectF(rect()).center();
    const QRect inner(QPointF(c.x() - innerDiameter / 2, c.y() - innerDiameter / 2).toPoint(),
                      QSize(int(innerDiameter), int(innerDiameter)));
    return QRegion(rect()).subtracted(QRegion(inner, QRegion::Ellipse));
}

void ConfettiBurst::step() {
    now_ = clock_.elapsed() / 1000.0;
    if (shaped_) {
        // The window is what the particles cover; a faded particle (under half its alpha) is gone.
        QRegion cover;
        for (const Particle& p : particles_) {
            QPointF at;
            if (alphaAt(p, now_, at) < 0.5) continue;
            const double r = p.diameter / 2;
            cover += QRegion(QRectF(at.x() - r, at.y() - r, p.diameter, p.diameter).toAlignedRect(),
                             QRegion::Ellipse);
        }
        cover &= ring();
        if (cover.isEmpty()) {
            // An empty mask would mean no mask at all: the whole window in black.
            hide();
        } else {
            setMask(cover);
            if (isHidden()) show();
        }
    } else if (isHidden()) {
        show();
    }
    if (now_ > emitDuration + particleLifetime) frames_.stop();
    update();
}

void ConfettiBurst::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (shaped_) p.fillRect(rect(), color_); // the mask gives the particles' outline
    p.setPen(Qt::NoPen);
    for (const Particle& particle : particles_) {
        QPointF at;
        const double alpha = alphaAt(particle, now_, at);
        if (alpha <= 0 || shaped_) continue;
        QColor c = color_;
        c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
        p.setBrush(c);
        p.drawEllipse(at, particle.diameter / 2, particle.diameter / 2);
    }
}
