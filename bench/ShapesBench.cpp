// A 4K screenshot at fitted zoom under 200 hand-drawn annotations (100 ovals, 100 arrows, half of them
// bent): one canvas frame as a repaint paints it, with the shapes' paths taken from their caches, and the
// same frame when every shape has moved and must rebuild its path.
#include "BenchScreenshot.h"
#include "core/Settings.h"
#include "document/BuiltKinds.h"
#include "document/Document.h"
#include "document/ObjArrow.h"
#include "document/ObjOval.h"
#include "editor/EditorSession.h"
#include "editor/MainWindowController.h"
#include "editor/ShotView.h"
#include "editor/ViewController.h"

#include <QApplication>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>

namespace {

struct Scene {
    Document doc;
    MainWindowController* win = nullptr;
};

// The window, fitted to a 4K screenshot, with 100 hand-drawn ovals and 100 hand-drawn arrows spread over it.
Scene& scene() {
    static Scene* s = [] {
        registerBuiltKinds();
        auto* sc = new Scene;
        sc->win = new MainWindowController(sc->doc);
        sc->win->resize(1440, 900);
        sc->win->show();
        QApplication::processEvents();
        sc->win->loadImage(busyScreenshot4K(), false);
        QApplication::processEvents();
        QRandomGenerator rng(3);
        for (int i = 0; i < 200; ++i) {
            const double x = 100 + rng.bounded(3400), y = 100 + rng.bounded(1800);
            if (i % 2 == 0) {
                auto* o = dynamic_cast<ObjOval*>(sc->doc.objects.makeObject("ObjOval"));
                o->handdrawn = true;
                o->rect = Rect(x, y, 80 + rng.bounded(400), 60 + rng.bounded(250));
                o->size = 1 + int(rng.bounded(5));
            } else {
                auto* a = dynamic_cast<ObjArrow*>(sc->doc.objects.makeObject("ObjArrow"));
                a->type = 4;
                a->rect = Rect(x, y, rng.bounded(600.0) - 300, rng.bounded(400.0) - 200);
                a->midpa = i % 4 == 1 ? 0.5 : 0;
                a->size = 1 + int(rng.bounded(5));
            }
            ProtoObject* obj = sc->doc.objects.objects.back().get();
            obj->color = QColor::fromHsv(int(rng.bounded(360)), 220, 230);
            obj->state = ObjectState::Unselected;
        }
        sc->win->session().repaintNow(false);
        return sc;
    }();
    return *s;
}

QImage frameFor(ShotView* view) {
    QImage frame(view->size() * view->devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(view->devicePixelRatioF());
    return frame;
}

void BM_HandDrawnShapesFrame(benchmark::State& state) {
    Scene& s = scene();
    ShotView* view = s.win->viewController->shotView;
    QImage frame = frameFor(view);
    for (auto _ : state) {
        s.win->session().repaintNow(false);
        view->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["zoom"] = s.win->session().zoom();
    if (qEnvironmentVariableIsSet("GLIMRA_BENCH_DUMP")) frame.save("/tmp/shapesbench-frame.png");
}
BENCHMARK(BM_HandDrawnShapesFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every shape moved by a pixel before the frame: all 200 paths are rebuilt, as none of the caches holds.
void BM_HandDrawnShapesFrameRebuilt(benchmark::State& state) {
    Scene& s = scene();
    ShotView* view = s.win->viewController->shotView;
    QImage frame = frameFor(view);
    double step = 1;
    for (auto _ : state) {
        for (const auto& o : s.doc.objects.objects) o->rect.x1 += step;
        step = -step;
        s.win->session().repaintNow(false);
        view->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HandDrawnShapesFrameRebuilt)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
