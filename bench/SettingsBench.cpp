// A settings read after the first one in a run: one lock and one hash lookup. Hot paths (drawing reads
// realPixels, every telemetry event reads localEventCounter) pay this per call.
#include "core/Settings.h"

#include <benchmark/benchmark.h>

static void BM_CachedBoolRead(benchmark::State& state) {
    Settings& settings = Settings::shared();
    settings.realPixels(); // the first read fills the cache
    for (auto _ : state)
        benchmark::DoNotOptimize(settings.realPixels());
}
BENCHMARK(BM_CachedBoolRead);

static void BM_CachedIntReadByKey(benchmark::State& state) {
    Settings& settings = Settings::shared();
    const QString key = QStringLiteral("localEventCounter");
    settings.getInt(key, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(settings.getInt(key, 0));
}
BENCHMARK(BM_CachedIntReadByKey);

static void BM_CachedTextRead(benchmark::State& state) {
    Settings& settings = Settings::shared();
    settings.defaultColor();
    for (auto _ : state)
        benchmark::DoNotOptimize(settings.defaultColor());
}
BENCHMARK(BM_CachedTextRead);

// A choice row: the cached text is matched against its table's spellings.
static void BM_CachedChoiceRead(benchmark::State& state) {
    Settings& settings = Settings::shared();
    settings.notificationType();
    for (auto _ : state)
        benchmark::DoNotOptimize(settings.notificationType());
}
BENCHMARK(BM_CachedChoiceRead);

// Four threads reading at once share the one lock.
static void BM_CachedBoolReadContended(benchmark::State& state) {
    Settings& settings = Settings::shared();
    settings.realPixels();
    for (auto _ : state)
        benchmark::DoNotOptimize(settings.realPixels());
}
BENCHMARK(BM_CachedBoolReadContended)->Threads(4)->UseRealTime();
