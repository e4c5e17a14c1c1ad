/*
 * Runs one-shot callbacks on Qt timers parented to the application, tracked by id in a hash
 * without a lock, so calls belong on the main thread.
 */
#include "core/TimerSource.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QTimer>

#include <cmath>

namespace {

class SystemTimerSource final : public TimerSource {
public:
    double now() const override { return QDateTime::currentMSecsSinceEpoch() / 1000.0; }

    Id after(double seconds, std::function<void()> fn) override {
        Id id = ++last_;
        auto* timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, fn = std::move(fn)] {
            // The id is forgotten before fn runs, so fn may cancel it without effect. Deletion is
            // deferred because this handler is still running inside the timer's own signal.
            timers_.remove(id);
            timer->deleteLater();
            fn();
        });
        timers_.insert(id, timer);
        timer->start(std::max(0, int(std::lround(seconds * 1000))));
        return id;
    }

    void cancel(Id id) override {
        // An unknown id yields a null pointer, and nothing happens.
        if (auto timer = timers_.take(id)) {
            timer->stop();
            timer->deleteLater();
        }
    }

private:
    Id last_ = 0;
    QHash<Id, QPointer<QTimer>> timers_;
};

} // namespace

TimerSource* TimerSource::system() {
    static auto* source = new SystemTimerSource;
    return source;
}
