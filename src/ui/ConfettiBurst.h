#pragma once
// The burst of confetti over the status item after a finished command: a short-lived frameless window
// that never takes focus or clicks, laid 20 points beyond the item on every side. Particles start on a
// 16-point circle around the item's centre and fly out in every direction, fading fast; nothing shows
// inside that circle (the icon stays readable). Without a compositing manager the window is cut to the
// particles frame by frame, since transparent pixels would show black there.
#include <QColor>
#include <QElapsedTimer>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <vector>

class ConfettiBurst : public QWidget {
    Q_OBJECT
public:
    // A burst over item (screen coordinates, Qt's y down); the window closes and deletes itself after
    // lifetimeMs. None for an empty item.
    static ConfettiBurst* start(const QRect& item, const QColor& color);

    static constexpr int margin = 20;
    static constexpr int lifetimeMs = 1000;
    static constexpr double innerDiameter = 16;
    bool shaped() const { return shaped_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ConfettiBurst(const QRect& item, const QColor& color);
    struct Particle {
        double born;      // seconds after the start
        QPointF origin;   // window coordinates
        QPointF velocity; // points per second
        double diameter;
    };
    // Position and alpha of a particle at time t; alpha <= 0 when it is not (or no longer) shown.
    double alphaAt(const Particle& p, double t, QPointF& at) const;
    void step();
    QRegion ring() const;

    QColor color_;
    bool shaped_ = false;
    std::vector<Particle> particles_;
    QElapsedTimer clock_;
    QTimer frames_;
    double now_ = 0;
};
