// The Before/After GIF of two 1920 × 1080 frames (goal: under 300 ms), as the command's worker writes it:
// both frames quantised to their own palettes, LZW-encoded and written to a file. Argument: 0 a flat
// desktop (few colours), 1 a gradient wallpaper with windows (tens of thousands of colours, the slow case
// for the palette search).
#include "BenchSmoke.h"
#include "export/GifWriter.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int kW = 1920, kH = 1080;

QImage frame(bool gradient, int seed) {
    QImage img(kW, kH, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    if (gradient) {
        QLinearGradient g(0, 0, kW, kH);
        g.setColorAt(0, QColor(30, 60, 120));
        g.setColorAt(1, QColor(220, 200, 160));
        p.fillRect(img.rect(), g);
    } else {
        img.fill(QColor(236, 236, 236));
    }
    QRandomGenerator rng(seed);
    for (int w = 0; w < 8; ++w) {
        const QRect r(rng.bounded(kW - 700), rng.bounded(kH - 500), 400 + rng.bounded(300), 300 + rng.bounded(200));
        p.fillRect(r, QColor(250, 250, 250));
        p.fillRect(r.x(), r.y(), r.width(), 30, QColor(60, 63, 70));
        p.setPen(QColor(20, 20, 20));
        for (int y = r.y() + 50; y < r.bottom() - 10; y += 20)
            p.drawText(r.x() + 10, y, QStringLiteral("Before and after %1").arg(y));
    }
    return img;
}

void BM_GifTwoFrames1080p(benchmark::State& state) {
    const bool gradient = state.range(0) == 1;
    const QImage first = frame(gradient, 1), second = frame(gradient, 2);
    QTemporaryDir dir;
    const QString path = dir.filePath("ba.gif");
    for (auto _ : state) {
        const SaveResult r = GifWriter::writeTwoFrames(first, second, 40, path);
        if (!r) state.SkipWithError("write failed");
        benchmark::DoNotOptimize(r);
    }
}
// Repetitions of one write each, so that the figure printed is a median (the _median row), not a mean.
BENCHMARK(BM_GifTwoFrames1080p)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(benchSmoke(15, 1))
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->ReportAggregatesOnly(true);

} // namespace
