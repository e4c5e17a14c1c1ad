// The library with 10,000 screenshots of about 2 KB of recognised text each: a search over all of them,
// and the load of their sealed record file into the index.
#include "core/Settings.h"
#include "library/DataLayer.h"
#include "library/ScreenLib.h"

#include "BenchSmoke.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

const int kRecords = benchSmoke(10000, 200);

// Text the way recognition gives it: words of a screenful of mail, code and web pages, in lines.
QString ocrText(QRandomGenerator& rng) {
    static const QStringList words = {
        "the",           "Invoice",  "total",     "return",  "const",     "https://example.com/account",
        "Settings",      "Profile",  "Download",  "2024-03", "error:",    "function",
        "Meeting notes", "Thursday", "password",  "Reply",   "Forward",   "Inbox",
        "€12.50",        "Straße",   "déjà vu",   "QString", "std::move", "#include",
        "Cancel",        "OK",       "Subscribe", "Terms",   "privacy",   "deadline",
        "budget",        "report",   "draft",     "commit",  "branch"};
    QString text;
    text.reserve(2100);
    int inLine = 0;
    while (text.size() < 2000) {
        text += words[rng.bounded(words.size())];
        text += ++inLine % 9 == 0 ? u'\n' : u' ';
    }
    return text;
}

// A library folder with its sealed record file, the library switched on while it lives.
struct Library {
    Library() {
        wasEnabled = Settings::shared().libEnabled();
        Settings::shared().setLibEnabled(true);
        DataLayer store(dir.path(), Settings::shared().libKeyString(), Settings::shared().libKeySalt());
        QRandomGenerator rng(7);
        QString text;
        for (int i = 0; i < kRecords; ++i) {
            const LibraryRecord record = {{"filename", QString("Screenshot %1.png").arg(i)},
                                          {"ts", QString::number(1700000000 + i * 60)},
                                          {"width", "1920"},
                                          {"height", "1080"},
                                          {"colors", "#E01010,#1010E0,#10E010"},
                                          {"basecolor", "#404448"},
                                          {"mode", "interactive"},
                                          {"ocr", ocrText(rng)}};
            text += *store.encodeRec(record);
        }
        store.write(text, false);
    }
    ~Library() { Settings::shared().setLibEnabled(wasEnabled); }
    std::unique_ptr<ScreenLib> load() const {
        auto lib = std::make_unique<ScreenLib>(dir.path(), Settings::shared());
        lib->load();
        const QDeadlineTimer deadline(60000);
        while (!lib->loaded() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        return lib;
    }
    QTemporaryDir dir;
    bool wasEnabled = false;
};

void BM_Search(benchmark::State& state) {
    Library library;
    auto lib = library.load();
    lib->search("warm"); // the first search folds every text once
    // Two words in a row, as a user types them; and words in no record.
    const QString query = state.range(0) ? "invoice total" : "no such words here";
    qsizetype found = 0;
    for (auto _ : state) found = lib->search(query).size();
    state.counters["records"] = kRecords;
    state.counters["found"] = double(found);
}
BENCHMARK(BM_Search)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_LoadSealedFile(benchmark::State& state) {
    Library library;
    for (auto _ : state)
        benchmark::DoNotOptimize(library.load());
    state.counters["records"] = kRecords;
}
BENCHMARK(BM_LoadSealedFile)->Unit(benchmark::kMillisecond);

} // namespace
