/*
 * Checks that Dispatch moves work between threads and that SerialQueue runs its jobs in order on
 * one worker. The Dispatch tests hand work to another thread and then turn the event loop through
 * spinUntil, since a job sent to the GUI thread runs only while that loop turns. The SerialQueue
 * tests need no loop: sync() and finish() themselves wait for the worker, so its results can be
 * read once they return.
 */
#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace {

// Turns the event loop until done() holds or the time runs out.
bool spinUntil(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asks once more, so a condition met during the last pass counts even if the time is up.
    return done();
}

} // namespace

TEST(Dispatch, MainRunsLaterOnTheGuiThreadFromAnyThread) {
    std::atomic<bool> ranOnMain{false}, ran{false};
    bool inline_ = true;
    Dispatch::main([&] { inline_ = false; });
    EXPECT_TRUE(inline_);
    Dispatch::background([&] {
        Dispatch::main([&] {
            ranOnMain = Dispatch::isMainThread();
            ran = true;
        });
    });
    ASSERT_TRUE(spinUntil([&] { return ran.load(); }));
    EXPECT_TRUE(ranOnMain);
    EXPECT_FALSE(inline_);
}

TEST(Dispatch, AfterWaitsItsDelay) {
    QElapsedTimer t;
    t.start();
    std::atomic<qint64> at{-1};
    Dispatch::background([&] { Dispatch::after(0.2, [&] { at = t.elapsed(); }); });
    ASSERT_TRUE(spinUntil([&] { return at.load() >= 0; }));
    // The clock starts before the hop to the background; 190 instead of 200 allows a timer that
    // fires slightly early.
    EXPECT_GE(at.load(), 190);
}

TEST(SerialQueue, KeepsOrderAndSyncFromInsideDoesNotDeadlock) {
    SerialQueue queue("QueueKeychainAccess");
    std::vector<int> seen;
    for (int i = 0; i < 100; ++i) queue.async([&seen, i] { seen.push_back(i); });
    bool nested = false;
    // The outer sync() waits behind the 100 jobs, so seen is complete afterwards. The inner one is
    // called on the worker itself and must run in place, as waiting would block the worker on
    // itself.
    queue.sync([&] { queue.sync([&] { nested = queue.isCurrent(); }); });
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
    EXPECT_TRUE(nested);
    EXPECT_FALSE(queue.isCurrent());
}

TEST(SerialQueue, FinishRunsWhatIsQueuedOrGivesUpOnAStuckJobAndDropsTheRest) {
    {
        SerialQueue queue("Drained");
        std::vector<int> seen;
        for (int i = 0; i < 20; ++i) queue.async([&seen, i] { QThread::usleep(200); seen.push_back(i); });
        EXPECT_TRUE(queue.finish(10000));
        EXPECT_EQ(seen.size(), 20u);
        // After the worker ended, a job runs at once on the caller's thread.
        bool ranAtOnce = false;
        queue.async([&] { ranAtOnce = true; });
        EXPECT_TRUE(ranAtOnce);
        EXPECT_FALSE(queue.abandoned());
    }
    {
        auto queue = std::make_unique<SerialQueue>("Stuck");
        std::atomic<bool> release = false, afterRan = false, laterRan = false;
        queue->async([&] {
            while (!release) QThread::msleep(1);
        });
        queue->async([&] { afterRan = true; });
        EXPECT_FALSE(queue->finish(50));
        EXPECT_TRUE(queue->abandoned());
        queue->async([&] { laterRan = true; });
        queue->sync([&] { laterRan = true; }); // returns rather than waiting for the stuck worker
        // Must come before reset(): the stuck job loops until it sees this flag, and reset() waits
        // for that job.
        release = true;
        queue.reset(); // waits for the stuck job to end
        EXPECT_FALSE(afterRan);
        EXPECT_FALSE(laterRan);
    }
}
