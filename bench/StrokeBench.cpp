// The pen's stroke pipeline on a 2,000-sample stroke: what runs between the mouse release and the frame
// that shows the final outline (sampling, smoothing, widths, outline), and the centre line redrawn while
// the stroke is being drawn.
#include "document/StrokePipeline.h"

#include <QRandomGenerator>
#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// A looping handwritten-looking stroke with uneven speed and a little jitter.
Points stroke(int n) {
    QRandomGenerator rng(11);
    Points out;
    for (int i = 0; i < n; ++i) {
        const double t = i / 40.0;
        out.emplace_back(200 + 3 * i * 0.3 + 60 * std::cos(t) + rng.bounded(1.0),
                         300 + 80 * std::sin(1.3 * t) + rng.bounded(1.0));
    }
    return out;
}

StrokeStyle style() {
    StrokeStyle s;
    s.resolution = 1;
    s.dpr = 1;
    s.baseWidth = 5;
    s.smoothing = 0.5;
    s.variability = 0.3;
    return s;
}

void BM_PenOutline2000(benchmark::State& state) {
    Points raw = stroke(2000);
    const Rect rawRect = StrokePipeline::finishRaw(raw);
    const StrokeStyle s = style();
    for (auto _ : state) {
        StrokeOutline out = StrokePipeline::outline(raw, rawRect, rawRect, s);
        benchmark::DoNotOptimize(out.path);
    }
}
BENCHMARK(BM_PenOutline2000)->Unit(benchmark::kMillisecond);

void BM_PenCentreLine2000(benchmark::State& state) {
    const Points raw = stroke(2000);
    const StrokeStyle s = style();
    for (auto _ : state) {
        Points line = StrokePipeline::centreLine(raw, s);
        benchmark::DoNotOptimize(FreehandHelper::chainPath(line));
    }
}
BENCHMARK(BM_PenCentreLine2000)->Unit(benchmark::kMillisecond);

} // namespace
