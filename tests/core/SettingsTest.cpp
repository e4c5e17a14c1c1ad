// The settings store over a user-defaults file of the test's own: first reads and their defaults, typed
// reads of foreign entries, the cache, the reports of the setters, the installation identifier and the
// screenshot folder. A restart is a second store over the same file.
#include "core/Settings.h"

#include "core/Crypti.h"
#include "core/Secrets.h"
#include "core/Telemetry.h"
#include "library/ThumbnailCache.h"
#include "support/SpinUntil.h"
#include "support/TestHttpServer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

// Settings is built on a reference to the Defaults object and the file lies in the temporary
// folder, so the members are declared in the order dir, defaults, settings. Destruction then runs
// in reverse, and neither the store nor its file goes away under a live user.
class SettingsTest : public testing::Test {
protected:
    SettingsTest() { open(); }

    // The store has to exist before Settings is built on it. Assigning defaults destroys a
    // previous store, so a caller that reopens must have dropped settings first, as restart()
    // does.
    void open() {
        defaults = std::make_unique<Defaults>(dir.path() + "/settings.json");
        settings = std::make_unique<Settings>(*defaults);
    }
    // What the next launch sees.
    void restart() {
        // Settings goes first because it refers to the store. Dropping it also drops its cache, so
        // reads after restart() have to come from the file.
        settings.reset();
        // Changes made so far are written out here. The store opened next reads nothing but the
        // file, so an entry that was not synced would be missing from the next launch.
        ASSERT_TRUE(defaults->sync());
        defaults.reset();
        open();
    }

    // The queue belongs to the process-wide telemetry client and may already hold events from
    // earlier tests. Tests therefore compare its size before and after a step, or look at the last
    // event, and do not expect an absolute count.
    static QVariantList queue() { return Telemetry::shared().queueSnapshot(); }
    // An empty queue gives an empty map, so a check on the type then fails as a plain mismatch and
    // last() is not called on an empty list.
    static QVariantMap lastEvent() { return queue().isEmpty() ? QVariantMap() : queue().last().toMap(); }

    QTemporaryDir dir;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<Settings> settings;
};

// Reads one half of an installation identifier back into a number, for example "z" as 35 and "ya"
// as 34 * 36 + 10 = 1234. Text that does not parse gives -1, which falls below the lower bounds
// the caller checks, whereas toLongLong alone would give a plausible 0.
qint64 fromBase36(const QString& s) {
    bool ok = false;
    const qint64 n = s.toLongLong(&ok, 36);
    return ok ? n : -1;
}

} // namespace

TEST_F(SettingsTest, FirstReadStoresTheDefaultWhichTheNextLaunchReads) {
    EXPECT_EQ(settings->getString("colorFormat", "HEX"), "HEX");
    // The read itself has the side effect under test: the default is already in the store before
    // any setter was called.
    EXPECT_EQ(defaults->stringForKey("colorFormat"), QString("HEX"));
    restart();
    EXPECT_EQ(defaults->stringForKey("colorFormat"), QString("HEX"));
    // Passing a different default shows where the value comes from: "HEX" can only be the stored
    // entry, since "other" would come back if the entry were missing.
    EXPECT_EQ(settings->getString("colorFormat", "other"), "HEX");
}

// The default counts only while the key has no entry. The first read stores it, so "B", 2 and
// false are ignored afterwards, in this run and, for the text, after a restart too.
TEST_F(SettingsTest, TheFirstDefaultGivenWins) {
    EXPECT_EQ(settings->getString("k", "A"), "A");
    EXPECT_EQ(settings->getString("k", "B"), "A");
    EXPECT_EQ(settings->getInt("n", 1), 1);
    EXPECT_EQ(settings->getInt("n", 2), 1);
    EXPECT_TRUE(settings->getBool("b", true));
    EXPECT_TRUE(settings->getBool("b", false));
    restart();
    EXPECT_EQ(settings->getString("k", "B"), "A");
}

