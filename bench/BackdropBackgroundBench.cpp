// The backdrop's background work: the 80-pixel mesh textures drawn on every mesh setup (main thread), and
// the blur job of an image background (a background thread): a 4K picture redrawn to fit 480 pixels and
// blurred with the slider's radius.
#include "document/BgHelper.h"

#include "BenchSmoke.h"

#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

const QList<QColor> kColors = {QColor("#091022"), QColor("#0D2162"), QColor("#144CA0"),
                               QColor("#2B91E2"), QColor("#56C3FF"), QColor("#9AEBFF")};
const QList<double> kStops = {0.15, 0.3, 0.6, 0.8};

void BM_MeshTexture(benchmark::State& state) {
    const bool single = state.range(0) == 1;
    qint64 seed = 1;
    for (auto _ : state) {
        auto tex = single ? BgHelper::noiseGradient(80, kColors, kStops, seed)
                          : BgHelper::noiseTexture(80, kColors, kStops, seed);
        benchmark::DoNotOptimize(tex);
        ++seed;
    }
}
BENCHMARK(BM_MeshTexture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ImageBlurJob(benchmark::State& state) {
    const int w = benchSmoke(3840, 640), h = benchSmoke(2160, 360);
    QImage picture(w, h, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&picture);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(30, 60, 120));
    g.setColorAt(1, QColor(220, 200, 160));
    p.fillRect(picture.rect(), g);
    p.end();
    const double blur = double(state.range(0));
    for (auto _ : state) {
        const QImage small = BgHelper::resize(picture, 480, h * 480.0 / w).value_or(picture);
        auto out = BgHelper::blurCrop(small, 2 * blur);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_ImageBlurJob)->Arg(5)->Arg(25)->Unit(benchmark::kMillisecond);

} // namespace
