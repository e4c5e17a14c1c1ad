// The thread-safe box.
#include "core/Atomic.h"

#include <QString>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

// Runs threads against one Atomic box to show that a get never returns a half-written value and
// that mutate loses no update. Writers alternate between two long strings and count any read that
// equals neither, while a second test totals increments from eight threads.
TEST(Atomic, ConcurrentWritersLeaveOneWholeValue) {
    Atomic<QString> box{QString()};
    const QString a(4096, 'a'), b(4096, 'b');
    std::atomic<int> mixed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5000; ++i) {
                box.set(t % 2 ? a : b);
                const QString seen = box.get();
                if (seen != a && seen != b) ++mixed;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(mixed.load(), 0);
    EXPECT_TRUE(box.get() == a || box.get() == b);
}

TEST(Atomic, MutateIsOneStepWhereGetThenSetIsTwo) {
    Atomic<double> zoom{1.0};
    EXPECT_EQ(zoom.get(), 1.0);
    zoom = 2.0;
    EXPECT_EQ(double(zoom), 2.0);

    Atomic<long> counter{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i)
                counter.mutate([](long& v) { ++v; });
        });
    for (auto& t : threads)
        t.join();
    // Eight threads times 10000 increments give 80000; a get followed by a set could lose some.
    // The last lambda returns v * 2 without assigning it, so mutate hands back 160000.
    EXPECT_EQ(counter.get(), 80000);
    EXPECT_EQ(counter.mutate([](long& v) { return v * 2; }), 160000);
}
