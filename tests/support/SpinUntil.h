#pragma once
// Turns the Qt event loop until a condition holds or the time runs out; true when it held.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <functional>

inline bool spinUntil(const std::function<bool()>& condition, int timeoutMs = 5000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Turns the event loop for the given time, for checking that something does NOT happen.
inline void spinFor(int ms) {
    spinUntil([] { return false; }, ms);
}
