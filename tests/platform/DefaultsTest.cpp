// The user-defaults store: typed reads, persistence across a restart (a second store over the same file, or
// a child process), coalesced writes, and damaged files kept aside.
#include "platform/Defaults.h"

#include "support/SpinUntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <future>
#include <limits>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

// Runs the store against a settings file in a temporary folder and checks the values in memory and
// the bytes on disk separately. A setter changes memory at once; the file follows by a timer, by
// sync or when the store is destroyed. The second constructor argument is that timer's delay in
// milliseconds, so a long one keeps the timer out of a test and a short one brings it in. A second
// store over the same path stands for a restart. Problems met while opening are collected through
// a handler, which is set after the constructor has run.
class DefaultsTest : public testing::Test {
protected:
    // The folder in between does not exist at first, so the store has to create it when it writes.
    QString path() const { return dir.path() + "/Glimra/settings.json"; }
    // A missing file reads as empty, so the function can be polled before the first write.
    QByteArray fileBytes() const {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Creates the folder itself, because it runs before any store has done so.
    void writeFile(const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path()).absolutePath());
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Copies are looked for beside the settings file, where a damaged file is moved by renaming.
    QStringList damagedCopies() const {
        return QDir(QFileInfo(path()).absolutePath()).entryList({"settings.json.damaged-*"}, QDir::Files);
    }

    QTemporaryDir dir;
};

// One stored value with what each typed reader must make of it. No value for asString means the
// type has no text form, which differs from empty text.
struct ReadCase {
    const char* name;
    QVariant stored;
    bool asBool;
    qint64 asInt;
    std::optional<QString> asString;
    bool hasData;
};

} // namespace

TEST_F(DefaultsTest, TypedReadsConvertLikeTheUserDefaults) {
    // Numbers turn into text and booleans, with 2.5 cut to 2 as an integer. Text is not parsed:
    // "12" still reads as 0 and false. Data, lists and dictionaries give no text, and only data
    // comes back as data.
    const ReadCase cases[] = {
        {"bool true", true, true, 1, "1", false},
        {"bool false", false, false, 0, "0", false},
        {"integer", qlonglong(5), true, 5, "5", false},
        {"zero", qlonglong(0), false, 0, "0", false},
        {"negative", qlonglong(-42), true, -42, "-42", false},
        {"double", 2.5, true, 2, "2.5", false},
        {"text", QString("abc"), false, 0, "abc", false},
        {"numeric text", QString("12"), false, 0, "12", false},
        {"empty text", QString(""), false, 0, "", false},
        {"data", QByteArray("\x00\x01", 2), false, 0, std::nullopt, true},
        {"list", QVariantList{1, "x"}, false, 0, std::nullopt, false},
        {"dictionary", QVariantMap{{"a", 1}}, false, 0, std::nullopt, false},
    };
    Defaults d(path());
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The same key is used for each case, so each value also has to replace one of another
        // type.
        ASSERT_TRUE(d.setObject(c.stored, "k"));
        EXPECT_EQ(d.boolForKey("k"), c.asBool);
        EXPECT_EQ(d.integerForKey("k"), c.asInt);
        EXPECT_EQ(d.stringForKey("k"), c.asString);
        EXPECT_EQ(d.dataForKey("k").has_value(), c.hasData);
    }
    // A missing key gives false and 0, just as a stored zero does. Only hasEntry, entryType and
    // the empty optional tell the two apart.
    EXPECT_FALSE(d.hasEntry("missing"));
    EXPECT_EQ(d.entryType("missing"), Defaults::Type::None);
    EXPECT_FALSE(d.boolForKey("missing"));
    EXPECT_EQ(d.integerForKey("missing"), 0);
    EXPECT_EQ(d.stringForKey("missing"), std::nullopt);
}

