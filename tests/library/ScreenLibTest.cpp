// The index over a folder: loading, duplicates, counts, merges, synchronisation with the folder, runs.
#include "LibraryFixture.h"

#include <QSignalSpy>
#include <QThread>

#include <atomic>

// Follows a library through its life over one folder: load, add, merge, synchronise, save. Each
// test looks at two sides, the records in memory through names and record, and the record file
// through a fresh read or its raw lines. The count of saved signals tells a full rewrite from an
// appended line, so the tests also hold down how often the file is written. Loading runs in the
// background, so its result is awaited before anything is checked.
TEST_F(LibraryTest, LoadsInTheBackgroundDropsCaseDuplicatesOnceAndSortsByTime) {
    writeRecords({rec("Shot.PNG", 50, {{"ocr", "first"}}), rec("b.png", 10),
                  rec("shot.png", 30, {{"ocr", "second"}}), rec("c.png", 20)});
    ScreenLib lib(dir.path(), Settings::shared());
    std::atomic<bool> offGuiThread = false;
    // The direct connection runs the lambda on the thread that emits the signal. A queued one
    // would run it on the GUI thread and always give false. The flag is atomic because another
    // thread writes it.
    QObject::connect(
        &lib, &ScreenLib::loadingRecords, &lib,
        [&] { offGuiThread = QThread::currentThread() != qApp->thread(); }, Qt::DirectConnection);
    QSignalSpy saves(&lib, &ScreenLib::saved);
    QSignalSpy finished(&lib, &ScreenLib::loadFinished);
    lib.load();
    ASSERT_TRUE(spinUntil([&] { return lib.loaded(); }, 10000)) << "the library did not load";
    EXPECT_TRUE(offGuiThread);
    EXPECT_EQ(finished.count(), 1);
    // Of the two names that differ only in case, the one with time 30 is dropped, and the rest are
    // sorted as 10, 20, 50.
    EXPECT_EQ(names(lib), (QStringList{"b.png", "c.png", "Shot.PNG"}));
    EXPECT_EQ(lib.record("SHOT.png")->content.value("ocr"), "first"); // the first line's record stays
    EXPECT_EQ(saves.count(), 1);
    EXPECT_EQ(fileRecords().size(), 3);
}

TEST_F(LibraryTest, ALineThatDoesNotParseLosesNoLaterRecordOnSave) {
    // The middle line is no readable record, and its quote never closes. Reading must go on with
    // the next line, or the save below would lose "b.png" for good.
    writeLines({sealed(rec("a.png", 1)), "{\"filename\":\"broken}", sealed(rec("b.png", 2))});
    auto lib = loadedLibrary();
    EXPECT_EQ(names(*lib), (QStringList{"a.png", "b.png"}));
    lib->save();
    EXPECT_EQ(fileRecords(), (QList<LibraryRecord>{rec("a.png", 1), rec("b.png", 2)}));
}

TEST_F(LibraryTest, RecordsNamedOutsideTheFolderAreIgnored) {
    writeRecords({rec("../escape.png", 1), rec("sub/dir.png", 2), rec("..", 3), rec("ok.png", 4)});
    auto lib = loadedLibrary();
    EXPECT_EQ(names(*lib), QStringList{"ok.png"});
    // The rule for names holds for additions as well as for loading, and the refusal shows in the
    // result.
    EXPECT_FALSE(lib->addOrUpdate(std::make_shared<GrabData>(rec("../../etc/x.png", 5))));
    EXPECT_EQ(names(*lib), QStringList{"ok.png"});
}

TEST_F(LibraryTest, ActiveCountHonoursTheLimit) {
    QList<LibraryRecord> many;
    for (int i = 0; i < 12000; ++i)
        many.append(rec(QString("s%1.png").arg(i), i));
    writeRecords(many);
    auto lib = loadedLibrary();
    // 12000 records are held, but the count stops at the limit of 10000 set by the fixture.
    EXPECT_EQ(lib->activeCount(), 10000);
    // The limit is read when the count is asked for, so no new load is needed.
    Settings::shared().setLibLimit(11999);
    EXPECT_EQ(lib->activeCount(), 11999);

    writeRecords({rec("a.png", 1), rec("b.png", 2), rec("c.png", 3), rec("d.png", 4, {{"gone", "100"}}),
                  rec("e.png", 5, {{"gone", "200"}})});
    lib->load();
    ASSERT_TRUE(spinUntil([&] { return lib->loaded(); }, 10000));
    // Five records less the two marked gone.
    EXPECT_EQ(lib->activeCount(), 3);
}

