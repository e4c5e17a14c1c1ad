// A 50-character text over a busy 4K screenshot in the editor window at zoom 2: the re-render that follows
// a move of a text without box (background detection under it, layout, halo and glyphs into its bitmap),
// and the same for a boxed text, as a restyle renders it.
#include "BenchScreenshot.h"
#include "core/Settings.h"
#include "document/BuiltKinds.h"
#include "document/Document.h"
#include "document/ObjText.h"
#include "editor/EditorSession.h"
#include "editor/MainWindowController.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

struct Scene {
    Document doc;
    MainWindowController* win = nullptr;
};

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
        sc->win->session().framer.zoom.set(2);
        sc->win->session().repaintNow(false);
        return sc;
    }();
    return *s;
}

ObjText* makeText(Scene& s, bool nobg) {
    auto* t = dynamic_cast<ObjText*>(s.doc.objects.makeObject("ObjText"));
    t->rect = Rect(1200, 900, 10, 10);
    t->nobg = nobg;
    t->style = nobg ? ObjText::Style::Goofy : ObjText::Style::Pointy;
    t->text = "Fifty characters of text over a busy screenshot!!"; // 50
    t->state = ObjectState::Unselected;
    t->textMode = ObjText::TextMode::Layer;
    t->preRender();
    return t;
}

void rerender(benchmark::State& state, bool nobg) {
    Scene& s = scene();
    ObjText* t = makeText(s, nobg);
    double step = 7;
    for (auto _ : state) {
        t->rect.x1 += step;
        step = -step;
        t->preRender();
        benchmark::DoNotOptimize(t->ltshot->contents().constBits());
    }
    state.counters["zoom"] = s.win->session().zoom();
    state.counters["bitmapW"] = t->ltshot->contents().width();
    state.counters["bitmapH"] = t->ltshot->contents().height();
    s.doc.objects.removeAllObjects();
}

void BM_TransparentTextRerenderAfterMove(benchmark::State& state) {
    rerender(state, true);
}
BENCHMARK(BM_TransparentTextRerenderAfterMove)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BoxedTextRerender(benchmark::State& state) {
    rerender(state, false);
}
BENCHMARK(BM_BoxedTextRerender)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
