// The backdrop panel's sliders: one step of a drag over a 1920 × 1080 screenshot with a gradient frame, from
// the slider's move to the frame the editor paints (the record written, the light rebuild, the refit where
// the slider changes the frame's size, the render of the view).
#include "BenchSession.h"
#include "BenchSmoke.h"

#include "core/Settings.h"
#include "document/Encode.h"
#include "editor/BackdropViewController.h"
#include "ui/CtrlFineSlider.h"

#include <benchmark/benchmark.h>

#include <QPainter>

#include <cstdlib>

namespace {

// The editor with its backdrop panel, the frame on.
struct Editor : bench::Editor {
    QWidget window;
    BackdropViewController* panel = nullptr;
    explicit Editor(const QImage& shot) : bench::Editor(shot) {
        Settings::shared().setBdrConfig(encode(QJsonObject{{"mode", "gradient"},
                                                           {"colors", "2050C0,C03070,F0C040"},
                                                           {"stops", "0,0.5,1"},
                                                           {"gradType", "linear"},
                                                           {"gradStart", "0.0,1.0"},
                                                           {"gradEnd", "1.0,0.0"},
                                                           {"padding", 68},
                                                           {"shadowIntensity", 0.5}}));
        panel = new BackdropViewController(session, &window);
        if (doc.backdrop.switchOn("bench") != Backdrop::SwitchOn::SwitchedOn) std::abort();
        session.painter.repaint(false);
        host.renderToImage(1);
    }
};

Editor& editor() {
    static Editor e(bench::gradientDesktop(benchSmoke(1920, 480), benchSmoke(1080, 270)));
    return e;
}

// Steps of a drag: the slider moves by a quarter unit each time, back and forth over five units. Each frame
// is painted into one kept image, as the view paints into its window's buffer.
void drag(benchmark::State& state, CtrlFineSlider* s, double from) {
    Editor& e = editor();
    QImage screen(1600, 1000, QImage::Format_RGB32);
    s->setValueF(from);
    s->setSliderDown(true);
    int i = 0;
    for (auto _ : state) {
        i = (i + 1) % 40;
        const double v = from + 0.25 * (i < 20 ? i : 40 - i);
        s->setSliderPosition(int(std::lround(v * CtrlFineSlider::kSteps)));
        e.session.painter.repaint(false);
        QPainter p(&screen);
        e.host.render(p, QRectF());
        p.end();
        benchmark::DoNotOptimize(screen.constBits());
    }
    s->setSliderDown(false);
}

// The padding changes the frame's size: the canvas is refitted and the background drawn anew each step.
void BM_PaddingSliderStepToFrame(benchmark::State& state) {
    drag(state, editor().panel->sliderPadding, 8);
}
BENCHMARK(BM_PaddingSliderStepToFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ShadowSliderStepToFrame(benchmark::State& state) {
    drag(state, editor().panel->sliderShadow, 5);
}
BENCHMARK(BM_ShadowSliderStepToFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
