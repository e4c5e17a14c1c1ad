// Frames per wall-clock second (process CPU time is reported beside it) of the layer tree on a 4K screenshot with 50 annotation shapes, laid out as the
// editor's canvas is: a checkerboard, the objects layer (zoom transform, rectangular mask) holding the
// screenshot layer and the shapes.
#include "render/LayerHost.h"
#include "render/ShapeLayer.h"
#include "render/Transaction.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>

namespace {

// Measures how fast a fixed layer scene paints into an in-memory image. Canvas builds the scene
// once and layout() then places it for a zoom and origin. run() does this for a still zoom with a
// small pan, while the animated case drives Canvas itself with a changing zoom. Each timed frame
// is one layout() followed by one host render, so the cost of changing layer properties is counted
// along with the painting.
constexpr int kW = 3840, kH = 2160;

QImage screenshot() {
    QImage img(kW, kH, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, kW, kH);
    g.setColorAt(0, QColor(30, 60, 120));
    g.setColorAt(1, QColor(220, 200, 160));
    p.fillRect(img.rect(), g);
    // The fixed seed gives the same sequence of numbers on every run, so results can be compared
    // between runs.
    QRandomGenerator rng(7);
    for (int i = 0; i < 400; ++i) {
        p.fillRect(rng.bounded(kW), rng.bounded(kH), 20 + rng.bounded(400), 10 + rng.bounded(200),
                   QColor::fromRgb(rng.generate() | 0xff000000));
    }
    p.setPen(Qt::black);
    for (int y = 0; y < kH; y += 24)
        p.drawText(10, y, QStringLiteral("Window text line %1 of a capture").arg(y));
    return img;
}

struct Canvas {
    LayerHost host;
    LayerPtr checkers = Layer::create();
    LayerPtr objects = Layer::create();
    LayerPtr screen = Layer::create();
    std::vector<std::shared_ptr<ShapeLayer>> shapes;

    Canvas(const QSizeF& view, bool rasterise) {
        // The transaction lives to the end of the constructor, so all the layer changes below are
        // made with actions disabled.
        Transaction t;
        t.setDisableActions(true);
        host.setSize(view);
        QImage tile(16, 16, QImage::Format_RGB32);
        tile.fill(Qt::white);
        // The temporary painter ends with its statement, which frees the tile for the next one; Qt
        // allows only one active painter on an image.
        QPainter(&tile).fillRect(0, 0, 8, 8, QColor(242, 242, 242));
        QPainter(&tile).fillRect(8, 8, 8, 8, QColor(242, 242, 242));
        checkers->setBackgroundPattern(tile);
        host.rootLayer()->addSublayer(checkers);

        // With the anchor at the corner, the position set in layout() places that corner and the
        // scale grows from it.
        objects->setAnchorPoint(QPointF(0, 0));
        objects->setBounds(QRectF(0, 0, kW, kH));
        auto mask = Layer::create();
        mask->setBackgroundColor(Qt::black);
        mask->setFrame(QRectF(0, 0, kW, kH));
        objects->setMask(mask);
        host.rootLayer()->addSublayer(objects);

        screen->setFrame(QRectF(0, 0, kW, kH));
        // Below the shapes, whose z positions run from 1 to 50.
        screen->setZPosition(-200);
        screen->setContents(screenshot());
        objects->addSublayer(screen);

        QRandomGenerator rng(11);
        for (int i = 0; i < 50; ++i) {
            auto s = ShapeLayer::create();
            // Keeps each rectangle inside the image: the right edge is at most 3239 + 579 = 3818
            // and the lower edge at most 1759 + 359 = 2118.
            const QRectF r(rng.bounded(kW - 600), rng.bounded(kH - 400), 80 + rng.bounded(500),
                           60 + rng.bounded(300));
            QPainterPath path;
            switch (i % 5) {
            case 0:
                path.addRect(r);
                break;
            case 1:
                path.addEllipse(r);
                break;
            case 2:
                path.addRoundedRect(r, 12, 12);
                break;
            case 3: // arrow
                path.moveTo(r.bottomLeft());
                path.lineTo(r.topRight());
                path.lineTo(r.topRight() + QPointF(-30, -8));
                // Back to the tip, so that the second barb starts there and not at the end of the
                // first.
                path.moveTo(r.topRight());
                path.lineTo(r.topRight() + QPointF(-8, -30));
                break;
            case 4: // freehand stroke
                path.moveTo(r.topLeft());
                for (int k = 1; k <= 40; ++k)
                    path.lineTo(r.left() + r.width() * k / 40.0,
                                r.center().y() + std::sin(k / 3.0) * r.height() / 2);
                break;
            }
            // Each shape layer covers the whole canvas, so its path can use image coordinates
            // directly.
            s->setFrame(QRectF(0, 0, kW, kH));
            s->setPath(path);
            // Eight shapes (0, 7, ... 49) get a translucent fill; the others are given an invalid
            // colour.
            s->setFillColor(i % 7 == 0 ? QColor(255, 220, 0, 90) : QColor());
            s->setStrokeColor(QColor(255, 12, 1));
            // Widths cycle through 4, 6, 8 and 10, since i % 4 is taken before the doubling.
            s->setLineWidth(4 + i % 4 * 2);
            s->setLineCap(ShapeLayer::LineCap::Round);
            s->setLineJoin(ShapeLayer::LineJoin::Round);
            // Picks shapes 9, 19, 29, 39 and 49, which are all freehand strokes because i % 5 is 4
            // for them.
            if (i % 10 == 9) s->setLineDashPattern({12, 8});
            s->setZPosition(1 + i);
            s->setMagnificationFilter(Layer::Filter::Nearest);
            s->setShouldRasterize(rasterise);
            objects->addSublayer(s);
            shapes.push_back(s);
        }
    }

