// The library gallery with 10,000 screenshots: one frame of scrolling (the grid moves on, tiles that left
// the view are handed the items that came in, the window paints) with the thumbnails in view cached; and
// the first painted frame of a new gallery, records laid out and tiles made.
#include "library/GalleryDelegate.h"
#include "library/GalleryItemView.h"
#include "library/ThumbnailCache.h"

#include "BenchSmoke.h"

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

const int kRecords = benchSmoke(10000, 300);

QList<LibObject> records() {
    QList<LibObject> out;
    out.reserve(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        // Screens of a few shapes, as a library holds them.
        const QSize px = i % 3 == 0 ? QSize(2880, 1800) : i % 3 == 1 ? QSize(1200, 900) : QSize(800, 1400);
        out << LibObject{QUrl::fromLocalFile(QString("/bench/library/Screenshot %1.png").arg(i)), px.width(),
                         px.height(), QColor::fromHsv(i * 37 % 360, 60, 200)};
    }
    return out;
}

struct Gallery {
    explicit Gallery(ThumbnailCache* cache) {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        gallery = new GalleryDelegate(window.get(), cache);
        gallery->setGalleryLayout(GalleryLayout::Rows);
        layout->addWidget(gallery->collection());
        window->resize(380, 580);
        window->show();
        QApplication::processEvents();
    }
    void paint(QImage& frame) {
        window->render(&frame);
    }
    std::unique_ptr<QWidget> window;
    GalleryDelegate* gallery = nullptr;
};

void BM_ScrollFrameCached(benchmark::State& state) {
    ThumbnailCache cache;
    Gallery g(&cache);
    const QList<LibObject> all = records();
    g.gallery->setRecords(all);
    // The first items' thumbnails, at the size their tiles ask for (the cache keeps 50).
    const int cached = 48;
    for (int i = 0; i < cached; ++i) {
        const QSizeF want = g.gallery->uncropped()[i];
        QImage thumb(want.toSize(), QImage::Format_RGB32);
        thumb.fill(all[i].baseColor.darker(150));
        cache.insert(all[i].url.toLocalFile(), thumb);
    }
    QScrollBar* bar = g.gallery->collection()->verticalScrollBar();
    const int range =
        int(g.gallery->collection()->itemRect(cached - 1).top()) - g.gallery->collection()->viewport()->height();
    QImage frame(g.window->size(), QImage::Format_ARGB32_Premultiplied);
    int y = 0, step = 37;
    for (auto _ : state) {
        y += step;
        if (y > range || y < 0) {
            step = -step;
            y += 2 * step;
        }
        bar->setValue(y);
        g.paint(frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["tiles"] = double(g.gallery->collection()->visibleTiles().size());
}
BENCHMARK(BM_ScrollFrameCached)->Unit(benchmark::kMillisecond);

void BM_FirstFrame(benchmark::State& state) {
    ThumbnailCache cache;
    const QList<LibObject> all = records();
    for (auto _ : state) {
        Gallery g(&cache);
        g.gallery->setRecords(all);
        QImage frame(g.window->size(), QImage::Format_ARGB32_Premultiplied);
        g.paint(frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMillisecond);

} // namespace
