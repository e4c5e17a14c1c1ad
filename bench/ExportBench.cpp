// Export of a 4K screenshot with 20 annotations: compile (snapshot of the layer trees and flattening),
// PNG encode by content and at fixed zlib levels and row filters, JPEG encode, and the whole PNG save into
// a file. Counters: megapixels per second, output bytes and, for PNG, the size against the reference:
// zlib level 6 with the Up filter on every row, one stream on one thread (BM_PngReference).
// The encoders run on four images (the last argument): 0 the light desktop with its annotations, 1 a
// screen of photographs alone, 2 a busy photo-heavy 4K desktop (photographs, text, flat UI), 3 the same
// desktop at 1080p. Qt's own writer is handed the same opaque RGB pixels ours reads, so that neither pays
// for an alpha channel the other skips. Each figure is the median of several runs.
#include "../tests/document/TestShape.h"
#include "BenchBusyDesktop.h"
#include "BenchSmoke.h"

#include "core/Settings.h"
#include "document/Document.h"
#include "document/ObjText.h"
#include "editor/EditorSession.h"
#include "export/Exporter.h"
#include "platform/ImageIO.h"
#include "render/LayerHost.h"

#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <vector>

namespace {

constexpr int kW = 3840, kH = 2160;

// A desktop-like capture: wallpaper gradient, windows with title bars, text and a few icons.
const QImage& screenshot() {
    static const QImage img = [] {
        QImage i(kW, kH, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&i);
        QLinearGradient g(0, 0, kW, kH);
        g.setColorAt(0, QColor(30, 60, 120));
        g.setColorAt(1, QColor(220, 200, 160));
        p.fillRect(i.rect(), g);
        QRandomGenerator rng(7);
        for (int w = 0; w < 12; ++w) {
            const QRect r(rng.bounded(kW - 1200), rng.bounded(kH - 800), 600 + rng.bounded(600), 400 + rng.bounded(400));
            p.fillRect(r, QColor(250, 250, 250));
            p.fillRect(r.x(), r.y(), r.width(), 36, QColor(60, 63, 70));
            p.setPen(QColor(20, 20, 20));
            for (int y = r.y() + 60; y < r.bottom() - 10; y += 22)
                p.drawText(r.x() + 12, y, QStringLiteral("int main(int argc, char** argv) { return run(%1); }").arg(y));
            for (int k = 0; k < 6; ++k)
                p.fillRect(r.x() + 12 + k * 40, r.y() + 6, 24, 24, QColor::fromRgb(rng.generate() | 0xff000000));
        }
        return i;
    }();
    return img;
}

void perMegapixel(benchmark::State& state, const QImage& image) {
    state.counters["MP/s"] = benchmark::Counter(image.width() * image.height() / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

// The document as an editor session shows it at half zoom on a display of pixel ratio 2.
struct Editor {
    LayerHost host;
    Document doc;
    EditorSession session{doc};
    Editor() {
        registerTestShapes();
        host.setSize(QSizeF(1600, 1000));
        doc.setView(&session);
        doc.reset(screenshot(), false);
        session.painter.parent = host.rootLayer();
        Framer& f = session.framer;
        f.dpr.set(2);
        f.zoom.set(0.5);
        session.painter.setScreenshot(screenshot());
        QRandomGenerator rng(3);
        const char* kinds[] = {"ObjRectangle", "ObjOval", "ObjArrow", "ObjText", "ObjCounter"};
        for (int i = 0; i < 20; ++i) {
            // Made, given its text, then selected as the editor adds it: an empty text box is dropped the
            // moment it is selected.
            ProtoObject* s = doc.objects.makeObject(kinds[i % 5]);
            if (!s) std::abort();
            s->rect = Rect(rng.bounded(kW - 400), rng.bounded(kH - 300), 40 + rng.bounded(360),
                           30 + rng.bounded(270));
            if (auto* text = dynamic_cast<ObjText*>(s)) text->text = QStringLiteral("Release %1 is out").arg(i);
            doc.objects.select(int(doc.objects.objects.size()) - 1);
            s->color = QColor(255, 40 + i * 10, 40, 200);
            s->state = ObjectState::Unselected;
        }
        session.painter.repaint(false);
    }
};

Editor& editor() {
    static Editor* e = new Editor;
    return *e;
}

void BM_Compile(benchmark::State& state) {
    Document& doc = editor().doc;
    for (auto _ : state) {
        auto image = Exporter::compileImage(doc, false);
        benchmark::DoNotOptimize(image);
    }
    perMegapixel(state, screenshot());
}
BENCHMARK(BM_Compile)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(benchSmoke(7, 1))
    ->ReportAggregatesOnly(true);

void BM_CompileSnapshotOnly(benchmark::State& state) {
    Document& doc = editor().doc;
    for (auto _ : state) {
        auto job = Exporter::prepareCompile(doc, false);
        benchmark::DoNotOptimize(job);
    }
}
BENCHMARK(BM_CompileSnapshotOnly)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(benchSmoke(7, 1))
    ->ReportAggregatesOnly(true);

const QImage& compiled() {
    static const QImage img = *Exporter::compileImage(editor().doc, false);
    return img;
}

// A screen full of photographs: smooth light and colour with fine grain in every pixel.
const QImage& photoScreen() {
    static const QImage img = [] {
        QImage i(kW, kH, QImage::Format_ARGB32_Premultiplied);
        QRandomGenerator rng(11);
        for (int y = 0; y < kH; ++y) {
            auto* row = reinterpret_cast<QRgb*>(i.scanLine(y));
            for (int x = 0; x < kW; ++x) {
                const double u = double(x) / kW, v = double(y) / kH;
                const int grain = int(rng.bounded(25u)) - 12;
                const auto c = [&](double base) { return std::clamp(int(base) + grain, 0, 255); };
                row[x] = qRgb(c(120 + 90 * std::sin(u * 17 + v * 5)), c(110 + 80 * std::sin(v * 13 - u * 3)),
                              c(100 + 70 * std::cos((u + v) * 11)));
            }
        }
        return i;
    }();
    return img;
}

const QImage& busy4K() {
    static const QImage img = bench::busyDesktop(3840, 2160);
    return img;
}

const QImage& busy1080p() {
    static const QImage img = bench::busyDesktop(1920, 1080);
    return img;
}

const QImage& input(qint64 which) {
    switch (which) {
    case 0:
        return compiled();
    case 1:
        return photoScreen();
    case 2:
        return busy4K();
    default:
        return busy1080p();
    }
}

// The same pixels as plain opaque RGB: what Qt's writer is given.
const QImage& rgbInput(qint64 which) {
    static QImage images[4];
    QImage& i = images[which];
    if (i.isNull()) i = input(which).convertToFormat(QImage::Format_RGB32);
    return i;
}

// The reference: opaque RGB rows, each with the Up filter, deflated at zlib's level 6 as one stream.
QByteArray referencePng(const QImage& image) {
    const int w = image.width(), h = image.height();
    const size_t rowBytes = size_t(w) * 3;
    std::vector<uchar> rows(size_t(h) * (rowBytes + 1));
    std::vector<uchar> prev(rowBytes, 0), cur(rowBytes);
    for (int y = 0; y < h; ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            cur[3 * size_t(x)] = uchar(qRed(in[x]));
            cur[3 * size_t(x) + 1] = uchar(qGreen(in[x]));
            cur[3 * size_t(x) + 2] = uchar(qBlue(in[x]));
        }
        uchar* out = rows.data() + size_t(y) * (rowBytes + 1);
        out[0] = 2;
        for (size_t i = 0; i < rowBytes; ++i) out[1 + i] = uchar(cur[i] - prev[i]);
        std::swap(cur, prev);
    }
    uLongf n = compressBound(uLong(rows.size()));
    QByteArray out(qsizetype(n), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &n, rows.data(), uLong(rows.size()), 6) != Z_OK) std::abort();
    out.resize(qsizetype(n));
    return out;
}

qint64 referenceBytes(qint64 which) {
    static qint64 bytes[4] = {};
    if (!bytes[which]) bytes[which] = referencePng(rgbInput(which)).size();
    return bytes[which];
}

void sizeCounters(benchmark::State& state, qint64 which, qint64 bytes) {
    state.counters["bytes"] = double(bytes);
    state.counters["vs_ref_%"] = 100.0 * double(bytes - referenceBytes(which)) / double(referenceBytes(which));
}

void BM_PngReference(benchmark::State& state) {
    editor();
    const QImage& image = rgbInput(state.range(0));
    qint64 bytes = 0;
    for (auto _ : state) bytes = referencePng(image).size();
    perMegapixel(state, image);
    sizeCounters(state, state.range(0), bytes);
}
BENCHMARK(BM_PngReference)
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(benchSmoke(3, 1))
    ->ReportAggregatesOnly(true);

void BM_Png(benchmark::State& state) {
    editor();
    ImageIO::Options o;
    o.pngLevel = int(state.range(0));
    o.pngFilter = ImageIO::PngFilter(state.range(1));
    o.pngRunLength = state.range(2) != 0;
    o.threads = int(state.range(3));
    o.dpi = 144;
    qint64 bytes = 0;
    const QImage& image = input(state.range(4));
    for (auto _ : state) {
        auto png = ImageIO::encode(image, o);
        bytes = png->size();
        benchmark::DoNotOptimize(png);
    }
    perMegapixel(state, image);
    sizeCounters(state, state.range(4), bytes);
}
// Arguments: zlib level (-1: by content, the default); filter (0 none, 1 sub, 2 up, 3 paeth, 4 adaptive);
// run-length strategy; threads (0: by the machine, at most 8); image.
BENCHMARK(BM_Png)
    ->ArgsProduct({{ImageIO::pngLevelByContent}, {2}, {0}, {1, 8}, {0, 1, 2, 3}})
    ->ArgsProduct({{ImageIO::pngLevelByContent}, {3, 4}, {0}, {8}, {2}})
    ->ArgsProduct({{1, 3, 6}, {2}, {0}, {8}, {0, 2}})
    ->ArgsProduct({{1}, {2}, {1}, {8}, {0, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(benchSmoke(7, 1))
    ->ReportAggregatesOnly(true);

// Qt's PNG writer (libpng, zlib's default level 6, adaptive filters), given opaque RGB. Argument: the
// image.
void BM_QtPngDefault(benchmark::State& state) {
    editor();
    const QImage& image = rgbInput(state.range(0));
    qint64 bytes = 0;
    for (auto _ : state) {
        QByteArray data;
        QBuffer b(&data);
        b.open(QIODevice::WriteOnly);
        QImageWriter w(&b, "png");
        w.write(image);
        bytes = data.size();
    }
    perMegapixel(state, image);
    sizeCounters(state, state.range(0), bytes);
}
BENCHMARK(BM_QtPngDefault)
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(benchSmoke(3, 1))
    ->ReportAggregatesOnly(true);

void BM_Jpeg(benchmark::State& state) {
    editor();
    ImageIO::Options o;
    o.format = ImageIO::Format::Jpeg;
    o.quality = 0.92;
    o.dpi = 144;
    o.exifUserComment = "Screenshot";
    qint64 bytes = 0;
    for (auto _ : state) {
        auto jpeg = ImageIO::encode(compiled(), o);
        bytes = jpeg->size();
    }
    perMegapixel(state, compiled());
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_Jpeg)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(benchSmoke(7, 1))
    ->ReportAggregatesOnly(true);

// The whole save of the compiled image as PNG: encode, write aside, sync, rename, mark.
void BM_SavePng(benchmark::State& state) {
    const Exporter::EncodeTraits traits = Exporter::encodeTraits(editor().doc);
    Settings::shared().setSaveFormat(Choice::SaveFormat::Png);
    QTemporaryDir dir(QDir::homePath() + "/.glimra-bench-XXXXXX");
    int n = 0;
    for (auto _ : state) {
        auto saved = Exporter::saveImgToFolder(input(state.range(0)), QStringLiteral("bench-%1").arg(n++),
                                               dir.path(), false, traits);
        benchmark::DoNotOptimize(saved);
    }
    perMegapixel(state, input(state.range(0)));
}
BENCHMARK(BM_SavePng)
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(benchSmoke(7, 1))
    ->ReportAggregatesOnly(true);

} // namespace
