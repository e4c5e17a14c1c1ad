// Secure settings against the real Secret Service: sealed storage, loading rules, refused reads and a
// restart (one process writes, another reads). Each test keeps to a keychain service of its own.
#include "core/Crypti.h"
#include "core/KeychainStore.h"
#include "core/Reporter.h"
#include "core/Secrets.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "platform/TerminationSignals.h"

#include "core/LockedKeyring.h"
#include "support/KeychainServices.h"
#include "support/SpinUntil.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace {

// The default key for storeDict and the only one storedDict tries, so an item sealed with another
// string reads there as nullopt.
const QString kPwd = QString::fromLatin1(Secrets::builtInKeyString);

// Queue length when the running test began. SetUp rewrites it and oopses() cuts the queue at it,
// which keeps reports from earlier tests out of the comparison.
qsizetype& testStartQueueSize() {
    static qsizetype size = 0;
    return size;
}

// A keychain service of the test's own, so no test finds another's items.
class SecretsTest : public testing::Test {
protected:
    void SetUp() override {
        // raw is built with the account prefix only. Until this call it does not point at the
        // test's own service.
        raw.setService(service);
        testStartQueueSize() = Telemetry::shared().queueSnapshot().size();
    }
    // Runs also when the test body stopped at a fatal assertion, so a failed test still gets its
    // cleanup.
    void TearDown() override { Keychain::removeAll(service, QString()); }

    // The item as stored, opened independently of Secrets.
    std::optional<QJsonObject> storedDict() {
        const auto sealed = raw.readString("settings");
        if (!sealed) return std::nullopt;
        const auto json = Crypti::decrypt(*sealed, kPwd);
        if (!json) return std::nullopt;
        // Text that is not a JSON object comes out as an empty object, so nullopt means a missing
        // item or a failed decrypt and nothing else.
        return QJsonDocument::fromJson(json->toUtf8()).object();
    }
    // The assertion inside returns from this helper only; the calling test is marked failed but
    // goes on.
    void storeDict(const QJsonObject& dict, const QString& pwd = kPwd) {
        const auto sealed = Crypti::encrypt(QString::fromUtf8(QJsonDocument(dict).toJson()), pwd);
        ASSERT_TRUE(sealed && raw.storeString(*sealed, "settings"));
    }

    // Gives each Secrets a store of its own on the same service, so a second Secrets in a test can
    // stand for the next launch.
    std::unique_ptr<KeychainStore> store() const { return keychainStoreOn(service); }

    QString service = ownKeychainService();
    KeychainStore raw{QStringLiteral("Glimra-")};
};

// Counts the alerts asked of the reporter while context lives (the ui shows each one; see its tests).
void countAlerts(QObject& context, std::atomic<int>& counter) {
    // The context object ends the connection when it is destroyed, and it decides the thread the
    // lambda runs in. A signal from another thread is queued, so callers spin the event loop
    // before they count. The counter is held by reference and must outlive the context.
    QObject::connect(
        &Reporter::shared(), &Reporter::alertRequested, &context,
        [&counter](const QString& title, const QString& message) {
            EXPECT_EQ(title, "Settings are lost");
            EXPECT_EQ(message,
                      "The system prevented Glimra from retrieving sensitive settings from the keyring.");
            ++counter;
        });
}

// The oopses queued since the test began (the queue holds earlier tests' too).
QStringList oopses() {
    QStringList out;
    const QVariantList queue = Telemetry::shared().queueSnapshot();
    // The queue may be shorter now than at SetUp. With 40 entries then and 12 now, from becomes 12
    // and the list is empty instead of starting past the end.
    const qsizetype from = std::min(testStartQueueSize(), queue.size());
    for (const QVariant& e : queue.mid(from)) {
        const QVariantMap m = e.toMap();
        // Entries without both fields are skipped. The rest become one text such as "load() Failed
        // to decrypt", which the tests compare whole.
        if (m.contains("function") && m.contains("message"))
            out << m.value("function").toString() + " " + m.value("message").toString();
    }
    return out;
}

// Refuses reads (as a locked keyring whose prompt was turned down) while `refusing` is set; writes go
// to the real keychain.
class RefusingStore : public KeychainStore {
public:
    // The flag is kept by reference, so the test can flip it after the store has been handed over
    // to Secrets. It has to outlive that Secrets.
    RefusingStore(std::atomic<bool>& refusing, const QString& service)
        : KeychainStore("Glimra-"), refusing_(refusing) {
        setService(service);
    }
    std::optional<QByteArray> readData(const QString& key, bool asReference) override {
        if (refusing_) {
            // The empty result alone could also mean that there is no item. The code tells the two
            // apart: a missing item loads as empty settings, while a refusal must leave them
            // unloaded.
            setLastResultCode(Keychain::UserCanceled);
            return std::nullopt;
        }
        return KeychainStore::readData(key, asReference);
    }

private:
    std::atomic<bool>& refusing_;
};

} // namespace

