// Image analysis on 4K screenshots: the flood-fill selection, edge snapping of a 2000 × 1200 selection
// and the dominant colours the library indexer asks for.
#include "BenchScreenshot.h"

#include "analysis/ColorMagic.h"
#include "analysis/PixelMagic.h"

#include <benchmark/benchmark.h>

namespace {

struct Shot {
    explicit Shot(const QImage& img) : image(img.convertToFormat(QImage::Format_ARGB32_Premultiplied)) {}
    PixelMagic::PixelView view() const {
        return PixelMagic::PixelView::of(image, image.constBits(), image.bytesPerLine());
    }
    Rect crop() const { return Rect(0, 0, image.width(), image.height()); }
    QImage image;
};

QImage flat4K(const QColor& c) {
    QImage img(3840, 2160, QImage::Format_ARGB32_Premultiplied);
    img.fill(c);
    return img;
}

// A white 4K page with one dark panel of w × h in the middle.
QImage panel4K(int w, int h) {
    QImage img = flat4K(Qt::white);
    QPainter(&img).fillRect((3840 - w) / 2, (2160 - h) / 2, w, h, QColor(40, 40, 60));
    return img;
}

// Reports the box found (0 × 0 when abandoned).
void fill(benchmark::State& state, const Shot& shot, double x, double y) {
    Rect box;
    for (auto _ : state)
        benchmark::DoNotOptimize(box = PixelMagic::floodFillSelect(shot.view(), shot.crop(), x, y));
    state.counters["w"] = box.width;
    state.counters["h"] = box.height;
}

// A screen-wide gradient changes gradually: the fill follows it over the 3840 × 2160 screen until the
// area limit stops it.
void BM_FloodFillGradient4K(benchmark::State& state) {
    static const Shot shot([] {
        QImage img = flat4K(Qt::white);
        QPainter p(&img);
        QLinearGradient g(0, 0, img.width(), img.height());
        g.setColorAt(0, QColor(30, 60, 120));
        g.setColorAt(1, QColor(220, 200, 160));
        p.fillRect(img.rect(), g);
        return img;
    }());
    fill(state, shot, 1920, 1080);
}
// One colour over the whole screen: abandoned at the area limit.
void BM_FloodFillUniform4K(benchmark::State& state) {
    static const Shot shot(flat4K(QColor(236, 236, 236)));
    fill(state, shot, 1920, 1080);
}
// The largest region that is still returned: a 1999 × 1999 panel.
void BM_FloodFillLargestKept4K(benchmark::State& state) {
    static const Shot shot(panel4K(1999, 1999));
    fill(state, shot, 1920, 1080);
}

// Loose around a 1800 × 1000 panel: every side walks 100 uniform lines in.
void BM_SmartAdjustMargins2000x1200(benchmark::State& state) {
    static const Shot shot(panel4K(1800, 1000));
    const Rect selection(920, 480, 2000, 1200);
    for (auto _ : state)
        benchmark::DoNotOptimize(PixelMagic::smartAdjust(shot.view(), shot.crop(), selection));
}
// Over the busy screenshot: the sides cut through content and the scouts run.
void BM_SmartAdjustBusy2000x1200(benchmark::State& state) {
    static const Shot shot(busyScreenshot4K());
    const Rect selection(900, 500, 2000, 1200);
    for (auto _ : state)
        benchmark::DoNotOptimize(PixelMagic::smartAdjust(shot.view(), shot.crop(), selection));
}

void BM_DominantColorsBusy4K(benchmark::State& state) {
    static const QImage image = busyScreenshot4K();
    for (auto _ : state)
        benchmark::DoNotOptimize(ColorMagic::dominantColors(image, 8, 400));
}

} // namespace

BENCHMARK(BM_FloodFillGradient4K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloodFillUniform4K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloodFillLargestKept4K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmartAdjustMargins2000x1200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmartAdjustBusy2000x1200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DominantColorsBusy4K)->Unit(benchmark::kMillisecond);