TEST_F(LibraryTest, NewNamesAppendOneLineAndKnownNamesMergeAndRewrite) {
    writeRecords({rec("a.png", 1, {{"app", "Terminal"}, {"gone", "0"}, {"ocr", "old"}})});
    auto lib = loadedLibrary();
    // The raw bytes are kept so that an untouched line can be told from a rewritten one.
    const QList<QByteArray> before = fileLines();

    ASSERT_TRUE(lib->addOrUpdate(std::make_shared<GrabData>(rec("b.png", 2))));
    const QList<QByteArray> appended = fileLines();
    ASSERT_EQ(appended.size(), 2);
    EXPECT_EQ(appended.first(), before.first()); // not rewritten

    QSignalSpy saves(lib.get(), &ScreenLib::saved);
    // Merging goes field by field: "ocr" is replaced, "width" is added, and "app" and "gone",
    // which the new record lacks, stay.
    ASSERT_TRUE(
        lib->addOrUpdate(std::make_shared<GrabData>(rec("a.png", 1, {{"ocr", "new"}, {"width", "9"}}))));
    EXPECT_EQ(saves.count(), 1);
    EXPECT_NE(fileLines().first(), before.first());
    EXPECT_EQ(fileRecords(),
              (QList<LibraryRecord>{
                  rec("a.png", 1, {{"app", "Terminal"}, {"gone", "0"}, {"ocr", "new"}, {"width", "9"}}),
                  rec("b.png", 2)}));
    EXPECT_EQ(names(*lib), (QStringList{"a.png", "b.png"}));
}

TEST_F(LibraryTest, SwitchedOffTheLibraryKeepsAndWritesNothing) {
    writeRecords({rec("a.png", 1)});
    auto lib = loadedLibrary();
    const QList<QByteArray> before = fileLines();
    // Switched off only after the load, so the records in memory are there to be kept.
    Settings::shared().setLibEnabled(false);
    EXPECT_FALSE(lib->addOrUpdate(std::make_shared<GrabData>(rec("b.png", 2))));
    lib->save();
    EXPECT_EQ(names(*lib), QStringList{"a.png"});
    EXPECT_EQ(fileLines(), before);
}

TEST_F(LibraryTest, SyncMarksGoneFilesBringsThemBackAndDropsThemAfterThirtyDays) {
    // A fixed time is passed to sync, so the 30-day edge, 2592000 seconds, can be met to the
    // second.
    const qint64 now = 1800000000;
    writeRecords({rec("present.png", 1), rec("went.png", 2), rec("back.png", 3, {{"gone", "1700000000"}}),
                  rec("Case.png", 4), rec("month.png", 5, {{"gone", QString::number(now - 2592000)}}),
                  rec("longer.png", 6, {{"gone", QString::number(now - 2592001)}})});
    auto lib = loadedLibrary();
    QSignalSpy saves(lib.get(), &ScreenLib::saved);
    // True, because records were marked gone or brought back. All the changes together make one
    // save.
    EXPECT_TRUE(lib->sync({"present.png", "back.png", "case.png"}, now));
    EXPECT_EQ(saves.count(), 1);
    EXPECT_EQ(lib->record("went.png")->gone(), now);
    EXPECT_EQ(lib->record("back.png")->gone(), 0);
    // A returned file has its mark set to "0"; the field is not removed.
    EXPECT_EQ(lib->record("back.png")->content.value("gone"), "0");
    EXPECT_EQ(lib->record("Case.png")->gone(), now) << "names are compared exactly";
    EXPECT_EQ(lib->record("month.png")->gone(), now - 2592000) << "exactly 30 days gone stays";
    EXPECT_FALSE(lib->record("longer.png"));
    const QList<LibraryRecord> stored = fileRecords();
    // Six records less "longer.png", which is one second past the limit.
    EXPECT_EQ(stored.size(), 5);
    for (const LibraryRecord& r : stored) {
        if (r.value("filename") == "went.png") {
            EXPECT_EQ(r.value("gone"), QString::number(now));
        }
    }

    // Removals alone say nothing changed, but are saved.
    EXPECT_FALSE(lib->sync({"present.png", "back.png", "case.png"}, now + 2592001));
    EXPECT_EQ(saves.count(), 2);
    // The second call comes 2592001 seconds after "went.png" and "Case.png" were marked, so both
    // are over the limit now, and "month.png" is too.
    EXPECT_EQ(names(*lib), (QStringList{"present.png", "back.png"}));
}

TEST_F(LibraryTest, AnIndexingRunSavesOnceAtItsEnd) {
    writeRecords({rec("a.png", 30), rec("b.png", 20)});
    auto lib = loadedLibrary();
    QSignalSpy saves(lib.get(), &ScreenLib::saved);
    // Between beginRun and endRun changes stay in memory and no full save is made, apart from the
    // line appended for a new name.
    lib->beginRun();
    lib->addOrUpdate(std::make_shared<GrabData>(rec("a.png", 30, {{"ocr", "one"}})));
    lib->addOrUpdate(std::make_shared<GrabData>(rec("b.png", 20, {{"ocr", "two"}})));
    lib->addOrUpdate(std::make_shared<GrabData>(rec("c.png", 10)));
    // "b.png" is not in the list, so it is marked gone during the run. That mark too must wait for
    // the save at the end.
    lib->sync({"a.png", "c.png"}, 1800000000);
    EXPECT_EQ(saves.count(), 0);
    EXPECT_EQ(fileLines().size(), 3) << "a new record is still one appended line";
    lib->endRun();
    EXPECT_EQ(saves.count(), 1);
    // The end of the run also sorts: "c.png" was added last but has the earliest time.
    EXPECT_EQ(names(*lib), (QStringList{"c.png", "b.png", "a.png"}));
    const QList<LibraryRecord> stored = fileRecords();
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored[2].value("ocr"), "one");
    EXPECT_EQ(stored[1].value("gone"), "1800000000");
}
