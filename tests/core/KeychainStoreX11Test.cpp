// KeychainStore against the real Secret Service (gnome-keyring of the test session). Each test keeps
// its items under a service of its own, so parallel processes never see each other's items.
#include "core/KeychainStore.h"
#include "platform/Dispatch.h"
#include "platform/Keychain.h"

#include "core/LockedKeyring.h"
#include "support/KeychainServices.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include <atomic>
#include <functional>
#include <thread>

namespace {

using C = KeychainStoreConstants;

class KeychainStoreTest : public testing::Test {
protected:
    void SetUp() override {
        service = ownKeychainService();
        store.setService(service);
    }
    void TearDown() override { Keychain::removeAll(service, QString()); }

    QString service;
    KeychainStore store{QStringLiteral("Glimra-")};
};

const SecretSchema& foreignSchema() {
    static const SecretSchema s = [] {
        SecretSchema sc{};
        sc.name = "org.example.OtherApp";
        sc.flags = SECRET_SCHEMA_NONE;
        sc.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        sc.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return sc;
    }();
    return s;
}

// Another application's password, stored the way that application would (its own schema).
bool storeForeign(const QString& service, const QString& account, const char* secret) {
    return secret_password_store_sync(&foreignSchema(), SECRET_COLLECTION_DEFAULT, "other app", secret,
                                      nullptr, nullptr, "service", service.toUtf8().constData(), "account",
                                      account.toUtf8().constData(), nullptr);
}

QString readForeign(const QString& service, const QString& account) {
    gchar* secret = secret_password_lookup_sync(&foreignSchema(), nullptr, nullptr, "service",
                                                service.toUtf8().constData(), "account",
                                                account.toUtf8().constData(), nullptr);
    const QString result = secret ? QString::fromUtf8(secret) : QString();
    secret_password_free(secret);
    return result;
}

void clearForeign(const QString& service, const QString& account) {
    secret_password_clear_sync(&foreignSchema(), nullptr, nullptr, "service", service.toUtf8().constData(),
                               "account", account.toUtf8().constData(), nullptr);
}

} // namespace

TEST_F(KeychainStoreTest, StoresOneItemPerAccountAndReplacesIt) {
    ASSERT_TRUE(store.storeString(QString::fromUtf8("first ü"), "settings")) << store.lastResultCode();
    EXPECT_EQ(store.allAccounts(), QStringList{"Glimra-settings"});
    EXPECT_EQ(store.readString("settings"), QString::fromUtf8("first ü"));
    EXPECT_EQ(store.lastResultCode(), 0);

    ASSERT_TRUE(store.storeString("second", "settings"));
    EXPECT_EQ(store.allAccounts(), QStringList{"Glimra-settings"});
    EXPECT_EQ(store.readString("settings"), "second");
    // A store without an option is accessible when unlocked.
    store.storeString("third", "settings");
    EXPECT_EQ(store.lastQueryParameters()->value(C::accessible).toString(), "whenUnlocked");
    EXPECT_EQ(store.lastQueryParameters()->value(C::account).toString(), "Glimra-settings");

    EXPECT_TRUE(store.remove("settings"));
    EXPECT_FALSE(store.readString("settings"));
    EXPECT_EQ(store.lastResultCode(), Keychain::ItemNotFound);
    EXPECT_FALSE(store.remove("settings"));
    EXPECT_EQ(store.lastResultCode(), Keychain::ItemNotFound);
    EXPECT_TRUE(store.allAccounts().isEmpty());
}

TEST_F(KeychainStoreTest, MissingKeyReadsAsNothingWithItemNotFound) {
    EXPECT_FALSE(store.readData("never-stored"));
    EXPECT_EQ(store.lastResultCode(), Keychain::ItemNotFound);
    EXPECT_FALSE(store.readBool("never-stored"));
    EXPECT_FALSE(store.readString("never-stored"));
    EXPECT_EQ(store.lastResultCode(), Keychain::ItemNotFound);
}

