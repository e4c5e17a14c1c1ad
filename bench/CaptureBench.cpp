// Screen capture speed: one 1920x1080 screen from the X server into a QImage, and the whole repeat-area
// path (capture tool started with -R, PNG file, image in memory). Needs an X server; run it under
// Xvfb :N -screen 0 1920x1080x24 with DISPLAY set.
#include "capture/CaptureSession.h"
#include "capture/Capturer.h"
#include "platform/WindowServer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <benchmark/benchmark.h>

namespace {

std::optional<QRect> benchScreen(benchmark::State& state) {
    if (!WindowServer::available()) {
        state.SkipWithError("no X display (set DISPLAY)");
        return std::nullopt;
    }
    const auto screen = WindowServer::mainScreen();
    if (!screen) {
        state.SkipWithError("no screen");
        return std::nullopt;
    }
    return screen->frame.intersected(QRect(0, 0, 1920, 1080));
}

void BM_GrabScreen(benchmark::State& state) {
    const auto rect = benchScreen(state);
    if (!rect) return;
    for (auto _ : state) {
        QImage image = WindowServer::grabRect(*rect);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(QStringLiteral("%1x%2").arg(rect->width()).arg(rect->height()).toStdString());
}
BENCHMARK(BM_GrabScreen)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly(true);

void BM_RepeatAreaThroughTool(benchmark::State& state) {
    const auto rect = benchScreen(state);
    if (!rect) return;
    if (qEnvironmentVariableIsEmpty("GLIMRA_SCREENCAPTURE"))
        qputenv("GLIMRA_SCREENCAPTURE",
                (QCoreApplication::applicationDirPath() + "/../glimra-screencapture").toUtf8());
    if (!QFileInfo(Capturer::toolPath()).isExecutable()) {
        state.SkipWithError("glimra-screencapture not built");
        return;
    }
    CaptureSession session;
    for (auto _ : state) {
        Capturer::lastArea = QRectF(*rect);
        QImage image;
        QEventLoop loop;
        QObject::connect(&session, &CaptureSession::finished, &loop, [&](const CaptureOutcome& outcome) {
            image = outcome.screenshot.image;
            loop.quit();
        });
        session.start({CaptureKind::repeatArea, WindowBackgroundMode::transparent, true});
        loop.exec();
        if (image.isNull()) {
            state.SkipWithError("the tool gave no image");
            return;
        }
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_RepeatAreaThroughTool)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

} // namespace
