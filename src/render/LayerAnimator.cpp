/*
 * Drives the running animations from one timer and a set of tracked layers. The timer starts with
 * the first tracked layer and stops when the set empties, whether through untrack() or tick().
 */
#include "render/LayerAnimator.h"

#include "render/Layer.h"

#include <QElapsedTimer>

#include <vector>

namespace {
QElapsedTimer& monotonic() {
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t;
}
} // namespace

LayerAnimator& LayerAnimator::shared() {
    // Never deleted, so it stays usable for layers destroyed during static teardown.
    static LayerAnimator* instance = new LayerAnimator;
    return *instance;
}

LayerAnimator::LayerAnimator() {
    timer_.setInterval(intervalMs);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
}

double LayerAnimator::now() const {
    if (clock_) return clock_();
    return double(monotonic().nsecsElapsed()) / 1e9;
}

void LayerAnimator::setClock(std::function<double()> clock) {
    clock_ = std::move(clock);
}

void LayerAnimator::track(Layer* layer) {
    layers_.insert(layer);
    // start() on a running timer would restart its interval and delay the next tick.
    if (!timer_.isActive()) timer_.start();
}

void LayerAnimator::untrack(Layer* layer) {
    layers_.erase(layer);
    if (layers_.empty()) timer_.stop();
}

void LayerAnimator::tick() {
    const double t = now();
    // Copy first: advancing may repaint, and a repaint may add or remove animations.
    const std::vector<Layer*> current(layers_.begin(), layers_.end());
    for (Layer* layer : current) {
        // The copied pointer may be stale by now, so check the set before dereferencing it.
        if (!layers_.count(layer)) continue;
        const bool running = layer->advanceAnimations(t);
        // Also called when the last animation has just ended, so that the final model value gets
        // painted.
        layer->changed();
        if (!running) layers_.erase(layer);
    }
    if (layers_.empty()) timer_.stop();
}
