/*
 * Jobs sit in a map sorted by due time, then id, and run inside advance() on the caller's stack.
 */
#include "support/ManualTimerSource.h"

#include <algorithm>

TimerSource::Id ManualTimerSource::after(double seconds, std::function<void()> fn) {
    const Id id = ++last_;
    timers_.emplace(std::make_pair(now_ + std::max(0.0, seconds), id), std::move(fn));
    return id;
}

void ManualTimerSource::cancel(Id id) {
    for (auto it = timers_.begin(); it != timers_.end(); ++it)
        if (it->first.second == id) {
            timers_.erase(it);
            return;
        }
}

void ManualTimerSource::advance(double seconds) {
    const double end = now_ + seconds;
    while (!timers_.empty() && timers_.begin()->first.first <= end + 1e-9) {
        auto it = timers_.begin();
        // The clock stands at the due time while a job runs: in advance(10), one due at 3 can
        // schedule another for 5.
        now_ = std::max(now_, it->first.first);
        auto fn = std::move(it->second);
        timers_.erase(it);
        fn();
    }
    now_ = end;
}