TEST_F(DefaultsTest, EveryTypeSurvivesARestartUnchanged) {
    const QVariantList nested{QVariantMap{{"zoom", 0.5}, {"n", qlonglong(3)}, {"ok", true}},
                              QByteArray("\xff\x00", 2), QString::fromUtf8("åäö 📷")};
    {
        Defaults d(path(), 60'000); // the file is written by sync(), not by the timer
        d.setBool(true, "bool");
        d.setInteger(std::numeric_limits<qint64>::max(), "big");
        // This is 2^53 + 1, which a double cannot hold: read back through one it would become
        // 9007199254740992.
        d.setInteger(9007199254740993LL, "beyondDouble");
        // Must come back as a double although it has no fraction, so the file has to record the
        // type and not just the number.
        d.setDouble(3.0, "wholeDouble");
        // JSON has no number for infinity, so this value needs a form of its own in the file.
        d.setDouble(std::numeric_limits<double>::infinity(), "inf");
        // A null string is stored as empty text and reads back as an entry, not as a missing one.
        // The empty data below follows the same rule.
        d.setString(QString(), "emptyText");
        d.setString(QString::fromUtf8("Skärmbild \"1\"\n"), "text");
        d.setData(QByteArray(), "emptyData");
        d.setData(QByteArray::fromHex("00ff10"), "data");
        d.setArray(nested, "list");
        d.setDictionary({{"inner", QVariantMap{{"x", 1.25}}}}, "dict");
        ASSERT_TRUE(d.sync());
    }
    Defaults again(path());
    EXPECT_EQ(again.entryType("bool"), Defaults::Type::Bool);
    EXPECT_EQ(again.integerForKey("big"), std::numeric_limits<qint64>::max());
    EXPECT_EQ(again.integerForKey("beyondDouble"), 9007199254740993LL);
    EXPECT_EQ(again.entryType("wholeDouble"), Defaults::Type::Double);
    EXPECT_TRUE(std::isinf(again.doubleForKey("inf")));
    EXPECT_EQ(again.stringForKey("emptyText"), QString(""));
    EXPECT_EQ(again.stringForKey("text"), QString::fromUtf8("Skärmbild \"1\"\n"));
    EXPECT_EQ(again.dataForKey("emptyData"), QByteArray());
    EXPECT_EQ(again.dataForKey("data"), QByteArray::fromHex("00ff10"));
    const QVariantList list = again.arrayForKey("list").value();
    ASSERT_EQ(list.size(), 3);
    // The type ids are compared because QVariant converts without complaint, and a value check
    // would miss an integer that came back as a double.
    EXPECT_EQ(list[0].toMap()["zoom"].typeId(), QMetaType::Double);
    EXPECT_EQ(list[0].toMap()["n"].typeId(), QMetaType::LongLong);
    EXPECT_EQ(list[0].toMap()["ok"].typeId(), QMetaType::Bool);
    EXPECT_EQ(list[1].toByteArray(), QByteArray("\xff\x00", 2));
    EXPECT_EQ(list[2].toString(), QString::fromUtf8("åäö 📷"));
    EXPECT_EQ(again.dictionaryForKey("dict")->value("inner").toMap().value("x").toDouble(), 1.25);
    // Eleven values were set, so none was lost and the store added none of its own.
    EXPECT_EQ(again.keys().size(), 11);
}

TEST_F(DefaultsTest, WritesAreSeenAtOnceAndReachTheFileByThemselves) {
    Defaults d(path(), 20);
    d.setString("one", "a");
    d.setString("two", "a");
    // The read comes from memory; the file may not exist yet.
    EXPECT_EQ(d.stringForKey("a"), QString("two"));
    // The quotes are part of the search, so the value must be there as a whole JSON string.
    ASSERT_TRUE(spinUntil([&] { return fileBytes().contains("\"two\""); }));
    Defaults other(path());
    EXPECT_EQ(other.stringForKey("a"), QString("two"));
}

TEST_F(DefaultsTest, ClosingWritesWhatIsPending) {
    {
        Defaults d(path(), 60'000);
        d.setInteger(7, "n");
        // The delay is a minute, so the timer cannot have written the file. What the second store
        // finds was written by the destructor.
        EXPECT_FALSE(QFile::exists(path()));
    }
    EXPECT_EQ(Defaults(path()).integerForKey("n"), 7);
}

TEST_F(DefaultsTest, StandardDomainReachesTheFileWhenTheProgramEndsWithoutSync) {
    // The child sets a value and returns at once, long before the write timer would fire.
    if (qEnvironmentVariableIsSet("GLIMRA_DEFAULTS_CHILD")) {
        Defaults::standard().setString(QString::fromLocal8Bit(qgetenv("GLIMRA_DEFAULTS_CHILD")), "fromChild");
        return;
    }
    // The parent starts this same test program with a filter for this one test. The variable set
    // below sends the child into the short branch above, so it does not start a child of its own.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("GLIMRA_KEEP_XDG", "1");
    // Puts the child's standard settings into the test's folder, where the parent can read them
    // and the user's own are left alone.
    env.insert("XDG_CONFIG_HOME", dir.path());
    env.insert("GLIMRA_DEFAULTS_CHILD", "hello");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=DefaultsTest.StandardDomainReachesTheFileWhenTheProgramEndsWithoutSync"});
    ASSERT_TRUE(child.waitForFinished(30'000));
    // A failed check in the child makes its exit code non-zero, and its output is shown here.
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
    Defaults next(dir.path() + "/Glimra/settings.json");
    EXPECT_EQ(next.stringForKey("fromChild"), QString("hello"));
}

TEST_F(DefaultsTest, DamagedFileIsKeptAsideAndTheStoreStartsEmpty) {
    // Each case fails at another stage: cut-off JSON, an array at the top, no format name, an
    // unknown entry type, data that is not Base64, a version that is not accepted, and a file with
    // no bytes.
    const QByteArray cases[] = {
        "{\"format\": \"glimra-defaults\", \"version\": 1, \"entries\": {\"a\": {\"text\": \"x\"}",
        "[1, 2]",
        "{\"something\": \"else\"}",
        "{\"format\": \"glimra-defaults\", \"version\": 1, \"entries\": {\"a\": {\"bogus\": 1}}}",
        "{\"format\": \"glimra-defaults\", \"version\": 1, \"entries\": {\"a\": {\"data\": \"not "
        "base64!\"}}}",
        "{\"format\": \"glimra-defaults\", \"version\": 7, \"entries\": {}}",
        "",
    };
    for (const QByteArray& damaged : cases) {
        SCOPED_TRACE(damaged.toStdString());
        // Copies from the case before are removed, so that exactly one copy can be expected for
        // each case.
        for (const QString& old : damagedCopies())
            QFile::remove(QFileInfo(path()).absolutePath() + "/" + old);
        writeFile(damaged);

        std::vector<Defaults::Problem> problems;
        Defaults d(path());
        // The damage was found in the constructor, before this handler existed. The report has to
        // be held and handed over when a handler is set.
        d.setProblemHandler([&](const Defaults::Problem& p) { problems.push_back(p); });
        EXPECT_TRUE(d.keys().isEmpty());
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].function, "Defaults.load()");
        EXPECT_TRUE(problems[0].message.startsWith("Damaged settings file kept as settings.json.damaged-"))
            << problems[0].message.toStdString();

        const QStringList copies = damagedCopies();
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(QFileInfo(d.damagedCopyPath()).fileName(), copies[0]);
        QFile copy(d.damagedCopyPath());
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        // The copy holds the same bytes as the damaged file, so nothing the user had is lost.
        EXPECT_EQ(copy.readAll(), damaged);

        // After the reset the store works as usual and can write a good file to the old path.
        d.setString("fresh", "a");
        ASSERT_TRUE(d.sync());
        EXPECT_EQ(Defaults(path()).stringForKey("a"), QString("fresh"));
    }
}

TEST_F(DefaultsTest, DamagedFileThatCannotBeMovedIsNotOverwritten) {
    // A file name so long that no longer name fits beside it: the move aside fails, whoever runs the test.
    const QString longPath = dir.path() + "/" + QString(240, 's') + ".json";
    {
        QFile f(longPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("garbage");
    }
    std::vector<Defaults::Problem> problems;
    {
        // The name has 245 characters. With ".damaged-" it reaches 254, and the usual limit for a
        // name is 255, so there is no room for what follows.
        Defaults d(longPath);
        d.setProblemHandler([&](const Defaults::Problem& p) { problems.push_back(p); });
        d.setString("x", "a");
        EXPECT_EQ(d.stringForKey("a"), QString("x"));
        // The value lives in memory, but sync refuses to write over a file that could not be put
        // aside.
        EXPECT_FALSE(d.sync());
    }
    QFile f(longPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Read after the store is gone, so this also shows that closing did not write over the file.
    EXPECT_EQ(f.readAll(), "garbage");
    // Setting, syncing and closing add no further reports to the one from opening.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_TRUE(problems[0].message.contains("left in place")) << problems[0].message.toStdString();
}

TEST_F(DefaultsTest, SetIfAbsentKeepsAnEntryOfAnyType) {
    Defaults d(path());
    d.setData("raw", "k");
    // Any entry under the key counts as present, even one whose type differs from the new value.
    EXPECT_FALSE(d.setIfAbsent(QString("text"), "k"));
    EXPECT_EQ(d.dataForKey("k"), QByteArray("raw"));
    EXPECT_TRUE(d.setIfAbsent(qlonglong(3), "other"));
    EXPECT_EQ(d.integerForKey("other"), 3);
    // A point is not among the types the store can keep. It is refused, and no half-made entry
    // stays behind.
    EXPECT_FALSE(d.setObject(QVariant::fromValue(QPoint(1, 2)), "point"));
    EXPECT_FALSE(d.hasEntry("point"));
}

TEST_F(DefaultsTest, RemovingTheDomainRemovesEveryEntryAndTheFile) {
    Defaults d(path());
    d.setString("x", "a");
    d.setInteger(1, "b");
    ASSERT_TRUE(d.sync());
    ASSERT_TRUE(QFile::exists(path()));
    // Clears the entries in memory at once. The file goes with the next sync, which removes it
    // instead of writing an empty one.
    d.removePersistentDomain();
    EXPECT_TRUE(d.keys().isEmpty());
    ASSERT_TRUE(d.sync());
    EXPECT_FALSE(QFile::exists(path()));
    // A missing file is an empty store, so nothing comes back after a restart.
    EXPECT_TRUE(Defaults(path()).keys().isEmpty());
}

TEST_F(DefaultsTest, ConcurrentWritersAndReadersNeverSeeAMixture) {
    // A delay of 1 ms lets file writes happen while the threads are still changing values.
    Defaults d(path(), 1);
    // Long strings of a single letter make a mixture easy to see: a value put together from two
    // writes would equal neither.
    const QString a(1000, 'a'), b(1000, 'b');
    std::vector<std::thread> threads;
    std::atomic<int> bad{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                // Two threads write each letter to the shared key, while each thread also has a
                // key that no other one touches.
                d.setString(t % 2 ? a : b, "shared");
                d.setInteger(i, QString("own%1").arg(t));
                const QString s = d.stringForKey("shared").value_or(a);
                if (s != a && s != b) ++bad;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(bad.load(), 0);
    ASSERT_TRUE(d.sync());
    Defaults again(path());
    // Each thread's last write is 1999. A lower number would mean that an update was lost between
    // threads or on the way to the file.
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(again.integerForKey(QString("own%1").arg(t)), 1999);
    // Which thread writes last is not fixed, so either string is right, but only as a whole.
    const QString last = again.stringForKey("shared").value();
    EXPECT_TRUE(last == a || last == b);
}

TEST_F(DefaultsTest, SettingsPathThatIsNotARegularFileIsNeitherReadNorReplaced) {
    // The pipe and the link are made by the test and not by the store, so their folder has to
    // exist first.
    QDir().mkpath(QFileInfo(path()).absolutePath());
    const struct {
        const char* name;
        std::function<bool()> make;
    } cases[] = {
        {"fifo", [&] { return ::mkfifo(path().toLocal8Bit().constData(), 0600) == 0; }},
        {"link to /dev/zero", [&] { return QFile::link("/dev/zero", path()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the case before left. For a link this removes the link itself, not the
        // device it points to.
        QFile::remove(path());
        ASSERT_TRUE(c.make());
        // Opening must not wait on the FIFO nor read the endless device: on a thread, with a deadline.
        std::vector<Defaults::Problem> problems;
        // The thread fills the problem list, and the test reads it only after get has returned, so
        // the two never use it at the same time.
        auto opened = std::async(std::launch::async, [&] {
            auto d = std::make_unique<Defaults>(path(), 0);
            d->setProblemHandler([&](const Defaults::Problem& p) { problems.push_back(p); });
            d->setString("x", "a");
            const bool synced = d->sync();
            EXPECT_EQ(d->stringForKey("a"), QString("x")); // this run keeps its changes in memory
            return synced;
        });
        // Opening a pipe for reading waits for a writer, and the device has no end. Only a
        // deadline can tell such a hang from a slow run.
        ASSERT_EQ(opened.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        // False, because nothing was written: the path does not lead to a regular file.
        EXPECT_FALSE(opened.get());
        ASSERT_EQ(problems.size(), 1u);
        // This kind says that the changes last only for this run, unlike Reset, where the old file
        // was moved aside and a new one can be written.
        EXPECT_EQ(problems[0].kind, Defaults::Problem::Kind::SessionOnly);
        const QFileInfo after(path());
        EXPECT_TRUE(after.isSymLink() || !after.isFile()); // still what the user put there
        // Nothing was moved aside either, since the entry at the path was not a damaged settings
        // file.
        EXPECT_TRUE(damagedCopies().isEmpty());
    }
}

TEST_F(DefaultsTest, OversizedFileIsKeptAsideWithoutBeingReadWhole) {
    // The content would be valid. Its text alone has maxFileSize bytes, so the file is over the
    // limit by the JSON around it, and only its size can be the reason to refuse it.
    QByteArray big = "{\"format\": \"glimra-defaults\", \"version\": 1, \"entries\": {\"a\": {\"text\": \"";
    big += QByteArray(Defaults::maxFileSize, 'x');
    big += "\"}}}";
    writeFile(big);
    std::vector<Defaults::Problem> problems;
    Defaults d(path());
    d.setProblemHandler([&](const Defaults::Problem& p) { problems.push_back(p); });
    EXPECT_FALSE(d.hasEntry("a"));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].kind, Defaults::Problem::Kind::Reset);
    // The report names the copy, so whoever shows it can tell the user where the old file is.
    EXPECT_EQ(problems[0].file, d.damagedCopyPath());
    QFile copy(d.damagedCopyPath());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // Comparing the sizes is enough to show that the file was moved whole and not cut at the
    // limit.
    EXPECT_EQ(copy.size(), big.size());
}