TEST_F(KeychainStoreTest, KeepsBooleansBytesAndRejectsUndecodableText) {
    ASSERT_TRUE(store.storeBool(false, "flag"));
    EXPECT_EQ(store.readData("flag"), QByteArray(1, '\0'));
    EXPECT_EQ(store.readBool("flag"), false);
    ASSERT_TRUE(store.storeBool(true, "flag"));
    EXPECT_EQ(store.readData("flag"), QByteArray(1, '\1'));
    EXPECT_EQ(store.readBool("flag"), true);

    const QByteArray bytes("\x00\xff\x00\xc3(\x01", 6); // holds NULs and an invalid UTF-8 sequence
    ASSERT_TRUE(store.storeData(bytes, "blob", KeychainStoreAccessOptions::accessibleAfterFirstUnlock));
    EXPECT_EQ(store.lastQueryParameters()->value(C::accessible).toString(), "afterFirstUnlock");
    EXPECT_EQ(store.readData("blob"), bytes);
    EXPECT_FALSE(store.readString("blob"));
    EXPECT_EQ(store.lastResultCode(), Keychain::InvalidEncoding);

    ASSERT_TRUE(store.storeData(QByteArray(), "empty"));
    EXPECT_EQ(store.readData("empty"), QByteArray());
    EXPECT_FALSE(store.readBool("empty"));

    const auto ref = store.readData("blob", true);
    ASSERT_TRUE(ref);
    EXPECT_FALSE(ref->isEmpty());
    EXPECT_EQ(store.lastQueryParameters()->value(C::returnPersistentRef), true);
}

TEST_F(KeychainStoreTest, QueriesCarryAccessGroupAndSynchronizable) {
    store.setAccessGroup(QStringLiteral("group.glimra"));
    store.setSynchronizable(true);
    ASSERT_TRUE(store.storeString("x", "k"));
    EXPECT_EQ(store.lastQueryParameters()->value(C::synchronizable), true);
    EXPECT_EQ(store.lastQueryParameters()->value(C::accessGroup).toString(), "group.glimra");
    EXPECT_EQ(store.readString("k"), "x");
    EXPECT_EQ(store.lastQueryParameters()->value(C::synchronizable).toString(), C::synchronizableAny);
    EXPECT_EQ(store.lastQueryParameters()->value(C::matchLimit).toString(), C::matchLimitOne);
}

TEST_F(KeychainStoreTest, RemoveAllTakesOnlyThisApplicationsItems) {
    const QString otherService = service + "-other";
    KeychainStore otherApp(QStringLiteral("Glimra-"));
    otherApp.setService(otherService);
    KeychainStore unprefixed;
    unprefixed.setService(service);

    ASSERT_TRUE(store.storeString("ours 1", "settings"));
    ASSERT_TRUE(store.storeString("ours 2", "library"));
    ASSERT_TRUE(otherApp.storeString("theirs", "settings"));          // same account, other service
    ASSERT_TRUE(unprefixed.storeString("not ours either", "token"));  // our service, outside the prefix
    ASSERT_TRUE(storeForeign(service, "Glimra-settings", "foreign")); // another schema, same attributes

    EXPECT_TRUE(store.removeAll());
    EXPECT_EQ(store.lastQueryParameters()->value(C::klass).toString(), C::genericPassword);
    EXPECT_FALSE(store.readString("settings"));
    EXPECT_FALSE(store.readString("library"));
    EXPECT_EQ(otherApp.readString("settings"), "theirs");
    EXPECT_EQ(unprefixed.readString("token"), "not ours either");
    EXPECT_EQ(readForeign(service, "Glimra-settings"), "foreign");
    EXPECT_EQ(unprefixed.allAccounts(), QStringList{"token"});

    // Nothing left to remove is reported like a missing item.
    EXPECT_FALSE(store.removeAll());
    EXPECT_EQ(store.lastResultCode(), Keychain::ItemNotFound);

    Keychain::removeAll(otherService, QString());
    clearForeign(service, "Glimra-settings");
}