// Converts each stored type to the type the reader asks for. The caller's default stands in only
// where text is wanted and the entry is data, a list or a dictionary. Integer and Boolean reads of
// such entries give 0 and false, not 99 and true. The number 2.7 keeps its fraction as text but is
// cut to 2 as an integer.
TEST_F(SettingsTest, EntriesOfAnotherTypeReadByTheKeysType) {
    struct Case {
        const char* name;
        QVariant stored;
        QString asText; // read with default "dflt"
        qint64 asInt;   // read with default 99
        bool asBool;    // read with default true
    };
    const Case cases[] = {
        {"number", qlonglong(5), "5", 5, true},
        {"zero", qlonglong(0), "0", 0, false},
        {"double", 2.7, "2.7", 2, true},
        {"Boolean", false, "0", 0, false},
        {"non-numeric text", QString("abc"), "abc", 0, false},
        {"data", QByteArray("raw"), "dflt", 0, false},
        {"list", QVariantList{1}, "dflt", 0, false},
        {"dictionary", QVariantMap{{"a", 1}}, "dflt", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString key = QString("t-") + c.name;
        // Each case is stored under three keys because a read caches the key with the type it was
        // read as. With one shared key the second and third read would meet the cache, not the
        // foreign entry.
        defaults->setObject(c.stored, key + "-text");
        defaults->setObject(c.stored, key + "-int");
        defaults->setObject(c.stored, key + "-bool");
        EXPECT_EQ(settings->getString(key + "-text", "dflt"), c.asText);
        EXPECT_EQ(settings->getInt(key + "-int", 99), c.asInt);
        EXPECT_EQ(settings->getBool(key + "-bool", true), c.asBool);
        // The entries themselves stay as they were: no default is written over an entry of another type.
        EXPECT_EQ(defaults->object(key + "-text"), *Defaults::storable(c.stored));
        // The comparison goes through storable(), the form in which the store holds a value, since
        // the table's own QVariant may be of another type.
        EXPECT_EQ(defaults->object(key + "-int"), *Defaults::storable(c.stored));
    }
    // A cached entry read with another type gives the caller's default.
    EXPECT_EQ(settings->getString("mixed", "text"), "text");
    // The key was cached as text by the read above, so the integer read gives 42. That differs
    // from an uncached text entry, which reads as 0 in the "non-numeric text" case.
    EXPECT_EQ(settings->getInt("mixed", 42), 42);
    EXPECT_FALSE(settings->getBool("mixed", false));
}

TEST_F(SettingsTest, ACachedKeyIsNotReadAgainBeforeTheNextLaunch) {
    EXPECT_EQ(settings->fileNameTemplate(), "SCR-%Y%m%d-%t");
    defaults->setString("Shot-%t", "fileNameTemplate"); // changed from outside the store
    EXPECT_EQ(settings->fileNameTemplate(), "SCR-%Y%m%d-%t");
    restart();
    // The outside change did reach the store all along. It becomes visible here because the
    // restart threw away the cache that hid it.
    EXPECT_EQ(settings->fileNameTemplate(), "Shot-%t");
}

TEST_F(SettingsTest, AFreshInstallationReadsAndKeepsTheTableDefaults) {
    EXPECT_EQ(settings->notificationType(), Choice::NotificationType::Custom);
    EXPECT_EQ(settings->libLimit(), 10000);
    EXPECT_EQ(settings->scrollingMax(), 20000);
    // Checked before the reads further down, as each first read adds an entry. The expected list
    // is in alphabetical order, not in the order the keys were read.
    EXPECT_EQ(defaults->keys(), (QStringList{"libLimit", "notificationType", "scrollingMax"}));
    // A choice is stored as its spelling, not as the number of its enumerator, so the file does
    // not depend on the order of the enum.
    EXPECT_EQ(defaults->object("notificationType"), QVariant("custom"));
    EXPECT_EQ(defaults->object("libLimit"), QVariant(qlonglong(10000)));
    EXPECT_EQ(defaults->object("scrollingMax"), QVariant(qlonglong(20000)));

    EXPECT_EQ(settings->libPopoveerSize(), Choice::LibPopoveerSize::Small);
    EXPECT_EQ(settings->cmdQAction(), Choice::CmdQAction::Ask);
    const std::pair<QString, QString> text[] = {
        {settings->windowShadow(), "transparent"},
        {settings->defaultColor(), "#FF0C01"},
        {settings->libAction(), "glimra"},
        {settings->webServiceBaseURL(), ""},
        {settings->secretsKeyString(), QString::fromLatin1(Secrets::builtInKeyString)},
        {settings->cryptoSalt(), QString::fromLatin1(Crypti::builtInSalt)},
    };
    for (const auto& [read, expected] : text)
        EXPECT_EQ(read, expected);
    EXPECT_EQ(settings->uploadS3PresignExpiration(), 604800);
    EXPECT_EQ(settings->showDockIcon(), 1);
    EXPECT_TRUE(settings->afterGrabShow());
    EXPECT_FALSE(settings->realPixels());
}

TEST_F(SettingsTest, NewVersionPageLiesUnderTheWebService) {
    // Written to the store before the key is first read. A read beforehand would have cached the
    // empty default and the page address would be built on that.
    defaults->setString("http://127.0.0.1:9", "webServiceBaseURL");
    EXPECT_EQ(settings->latestVersionURL(), "http://127.0.0.1:9/newversion.html");
}

// Every key with a plain setter: event setters queue exactly one "setting-<key>" with the value, the others
// none; either way the value is what the key reads next.
#define SAMPLE_Bool true
// The samples are picked by pasting the row's kind onto SAMPLE_, so a new kind with a plain setter
// needs a sample here. The integer is spelled as qint64 so that the expected QVariant has that
// type and not int.
#define SAMPLE_Int qint64(7)
#define SAMPLE_Text QStringLiteral("v")
#define SAMPLE_Flag false
// Relies on names at the place of expansion: s for the settings and exercise for the checking
// lambda. The setter name comes from Key and the getter from key, so both spellings in a row must
// match the class.
#define EXERCISE_Event(key, Key, kind)                                                                       \
    exercise(                                                                                                \
        #key, 1, QVariant(SAMPLE_##kind), [&] { s.set##Key(SAMPLE_##kind); },                                \
        [&] { return QVariant(s.key()) == QVariant(SAMPLE_##kind); });
// Expects no event. The empty QVariant is a placeholder that is not compared when the event count
// is 0.
#define EXERCISE_NoEvent(key, Key, kind)                                                                     \
    exercise(                                                                                                \
        #key, 0, {}, [&] { s.set##Key(SAMPLE_##kind); },                                                     \
        [&] { return QVariant(s.key()) == QVariant(SAMPLE_##kind); });
#define EXERCISE_Once EXERCISE_NoEvent
#define EXERCISE_SetString EXERCISE_NoEvent
// Rows with this setter, or with None below, expand to nothing and are not counted as checked. The
// macros still have to exist, or the pasted name would be left in the code as an undeclared call.
#define EXERCISE_Variant(key, Key, kind)
#define EXERCISE_None(key, Key, kind)
// Dispatch goes by kind first and by setter second, because Choice and Custom rows ignore the
// setter column while the plain kinds pass it on.
#define EXERCISE_KIND_Bool(key, Key, kind, setter) EXERCISE_##setter(key, Key, kind)
#define EXERCISE_KIND_Int(key, Key, kind, setter) EXERCISE_##setter(key, Key, kind)
#define EXERCISE_KIND_Text(key, Key, kind, setter) EXERCISE_##setter(key, Key, kind)
#define EXERCISE_KIND_Flag(key, Key, kind, setter) EXERCISE_##setter(key, Key, kind)
#define EXERCISE_KIND_Custom(key, Key, kind, setter)
// A choice row is set to the last value of its table and reports that value's stored spelling.
#define EXERCISE_KIND_Choice(key, Key, kind, setter)                                                         \
    exercise(                                                                                                \
        #key, 1, QVariant(Choice::spelling(lastChoice<Choice::Key>())),                                      \
        [&] { s.set##Key(lastChoice<Choice::Key>()); }, [&] { return s.key() == lastChoice<Choice::Key>(); });
// Entry point for one row of the table; the default is dropped. A row (k, K, Int, 3, Event)
// becomes EXERCISE_KIND_Int(k, K, Int, Event), then EXERCISE_Event(k, K, Int), and ends as
// exercise("k", 1, QVariant(qint64(7)), ...) with s.setK(qint64(7)) as the setter call.
#define EXERCISE(key, Key, kind, def, setter) EXERCISE_KIND_##kind(key, Key, kind, setter)

// Takes the enumerator from the last pair of the choice's table, which must therefore have at
// least one row. It may stand below the macros that name it because they are expanded further
// down, inside the test.
template <class E>
E lastChoice() {
    return std::end(Choice::Table<E>::values)[-1].first;
}

TEST_F(SettingsTest, EventSettersReportOnceAndTheOthersNever) {
    Settings& s = *settings;
    int checked = 0;
    // Runs one row: count the queue, call the setter, then check the signal, the event, the
    // read-back and the stored entry. An ASSERT that fails in here leaves only the lambda, so the
    // remaining rows are still exercised.
    auto exercise = [&](const QString& key, int events, const QVariant& value,
                        const std::function<void()>& set, const std::function<bool()> readsBack) {
        SCOPED_TRACE(key.toStdString());
        ++checked;
        const qsizetype before = queue().size();
        QStringList changed;
        QObject receiver;
        // The receiver is local to the lambda, so the connection ends with the row and a later
        // setter cannot write into a list that no longer exists.
        QObject::connect(&s.changes(), &SettingsSignals::changed, &receiver,
                         [&](const QString& k) { changed << k; });
        set();
        // Every setter says which row changed, once, whether or not it reports.
        EXPECT_EQ(changed, QStringList{key});
        const QVariantList after = queue();
        ASSERT_EQ(after.size() - before, events);
        if (events) {
            const QVariantMap e = after.last().toMap();
            EXPECT_EQ(e.value("type").toString(), "setting-" + key);
            EXPECT_EQ(e.value("setting"), value);
        }
        EXPECT_TRUE(readsBack());
        EXPECT_TRUE(defaults->hasEntry(key));
    };
    // Expands to one exercise(...) statement per testable row, each bringing its own semicolon.
    // The count checked afterwards guards against rows that silently expand to nothing.
    GLIMRA_SETTINGS(EXERCISE)
    EXPECT_GT(checked, 40);
}

TEST_F(SettingsTest, MenubarIconAndIntroAreIntegersAndTheItemHidesFirst) {
    std::vector<std::pair<bool, QVariant>>
        seen; // what the status item was told, and the entry at that moment
    {
        QObject statusItem;
        QObject::connect(
            &settings->changes(), &SettingsSignals::showMenubarIconChanged, &statusItem,
            [&](bool visible) { seen.emplace_back(visible, defaults->object("showMenubarIcon")); });
        // This read stores the default 1. Without it the slot below would find no entry at all,
        // and the check that the old value is still there when the item hides would have nothing
        // to compare.
        EXPECT_EQ(settings->showMenubarIcon(), 1);
        settings->setShowMenubarIcon(false);
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].first);
    EXPECT_EQ(seen[0].second, QVariant(qlonglong(1))); // not stored yet when the item hides
    EXPECT_EQ(defaults->entryType("showMenubarIcon"), Defaults::Type::Integer);
    EXPECT_EQ(defaults->integerForKey("showMenubarIcon"), 0);
    EXPECT_EQ(settings->showMenubarIcon(), 0);
    EXPECT_EQ(lastEvent().value("type").toString(), "setting-showMenubarIcon");
    // The setter takes a bool, but the event carries the integer that was stored, 0 and not false.
    EXPECT_EQ(lastEvent().value("setting"), QVariant(qlonglong(0)));

    settings->setShowIntro(false);
    EXPECT_EQ(defaults->entryType("showIntro"), Defaults::Type::Integer);
    EXPECT_EQ(settings->showIntro(), 0);
    EXPECT_EQ(lastEvent().value("setting"), QVariant(qlonglong(0)));
    settings->setShowIntro(true);
    EXPECT_EQ(defaults->integerForKey("showIntro"), 1);
    restart();
    EXPECT_EQ(settings->showIntro(), 1);
    EXPECT_EQ(settings->showMenubarIcon(), 0);
}

// The cap belongs to the cache, not to the setting: 10000 gives a cache limit of 50 while the
// setting still reads 10000, and 20 passes through unchanged.
TEST_F(SettingsTest, LibLimitCapsTheThumbnailCacheAtFifty) {
    ThumbnailCache thumbnails;
    QObject library;
    thumbnails.attachToSettings(*settings, &library);
    settings->setLibLimit(10000);
    EXPECT_EQ(thumbnails.countLimit(), 50);
    EXPECT_EQ(settings->libLimit(), 10000);
    settings->setLibLimit(20);
    EXPECT_EQ(thumbnails.countLimit(), 20);
    EXPECT_EQ(defaults->integerForKey("libLimit"), 20);
    EXPECT_EQ(lastEvent().value("type").toString(), "setting-libLimit");
    EXPECT_EQ(lastEvent().value("setting"), QVariant(qlonglong(20)));
}

// Three changes in a row add one event, which carries the last value and a "rep" of 3. The setting
// itself takes each change as usual.
TEST_F(SettingsTest, WindowShadowChangesCollapseIntoOneEvent) {
    const qsizetype before = queue().size();
    settings->setWindowShadow("solid");
    settings->setWindowShadow("trimmed");
    settings->setWindowShadow("wallpaper");
    EXPECT_EQ(queue().size(), before + 1);
    EXPECT_EQ(lastEvent().value("type").toString(), "setting-windowShadow");
    EXPECT_EQ(lastEvent().value("setting").toString(), "wallpaper");
    EXPECT_EQ(lastEvent().value("rep").toLongLong(), 3);
    EXPECT_EQ(settings->windowShadow(), "wallpaper");
}

TEST_F(SettingsTest, DefaultFolderEventKeepsThePathPrivate) {
    settings->setDefaultFolder("/home/someone/Shots");
    EXPECT_EQ(lastEvent().value("type").toString(), "setting-defaultFolder");
    // The event tells that the folder changed but has no value field, so the path does not enter
    // the queue.
    EXPECT_FALSE(lastEvent().contains("setting"));
    EXPECT_EQ(settings->defaultFolder(), "/home/someone/Shots");
}

TEST_F(SettingsTest, ScreenshotFolderReadsBackUntilItIsGone) {
    EXPECT_EQ(settings->defaultFolderURL(), std::nullopt);
    const QString folder = dir.path() + "/Shots";
    ASSERT_TRUE(QDir().mkpath(folder));
    settings->setDefaultFolderURL(QUrl::fromLocalFile(folder));
    EXPECT_EQ(defaults->entryType("defaultFolderBookmark"), Defaults::Type::Data);
    // Read twice in one run with different outcomes, here and after the folder is removed below.
    // The answer depends on the disk at the time of the read, unlike the cached keys.
    EXPECT_EQ(settings->defaultFolderURL(), QUrl::fromLocalFile(folder));
    restart();
    EXPECT_EQ(settings->defaultFolderURL(), QUrl::fromLocalFile(folder));

    // A folder that is gone is a stale bookmark: no folder, and the entry is not renewed.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    EXPECT_EQ(settings->defaultFolderURL(), std::nullopt);
    EXPECT_TRUE(defaults->hasEntry("defaultFolderBookmark"));

    // Setting no folder removes the entry, which a stale bookmark alone does not do.
    settings->setDefaultFolderURL(std::nullopt);
    EXPECT_FALSE(defaults->hasEntry("defaultFolderBookmark"));
}

// Tries a local folder that does not exist and an address that is not a local file. Both must fail
// before the stored bookmark is touched, and each failure adds an event of its own.
TEST_F(SettingsTest, AFolderThatCannotBeKeptIsReportedAndTheOldOneStays) {
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/Old"));
    settings->setDefaultFolderURL(QUrl::fromLocalFile(dir.path() + "/Old"));
    for (const QUrl& bad :
         {QUrl::fromLocalFile(dir.path() + "/Missing"), QUrl("https://example.invalid/x")}) {
        const qsizetype before = queue().size();
        settings->setDefaultFolderURL(bad);
        ASSERT_EQ(queue().size(), before + 1);
        EXPECT_EQ(lastEvent().value("type").toString(), "oops");
        EXPECT_EQ(lastEvent().value("function").toString(), "defaultFolderURL");
        EXPECT_TRUE(lastEvent().value("message").toString().startsWith("Failed to get bookmarkData: "));
        EXPECT_EQ(settings->defaultFolderURL(), QUrl::fromLocalFile(dir.path() + "/Old"));
    }
}

TEST_F(SettingsTest, InstallationIdentifierIsMadeOnceAndKept) {
    // The identifier is the time less 1576800000000 ms in base 36, a dash, and the second argument
    // in base 36. Here 1704067200000 leaves 127267200000, which is "1mgrls00", and 1234 is "ya".
    EXPECT_EQ(Settings::makeUid(
                  QDateTime(QDate(2024, 1, 1), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch(), 1234),
              "1mgrls00-ya");
    // A difference of 35 is the single digit "z", and 1600000, the upper end of the range checked
    // below, is "yakg".
    EXPECT_EQ(Settings::makeUid(1576800000000LL + 35, 1600000), "z-yakg");

    // The identifier is made by the first uid() call, so the clock is read on both sides of it.
    // The time part must lie between the two readings, whatever the speed of the machine.
    const qint64 before = QDateTime::currentMSecsSinceEpoch() - 1576800000000LL;
    const QString uid = settings->uid();
    const qint64 after = QDateTime::currentMSecsSinceEpoch() - 1576800000000LL;
    EXPECT_EQ(settings->uid(), uid);
    const auto m = QRegularExpression("^([0-9a-z]+)-([0-9a-z]+)$").match(uid);
    ASSERT_TRUE(m.hasMatch()) << uid.toStdString();
    EXPECT_GE(fromBase36(m.captured(1)), before);
    EXPECT_LE(fromBase36(m.captured(1)), after);
    EXPECT_GE(fromBase36(m.captured(2)), 1);
    EXPECT_LE(fromBase36(m.captured(2)), 1600000);
    EXPECT_EQ(defaults->stringForKey("uid"), uid);
    restart();
    EXPECT_EQ(settings->uid(), uid);

    const qsizetype events = queue().size();
    // The identifier can be replaced, and the change is not reported to telemetry.
    settings->setUid("changed");
    EXPECT_EQ(settings->uid(), "changed");
    EXPECT_EQ(queue().size(), events);
}

// Four threads write their own number ranges to one key. If cache and store were not updated as
// one step, two threads could interleave and leave a different last value in each.
TEST_F(SettingsTest, EventCounterFromManyThreadsKeepsCacheAndFileInStep) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                settings->setLocalEventCounter(t * 10000 + i);
                (void)settings->localEventCounter();
                (void)settings->realPixels();
            }
        });
    for (auto& t : threads)
        t.join();
    const qint64 last = settings->localEventCounter();
    // Each thread writes upwards and ends on t * 10000 + 1999, so the overall last write is one of
    // 1999, 11999, 21999 or 31999. Which thread finishes last does not matter.
    EXPECT_EQ(last % 10000, 1999);
    EXPECT_EQ(defaults->integerForKey("localEventCounter"), last);
}

TEST_F(SettingsTest, OptingOutIsReportedAndSentBeforeItIsStored) {
    // Runs on the shared store, which the telemetry client reads.
    TestHttpServer server;
    server.respond("POST", "/telemetry.php", 200, "ok");
    ASSERT_TRUE(server.start());
    Settings& shared = Settings::shared();
    shared.setString(server.url(), "webServiceBaseURL");
    ASSERT_TRUE(shared.allowTelemetry());
    // The shared queue still holds what earlier tests of this process reported, and a forced send takes
    // only the oldest batch: send those first, so the opt-out's send is the one looked at.
    Telemetry& telemetry = Telemetry::shared();
    // Each round forces one batch out and waits for it to finish before looking at the queue
    // again. The limit of 40 rounds keeps a queue that does not drain from hanging the test; the
    // check after the loop then fails.
    for (int round = 0; round < 40 && !telemetry.queueSnapshot().isEmpty(); ++round) {
        telemetry.flush(true);
        ASSERT_TRUE(spinUntil([&] { return !telemetry.flushingInProgress(); }));
    }
    ASSERT_TRUE(telemetry.queueSnapshot().isEmpty());
    // Forgets the batches sent while draining, so that the first request seen from here on is the
    // one caused by opting out.
    server.clearRequests();

    shared.setAllowTelemetry(false);
    EXPECT_FALSE(shared.allowTelemetry());
    EXPECT_FALSE(Defaults::standard().boolForKey("allowTelemetry"));
    ASSERT_TRUE(server.waitForRequests(1));
    const QJsonDocument body = QJsonDocument::fromJson(server.requests().first().body);
    bool found = false;
    // Accepts both body shapes, a bare array of events or an object holding them under "events".
    const QJsonArray events = body.isArray() ? body.array() : body.object().value("events").toArray();
    for (const QJsonValue& e : events)
        if (e.toObject().value("type").toString() == "setting-allowTelemetry") {
            found = true;
            EXPECT_EQ(e.toObject().value("setting"), QJsonValue(false));
        }
    EXPECT_TRUE(found) << server.requests().first().body.toStdString();
    // The shared store as the next test expects it: sending allowed, no server that is about to go.
    shared.setString(QString(), "webServiceBaseURL");
    // The shared store outlives this test, and the test itself demands at its start that sending
    // is allowed, so a repeat in the same process depends on this line.
    shared.setAllowTelemetry(true);
}

TEST_F(SettingsTest, DamagedSettingsFileIsKeptAndReported) {
    // In a child process, so that the application's store is opened for the first time over the damage.
    if (qEnvironmentVariableIsSet("GLIMRA_SETTINGS_CHILD")) {
        QDir().mkpath(QFileInfo(Defaults::standardFilePath()).absolutePath());
        QFile f(Defaults::standardFilePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{ damaged");
        // Closed before the first use of the shared store, so that the damaged bytes are on disk
        // and not still in the file's buffer when the store loads them.
        f.close();
        EXPECT_EQ(Settings::shared().notificationType(), Choice::NotificationType::Custom);
        // Waits with the event loop running, since the load error need not be in the queue as soon
        // as the first read returns.
        ASSERT_TRUE(spinUntil([] {
            for (const QVariant& e : Telemetry::shared().queueSnapshot())
                if (e.toMap().value("type") == "oops" && e.toMap().value("function") == "Defaults.load()")
                    return true;
            return false;
        }));
        // Ends the child here; going on would start a further child from within it.
        return;
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("GLIMRA_KEEP_XDG", "1");
    // The child writes its damage to the standard settings path, so the config folder is moved
    // into the temporary folder. That keeps the real settings out of it and lets the parent find
    // the result.
    env.insert("XDG_CONFIG_HOME", dir.path() + "/config");
    env.insert("XDG_CACHE_HOME", dir.path() + "/cache");
    env.insert("XDG_DATA_HOME", dir.path() + "/data");
    env.insert("GLIMRA_SETTINGS_CHILD", "1");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=SettingsTest.DamagedSettingsFileIsKeptAndReported"});
    ASSERT_TRUE(child.waitForFinished(30'000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();

    const QDir folder(dir.path() + "/config/Glimra");
    const QStringList copies = folder.entryList({"settings.json.damaged-*"}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    QFile copy(folder.filePath(copies[0]));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "{ damaged");
    // The new file holds what the child read, from the defaults.
    EXPECT_EQ(Defaults(folder.filePath("settings.json")).stringForKey("notificationType"), QString("custom"));
}

// A stored text that spells none of a choice's values reads as what the setting does with it, is reported
// once per run, and stays in the file as it was.
TEST_F(SettingsTest, UnknownChoiceTextReadsAsItsSettingSaysAndIsReportedOnce) {
    defaults->setString("bogus", "areaCaptureMode");
    // Spellings are matched with their case: "jpeg" is unknown, while "JPEG" is the stored form,
    // as the end of the test shows.
    defaults->setString("jpeg", "saveFormat");
    defaults->setString("loud", "notificationType");
    defaults->setString("maybe", "cmdQAction");
    restart();
    // Counts over the whole process-wide queue, so the result only means something as a difference
    // from the count taken before the reads.
    auto oopses = [] {
        int n = 0;
        for (const QVariant& e : queue())
            if (e.toMap().value("type") == "oops" && e.toMap().value("message").toString().contains("Unknown value"))
                ++n;
        return n;
    };
    const int before = oopses();
    // The second round must give the same fallbacks without new reports, which is why the
    // difference below is 4 and not 8.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(settings->areaCaptureMode(), Choice::AreaCaptureMode::None);
        EXPECT_EQ(settings->saveFormat(), Choice::SaveFormat::Png);             // any other value saves PNG
        // The fallback for an unknown text is not the default for a missing entry: a fresh
        // installation reads Custom here, an unknown spelling reads None.
        EXPECT_EQ(settings->notificationType(), Choice::NotificationType::None); // any other value: no notice
        EXPECT_EQ(settings->cmdQAction(), Choice::CmdQAction::Ask);             // asked again
    }
    EXPECT_EQ(oopses() - before, 4);
    EXPECT_EQ(defaults->stringForKey("saveFormat"), QString("jpeg"));
    EXPECT_EQ(defaults->stringForKey("cmdQAction"), QString("maybe"));
    // A known spelling reads exactly, and the setter writes the spelling the file had.
    settings->setSaveFormat(Choice::SaveFormat::Jpeg);
    EXPECT_EQ(defaults->stringForKey("saveFormat"), QString("JPEG"));
    // Drops the cache, so the last check parses "JPEG" from the file and does not merely return
    // the value just set.
    restart();
    EXPECT_EQ(settings->saveFormat(), Choice::SaveFormat::Jpeg);
}
