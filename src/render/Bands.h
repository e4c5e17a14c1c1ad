#pragma once
// Work over rows split into bands on short-lived threads: each band is its own, so the result is the same
// however many threads there are.
#include <algorithm>
#include <thread>
#include <vector>

// Runs job(from, to) over [0, n) in up to `threads` bands, the first on this thread; returns when all are
// done.
template <class Job> void inBands(int n, int threads, const Job& job) {
    threads = std::clamp(threads, 1, std::max(1, n));
    const int step = (n + threads - 1) / threads;
    std::vector<std::jthread> helpers;
    for (int t = 1; t < threads; ++t) {
        const int from = t * step, to = std::min(n, from + step);
        if (from < to) helpers.emplace_back([&job, from, to] { job(from, to); });
    }
    job(0, std::min(n, step));
}