TEST_F(SecretsTest, EmptyKeyringReadsAsDefaultsAndLoadsWithoutReport) {
    Secrets secrets(store(), kPwd);
    // The same missing key is asked with both defaults, which shows that the caller's default
    // comes back and that the first answer is not remembered.
    EXPECT_FALSE(secrets.getBool("allowDeeplinks", false));
    EXPECT_TRUE(secrets.getBool("allowDeeplinks", true));
    EXPECT_TRUE(secrets.isLoaded());
    EXPECT_FALSE(secrets.get("s3access"));
    // value() turns a missing key into an empty string where get() gives nullopt.
    EXPECT_EQ(secrets.value("token"), QString());
    EXPECT_TRUE(oopses().isEmpty());
    // Reading must not create the item.
    EXPECT_FALSE(raw.readString("settings"));
}

TEST_F(SecretsTest, ChangesAreSealedIntoOneItemInOrder) {
    Secrets secrets(store(), kPwd);
    secrets.setBool(true, "allowDeeplinks");
    // Changes are written asynchronously. Without this wait the raw reads below could run before
    // the item exists.
    secrets.waitForWrites();
    // One account for the whole dictionary: the prefix "Glimra-" followed by the key "settings".
    EXPECT_EQ(raw.allAccounts(), QStringList{"Glimra-settings"});
    ASSERT_TRUE(raw.readString("settings"));
    // Booleans are stored as the texts "true" and "false", not as JSON booleans, so the dictionary
    // holds strings only.
    EXPECT_EQ(Crypti::decrypt(*raw.readString("settings"), kPwd), R"({"allowDeeplinks":"true"})");

    // Many quick changes: the serial queue applies them in order, the last one wins.
    for (int i = 0; i < 20; ++i)
        secrets.setValue("token", QStringLiteral("tok-%1").arg(i));
    secrets.set(QString("AKIA"), "s3access");
    secrets.waitForWrites();
    const auto dict = storedDict();
    ASSERT_TRUE(dict);
    // The loop ends at i = 19, so any other number here means a lost or reordered write.
    EXPECT_EQ(dict->value("token").toString(), "tok-19");
    EXPECT_EQ(dict->value("s3access").toString(), "AKIA");
    EXPECT_EQ(dict->value("allowDeeplinks").toString(), "true");

    // No value removes the key, also the last one.
    secrets.set(std::nullopt, "token");
    secrets.set(std::nullopt, "s3access");
    secrets.set(std::nullopt, "allowDeeplinks");
    secrets.waitForWrites();
    // The item stays and holds an empty object; it is not deleted. A removed item would give
    // nullopt and fail the comparison.
    EXPECT_EQ(storedDict(), QJsonObject());
}

TEST_F(SecretsTest, SettingTheStoredValueWritesNothing) {
    Secrets secrets(store(), kPwd);
    secrets.set(QString("same"), "s3secret");
    secrets.waitForWrites();
    ASSERT_TRUE(raw.remove("settings")); // behind its back: a write would bring the item back
    secrets.set(QString("same"), "s3secret");
    // A real change after the repeated one. It writes the whole dictionary again, so the item is
    // back although it was removed.
    secrets.setBool(true, "allowDeeplinks");
    secrets.waitForWrites();
    ASSERT_TRUE(storedDict());
    raw.remove("settings");
    // The same value once more. The item was removed just before, so its absence below proves that
    // no write took place; the comparison is made with the values in memory, not with the
    // keychain.
    secrets.setBool(true, "allowDeeplinks");
    secrets.waitForWrites();
    EXPECT_FALSE(raw.readString("settings"));
}

TEST_F(SecretsTest, ReadsBooleanTexts) {
    // "1" and "true" read as true, "0" and "false" as false. Other texts, here "yes" and the empty
    // one, count as no answer and give the default.
    storeDict({{"a", "1"}, {"b", "0"}, {"c", "yes"}, {"d", "true"}, {"e", "false"}, {"f", ""}});
    Secrets secrets(store(), kPwd);
    // "c" is listed with both defaults: a reader that took unknown text as plain false would pass
    // the first row and fail the second.
    const struct {
        const char* key;
        bool def;
        bool expected;
    } cases[] = {{"a", false, true}, {"b", true, false}, {"c", false, false}, {"c", true, true},
                 {"d", false, true}, {"e", true, false}, {"f", true, true},   {"missing", true, true}};
    for (const auto& c : cases)
        EXPECT_EQ(secrets.getBool(c.key, c.def), c.expected) << c.key;
}

// The backup accounts of the test's item, with their sealed texts.
QMap<QString, QByteArray> backups(const QString& service) {
    // Sorted by account name, so first() and firstKey() in the tests speak of the same entry.
    QMap<QString, QByteArray> out;
    for (const QString& account : Keychain::accounts(service)) {
        if (!account.startsWith("Glimra-settings.backup-")) continue;
        QByteArray data;
        Keychain::copy(service, account, &data);
        out.insert(account, data);
    }
    return out;
}

