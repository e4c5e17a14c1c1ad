// The selection tool: the contrast readout of a 4000 × 4000 selection (the scan runs on the tool's pool;
// measured here from the request to the installed result), and a key press that nudges the selection on a
// 4K screenshot up to the repainted frame of the canvas.
#include "BenchScreenshot.h"
#include "document/CropTool.h"
#include "document/Document.h"
#include "editor/EditorSession.h"
#include "editor/FrameHandlers.h"
#include "editor/MainWindowController.h"
#include "editor/ShotView.h"
#include "editor/ViewController.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

QImage busy4000() {
    QImage img(4000, 4000, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.drawImage(0, 0, busyScreenshot4K());
    p.drawImage(0, 2160, busyScreenshot4K());
    return img;
}

// The scan alone, on the calling thread: 800 × 800 samples.
void BM_ContrastScan4000(benchmark::State& state) {
    const QImage img = busy4000();
    const auto px = PixelMagic::PixelView::of(img, img.constBits(), img.bytesPerLine());
    for (auto _ : state) {
        auto r = CropTool::getContrast(px, Rect(0, 0, 4000, 4000), Rect(0, 0, 4000, 4000));
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_ContrastScan4000)->Unit(benchmark::kMillisecond);

MainWindowController& window(Document*& docOut) {
    static Document* doc = new Document();
    static MainWindowController* win = [] {
        auto* w = new MainWindowController(*doc);
        w->resize(1440, 900);
        w->show();
        QApplication::processEvents();
        return w;
    }();
    docOut = doc;
    return *win;
}

// From setting the selection to the readout installed on the main thread.
void BM_ContrastReadout4000(benchmark::State& state) {
    Document* doc = nullptr;
    MainWindowController& win = window(doc);
    win.loadImage(busy4000(), false);
    doc->ensurePixelData();
    for (auto _ : state) {
        doc->selection.contrast.reset();
        doc->selection.setSelection(Rect(0, 0, 4000, 4000));
        doc->selection.waitForContrast();
        QApplication::sendPostedEvents();
        benchmark::DoNotOptimize(doc->selection.contrast);
    }
}
BENCHMARK(BM_ContrastReadout4000)->Unit(benchmark::kMillisecond);

// Right arrow on a selection, then the frame the canvas paints for it.
void BM_NudgeKeyToFrame(benchmark::State& state) {
    Document* doc = nullptr;
    MainWindowController& win = window(doc);
    win.loadImage(busyScreenshot4K(), false);
    QApplication::processEvents();
    win.session().frameHandlers.zoomTo100();
    ShotView* view = win.viewController->shotView;
    QImage frame(view->size() * view->devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(view->devicePixelRatioF());
    doc->selection.setSelection(Rect(1000, 800, 600, 400));
    int i = 0;
    for (auto _ : state) {
        // Back and forth, so the selection stays where it started.
        const int key = i++ % 20 < 10 ? Qt::Key_Right : Qt::Key_Left;
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&win, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(&win, &up);
        view->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    doc->selection.waitForContrast();
}
BENCHMARK(BM_NudgeKeyToFrame)->Unit(benchmark::kMillisecond);

} // namespace
