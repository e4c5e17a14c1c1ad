#pragma once
// The one clock of layer animations: a 60 Hz timer that runs only while some layer animates. Each tick
// drops finished animations and asks the hosts of animating layers to repaint.
#include <QObject>
#include <QTimer>

#include <functional>
#include <unordered_set>

class Layer;

class LayerAnimator : public QObject {
public:
    static LayerAnimator& shared();

    // Seconds on a monotonic clock.
    double now() const;
    bool isRunning() const { return timer_.isActive(); }
    int animatingLayerCount() const { return int(layers_.size()); }
    // One step of the clock (the timer calls it; tests may call it after moving a test clock).
    void tick();
    // Replaces the clock (tests); an empty function restores the monotonic one.
    void setClock(std::function<double()> clock);

    static constexpr int intervalMs = 16;

private:
    friend class Layer;
    LayerAnimator();
    void track(Layer* layer);
    void untrack(Layer* layer);

    QTimer timer_;
    std::unordered_set<Layer*> layers_;
    std::function<double()> clock_;
};