// Notices asked of the reporter while context lives, as "title|message".
void collectNotices(QObject& context, QStringList& into) {
    QObject::connect(&Reporter::shared(), &Reporter::noticeRequested, &context,
                     [&into](const QString& title, const QString& message, bool, double) {
                         // The bar marks where the title ends, so a test can match the full title
                         // with startsWith and search the message behind it.
                         into << title + "|" + message;
                     });
}

TEST_F(SecretsTest, UnopenableItemIsKeptAsideOnceBeforeTheNextChange) {
    storeDict({{"s3access", "old"}, {"s3secret", "SK"}}, "another key string");
    // The sealed bytes as they are before Secrets touches the item. The backup is compared with
    // these, so sealing the values anew would not pass even if they were equal.
    const QByteArray original = *raw.readData("settings");
    QObject context;
    QStringList notices;
    collectNotices(context, notices);
    Secrets secrets(store(), kPwd);
    EXPECT_FALSE(secrets.get("s3access"));
    // A failed decrypt still counts as loaded, with no values. Only a read that the keychain
    // refuses leaves the settings unloaded.
    EXPECT_TRUE(secrets.isLoaded());
    EXPECT_EQ(oopses(), QStringList{"load() Failed to decrypt"});
    // Two changes in a row, to show that only the first one that is written makes a backup.
    secrets.setBool(false, "allowDeeplinks");
    secrets.setBool(true, "allowDeeplinks");
    secrets.waitForWrites();
    // The new item starts from nothing: the old values could not be read, so they are in the
    // backup and not here.
    EXPECT_EQ(storedDict(), (QJsonObject{{"allowDeeplinks", "true"}}));
    // The item this run could not open is there byte for byte, and opens with its own key string.
    const auto kept = backups(service);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept.first(), original);
    EXPECT_EQ(QJsonDocument::fromJson(
                  Crypti::decrypt(QString::fromUtf8(kept.first()), "another key string")->toUtf8())
                  .object()
                  .value("s3secret")
                  .toString(),
              "SK");
    ASSERT_TRUE(spinUntil([&] { return !notices.isEmpty(); }));
    // Gives a second notice time to arrive. Checking the count straight after the first would miss
    // it.
    spinFor(50);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].startsWith("Secure settings were started anew|")) << notices[0].toStdString();
    // The message has to name the backup account, so the user can find the old item.
    EXPECT_TRUE(notices[0].contains(kept.firstKey())) << notices[0].toStdString();
}

TEST_F(SecretsTest, ItemThatIsNotADictionaryOfTextsIsReportedAsJson) {
    // Three ways to fail after a successful decrypt: no JSON, JSON that is not an object, and an
    // object whose value is a number and not a text.
    for (const char* json : {"not json", "[1,2]", R"({"a":1})"}) {
        ASSERT_TRUE(raw.storeString(*Crypti::encrypt(json, kPwd), "settings"));
        // A new Secrets for each text, because a loaded one answers from memory and would not see
        // the replaced item.
        Secrets secrets(store(), kPwd);
        EXPECT_FALSE(secrets.get("a")) << json;
        EXPECT_TRUE(secrets.isLoaded());
    }
    // One report for each of the three texts, with the same wording whichever way the decoding
    // failed.
    EXPECT_EQ(oopses(), QStringList(3, "load() Failed to decode JSON"));
}

TEST_F(SecretsTest, RefusedReadShowsAlertStaysUnloadedAndNeverReplacesTheItem) {
    storeDict({{"s3access", "AK"}, {"s3secret", "SK"}});
    // Atomic because Secrets may read the keychain on another thread while the test flips the
    // flag.
    std::atomic<bool> refusing{true};
    std::atomic<int> alerts{0};
    Secrets secrets(std::make_unique<RefusingStore>(refusing, service), kPwd);
    QObject context;
    countAlerts(context, alerts);

    EXPECT_FALSE(secrets.get("s3access"));
    EXPECT_FALSE(secrets.isLoaded());
    // The alert can arrive through the event loop, so the count is awaited, not read at once.
    EXPECT_TRUE(spinUntil([&] { return alerts == 1; }));
    EXPECT_FALSE(secrets.getBool("allowDeeplinks", false)); // asks the keychain again
    EXPECT_TRUE(spinUntil([&] { return alerts == 2; }));

    // A change while the item is unreadable must not replace the values it holds.
    secrets.setValue("token", "t1");
    secrets.waitForWrites();
    // raw bypasses the refusing store and sees the real item, which must still hold both values
    // and no token.
    EXPECT_EQ(storedDict(), (QJsonObject{{"s3access", "AK"}, {"s3secret", "SK"}}));
    EXPECT_TRUE(oopses().contains("save() Keychain item unreadable, not replaced"));
    EXPECT_EQ(secrets.value("token"), "t1"); // kept for this run

    // Once the keychain answers, the next save lays this run's changes over the stored values.
    refusing = false;
    // The save can now read the item first: s3access and s3secret come from the keychain and token
    // from memory, where t2 has replaced t1.
    secrets.setValue("token", "t2");
    secrets.waitForWrites();
    EXPECT_EQ(storedDict(), (QJsonObject{{"s3access", "AK"}, {"s3secret", "SK"}, {"token", "t2"}}));
    EXPECT_EQ(secrets.value("s3access"), "AK");
    EXPECT_TRUE(secrets.isLoaded());
    // Leaves time for a surplus alert to show up before the final count.
    spinFor(50);
    EXPECT_EQ(alerts.load(), 3); // the one refused re-read before the first save
}

