#pragma once
// One-shot timers and the current time behind one interface, so that the timing of notices, panels and
// animations can run on a clock that tests advance by hand. The program uses system().
#include <QtGlobal>

#include <functional>

class TimerSource {
public:
    using Id = quint64;

    // Main-thread timers of the event loop and the wall clock.
    static TimerSource* system();

    virtual ~TimerSource() = default;
    // Seconds since 1970.
    virtual double now() const = 0;
    // Runs fn once, on the main thread, after the given seconds (0 or less: at the next turn of the loop).
    virtual Id after(double seconds, std::function<void()> fn) = 0;
    // Cancelling an id that ran or was cancelled does nothing.
    virtual void cancel(Id id) = 0;
};
