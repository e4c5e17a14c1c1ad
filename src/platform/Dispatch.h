#pragma once
// Work queues: the main queue is the Qt GUI thread; background work runs on thread pools; a SerialQueue
// runs its jobs one at a time, in order, on a thread of its own.
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace Dispatch {

enum class Priority { Utility, Default, UserInitiated };

bool isMainThread();
// Runs fn on the GUI thread from its event loop, never inline.
void main(std::function<void()> fn);
// Runs fn on the GUI thread after the given delay.
void after(double seconds, std::function<void()> fn);
// Runs fn on a background thread; Utility work yields to everything else.
void background(std::function<void()> fn, Priority priority = Priority::Default);
// No background work runs or waits to run (what it posted to the main queue may still be pending).
bool backgroundIdle();

} // namespace Dispatch

class SerialQueue {
public:
    explicit SerialQueue(QString label);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const QString& label() const { return label_; }
    void async(std::function<void()> fn);
    // Waits for fn to run on the queue; runs it inline when called from the queue itself.
    void sync(const std::function<void()>& fn);
    bool isCurrent() const;
    // For the end of the program: what is queued runs (waited for at most timeoutMs) and the worker ends,
    // so no job is still running while the libraries it calls are torn down. Jobs given after the worker
    // ended run on the caller's thread. When the time runs out, the job then running goes on, and the
    // rest, queued or given later, are dropped; false then.
    bool finish(int timeoutMs);
    // True once finish() gave up waiting: a running job checks it before work that must not meet the
    // process's exit.
    bool abandoned() const;

private:
    void loop();

    QString label_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    bool ended_ = false;
    std::atomic<bool> abandoned_ = false;
    std::thread thread_;
};
