// Stitching a scrolling capture of 20 frames of 1920 × 1080: measuring every frame's shift against the
// one before and composing the tall image, as the engine does at the end; and the fixed-stride path with
// its final-shot search.
#include "BenchSmoke.h"
#include "../tests/analysis/ScrollPage.h"

#include "analysis/FrameStitcher.h"
#include "analysis/ScrollStitch.h"

#include <QRandomGenerator>
#include <benchmark/benchmark.h>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrames = 20;

// Distances of the 19 scrolls: what one wheel step gives, changing a little as real applications do.
std::vector<int> moves() {
    std::vector<int> out;
    for (int i = 0; i < kFrames - 1; ++i) out.push_back(120 + (i % 3) * 23);
    return out;
}

const QImage& page() {
    static const QImage p = stripedPage(kWidth, kHeight + 200 * kFrames, 24);
    return p;
}

void BM_StitchMeasured20Frames1080p(benchmark::State& state) {
    static const auto frames = framesOf(page(), kHeight, moves(), -1, 64, 40);
    int height = 0;
    for (auto _ : state) {
        FrameStitcher stitcher(-1);
        for (const QImage& f : frames) stitcher.add(f);
        const auto image = stitcher.compose();
        benchmark::DoNotOptimize(image);
        height = image ? image->height() : 0;
    }
    state.counters["height"] = height;
}
BENCHMARK(BM_StitchMeasured20Frames1080p)->Unit(benchmark::kMillisecond)->MinTime(benchSmoke(2.0, 0.01));

// Frames that are never pixel-exact (each with its own faint noise): every shift goes the slow way.
void BM_StitchMeasuredNoisy20Frames1080p(benchmark::State& state) {
    static const auto frames = [] {
        auto out = framesOf(page(), kHeight, moves(), -1, 64, 40);
        QRandomGenerator gen(5);
        for (QImage& f : out)
            for (int y = 0; y < f.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(f.scanLine(y));
                for (int x = 0; x < f.width(); ++x)
                    line[x] ^= gen.bounded(2) ? 0x00010101u : 0u; // off by one in every channel
            }
        return out;
    }();
    int appended = 0;
    for (auto _ : state) {
        FrameStitcher stitcher(-1);
        for (const QImage& f : frames) stitcher.add(f);
        benchmark::DoNotOptimize(stitcher.compose());
        appended = int(stitcher.shifts().size());
    }
    state.counters["appended"] = appended;
}
BENCHMARK(BM_StitchMeasuredNoisy20Frames1080p)->Unit(benchmark::kMillisecond)->MinTime(benchSmoke(2.0, 0.01));

// The fixed-stride path: the whole first shot, 19 strips at a stride of 100 rows, the final search and
// composition (region 1080 rows, step 100, rectOffset 490).
void BM_StitchFixedStride20Frames1080p(benchmark::State& state) {
    static const QList<QImage> shots = [] {
        QList<QImage> out{page().copy(0, 0, kWidth, kHeight)};
        const int strip = 100 + 490;
        for (int i = 1; i < kFrames; ++i) out << page().copy(0, i * 100 + kHeight - strip, kWidth, strip);
        return out;
    }();
    static const QImage last = page().copy(0, (kFrames - 1) * 100, kWidth, kHeight);
    int height = 0;
    for (auto _ : state) {
        const auto found = ScrollStitch::findShift(shots, last, 100, 490, 1.0, -1, QRectF());
        benchmark::DoNotOptimize(found);
        height = found ? found->image.height() : 0;
    }
    state.counters["height"] = height;
}
BENCHMARK(BM_StitchFixedStride20Frames1080p)->Unit(benchmark::kMillisecond)->MinTime(benchSmoke(2.0, 0.01));

} // namespace
