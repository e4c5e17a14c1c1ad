// The folder indexer on a real folder of generated files: which files a scan queues, the run with its
// progress and its end, stopping between files, and the scans and runs it refuses.
#include "IndexerFixture.h"

#include "platform/Xattr.h"

#include <QFileInfo>

#include <algorithm>

using namespace indexertest;

TEST_F(IndexMachineTest, AScanIndexesExactlyTheScreenshotsWithProgressToTheEnd) {
    // Twenty by name, twenty by the screen-capture attribute, twenty neither; and a few that are no images.
    QStringList expected;
    for (int i = 0; i < 20; ++i) {
        const QString shot = QString("Screenshot %1.png").arg(i, 2, 10, QChar('0'));
        write(shot, plain(QColor(200, 30 + i, 40)));
        expected << shot;
        const QString marked = QString("marked %1.png").arg(i, 2, 10, QChar('0'));
        const QString path = write(marked, plain(QColor(30, 200, 40 + i)));
        ASSERT_TRUE(Xattr::set(path, "com.apple.metadata:kMDItemIsScreenCapture", "1"))
            << "this folder's file system keeps no user attributes";
        expected << marked;
        write(QString("photo %1.png").arg(i, 2, 10, QChar('0')), plain(QColor(30, 40, 200 + i % 50)));
    }
    write("SCREENSHOT 99.PNG", plain(Qt::yellow)); // the extension in any case
    expected << "SCREENSHOT 99.PNG";
    for (const char* other : {"Screenshot notes.png.txt", "Screenshot anim.gif"}) {
        QFile f(dir.filePath(other));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        plain(Qt::red).save(&f, "PNG");
    }
    expected.sort();
    openLibrary();

    machine().scan(true);
    EXPECT_TRUE(machine().scanInProgress() || machine().indexInProgress());
    ASSERT_TRUE(runEnded());
    EXPECT_EQ(recordNames(), expected);

    // One report per file, counting up to the total; then the end.
    ASSERT_EQ(statuses.size(), size_t(expected.size() + 1));
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(statuses[i], Status(i + 1, expected.size(), "", false)) << "report " << i;
    EXPECT_EQ(statuses.back(), Status(expected.size(), 0, "", false));
    EXPECT_EQ(machine().availableFiles(), 63);

    // Everything is complete now: a rescan offers nothing and changes nothing.
    std::optional<std::pair<qint64, bool>> ready;
    machine().scan(false, [&](qint64 queued, bool changed) { ready = {queued, changed}; });
    ASSERT_TRUE(WaitFor::condition([&] { return ready.has_value(); }, "the rescan's answer"));
    EXPECT_EQ(*ready, std::make_pair(qint64(0), false));

    // The records are on disk: a new library over the folder reads them back.
    closeLibrary();
    openLibrary();
    EXPECT_EQ(recordNames(), expected);
}

TEST_F(IndexMachineTest, TheQueueTakesTheGreatestNamesUpToTheLibraryLimit) {
    for (int i = 0; i < 12; ++i)
        write(QString("SCR-202401%1-jprk.png").arg(10 + i), plain(Qt::red));
    Settings::shared().setLibLimit(5);
    openLibrary();
    std::optional<qint64> queued;
    machine().scan(false, [&](qint64 n, bool) { queued = n; });
    ASSERT_TRUE(WaitFor::condition([&] { return queued.has_value(); }, "the scan's answer"));
    EXPECT_EQ(*queued, 5);
    QStringList names;
    for (const QString& f : machine().filesQueue())
        names << QFileInfo(f).fileName();
    EXPECT_EQ(names, (QStringList{"SCR-20240121-jprk.png", "SCR-20240120-jprk.png", "SCR-20240119-jprk.png",
                                  "SCR-20240118-jprk.png", "SCR-20240117-jprk.png"}));
}

TEST_F(IndexMachineTest, AStopEndsTheRunAfterTheFileInHand) {
    for (int i = 0; i < 20; ++i)
        write(QString("Screenshot %1.png").arg(i, 2, 10, QChar('0')), plain(Qt::red));
    openLibrary();
    // The stop is pressed while the fifth file is being indexed.
    std::atomic<int> dated{0};
    machine().setCreationTimeSource([&](const QString&) {
        if (++dated == 5) machine().requestStop();
        return std::optional<qint64>();
    });
    machine().scan(true);
    ASSERT_TRUE(runEnded());
    EXPECT_EQ(statuses.back(), Status(5, 0, "", true));
    EXPECT_EQ(recordNames().size(), 5);
    EXPECT_TRUE(machine().filesQueue().isEmpty());

    // The rest waits for the next scan.
    std::optional<qint64> queued;
    machine().scan(false, [&](qint64 n, bool) { queued = n; });
    ASSERT_TRUE(WaitFor::condition([&] { return queued.has_value(); }, "the rescan's answer"));
    EXPECT_EQ(*queued, 15);
}

