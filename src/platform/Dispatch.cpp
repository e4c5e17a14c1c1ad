/*
 * Hands functions to the GUI thread through the Qt event loop, to one of two thread pools by
 * priority, or to a SerialQueue with its own worker. In a SerialQueue, async appends to jobs_
 * under mutex_ and loop takes from the front; the one condition variable wake_ carries new jobs,
 * the request to stop and the worker's end. Shutdown goes in steps: stopping_ lets the worker
 * drain the queue, then it sets ended_, after which async runs jobs on the caller's thread.
 */
#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

namespace {

QThreadPool& utilityPool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(2);
        p->setThreadPriority(QThread::LowPriority);
        // A job still running at exit would go on while the libraries it calls are unloaded.
        qAddPostRoutine([] { utilityPool().waitForDone(3000); });
        return p;
    }();
    return *pool;
}

thread_local const SerialQueue* currentQueue = nullptr;

} // namespace

namespace Dispatch {

bool isMainThread() {
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void main(std::function<void()> fn) {
    auto* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

void after(double seconds, std::function<void()> fn) {
    const int ms = seconds <= 0 ? 0 : int(seconds * 1000.0 + 0.5);
    // The timer is created on the GUI thread, which has the event loop it needs, so the delay
    // counts from when that loop picks up the call. Seconds are rounded to milliseconds: 0.0126
    // gives 13.
    main([ms, fn = std::move(fn)]() mutable { QTimer::singleShot(ms, QCoreApplication::instance(), std::move(fn)); });
}

void background(std::function<void()> fn, Priority priority) {
    switch (priority) {
    case Priority::Utility:
        utilityPool().start(std::move(fn));
        break;
    case Priority::UserInitiated:
        QThreadPool::globalInstance()->start(std::move(fn), 1);
        break;
    case Priority::Default:
        QThreadPool::globalInstance()->start(std::move(fn));
        break;
    }
}

bool backgroundIdle() {
    // A job waits in the queue only while every thread of its pool is busy: no active thread, none waits.
    return utilityPool().activeThreadCount() == 0 && QThreadPool::globalInstance()->activeThreadCount() == 0;
}

} // namespace Dispatch

// thread_ is declared last in the class, so the mutex, the queue and the flags exist before loop
// starts using them.
SerialQueue::SerialQueue(QString label) : label_(std::move(label)), thread_([this] { loop(); }) {}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void SerialQueue::async(std::function<void()> fn) {
    {
        std::lock_guard lock(mutex_);
        if (abandoned_) return;
        if (!ended_) {
            jobs_.push_back(std::move(fn));
            wake_.notify_all();
            return;
        }
    }
    fn();
}

bool SerialQueue::finish(int timeoutMs) {
    if (isCurrent()) return false;
    std::unique_lock lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
    if (!wake_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return ended_; })) {
        abandoned_ = true;
        jobs_.clear();
        return false;
    }
    lock.unlock();
    if (thread_.joinable()) thread_.join();
    return true;
}

bool SerialQueue::abandoned() const {
    return abandoned_;
}

void SerialQueue::sync(const std::function<void()>& fn) {
    if (isCurrent()) {
        fn();
        return;
    }
    if (abandoned_) return;
    std::mutex doneMutex;
    std::condition_variable doneCv;
    bool done = false;
    async([&] {
        fn();
        // Notifying while doneMutex is held keeps the waiting caller from returning and destroying
        // doneCv before the worker has finished with it.
        std::lock_guard lock(doneMutex);
        done = true;
        doneCv.notify_one();
    });
    std::unique_lock lock(doneMutex);
    doneCv.wait(lock, [&] { return done; });
}

bool SerialQueue::isCurrent() const { return currentQueue == this; }

void SerialQueue::loop() {
    currentQueue = this;
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) { // stopping, and everything queued has run (or was dropped)
                ended_ = true;
                wake_.notify_all();
                return;
            }
            // The job is moved out and run with the lock released, so it can call async on this
            // same queue without deadlock.
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}
