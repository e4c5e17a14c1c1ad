#pragma once
// A clock that only moves when the test says so; timers fire in time order during advance().
#include "core/TimerSource.h"

#include <map>
#include <utility>

class ManualTimerSource : public TimerSource {
public:
    double now() const override { return now_; }
    Id after(double seconds, std::function<void()> fn) override;
    void cancel(Id id) override;

    // Moves the clock forward, running every timer that falls due on the way.
    void advance(double seconds);
    int pending() const { return int(timers_.size()); }

private:
    double now_ = 1'700'000'000.0;
    Id last_ = 0;
    // (due time, id) -> job, so equal times keep the order of scheduling.
    std::map<std::pair<double, Id>, std::function<void()>> timers_;
};
