#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

// Turns the event loop until done() holds or the time runs out.
bool spinUntil(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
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
    EXPECT_GE(at.load(), 190);
}

TEST(SerialQueue, KeepsOrderAndSyncFromInsideDoesNotDeadlock) {
    SerialQueue queue("QueueKeychainAccess");
    std::vector<int> seen;
    for (int i = 0; i < 100; ++i) queue.async([&seen, i] { seen.push_back(i); });
    bool nested = false;
    queue.sync([&] { queue.sync([&] { nested = queue.isCurrent(); }); });
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
    EXPECT_TRUE(nested);
    EXPECT_FALSE(queue.isCurrent());
}