// Child role of the restart test, registered only in the processes that test starts (so it is never
// listed as a test of its own).
namespace {
// The keyring daemon on this session bus.
pid_t secretServicePid() {
    // May block while it connects. The connection is a counted reference that this function has to
    // release.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return 0;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetConnectionUnixProcessID",
        g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000,
        nullptr, nullptr);
    // Released before the reply is checked, so both ways out let go of the connection.
    g_object_unref(bus);
    // The bus answers with an error while nobody owns the name. That gives 0 here, which the
    // caller takes as "not yet" and asks again.
    if (!reply) return 0;
    guint32 pid = 0;
    g_variant_get(reply, "(u)", &pid);
    g_variant_unref(reply);
    return pid_t(pid);
}

// The bodies of the child processes, chosen by GLIMRA_TEST_CHILD. Each role acts as one launch of
// the app and prints its findings as a line on stdout, which the parent test compares literally,
// so the formats here and the expectations there must change together.
class SecretsChildRole : public testing::Test {
    void TestBody() override {
        const QString mode = qEnvironmentVariable("GLIMRA_TEST_CHILD");
        if (mode == "secrets-locked" || mode == "secrets-sigterm") return lockedKeyring(mode);
        if (mode == "secrets-noservice") return noService();
        if (mode == "secrets-damaged-settings") return damagedSettings();
        if (mode == "secrets-refused-write") return refusedWrite();
        // Only the quit, write and read roles come this far. A mode that matches no branch, such
        // as "secrets-read", ends in the last else and prints what is stored.
        Secrets& secrets = Secrets::shared();
        if (mode == "secrets-quit") {
            // As the app quits right after a change, with the keyring slow to answer: the item is still
            // being read, and the change not yet sent, when the process ends. (The daemon takes its name
            // on the bus a moment after it was started.)
            pid_t keyring = 0;
            ASSERT_TRUE(spinUntil([&] { return (keyring = secretServicePid()) > 0; }, 20000));
            ::kill(keyring, SIGSTOP);
            // A detached shell wakes the daemon after 0.2 s, because this process may already be
            // on its way out by then. Without it the keyring would stay stopped and the change
            // could not arrive.
            QProcess::startDetached("sh", {"-c", QStringLiteral("sleep 0.2; kill -CONT %1").arg(keyring)});
            // The variant with a callback returns at once, and nothing here waits for it: the role
            // ends with the change still under way.
            secrets.set(QString("set-before-quit"), "s3secret", qApp, {});
        } else if (mode == "secrets-write") {
            // The non-ASCII letter checks that text keeps its UTF-8 form through sealing, storing
            // and the next process.
            secrets.set(QString::fromUtf8("AKIA-ü"), "s3access");
            secrets.setValue("token", "child-token");
            secrets.setBool(true, "allowDeeplinks");
            secrets.waitForWrites();
        } else {
            // The default is true on purpose: the parent stores false, so deeplinks=0 can only
            // come from the stored value and not from a missing key.
            std::printf("RESULT s3secret=%s deeplinks=%d\n", secrets.value("s3secret").toUtf8().constData(),
                        int(secrets.getBool("allowDeeplinks", true)));
        }
        std::fflush(stdout);
    }

