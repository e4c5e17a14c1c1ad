// The live ruler on a 4K screenshot: the edge search alone (a uniform image, so each scan walks the whole
// row or column), and a ruler key press with the pointer over a busy screenshot, through the window's key
// handler up to the laid-out ruler layers. Goal: under 1 ms a key press.
#include "BenchScreenshot.h"
#include "document/Document.h"
#include "editor/EditorSession.h"
#include "editor/FrameHandlers.h"
#include "editor/MainWindowController.h"
#include "editor/Ruler.h"

#include <QApplication>
#include <QKeyEvent>
#include <benchmark/benchmark.h>

namespace {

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

// Horizontal and vertical in turn, from the middle of a uniform 4K image: 3840 + 2160 pixels a pair.
void BM_RulerEdgeSearchUniform4K(benchmark::State& state) {
    Document* doc = nullptr;
    MainWindowController& win = window(doc);
    QImage flat(3840, 2160, QImage::Format_ARGB32_Premultiplied);
    flat.fill(QColor(200, 210, 220));
    win.loadImage(flat, false);
    doc->ensurePixelData();
    Ruler& ruler = win.session().ruler;
    bool vertical = false;
    for (auto _ : state) {
        auto r = ruler.scout(1920, 1080, vertical, 0);
        benchmark::DoNotOptimize(r);
        vertical = !vertical;
    }
}
BENCHMARK(BM_RulerEdgeSearchUniform4K)->Unit(benchmark::kMicrosecond);

// Left and Up in turn, held with the pointer over the busy screenshot at 100 %, as the user measures.
void BM_RulerKeyPress4K(benchmark::State& state) {
    Document* doc = nullptr;
    MainWindowController& win = window(doc);
    win.loadImage(busyScreenshot4K(), false);
    QApplication::processEvents();
    win.session().frameHandlers.zoomTo100();
    doc->ensurePixelData();
    EditorSession& session = win.session();
    session.ruler.mouseMoved(session.framer.imageToView(QPointF(1900, 1000)));
    int i = 0;
    for (auto _ : state) {
        const int key = i++ % 2 ? Qt::Key_Up : Qt::Key_Left;
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&win, &down);
        benchmark::DoNotOptimize(session.ruler.rect);
    }
    for (int key : {Qt::Key_Up, Qt::Key_Left}) {
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(&win, &up);
    }
    if (!session.ruler.text.endsWith("pt") && !session.ruler.text.endsWith("px"))
        state.SkipWithError("the ruler did not measure");
}
BENCHMARK(BM_RulerKeyPress4K)->Unit(benchmark::kMicrosecond);

} // namespace