TEST_F(KeychainStoreTest, WorksOnTheGuiThreadInsideARunningEventLoopAndFromOtherThreads) {
    // The synchronous calls spin a private main loop; inside Qt's own loop they must neither hang nor
    // let Qt events run in between.
    QEventLoop loop;
    bool done = false;
    std::atomic<int> timerFired{0};
    QTimer::singleShot(0, &loop, [&] {
        QTimer::singleShot(0, &loop, [&] { ++timerFired; });
        EXPECT_TRUE(store.storeString("gui", "gui"));
        EXPECT_EQ(store.readString("gui"), "gui");
        EXPECT_EQ(timerFired.load(), 0);
        EXPECT_TRUE(store.remove("gui"));
        done = true;
        loop.quit();
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_TRUE(done);

    // A serial queue (where the secure settings write) and plain threads, all at once.
    SerialQueue queue(QStringLiteral("QueueKeychainAccess"));
    std::atomic<int> failures{0};
    for (int i = 0; i < 5; ++i)
        queue.async([&, i] {
            if (!store.storeString(QString::number(i), "queued")) ++failures;
        });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            KeychainStore own(QStringLiteral("T%1-").arg(t));
            own.setService(service);
            for (int i = 0; i < 5; ++i)
                if (!own.storeString(QString::number(i), "k") || own.readString("k") != QString::number(i))
                    ++failures;
        });
    for (auto& th : threads)
        th.join();
    queue.sync([] {});
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(store.readString("queued"), "4");
}

// Child roles of the tests below, registered only in the processes they start.
class KeychainChildRole : public testing::Test {
    void TestBody() override {
        const QString mode = qEnvironmentVariable("GLIMRA_TEST_CHILD");
        const QString service = Keychain::defaultService();
        if (mode == "absent-service") {
            QByteArray out;
            const qint32 read = Keychain::copy(service, "Glimra-settings", &out);
            const qint32 add = Keychain::add(service, "Glimra-settings", "x", "x");
            std::printf("RESULT read=%d add=%d\n", read, add);
        } else { // locked-keyring, in a keyring of its own
            ASSERT_EQ(Keychain::add(service, "Glimra-settings", "sealed", "x"), 0);
            ASSERT_TRUE(lockDefaultCollection());
            const auto withPrompt = [](const QString& password, const std::function<qint32()>& call) {
                std::atomic<qint32> status{1};
                std::thread worker([&] { status = call(); });
                const bool answered = answerPrompt(password);
                worker.join();
                return answered ? status.load() : 1;
            };
            QByteArray out;
            const qint32 read =
                withPrompt({}, [&] { return Keychain::copy(service, "Glimra-settings", &out); });
            const qint32 add = withPrompt({}, [&] { return Keychain::add(service, "other", "x", "x"); });
            const qint32 unlocked =
                withPrompt("ci-pw", [&] { return Keychain::copy(service, "Glimra-settings", &out); });
            std::printf("RESULT read=%d add=%d unlocked=%d data=%s\n", read, add, unlocked, out.constData());
        }
        std::fflush(stdout);
    }
};
const bool keychainChildRegistered = [] {
    const QString mode = qEnvironmentVariable("GLIMRA_TEST_CHILD");
    if (mode != "absent-service" && mode != "locked-keyring") return false;
    testing::RegisterTest("KeychainChild", "Run", nullptr, nullptr, __FILE__, __LINE__,
                          []() -> testing::Test* { return new KeychainChildRole; });
    return true;
}();

TEST(KeychainAbsent, NoSecretServiceIsNeitherARefusalNorAMissingItem) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("GLIMRA_TEST_CHILD", "absent-service");
    env.insert("GLIMRA_KEYCHAIN_SERVICE", ownKeychainService());
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/glimra-no-bus");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=KeychainChild.Run"});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("RESULT read=%1 add=%1").arg(Keychain::NotAvailable)))
        << output.toStdString();
}

TEST(KeychainLocked, TurnedDownUnlockPromptIsARefusalAndAnAnsweredOneReads) {
    // A keyring of its own (own bus, own daemon, own home), so locking it disturbs no other test.
    QTemporaryDir home, runtime;
    ASSERT_TRUE(home.isValid() && runtime.isValid());
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    env.insert("HOME", home.path());
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("GLIMRA_TEST_CHILD", "locked-keyring");
    env.insert("GLIMRA_KEYCHAIN_SERVICE", ownKeychainService());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(
        "dbus-run-session",
        {"--", "sh", "-c",
         "printf ci-pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null && exec \"$0\" "
         "--gtest_filter=KeychainChild.Run",
         QCoreApplication::applicationFilePath()});
    ASSERT_TRUE(child.waitForFinished(100000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_TRUE(output.contains(
        QStringLiteral("RESULT read=%1 add=%1 unlocked=0 data=sealed").arg(Keychain::UserCanceled)))
        << output.toStdString();
}
