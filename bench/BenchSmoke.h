#pragma once
// The test suite runs every benchmark once as a smoke run (GLIMRA_BENCH_SMOKE set): then a benchmark uses
// its smallest setting. Figures come only from full runs.
#include <cstdlib>

template <typename T>
T benchSmoke(T full, T smoke) {
    return std::getenv("GLIMRA_BENCH_SMOKE") ? smoke : full;
}