    // In a keyring of its own: the item is written, the keyring locked, and then read as the app does.
    static void lockedKeyring(const QString& mode) {
        {
            // The writer lives in a scope of its own, so the reads further down come from a
            // Secrets that has nothing in memory and must ask the locked keyring.
            Secrets writer(QStringLiteral("Glimra-"), kPwd);
            writer.setValue("token", "locked-token");
            ASSERT_TRUE(writer.waitForWrites(10000));
        }
        ASSERT_TRUE(lockDefaultCollection());
        if (mode == "secrets-sigterm") {
            // As the app runs: the signal handlers, the shared store, the event loop, the quit steps.
            TerminationSignals::quitApplicationOnSignal();
            // Nobody answers the prompt in this role, so the callback must not run; the parent
            // fails if it finds ANSWERED.
            Secrets::shared().get("token", qApp,
                                  [](const std::optional<QString>&) { std::printf("ANSWERED\n"); });
            // WAITING may be printed only once the prompt is open. Otherwise the signal could come
            // before the read is really blocked.
            ASSERT_TRUE(spinUntil([] { return openPrompts() > 0; }, 30000));
            std::printf("WAITING pid=%d\n", int(::getpid()));
            // Stdout is a pipe here and therefore buffered. The parent sends the signal only after
            // it has seen this line, so it has to leave now.
            std::fflush(stdout);
            const int rc = QCoreApplication::exec();
            // The read still hangs on the prompt, so this gives up after 3 s and returns false.
            // The point is that quitting takes a bounded time.
            const bool drained = Secrets::shared().waitForWrites(3000);
            std::printf("QUIT rc=%d drained=%d\n", rc, int(drained));
            std::fflush(stdout);
            return;
        }
        Secrets secrets(QStringLiteral("Glimra-"), kPwd);
        // Counts turns of the GUI thread's event loop. A read that blocked this thread would stop
        // the count.
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(10);
        QObject context;
        QStringList answers;
        for (int i = 0; i < 5; ++i)
            secrets.get("token", &context,
                        [&](const std::optional<QString>& v) { answers << v.value_or("-"); });
        // The sixth request. The item holds only the token, so the default comes back and the last
        // answer is "yes".
        secrets.getBool("allowDeeplinks", true, &context, [&](bool v) { answers << (v ? "yes" : "no"); });
        const bool prompted = spinUntil([] { return openPrompts() > 0; }, 30000);
        // Taken after the prompt has opened, so only the ticks of the following second are
        // counted.
        const int ticksBefore = ticks;
        spinFor(1000); // the prompt stays open; the GUI thread keeps serving events
        std::printf("WHILE prompted=%d prompts=%d reads=%d answers=%d ticks=%d\n", int(prompted),
                    openPrompts(), secrets.keychainReads(), int(answers.size()), ticks - ticksBefore);
        // The prompt is answered from a second thread because this one must keep its event loop
        // running to receive the six answers.
        std::thread unlock([] { answerPrompt("ci-pw"); });
        spinUntil([&] { return answers.size() == 6; }, 30000);
        // Must come before the thread object goes out of scope: destroying a thread that was not
        // joined ends the process.
        unlock.join();
        std::printf("AFTER reads=%d answers=%s\n", secrets.keychainReads(), qPrintable(answers.join(',')));
        std::fflush(stdout);
    }

    // The app's own settings file is damaged, so the key string falls back to the built-in one: the
    // item sealed with the user's own cannot be opened. A change as a gated deep link's answer makes it.
    static void damagedSettings() {
        QObject context;
        QStringList told;
        // Connected before Settings::shared() is touched in this role, so the notice about the
        // reset settings file is heard too.
        QObject::connect(&Reporter::shared(), &Reporter::noticeRequested, &context,
                         [&](const QString& title, const QString&, bool, double) { told << title; });
        const QString keyString = Settings::shared().secretsKeyString();
        // -1 means no answer yet. The callback stores the result as a number, and the wait below
        // ends when it is 0 or more.
        int result = -1;
        Secrets::shared().set(QString("true"), Secrets::keyAllowDeeplinks, &context,
                              [&](Secrets::WriteResult r) { result = int(r); });
        spinUntil([&] { return result >= 0; }, 20000);
        // Lets late notices arrive, so the printed list would also show one too many.
        spinFor(200);
        std::printf("RESULT write=%d key=%s told=%s\n", result, qPrintable(keyString),
                    qPrintable(told.join(';')));
        std::fflush(stdout);
    }

    // A token change that the keyring turns down (its unlock prompt dismissed): the caller hears it,
    // and the next launch finds the old token.
    static void refusedWrite() {
        // Both Settings objects below share this file, as two launches of the app would, while
        // each gets a Secrets of its own.
        Defaults defaults(QDir::homePath() + "/settings.json", 0);
        {
            Secrets first(QStringLiteral("Glimra-"), kPwd);
            Settings settings(defaults, &first);
            int done = 0;
            settings.setToken("old-token-123", qApp, [&](bool, bool) { ++done; });
            // The old token must have been answered for before the keyring is locked, or its write
            // would meet the lock as well.
            spinUntil([&] { return done == 1; }, 20000);
        }
        ASSERT_TRUE(lockDefaultCollection());
        Secrets secrets(QStringLiteral("Glimra-"), kPwd);
        Settings settings(defaults, &secrets);
        // Both start at -1, so a callback that never came prints as -1 and cannot pass for a
        // refusal, which prints as 0.
        int stored = -1, sessionOnly = -1;
        settings.setToken("new-token-456", qApp, [&](bool s, bool o) {
            stored = s;
            sessionOnly = o;
        });
        // An empty answer dismisses the prompt. It comes from another thread because this one
        // spins until the callback arrives.
        std::thread dismiss([] { answerPrompt({}); });
        spinUntil([&] { return stored >= 0; }, 30000);
        dismiss.join();
        // Read after the refused write: the flag must still say that a token is stored, since the
        // old one is.
        const bool flag = settings.tokenStored();
        // The next launch, with the keyring unlocked.
        std::thread unlock([] { answerPrompt("ci-pw"); });
        // A third Secrets, which does not know the new token from memory, so its value can only
        // come from the keyring.
        Secrets next(QStringLiteral("Glimra-"), kPwd);
        // This form of the read blocks the thread until it has the value, so the thread that
        // unlocks the keyring has to be running already.
        const QString after = next.value("token");
        unlock.join();
        std::printf("RESULT stored=%d sessionOnly=%d flag=%d next=%s\n", stored, sessionOnly, int(flag),
                    qPrintable(after));
        std::fflush(stdout);
    }

