// Redaction of a full-HD screenshot with 40 lines of 14 px text: the text-only mode from the render's
// start to the bitmap with the text boxes filled (recognition on its background thread included, the
// event loop turning as the editor's would), the recognition alone, and the two whole-area fills.
#include "document/BuiltKinds.h"
#include "document/ConcealFill.h"
#include "document/Document.h"
#include "document/ObjConceal.h"
#include "platform/TextRecognizer.h"

#include <QCoreApplication>
#include <QFont>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

QImage page() {
    QImage img(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(250, 250, 248));
    QPainter p(&img);
    QFont f("DejaVu Sans");
    f.setPixelSize(14);
    p.setFont(f);
    p.setPen(QColor(30, 30, 30));
    for (int i = 0; i < 40; ++i)
        p.drawText(
            40 + (i % 2) * 960, 40 + (i / 2) * 50,
            QString("Line %1: the quick brown fox jumps over the lazy dog, account %2").arg(i).arg(i * 7919));
    return img;
}

struct Redaction {
    Document doc;
    ObjConceal* obj = nullptr;
    explicit Redaction(const char* mode) {
        registerBuiltKinds();
        doc.reset(page(), false);
        obj = dynamic_cast<ObjConceal*>(doc.objects.addObject("ObjConceal", Rect(0, 0, 1920, 1080)));
        obj->setProperty("concealType", mode);
        settle();
    }
    void settle() {
        while (obj->recognitionPending())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
};

void BM_TextOnlyRedaction1080p(benchmark::State& state) {
    Redaction r("erase-text"); // the first render loads the engines
    for (auto _ : state) {
        r.obj->reconceal();
        r.settle();
    }
    state.counters["boxes"] = double(r.obj->textBoxes().size());
}
BENCHMARK(BM_TextOnlyRedaction1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_TextBoxes1080p(benchmark::State& state) {
    const QImage img = page();
    TextRecognizer::textBoxes(img, {});
    for (auto _ : state)
        benchmark::DoNotOptimize(TextRecognizer::textBoxes(img, {}));
}
BENCHMARK(BM_TextBoxes1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_WholeAreaFill1080p(benchmark::State& state) {
    Redaction r(state.range(0) ? "erase" : "pixelate");
    for (auto _ : state)
        r.obj->reconceal();
}
BENCHMARK(BM_WholeAreaFill1080p)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
