// The preferences window: from asking for it to its first painted frame. The first opening makes the
// window with its four panes (each iteration makes a new one, as the first opening of a run does); a later
// opening shows the window that is kept. Offscreen the frame is painted into an image.
#include "app/App.h"
#include "app/AppPrefHost.h"
#include "app/HotkeyManager.h"
#include "platform/Hotkeys.h"
#include "platform/TextRecognizer.h"
#include "preferences/PrefWindowController.h"

#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

App& app() {
    static App* a = new App();
    return *a;
}

void paintFirstFrame(QWidget& w) {
    QApplication::sendPostedEvents();
    QImage frame(w.size() * w.devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(w.devicePixelRatioF());
    w.render(&frame);
    benchmark::DoNotOptimize(frame.constBits());
}

void BM_FirstOpenToFirstFrame(benchmark::State& state) {
    AppPrefHost host(app());
    for (auto _ : state) {
        auto prefs = std::make_unique<PrefWindowController>(PrefWindowController::Needs{
            host, Hotkeys::shared(), HotkeyName::all(), TextRecognizer::installedLanguages()});
        prefs->show();
        paintFirstFrame(*prefs);
        state.PauseTiming();
        prefs.reset();
        QApplication::sendPostedEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstOpenToFirstFrame)->Unit(benchmark::kMillisecond);

void BM_ReopenToFirstFrame(benchmark::State& state) {
    PrefWindowController& prefs = app().preferences();
    for (auto _ : state) {
        prefs.show();
        paintFirstFrame(prefs);
        state.PauseTiming();
        prefs.hide();
        QApplication::sendPostedEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReopenToFirstFrame)->Unit(benchmark::kMillisecond);

} // namespace