    // On a bus with no Secret Service: reads, a change, and what the user is told.
    static void noService() {
        QObject context;
        QStringList told;
        // Notices and alerts get different prefixes in one list. The parent can then tell that
        // exactly one notice came and no alert.
        QObject::connect(
            &Reporter::shared(), &Reporter::noticeRequested, &context,
            [&](const QString& title, const QString&, bool, double) { told << "notice:" + title; });
        QObject::connect(&Reporter::shared(), &Reporter::alertRequested, &context,
                         [&](const QString& title, const QString&) { told << "alert:" + title; });
        Secrets& secrets = Secrets::shared();
        int answered = 0;
        // Several reads and then two changes all meet the missing service, yet the user must be
        // told once.
        for (int i = 0; i < 3; ++i)
            secrets.getBool("allowDeeplinks", false, &context, [&](bool) { ++answered; });
        int result = -1;
        secrets.set(QString("session-token-4711"), "token", &context,
                    [&](Secrets::WriteResult r) { result = int(r); });
        secrets.setBool(true, "allowDeeplinks");
        // Waits for the three reads and the write together, as their answers may come in any
        // order.
        spinUntil([&] { return answered == 3 && result >= 0; });
        std::optional<QString> token;
        secrets.get("token", &context, [&](const std::optional<QString>& v) { token = v; });
        // An answer without a value leaves token empty, so the wait runs out and the line prints
        // "-".
        spinUntil([&] { return token.has_value(); });
        spinFor(200);
        // Read back from the same run: the token and the boolean must still be there although
        // nothing could be stored.
        std::printf("RESULT write=%d token=%s allowed=%d sessionOnly=%d told=%s\n", result,
                    qPrintable(token.value_or("-")), int(secrets.getBool("allowDeeplinks", false)),
                    int(secrets.isSessionOnly()), qPrintable(told.join(';')));
        std::fflush(stdout);
    }
};
// Runs during static initialisation, because a test has to be registered before the test runner
// starts. In an ordinary run the variable is not set and nothing is added.
const bool secretsChildRegistered = [] {
    if (!qEnvironmentVariable("GLIMRA_TEST_CHILD").startsWith("secrets-")) return false;
    // The factory returns a bare pointer because the test framework deletes the object after the
    // run.
    testing::RegisterTest("SecretsChild", "Run", nullptr, nullptr, __FILE__, __LINE__,
                          []() -> testing::Test* { return new SecretsChildRole; });
    return true;
}();
} // namespace

TEST_F(SecretsTest, SurviveARestartInBothDirections) {
    const auto runChild = [&](const QString& mode) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("GLIMRA_TEST_CHILD", mode);
        // The child gets this test's service name, so both processes work on the same item and
        // TearDown also covers what the child wrote.
        env.insert("GLIMRA_KEYCHAIN_SERVICE", service);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SecretsChild.Run"});
        // EXPECT and not ASSERT: a fatal assertion needs a function that returns void, and this
        // lambda returns the output.
        EXPECT_TRUE(child.waitForFinished(60000));
        EXPECT_EQ(child.exitCode(), 0);
        return QString::fromUtf8(child.readAllStandardOutput());
    };
    runChild("secrets-write");
    {
        Secrets next(store(), kPwd); // this process as the next launch
        EXPECT_EQ(next.get("s3access"), QString::fromUtf8("AKIA-ü"));
        EXPECT_EQ(next.value("token"), "child-token");
        EXPECT_TRUE(next.getBool("allowDeeplinks", false));
        next.set(QString("from-parent"), "s3secret");
        next.setBool(false, "allowDeeplinks");
        // The reading child must not start before these two changes are in the keychain.
        next.waitForWrites();
    }
    const QString out = runChild("secrets-read");
    EXPECT_TRUE(out.contains("RESULT s3secret=from-parent deeplinks=0")) << out.toStdString();
}

