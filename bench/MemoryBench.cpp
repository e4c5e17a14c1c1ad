// The program's memory over 50 capture-and-save cycles: each cycle takes a full-screen capture through the
// capture session, loads it into the hub's editor window as a capture is loaded, paints it, saves it into
// a folder as the save button does, and closes the editor. Not a timing: the counters are MiB of VmRSS
// (resident now) and VmHWM (the peak; reset before each cycle through /proc/self/clear_refs, so each
// cycle's peak stands alone): idle before the first capture, after the first cycle and after the last;
// the editor open with the capture (before the save), and the peak of the save alone.
// Needs an X server (QT_QPA_PLATFORM=xcb, GLIMRA_PLATFORM=x11) at the screen size to measure;
// bench/run-x11-benches.sh runs it at 1920x1080 and 3840x2160. With GLIMRA_BENCH_SMAPS set to a folder,
// /proc/self/smaps is kept there with the editor open in each cycle (smaps.open.N), to see what holds it.
#include "BenchSmoke.h"
#include "app/App.h"
#include "app/AppLogic.h"
#include "app/CaptureCommands.h"
#include "app/HubParts.h"
#include "app/ToolIcons.h"
#include "capture/CaptureSession.h"
#include "document/Document.h"
#include "editor/MainWindowController.h"
#include "export/Exporter.h"
#include "platform/WindowServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

namespace {

// The application as the program makes it, kept for the run.
App& benchApp() {
    static App* app = new App;
    return *app;
}

// A field of /proc/self/status in MiB.
double statusMiB(const char* field) {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').first().toDouble() / 1024;
    return -1;
}

void resetPeak() {
    QFile f("/proc/self/clear_refs");
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

void turnEventLoop(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
}

void BM_CaptureAndSaveCycles(benchmark::State& state) {
    if (QGuiApplication::platformName() != "xcb" || !WindowServer::available()) {
        state.SkipWithError("needs an X server (QT_QPA_PLATFORM=xcb)");
        return;
    }
    QTemporaryDir folder(QDir::homePath() + "/.glimra-memory-bench-XXXXXX");
    MainWindowController* editor = [] {
        ToolIcons::registerAll();
        return benchApp().logic().createMainWindow();
    }();
    benchApp().capture().prepareCaptures();
    turnEventLoop(1500);
    const double idleRss = statusMiB("VmRSS:");
    CaptureSession session(benchApp().parts().lastCapture());
    const int cycles = int(state.range(0));
    double rss1 = 0, hwm1 = 0, rssN = 0, hwmN = 0, hwmMax = 0, openRss1 = 0, openRssMax = 0, savePeakMax = 0;
    for (auto _ : state) {
        for (int i = 1; i <= cycles; ++i) {
            resetPeak();
            QImage image;
            QEventLoop loop;
            QObject::connect(&session, &CaptureSession::finished, &loop, [&](const CaptureOutcome& outcome) {
                image = outcome.screenshot.image;
                loop.quit();
            });
            session.start({CaptureKind::fullscreen, WindowBackgroundMode::transparent});
            loop.exec();
            if (image.isNull() || !benchApp().capture().loadImage(image, false)) {
                state.SkipWithError("the capture did not reach the editor");
                return;
            }
            image = QImage();
            editor->show();
            turnEventLoop(250); // painted, and the pixel buffer for analysis made
            const double openRss = statusMiB("VmRSS:");
            openRssMax = std::max(openRssMax, openRss);
            if (i == 1) openRss1 = openRss;
            if (const QString dump = qEnvironmentVariable("GLIMRA_BENCH_SMAPS"); !dump.isEmpty()) {
                QFile in("/proc/self/smaps"), out(QStringLiteral("%1/smaps.open.%2").arg(dump).arg(i));
                if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly)) out.write(in.readAll());
            }
            // The save's own peak, from what the open editor holds; the cycle's peak keeps what came before.
            const double openPeak = statusMiB("VmHWM:");
            resetPeak();
            const SaveResult saved = Exporter::saveToFolder(benchApp().logic().document(), folder.path());
            const double savePeak = statusMiB("VmHWM:");
            savePeakMax = std::max(savePeakMax, savePeak);
            if (!saved) {
                state.SkipWithError("the save failed");
                return;
            }
            editor->close();
            // What a closed editor lets go is let go (its window's buffer once a quick next capture is past).
            turnEventLoop(benchSmoke(MainWindowController::releaseStoreAfterMs, 0) + 1200);
            const double rss = statusMiB("VmRSS:"), hwm = std::max(openPeak, statusMiB("VmHWM:"));
            hwmMax = std::max(hwmMax, hwm);
            if (i == 1) {
                rss1 = rss;
                hwm1 = hwm;
            }
            rssN = rss;
            hwmN = hwm;
            for (const QString& f : QDir(folder.path()).entryList(QDir::Files))
                QFile::remove(folder.filePath(f));
        }
    }
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    state.counters["width"] = screen.width();
    state.counters["height"] = screen.height();
    state.counters["idle_rss_MiB"] = idleRss;
    state.counters["open_rss_1_MiB"] = openRss1;
    state.counters["open_rss_max_MiB"] = openRssMax;
    state.counters["save_peak_max_MiB"] = savePeakMax;
    state.counters["rss_1_MiB"] = rss1;
    state.counters["peak_1_MiB"] = hwm1;
    state.counters["rss_last_MiB"] = rssN;
    state.counters["peak_last_MiB"] = hwmN;
    state.counters["peak_max_MiB"] = hwmMax;
}
BENCHMARK(BM_CaptureAndSaveCycles)->Arg(benchSmoke(50, 2))->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
