// Indexing one full-HD screenshot into the library as a run does: decode, text recognition, domains,
// dominant and mean colours, capture date, and the merge into the index. Reports the time per screenshot
// and the share recognition takes (recognition timed again on its own, outside the iteration time).
#include "core/Settings.h"
#include "library/IndexMachine.h"
#include "library/LibraryAnalysis.h"
#include "library/ScreenLib.h"

#include "BenchSmoke.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFont>
#include <QPainter>
#include <QTemporaryDir>
#include <QUrl>
#include <benchmark/benchmark.h>

namespace {

// A window-like screenshot: a title bar, a side bar and 36 lines of 14 px text with addresses in them.
QImage screenshot() {
    QImage img(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(250, 250, 248));
    QPainter p(&img);
    p.fillRect(0, 0, 1920, 48, QColor(52, 101, 164));
    p.fillRect(0, 48, 320, 1032, QColor(236, 238, 242));
    QFont f("DejaVu Sans");
    f.setPixelSize(14);
    p.setFont(f);
    p.setPen(QColor(30, 30, 30));
    static const char* words[] = {"account", "invoice", "status", "window",  "folder",
                                  "upload",  "review",  "total",  "balance", "export"};
    for (int i = 0; i < 36; ++i) {
        QString line = QString("%1. ").arg(i + 1);
        for (int w = 0; w < 10; ++w)
            line += QString(words[(i * 3 + w * 7) % 10]) + ' ';
        if (i % 6 == 0) line += QString("see docs%1.example.com/page").arg(i);
        p.drawText(360, 90 + i * 26, line);
    }
    return img;
}

void BM_IndexScreenshot1080p(benchmark::State& state) {
    QTemporaryDir dir;
    Settings& settings = Settings::shared();
    settings.setLibEnabled(true);
    settings.setDefaultFolderURL(QUrl::fromLocalFile(dir.path()));
    const QString file = dir.filePath("SCR-20240115-jprk.png");
    const QImage shot = screenshot();
    shot.save(file);
    ScreenLib lib(dir.path(), settings);
    IndexMachine indexer(lib, settings);
    lib.load();
    const QDeadlineTimer deadline(30000);
    while (!lib.loaded() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!lib.loaded()) {
        state.SkipWithError("the library did not load");
        return;
    }
    LibraryAnalysis::recognizeTextSync(shot); // loads the recognition engines
    lib.beginRun();
    double indexMs = 0, ocrMs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        indexer.indexFile(file, {{"mode", "file"}});
        const double ms = t.nsecsElapsed() / 1e6;
        state.SetIterationTime(ms / 1000);
        indexMs += ms;
        t.restart();
        benchmark::DoNotOptimize(LibraryAnalysis::recognizeTextSync(shot));
        ocrMs += t.nsecsElapsed() / 1e6;
    }
    lib.endRun();
    // What was read, as a check on the figures: six addresses are drawn.
    if (const GrabPtr rec = lib.record("SCR-20240115-jprk.png")) {
        const auto lock = lib.lockRecords();
        state.counters["domains_found"] = double(rec->content.value("domains").split('\n', Qt::SkipEmptyParts).size());
    }
    const double runs = double(state.iterations());
    state.counters["index_ms"] = indexMs / runs;
    state.counters["ocr_ms"] = ocrMs / runs;
    state.counters["ocr_share_pct"] = 100 * ocrMs / indexMs;
    state.counters["shots_per_min"] = 60000 / (indexMs / runs);
}
BENCHMARK(BM_IndexScreenshot1080p)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(benchSmoke(8, 1));

} // namespace