    // Zoom in canvas pixels per image pixel; the image's bottom-left at (x, y) view points.
    void layout(qreal zoom, const QPointF& origin) {
        Transaction t;
        t.setDisableActions(true);
        const QSizeF view = host.size();
        // The checkerboard gets its frame only here, so layout() has to run before the first
        // render. It is a sibling of the objects layer and does not zoom with it.
        checkers->setFrame(QRectF(QPointF(0, 0), view));
        objects->setPosition(origin);
        objects->setTransform(QTransform::fromScale(zoom, zoom));
        screen->setMagnificationFilter(zoom < 1 ? Layer::Filter::Linear : Layer::Filter::Nearest);
    }
};

// Builds the canvas and paints two untimed frames before the timed loop. The pan offset alternates
// between 0 and 1, so the view never drifts from the origin however many iterations run.
void run(benchmark::State& state, const QSize& view, qreal zoom, const QPointF& origin, bool rasterise) {
    Canvas canvas(QSizeF(view), rasterise);
    canvas.layout(zoom, origin);
    QImage target(view, QImage::Format_ARGB32_Premultiplied);
    // Steady state of a pan: the first frames at a new zoom fill the kept drawings.
    for (int i = 0; i < 2; ++i) {
        QPainter p(&target);
        canvas.host.render(p);
    }
    int frame = 0;
    for (auto _ : state) {
        // Pan by a pixel each frame so no frame is a copy of the last.
        canvas.layout(zoom, origin + QPointF(frame++ % 2, 0));
        // Declared inside the loop so that painting ends with each frame and its cost is timed.
        QPainter p(&target);
        canvas.host.render(p);
        benchmark::DoNotOptimize(target.constBits());
    }
    // kIsRate divides the iteration count by the elapsed time, which is wall-clock time because of
    // UseRealTime at registration.
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void Zoom1Full4KTarget(benchmark::State& s) {
    run(s, QSize(kW, kH), 1.0, QPointF(0, 0), false);
}
void Zoom1Window1600x900(benchmark::State& s) {
    run(s, QSize(1600, 900), 1.0, QPointF(-1100, -600), false);
}
void FittedZoom1600x900(benchmark::State& s) {
    // The smaller ratio wins: min(1580 / 3840, 880 / 2160) is about 0.407, giving a picture of
    // about 1564 x 880 centred with margins of about 18 and 10.
    const qreal zoom = std::min((1600.0 - 20) / kW, (900.0 - 20) / kH);
    run(s, QSize(1600, 900), zoom, QPointF((1600 - kW * zoom) / 2, (900 - kH * zoom) / 2), false);
}
void FittedZoomRasterisedShapes(benchmark::State& s) {
    const qreal zoom = std::min((1600.0 - 20) / kW, (900.0 - 20) / kH);
    // Differs from FittedZoom1600x900 only in the last argument, so the gap between the two is the
    // effect of rasterising the shapes.
    run(s, QSize(1600, 900), zoom, QPointF((1600 - kW * zoom) / 2, (900 - kH * zoom) / 2), true);
}
void Zoom4Window1600x900(benchmark::State& s) {
    // At zoom 4 the window shows 400 x 225 image pixels, starting 1500 across and 750 up or down
    // from the placed corner.
    run(s, QSize(1600, 900), 4.0, QPointF(-6000, -3000), false);
}

// Frames of an animated zoom from the fit to 100 %: every frame has a new scale, so nothing kept helps.
void ZoomAnimationFrames1600x900(benchmark::State& state) {
    Canvas canvas(QSizeF(1600, 900), false);
    QImage target(1600, 900, QImage::Format_ARGB32_Premultiplied);
    const qreal fit = std::min((1600.0 - 20) / kW, (900.0 - 20) / kH);
    int frame = 0;
    for (auto _ : state) {
        // Steps through nine zooms and starts again: frame 0 is the fit, frame 4 about 0.704,
        // frame 8 exactly 1.
        const qreal zoom = fit + (1.0 - fit) * (frame++ % 9) / 8.0;
        // Keeps the image centre at the view centre (800, 450) for every zoom; at zoom 1 the
        // origin is (-1120, -630).
        canvas.layout(zoom, QPointF(800 - kW * zoom / 2, 450 - kH * zoom / 2));
        QPainter p(&target);
        canvas.host.render(p);
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(Zoom1Full4KTarget)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(Zoom1Window1600x900)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(FittedZoom1600x900)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(FittedZoomRasterisedShapes)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(Zoom4Window1600x900)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(ZoomAnimationFrames1600x900)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
