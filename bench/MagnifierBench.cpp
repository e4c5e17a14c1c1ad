// Compiling a 4K screenshot with one x8 magnifier over a 200-pixel source (a 1600-pixel lens): the whole
// compile on the main thread, the lens bake included. Goal: under 40 ms. Then the same compile again with
// nothing changed, which reuses the enlarged picture.
#include "BenchScreenshot.h"

#include "document/BuiltKinds.h"
#include "document/Document.h"
#include "document/ObjMagnifier.h"
#include "export/Exporter.h"

#include <benchmark/benchmark.h>

namespace {

// The busy 4K screenshot with the x8 magnifier placed and drawn.
ObjMagnifier* placeMagnifier(Document& doc) {
    registerBuiltKinds();
    doc.reset(busyScreenshot4K(), false);
    auto* m = dynamic_cast<ObjMagnifier*>(doc.objects.addObject("ObjMagnifier", Rect(600, 1200, 200, 200)));
    m->factor = 8;
    m->lensX = 5;
    m->lensY = -3;
    m->redraw();
    return m;
}

void BM_Compile4KWithMagnifierX8(benchmark::State& state) {
    Document doc;
    ObjMagnifier* m = placeMagnifier(doc);
    for (auto _ : state) {
        // A moved source cuts a new picture, as every real compile after an edit would.
        m->rect.x1 += (m->rect.x1 > 700 ? -1 : 1);
        m->redraw();
        benchmark::DoNotOptimize(Exporter::compileImage(doc, false));
    }
}
BENCHMARK(BM_Compile4KWithMagnifierX8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Compile4KWithMagnifierX8Unchanged(benchmark::State& state) {
    Document doc;
    placeMagnifier(doc);
    for (auto _ : state)
        benchmark::DoNotOptimize(Exporter::compileImage(doc, false));
}
BENCHMARK(BM_Compile4KWithMagnifierX8Unchanged)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same compile with a small rectangle in place of the magnifier: what any annotation costs.
void BM_Compile4KWithRectangle(benchmark::State& state) {
    registerBuiltKinds();
    Document doc;
    doc.reset(busyScreenshot4K(), false);
    doc.objects.addObject("ObjRectangle", Rect(600, 1200, 200, 200))->redraw();
    for (auto _ : state)
        benchmark::DoNotOptimize(Exporter::compileImage(doc, false));
}
BENCHMARK(BM_Compile4KWithRectangle)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
