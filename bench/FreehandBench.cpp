// The pen and the highlighter as objects: a 2,000-sample pen stroke from the mouse release to its final
// outline (bounds, preview line, outline, the correction timer, the stroke's telemetry), and the marker's
// recolour, which samples the 4K screenshot under a 1,000-vertex outline.
#include "BenchScreenshot.h"
#include "document/BuiltKinds.h"
#include "document/Document.h"
#include "document/ObjFreehand.h"
#include "document/ObjHighlighter.h"

#include <QRandomGenerator>
#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// A looping handwritten-looking stroke with uneven speed and a little jitter.
Points stroke(int n, double x0, double y0, double stepX) {
    QRandomGenerator rng(11);
    Points out;
    for (int i = 0; i < n; ++i) {
        const double t = i / 40.0;
        out.emplace_back(x0 + stepX * i + 60 * std::cos(t) + rng.bounded(1.0),
                         y0 + 80 * std::sin(1.3 * t) + rng.bounded(1.0));
    }
    return out;
}

void BM_PenMouseUpToOutline2000(benchmark::State& state) {
    registerBuiltKinds();
    Document doc;
    doc.reset(QImage(1600, 1000, QImage::Format_ARGB32_Premultiplied), false);
    auto* pen = dynamic_cast<ObjFreehand*>(doc.objects.makeObject("ObjFreehand"));
    const Points raw = stroke(2000, 200, 300, 0.9);
    for (auto _ : state) {
        state.PauseTiming();
        pen->state = ObjectState::Creating;
        pen->rawPoints = raw;
        pen->rect = pen->rawRect = Rect(0, 0, 1, 1);
        state.ResumeTiming();
        pen->mouseUp();
        benchmark::DoNotOptimize(pen->pathOutline);
    }
    state.counters["vertices"] = double(pen->shape.size());
}
BENCHMARK(BM_PenMouseUpToOutline2000)->Unit(benchmark::kMillisecond);

void BM_HighlighterRecolor4K(benchmark::State& state) {
    registerBuiltKinds();
    Document doc;
    doc.reset(busyScreenshot4K(), false);
    auto* marker = dynamic_cast<ObjHighlighter*>(doc.objects.makeObject("ObjHighlighter"));
    // Across the screenshot and back: an outline of about a thousand vertices.
    marker->rawPoints = stroke(2400, 200, 1000, 1.5);
    marker->mouseUp();
    for (auto _ : state) {
        marker->recolor();
        benchmark::DoNotOptimize(marker->color);
    }
    state.counters["vertices"] = double(marker->shape.size());
}
BENCHMARK(BM_HighlighterRecolor4K)->Unit(benchmark::kMicrosecond);

} // namespace
