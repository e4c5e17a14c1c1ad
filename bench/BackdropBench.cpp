// The backdrop: switching it on for a 1920 × 1080 screenshot up to the first frame the editor paints
// (layout, background, shadows, render of the view), and the compile of a 3840 × 2160 screenshot with a
// gradient frame, grain and shadow (the figure that export pays for the backdrop).
#include "BenchSession.h"
#include "BenchSmoke.h"

#include "core/Settings.h"
#include "document/Encode.h"
#include "export/Exporter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

using bench::Editor;

void store(const QJsonObject& config) {
    Settings::shared().setBdrConfig(encode(config));
}

void BM_SwitchOnToFirstFrame(benchmark::State& state) {
    static Editor e(bench::gradientDesktop(benchSmoke(1920, 480), benchSmoke(1080, 270)));
    store({{"mode", "mesh"}, {"padding", 68}, {"shadowIntensity", 0.5}});
    for (auto _ : state) {
        state.PauseTiming();
        e.doc.backdrop.reset();
        e.session.painter.repaint(false);
        e.host.renderToImage(1);
        state.ResumeTiming();
        if (e.doc.backdrop.switchOn("bench") != Backdrop::SwitchOn::SwitchedOn) std::abort();
        e.session.painter.repaint(false);
        QImage frame = e.host.renderToImage(1);
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(BM_SwitchOnToFirstFrame)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(benchSmoke(7, 1))
    ->ReportAggregatesOnly(true);

void BM_CompileWithBackdrop(benchmark::State& state) {
    const int w = benchSmoke(3840, 960), h = benchSmoke(2160, 540);
    static Editor e(bench::gradientDesktop(w, h));
    static const bool on = [] {
        store({{"mode", "gradient"},
               {"colors", "2050C0,C03070,F0C040"},
               {"stops", "0,0.5,1"},
               {"padding", 68},
               {"noise", 0.03},
               {"shadowIntensity", 0.5}});
        return e.doc.backdrop.switchOn("bench") == Backdrop::SwitchOn::SwitchedOn;
    }();
    if (!on) std::abort();
    for (auto _ : state) {
        auto image = Exporter::compileImage(e.doc, false);
        benchmark::DoNotOptimize(image);
    }
    state.counters["MP/s"] =
        benchmark::Counter(double(w) * h / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CompileWithBackdrop)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(benchSmoke(7, 1))
    ->ReportAggregatesOnly(true);

} // namespace
