// The library window over 10,000 records: from a click that shows it to its first painted frame with the
// gallery filled (and the same from making the window, which loads the library again), and from a typed
// search to the grid painted with the results.
#include "core/Settings.h"
#include "library/DataLayer.h"
#include "library/GalleryCollectionView.h"
#include "library/GalleryDelegate.h"
#include "library/IndexMachine.h"
#include "library/LibViewController.h"
#include "library/LibraryShell.h"
#include "library/ScreenLib.h"
#include "library/ThumbnailCache.h"
#include "platform/Dispatch.h"

#include "BenchSmoke.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QDeadlineTimer>
#include <QMenu>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

const int kRecords = benchSmoke(10000, 200);

class BenchShell : public LibraryShell {
public:
    ScreenLib* screenLib() override { return lib.get(); }
    IndexMachine* indexMachine() override { return indexer.get(); }
    ThumbnailCache& thumbnailCache() override { return thumbnails; }
    void selectDefaultFolder(std::function<void(const QUrl&)>) override {}
    void openPreferences() override {}
    void showLibraryPopover() override {}
    QMenu* makeSecondaryMenu() override { return new QMenu(); }

    std::unique_ptr<ScreenLib> lib;
    std::unique_ptr<IndexMachine> indexer;
    ThumbnailCache thumbnails;
};

void spinUntil(const std::function<bool()>& done) {
    const QDeadlineTimer deadline(60000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A loaded library of kRecords records (every tenth mentions an invoice) with the window's settings on.
struct Library {
    Library() {
        Settings& s = Settings::shared();
        wasEnabled = s.libEnabled();
        wasFolder = s.defaultFolderURL();
        s.setLibEnabled(true);
        s.setDefaultFolderURL(QUrl::fromLocalFile(dir.path()));
        DataLayer store(dir.path(), s.libKeyString(), s.libKeySalt());
        // The files are there (a rescan marks records without one as gone): one small picture each.
        QByteArray png;
        {
            QImage img(48, 32, QImage::Format_RGB32);
            img.fill(QColor(60, 90, 160));
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            img.save(&buffer, "PNG");
        }
        QString text;
        for (int i = 0; i < kRecords; ++i) {
            const LibraryRecord record = {
                {"filename", QString("Screenshot %1.png").arg(i)},
                {"ts", QString::number(1700000000 + i * 60)},
                {"width", QString::number(48 + (i % 7) * 4)},
                {"height", "32"},
                {"colors", "#E01010,#1010E0"},
                {"basecolor", "#404448"},
                {"ocr", i % 10 == 0 ? "Invoice total due Thursday" : "meeting notes draft report"}};
            text += *store.encodeRec(record);
            QFile file(dir.filePath(record.value("filename")));
            if (file.open(QIODevice::WriteOnly)) file.write(png);
        }
        store.write(text, false);
        shell.lib = std::make_unique<ScreenLib>(dir.path(), s);
        shell.indexer = std::make_unique<IndexMachine>(*shell.lib, s);
        shell.lib->load();
        spinUntil([&] { return shell.lib->loaded(); });
    }
    ~Library() {
        spinUntil([] { return Dispatch::backgroundIdle(); });
        shell.indexer.reset();
        shell.lib.reset();
        Settings::shared().setLibEnabled(wasEnabled);
        Settings::shared().setDefaultFolderURL(wasFolder);
    }
    // Waits for the load and rescan a window starts when it attaches.
    void settle(LibViewController& window) {
        spinUntil([&] {
            return !window.isLoading && !shell.indexer->scanInProgress() && Dispatch::backgroundIdle();
        });
        QCoreApplication::processEvents();
    }
    QTemporaryDir dir;
    BenchShell shell;
    bool wasEnabled = false;
    std::optional<QUrl> wasFolder;
};

// The popover the tray makes, with the window as its content.
std::unique_ptr<QWidget> popoverWith(BenchShell& shell, LibViewController*& window) {
    auto popover = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
    auto* layout = new QVBoxLayout(popover.get());
    layout->setContentsMargins(0, 0, 0, 0);
    window = new LibViewController(shell, nullptr, popover.get());
    window->popover = popover.get();
    layout->addWidget(window);
    return popover;
}

// The user's open: the tray made the window at launch; a click shows it and it paints the full gallery.
void BM_OpenToFirstPaintedGallery(benchmark::State& state) {
    Library library;
    LibViewController* window = nullptr;
    auto popover = popoverWith(library.shell, window);
    library.settle(*window);
    for (auto _ : state) {
        popover->show();
        benchmark::DoNotOptimize(popover->grab());
        state.PauseTiming();
        popover->hide();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["records"] = kRecords;
    state.counters["shown"] = double(window->gallery->records().size());
}
BENCHMARK(BM_OpenToFirstPaintedGallery)->Unit(benchmark::kMillisecond);

// The window made (as the tray does at launch): it attaches, loads the library again and paints the grid
// once the records are in.
void BM_BuildToFirstPaintedGallery(benchmark::State& state) {
    Library library;
    qsizetype shown = 0;
    for (auto _ : state) {
        LibViewController* window = nullptr;
        auto popover = popoverWith(library.shell, window);
        popover->show();
        spinUntil([&] { return window->cvGallery->isVisible(); });
        benchmark::DoNotOptimize(popover->grab());
        state.PauseTiming();
        shown = window->gallery->records().size();
        library.settle(*window);
        popover.reset();
        state.ResumeTiming();
    }
    state.counters["records"] = kRecords;
    state.counters["shown"] = double(shown);
}
BENCHMARK(BM_BuildToFirstPaintedGallery)->Unit(benchmark::kMillisecond);

void BM_TypedSearchToPaintedGrid(benchmark::State& state) {
    Library library;
    LibViewController* window = nullptr;
    auto popover = popoverWith(library.shell, window);
    popover->show();
    library.settle(*window);
    int shown = 0;
    QObject::connect(window, &LibViewController::recordsShown, window, [&](int n) { shown = n; });
    bool flip = false;
    for (auto _ : state) {
        // Two searches in turn, so that each one changes the grid.
        flip = !flip;
        shown = -1;
        window->search(flip ? "invoice" : "draft");
        spinUntil([&] { return shown >= 0; });
        benchmark::DoNotOptimize(window->cvGallery->grab());
    }
    state.counters["records"] = kRecords;
    state.counters["found"] = double(shown);
    library.settle(*window);
}
BENCHMARK(BM_TypedSearchToPaintedGrid)->Unit(benchmark::kMillisecond);

} // namespace