namespace {

// A child of this binary in a keyring of its own (own bus, own daemon, own home).
struct OwnKeyringChild {
    // Declared before the process, so they are destroyed after it and the directories are not
    // removed under a child that still runs.
    QTemporaryDir home, runtime;
    QProcess process;
    // then: a second child run after the first on the same bus and keyring.
    void start(const QString& mode, const QStringList& busArgs = {}, bool withKeyring = true,
               const QString& then = {}) {
        // The runtime directory has to belong to its user alone, with mode 0700; programs that put
        // sockets there may refuse any other.
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without this the child could reach the bus of the surrounding session, and so the real
        // keyring.
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        env.insert("HOME", home.path());
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.insert("GLIMRA_KEEP_XDG", "1");
        env.insert("XDG_CONFIG_HOME", home.path() + "/config");
        env.insert("XDG_CACHE_HOME", home.path() + "/cache");
        env.insert("XDG_DATA_HOME", home.path() + "/data");
        env.insert("GLIMRA_TEST_CHILD", mode);
        // Set once for the whole shell, so a second child started through "then" finds the items
        // of the first.
        env.insert("GLIMRA_KEYCHAIN_SERVICE", ownKeychainService());
        process.setProcessEnvironment(env);
        // Error output is merged in, so the daemon's and the test framework's messages show up
        // when an expectation prints the output.
        process.setProcessChannelMode(QProcess::MergedChannels);
        // The password read from standard input is the one answerPrompt gives later, "ci-pw". The
        // && keeps the child from starting when the daemon failed.
        const QString unlock =
            withKeyring
                ? QStringLiteral(
                      "printf ci-pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null && ")
                : QString();
        // $0 is the path of this binary, handed to sh as its first argument after the script. It
        // is quoted there, so a path with spaces works.
        const QString run = "\"$0\" --gtest_filter=SecretsChild.Run";
        // With a second role the first run must not use exec, since the shell has to survive to
        // start the next. The second starts only if the first ended with 0, and it overrides the
        // mode for itself alone.
        const QString script =
            then.isEmpty() ? "exec " + run : run + " && GLIMRA_TEST_CHILD=" + then + " exec " + run;
        // The bus options go before "--"; what follows is the command that runs inside the new
        // session.
        process.start("dbus-run-session", busArgs + QStringList{"--", "sh", "-c", unlock + script,
                                                                QCoreApplication::applicationFilePath()});
    }
};

} // namespace

TEST(SecretsLocked, ReadsWaitOffTheGuiThreadAndShareOnePrompt) {
    OwnKeyringChild child;
    child.start("secrets-locked");
    // Longer than the child's own limits together: 10 s for the write, 30 s for the prompt, 1 s of
    // watching and 30 s for the answers.
    ASSERT_TRUE(child.process.waitForFinished(100000));
    const QString out = QString::fromUtf8(child.process.readAll());
    // Six requests must share one prompt and one keychain read, with no answer delivered while the
    // prompt is open.
    const QRegularExpressionMatch m =
        QRegularExpression("WHILE prompted=1 prompts=1 reads=1 answers=0 ticks=(\\d+)").match(out);
    ASSERT_TRUE(m.hasMatch()) << out.toStdString();
    // About 100 ticks would be ideal. 30 leaves room for a loaded machine and still rules out a
    // blocked thread.
    EXPECT_GE(m.captured(1).toInt(), 30) << out.toStdString(); // 10 ms timer over a second
    EXPECT_TRUE(out.contains("AFTER reads=1 answers=locked-token,locked-token,locked-token,locked-token,"
                             "locked-token,yes"))
        << out.toStdString();
}

TEST(SecretsLocked, TerminationSignalQuitsWhileAReadWaitsForTheUnlockPrompt) {
    OwnKeyringChild child;
    child.start("secrets-sigterm");
    QString out;
    QRegularExpressionMatch waiting;
    const bool started = spinUntil(
        [&] {
            // readAll hands out each piece once, so the pieces are joined; the WAITING line may
            // arrive in parts.
            out += QString::fromUtf8(child.process.readAll());
            waiting = QRegularExpression("WAITING pid=(\\d+)").match(out);
            return waiting.hasMatch() || child.process.state() == QProcess::NotRunning;
        },
        60000);
    // Also guards the kill below: without a match the pid would be 0, and signal 0's target is the
    // whole process group of this test.
    ASSERT_TRUE(started && waiting.hasMatch()) << out.toStdString();
    ::kill(pid_t(waiting.captured(1).toInt()), SIGTERM);
    // The process waited for is the session wrapper, not the signalled child; it ends when the
    // child has ended.
    EXPECT_TRUE(child.process.waitForFinished(15000));
    out += QString::fromUtf8(child.process.readAll());
    // rc=0 shows that the event loop ended in the normal way, and drained=0 that the read was
    // still pending at that moment.
    EXPECT_TRUE(out.contains("QUIT rc=0 drained=0")) << out.toStdString();
    EXPECT_FALSE(out.contains("ANSWERED")) << out.toStdString();
}

