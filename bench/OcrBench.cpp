// Text recognition of a full-HD screenshot with 40 lines of 14 px text: the program's engine (kept loaded,
// bands of lines read in parallel, one engine a thread, OpenMP off) against the tesseract command line on
// the same image, in the same run, each with the share of characters it got right. The lines either one
// got wrong go to stderr.
#include "analysis/PixelMagicOcr.h"

#include <QElapsedTimer>
#include <QFont>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QStringList truthLines() {
    static const char* words[] = {"account", "invoice", "status",   "window", "screenshot",
                                  "folder",  "upload",  "settings", "review", "monday",
                                  "total",   "balance", "export",   "preview"};
    QStringList lines;
    for (int i = 0; i < 40; ++i) {
        QString line = QString("%1. ").arg(i + 1);
        for (int w = 0; w < 9; ++w)
            line += QString(words[(i * 5 + w * 3) % 14]) +
                    (w % 3 == 2 ? QString(" %1 ").arg(i * 7919 % 1000 + w) : QString(" "));
        lines << line.trimmed();
    }
    return lines;
}

QImage page(const QStringList& lines) {
    QImage img(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(250, 250, 248));
    QPainter p(&img);
    QFont f("DejaVu Sans");
    f.setPixelSize(14);
    p.setFont(f);
    p.setPen(QColor(30, 30, 30));
    for (int i = 0; i < lines.size(); ++i)
        p.drawText(40, 40 + i * 25, lines[i]);
    return img;
}

// Lines trimmed, blank ones dropped, joined by line feeds.
QString normalised(const QString& text) {
    QStringList out;
    for (const QString& l : text.split('\n')) {
        const QString t = l.simplified();
        if (!t.isEmpty()) out << t;
    }
    return out.join('\n');
}

// 1 - edit distance / length of the truth.
double charactersRight(const QString& got, const QString& truth) {
    const qsizetype n = got.size(), m = truth.size();
    std::vector<qsizetype> prev(m + 1), cur(m + 1);
    for (qsizetype j = 0; j <= m; ++j)
        prev[j] = j;
    for (qsizetype i = 1; i <= n; ++i) {
        cur[0] = i;
        for (qsizetype j = 1; j <= m; ++j)
            cur[j] =
                std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (got[i - 1] == truth[j - 1] ? 0 : 1)});
        std::swap(prev, cur);
    }
    return std::max(0.0, 1.0 - double(prev[m]) / double(m));
}

void printWrongLines(const char* who, const QString& got, const QStringList& truth) {
    const QStringList lines = got.split('\n');
    for (const QString& l : lines)
        if (!truth.contains(l)) fprintf(stderr, "%s read, not drawn: %s\n", who, qPrintable(l));
    for (const QString& l : truth)
        if (!lines.contains(l)) fprintf(stderr, "%s drawn, not read: %s\n", who, qPrintable(l));
}

void BM_Recognition1080pAgainstCommandLine(benchmark::State& state) {
    const QStringList lines = truthLines();
    const QString truth = lines.join('\n');
    const QImage img = page(lines);
    QTemporaryDir dir;
    const QString file = dir.filePath("page.png");
    img.save(file);
    QString ours, theirs;
    PixelMagicOcr::ocr(
        img, false, [&](const QString& t) { ours = t; }, 1); // loads the engines
    // The command line as it comes, and with one OpenMP thread: on a busy machine its own threads fight
    // the other programs for the cores, which slows it far more than the engine, so the second figure
    // is the fairer one there.
    const auto commandLine = [&](bool oneThread) {
        QElapsedTimer t;
        t.start();
        QProcess cli;
        if (oneThread) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("OMP_THREAD_LIMIT", "1");
            cli.setProcessEnvironment(env);
        }
        cli.start("tesseract", {file, "stdout", "-l", "eng"});
        cli.waitForFinished(120000);
        theirs = QString::fromUtf8(cli.readAllStandardOutput());
        return t.nsecsElapsed() / 1e6;
    };
    double oursMs = 0, theirsMs = 0, oneThreadMs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        PixelMagicOcr::ocr(
            img, false, [&](const QString& text) { ours = text; }, 1);
        const double a = t.nsecsElapsed() / 1e6;
        oneThreadMs += commandLine(true);
        theirsMs += commandLine(false);
        oursMs += a;
        state.SetIterationTime(a / 1000);
    }
    const double runs = double(state.iterations());
    state.counters["engine_ms"] = oursMs / runs;
    state.counters["cli_ms"] = theirsMs / runs;
    state.counters["speedup"] = theirsMs / oursMs;
    state.counters["cli_1thread_ms"] = oneThreadMs / runs;
    state.counters["speedup_1thread"] = oneThreadMs / oursMs;
    state.counters["engine_chars_right_pct"] = 100 * charactersRight(normalised(ours), truth);
    state.counters["cli_chars_right_pct"] = 100 * charactersRight(normalised(theirs), truth);
    printWrongLines("engine", normalised(ours), lines);
    printWrongLines("command line", normalised(theirs), lines);
}
BENCHMARK(BM_Recognition1080pAgainstCommandLine)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

} // namespace