TEST_F(IndexMachineTest, AStopWhileTheScanPreparesTheRunIsKept) {
    for (int i = 0; i < 10; ++i)
        write(QString("Screenshot %1.png").arg(i), plain(Qt::red));
    openLibrary();
    {
        // The records held, the scan cannot get past its first file: it is surely still preparing when the
        // window's stop button is pressed.
        const auto held = lib->lockRecords();
        machine().scan(true);
        machine().requestStop();
    }
    ASSERT_TRUE(runEnded());
    EXPECT_EQ(statuses.back(), Status(0, 0, "", true));
    EXPECT_TRUE(recordNames().isEmpty());
}

TEST_F(IndexMachineTest, AScanThatCannotStartClearsItsMarkAndReportsNoRun) {
    write("Screenshot 1.png", plain(Qt::red));
    // Not loaded yet.
    makeLibrary();
    machine().setStatusUpdate([this](qint64 p, qint64 t, const QString& eta, bool canceled) {
        statuses.emplace_back(p, t, eta, canceled);
    });
    machine().scan(true);
    EXPECT_FALSE(machine().indexInitiated());
    EXPECT_FALSE(machine().scanInProgress());
    ASSERT_TRUE(WaitFor::condition([&] { return statuses.size() == 1; }, "the report that no run comes"));
    EXPECT_EQ(statuses.back(), Status(0, 0, "", false));

    // Loaded, but the folder is gone.
    lib->load();
    ASSERT_TRUE(WaitFor::condition([&] { return lib->loaded(); }, "the library to load"));
    Settings::shared().setDefaultFolderURL(std::nullopt);
    machine().scan(true);
    EXPECT_FALSE(machine().indexInitiated());
    EXPECT_FALSE(machine().scanInProgress());
    ASSERT_TRUE(WaitFor::condition([&] { return statuses.size() == 2; }, "the report that no run comes"));
    EXPECT_EQ(statuses.back(), Status(0, 0, "", false));
}

TEST_F(IndexMachineTest, OfTwoScansAskedForAtOnceTheSecondIsRefused) {
    for (int i = 0; i < 3; ++i)
        write(QString("Screenshot %1.png").arg(i), plain(Qt::red));
    openLibrary();
    const auto refused = std::make_pair(qint64(0), false), ran = std::make_pair(qint64(3), false);
    // A scan of three names can end on its worker before the second call is made (the GUI thread may be
    // put aside between the two on a loaded machine); then both run, and the pair is asked for again.
    bool seen = false;
    for (int attempt = 0; attempt < 5 && !seen; ++attempt) {
        std::vector<std::pair<qint64, bool>> answers;
        machine().scan(false, [&](qint64 n, bool changed) { answers.emplace_back(n, changed); });
        machine().scan(false, [&](qint64 n, bool changed) { answers.emplace_back(n, changed); });
        ASSERT_TRUE(WaitFor::condition([&] { return answers.size() == 2 && idle(); }, "both answers"));
        // Both answers come through the event queue, so the scan that ran may answer before the refusal.
        std::sort(answers.begin(), answers.end());
        if (answers[0] == ran && answers[1] == ran) continue;
        EXPECT_EQ(answers[0], refused);
        EXPECT_EQ(answers[1], ran);
        seen = true;
    }
    EXPECT_TRUE(seen) << "the first scan ended before the second was asked for, five times";
}

TEST(IndexMachine, TheTimeLeftReadsInMinutesSecondsOrHours) {
    const struct {
        qint64 processed, queued, elapsed;
        const char* eta;
    } cases[] = {
        {50, 100, 100, ""},      // too early for an estimate
        {51, 100, 102, "2m"},    // 98 s
        {90, 100, 90, "10s"},    // 10 s, near the end
        {60, 1000, 600, "3h"},   // 9400 s → 9360 → 9300
        {51, 100, 10, "1m"},     // under two minutes reads as one
        {51, 100, 0, ""},        // nothing left to wait for
        {100, 100, 50, ""},
        {60, 200, 270, "10m"},   // 630 s: the nearest even number of minutes
        {60, 200, 1000, "40m"},  // 2333 s → 2280 → 2400: a multiple of five minutes
        {60, 200, 1800, "1h"},   // 4200 s
        {51, 6000, 100, ""},     // under 1 %: too little done
    };
    for (const auto& c : cases)
        EXPECT_EQ(IndexMachine::etaText(c.processed, c.queued, c.elapsed), c.eta)
            << c.processed << "/" << c.queued << " after " << c.elapsed << " s";
}