TEST(SecretsQuit, AChangeMadeJustBeforeQuittingReachesTheKeyring) {
    OwnKeyringChild child;
    // The second role runs on the same bus and daemon, so it reads what the first left in the
    // keyring and not what it had in memory.
    child.start("secrets-quit", {}, true, "secrets-read");
    ASSERT_TRUE(child.process.waitForFinished(60000));
    const QString out = QString::fromUtf8(child.process.readAll());
    // The shell passes on the failure of either child, so this covers both.
    EXPECT_EQ(child.process.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("RESULT s3secret=set-before-quit")) << out.toStdString();
}

TEST(SecretsNoService, ValuesLiveForTheSessionAndTheUserIsToldOnce) {
    // A session bus that cannot start anything: no keyring answers on it.
    QTemporaryDir conf;
    QFile file(conf.path() + "/bus.conf");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The configuration names no service directory, so the bus has nothing to launch when the
    // secrets service is asked for.
    file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
               "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">"
               "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>"
               "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>");
    // Closing writes out the buffered text; the bus reads the file right after.
    file.close();
    OwnKeyringChild child;
    child.start("secrets-noservice", {"--config-file=" + file.fileName()}, false);
    ASSERT_TRUE(child.process.waitForFinished(60000));
    const QString out = QString::fromUtf8(child.process.readAll());
    // The line break after the title matters: a second notice or an alert would follow a semicolon
    // there and break the match.
    EXPECT_TRUE(
        out.contains(QStringLiteral("RESULT write=%1 token=session-token-4711 allowed=1 sessionOnly=1 "
                                    "told=notice:%2\n")
                         .arg(int(Secrets::WriteResult::SessionOnly))
                         .arg(Secrets::noServiceTitle)))
        << out.toStdString();
    // Never in the clear on disk: nothing under the child's home holds the token.
    QDirIterator it(child.home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_FALSE(f.readAll().contains("session-token-4711")) << f.fileName().toStdString();
    }
}

TEST_F(SecretsTest, DamagedSettingsFileNeverCostsTheItemSealedWithTheUsersKeyString) {
    const QString ownKey = "the user's own key string";
    storeDict({{"s3access", "AK"}, {"s3secret", "SK"}}, ownKey);
    const QByteArray original = *raw.readData("settings");
    // The damaged file gets a directory of its own, apart from the child's cache and data.
    QTemporaryDir config, other;
    const QString file = config.path() + "/Glimra/settings.json";
    {
        Defaults d(file, 0);
        d.setString(ownKey, "secretsKeyString");
        // The file must be complete on disk before it is cut in half below.
        ASSERT_TRUE(d.sync());
    }
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Half of a JSON object has lost its closing brace, so it no longer parses and the user's
        // key string cannot be read from it.
        f.resize(f.size() / 2); // a cut-off write
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("GLIMRA_TEST_CHILD", "secrets-damaged-settings");
    env.insert("GLIMRA_KEYCHAIN_SERVICE", service);
    env.insert("GLIMRA_KEEP_XDG", "1");
    env.insert("XDG_CONFIG_HOME", config.path());
    env.insert("XDG_CACHE_HOME", other.path() + "/cache");
    env.insert("XDG_DATA_HOME", other.path() + "/data");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SecretsChild.Run"});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    // The order counts: the settings notice comes first, then the one about the backup. The key
    // shown is the built-in one, and the write itself succeeds.
    EXPECT_TRUE(out.contains(QStringLiteral("RESULT write=%1 key=%2 told=Settings were reset;%3\n")
                                 .arg(int(Secrets::WriteResult::Stored))
                                 .arg(Secrets::builtInKeyString, Secrets::backupTitle)))
        << out.toStdString();
    const auto kept = backups(service);
    ASSERT_EQ(kept.size(), 1) << out.toStdString();
    EXPECT_EQ(kept.first(), original);
    // The backup must open with the user's own key string, so nothing is lost once that string is
    // known again.
    const auto opened = Crypti::decrypt(QString::fromUtf8(kept.first()), ownKey);
    ASSERT_TRUE(opened);
    EXPECT_EQ(QJsonDocument::fromJson(opened->toUtf8()).object(),
              (QJsonObject{{"s3access", "AK"}, {"s3secret", "SK"}}));
    // The new item is sealed with the built-in key, since storedDict opens it, and holds only the
    // change made by the child.
    EXPECT_EQ(storedDict(), (QJsonObject{{"allowDeeplinks", "true"}}));
}

TEST(SecretsLocked, RefusedTokenWriteReachesTheCallerAndTheOldTokenStays) {
    OwnKeyringChild child;
    child.start("secrets-refused-write");
    ASSERT_TRUE(child.process.waitForFinished(100000));
    const QString out = QString::fromUtf8(child.process.readAll());
    // sessionOnly=0 keeps a refusal apart from a missing service: the new token is not kept for
    // the session. flag=1 and the last field both speak of the old token.
    EXPECT_TRUE(out.contains("RESULT stored=0 sessionOnly=0 flag=1 next=old-token-123")) << out.toStdString();
}
