// Secure settings against the real Secret Service: sealed storage, loading rules, refused reads and a
// restart (one process writes, another reads). Each test keeps to a keychain service of its own.
#include "core/Crypti.h"
#include "core/KeychainStore.h"
#include "core/Reporter.h"
#include "core/Secrets.h"
#include "core/Telemetry.h"
#include "platform/Keychain.h"

#include "support/SpinUntil.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QUuid>
#include <gtest/gtest.h>

#include <atomic>

namespace {

const QString kPwd = QString::fromLatin1(Secrets::builtInKeyString);

qsizetype& testStartQueueSize() {
    static qsizetype size = 0;
    return size;
}

// A keychain service of the test's own, so no test finds another's items.
QString ownService() {
    const QString name = QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name());
    return QStringLiteral("glimra-test-%1-%2").arg(name, QUuid::createUuid().toString(QUuid::Id128));
}

std::unique_ptr<KeychainStore> storeOn(const QString& service) {
    auto store = std::make_unique<KeychainStore>(QStringLiteral("Glimra-"));
    store->setService(service);
    return store;
}

class SecretsTest : public testing::Test {
protected:
    void SetUp() override {
        raw.setService(service);
        testStartQueueSize() = Telemetry::shared().queueSnapshot().size();
    }
    void TearDown() override { Keychain::removeAll(service, QString()); }

    // The item as stored, opened independently of Secrets.
    std::optional<QJsonObject> storedDict() {
        const auto sealed = raw.readString("settings");
        if (!sealed) return std::nullopt;
        const auto json = Crypti::decrypt(*sealed, kPwd);
        if (!json) return std::nullopt;
        return QJsonDocument::fromJson(json->toUtf8()).object();
    }
    void storeDict(const QJsonObject& dict, const QString& pwd = kPwd) {
        const auto sealed = Crypti::encrypt(QString::fromUtf8(QJsonDocument(dict).toJson()), pwd);
        ASSERT_TRUE(sealed && raw.storeString(*sealed, "settings"));
    }

    std::unique_ptr<KeychainStore> store() const { return storeOn(service); }

    QString service = ownService();
    KeychainStore raw{QStringLiteral("Glimra-")};
};

// Counts the alerts asked of the reporter while context lives (the ui shows each one; see its tests).
void countAlerts(QObject& context, std::atomic<int>& counter) {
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
    const qsizetype from = std::min(testStartQueueSize(), queue.size());
    for (const QVariant& e : queue.mid(from)) {
        const QVariantMap m = e.toMap();
        if (m.contains("function") && m.contains("message"))
            out << m.value("function").toString() + " " + m.value("message").toString();
    }
    return out;
}

// Refuses reads (as a locked keyring whose prompt was turned down) while `refusing` is set; writes go
// to the real keychain.
class RefusingStore : public KeychainStore {
public:
    RefusingStore(std::atomic<bool>& refusing, const QString& service)
        : KeychainStore("Glimra-"), refusing_(refusing) {
        setService(service);
    }
    std::optional<QByteArray> readData(const QString& key, bool asReference) override {
        if (refusing_) {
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
    EXPECT_FALSE(secrets.getBool("allowDeeplinks", false));
    EXPECT_TRUE(secrets.getBool("allowDeeplinks", true));
    EXPECT_TRUE(secrets.isLoaded());
    EXPECT_FALSE(secrets.get("s3access"));
    EXPECT_EQ(secrets.value("token"), QString());
    EXPECT_TRUE(oopses().isEmpty());
    EXPECT_FALSE(raw.readString("settings"));
}

TEST_F(SecretsTest, ChangesAreSealedIntoOneItemInOrder) {
    Secrets secrets(store(), kPwd);
    secrets.setBool(true, "allowDeeplinks");
    secrets.waitForWrites();
    EXPECT_EQ(raw.allAccounts(), QStringList{"Glimra-settings"});
    ASSERT_TRUE(raw.readString("settings"));
    EXPECT_EQ(Crypti::decrypt(*raw.readString("settings"), kPwd), R"({"allowDeeplinks":"true"})");

    // Many quick changes: the serial queue applies them in order, the last one wins.
    for (int i = 0; i < 20; ++i)
        secrets.setValue("token", QStringLiteral("tok-%1").arg(i));
    secrets.set(QString("AKIA"), "s3access");
    secrets.waitForWrites();
    const auto dict = storedDict();
    ASSERT_TRUE(dict);
    EXPECT_EQ(dict->value("token").toString(), "tok-19");
    EXPECT_EQ(dict->value("s3access").toString(), "AKIA");
    EXPECT_EQ(dict->value("allowDeeplinks").toString(), "true");

    // No value removes the key, also the last one.
    secrets.set(std::nullopt, "token");
    secrets.set(std::nullopt, "s3access");
    secrets.set(std::nullopt, "allowDeeplinks");
    secrets.waitForWrites();
    EXPECT_EQ(storedDict(), QJsonObject());
}

TEST_F(SecretsTest, SettingTheStoredValueWritesNothing) {
    Secrets secrets(store(), kPwd);
    secrets.set(QString("same"), "s3secret");
    secrets.waitForWrites();
    ASSERT_TRUE(raw.remove("settings")); // behind its back: a write would bring the item back
    secrets.set(QString("same"), "s3secret");
    secrets.setBool(true, "allowDeeplinks");
    secrets.waitForWrites();
    ASSERT_TRUE(storedDict());
    raw.remove("settings");
    secrets.setBool(true, "allowDeeplinks");
    secrets.waitForWrites();
    EXPECT_FALSE(raw.readString("settings"));
}

TEST_F(SecretsTest, ReadsBooleanTexts) {
    storeDict({{"a", "1"}, {"b", "0"}, {"c", "yes"}, {"d", "true"}, {"e", "false"}, {"f", ""}});
    Secrets secrets(store(), kPwd);
    const struct {
        const char* key;
        bool def;
        bool expected;
    } cases[] = {{"a", false, true}, {"b", true, false}, {"c", false, false}, {"c", true, true},
                 {"d", false, true}, {"e", true, false}, {"f", true, true},   {"missing", true, true}};
    for (const auto& c : cases)
        EXPECT_EQ(secrets.getBool(c.key, c.def), c.expected) << c.key;
}

TEST_F(SecretsTest, UnopenableItemIsReportedAndReplacedByTheNextChange) {
    storeDict({{"s3access", "old"}}, "another key string");
    Secrets secrets(store(), kPwd);
    EXPECT_FALSE(secrets.get("s3access"));
    EXPECT_TRUE(secrets.isLoaded());
    EXPECT_EQ(oopses(), QStringList{"load() Failed to decrypt"});
    secrets.setBool(false, "allowDeeplinks");
    secrets.waitForWrites();
    EXPECT_EQ(storedDict(), (QJsonObject{{"allowDeeplinks", "false"}}));
}

TEST_F(SecretsTest, ItemThatIsNotADictionaryOfTextsIsReportedAsJson) {
    for (const char* json : {"not json", "[1,2]", R"({"a":1})"}) {
        ASSERT_TRUE(raw.storeString(*Crypti::encrypt(json, kPwd), "settings"));
        Secrets secrets(store(), kPwd);
        EXPECT_FALSE(secrets.get("a")) << json;
        EXPECT_TRUE(secrets.isLoaded());
    }
    EXPECT_EQ(oopses(), QStringList(3, "load() Failed to decode JSON"));
}

TEST_F(SecretsTest, RefusedReadShowsAlertStaysUnloadedAndNeverReplacesTheItem) {
    storeDict({{"s3access", "AK"}, {"s3secret", "SK"}});
    std::atomic<bool> refusing{true};
    std::atomic<int> alerts{0};
    Secrets secrets(std::make_unique<RefusingStore>(refusing, service), kPwd);
    QObject context;
    countAlerts(context, alerts);

    EXPECT_FALSE(secrets.get("s3access"));
    EXPECT_FALSE(secrets.isLoaded());
    EXPECT_TRUE(spinUntil([&] { return alerts == 1; }));
    EXPECT_FALSE(secrets.getBool("allowDeeplinks", false)); // asks the keychain again
    EXPECT_TRUE(spinUntil([&] { return alerts == 2; }));

    // A change while the item is unreadable must not replace the values it holds.
    secrets.setValue("token", "t1");
    secrets.waitForWrites();
    EXPECT_EQ(storedDict(), (QJsonObject{{"s3access", "AK"}, {"s3secret", "SK"}}));
    EXPECT_TRUE(oopses().contains("save() Keychain item unreadable, not replaced"));
    EXPECT_EQ(secrets.value("token"), "t1"); // kept for this run

    // Once the keychain answers, the next save lays this run's changes over the stored values.
    refusing = false;
    secrets.setValue("token", "t2");
    secrets.waitForWrites();
    EXPECT_EQ(storedDict(), (QJsonObject{{"s3access", "AK"}, {"s3secret", "SK"}, {"token", "t2"}}));
    EXPECT_EQ(secrets.value("s3access"), "AK");
    EXPECT_TRUE(secrets.isLoaded());
    spinFor(50);
    EXPECT_EQ(alerts.load(), 3); // the one refused re-read before the first save
}

// Child role of the restart test, registered only in the processes that test starts (so it is never
// listed as a test of its own).
namespace {
class SecretsChildRole : public testing::Test {
    void TestBody() override {
        Secrets& secrets = Secrets::shared();
        if (qEnvironmentVariable("GLIMRA_TEST_CHILD") == "secrets-write") {
            secrets.set(QString::fromUtf8("AKIA-ü"), "s3access");
            secrets.setValue("token", "child-token");
            secrets.setBool(true, "allowDeeplinks");
            secrets.waitForWrites();
        } else {
            std::printf("RESULT s3secret=%s deeplinks=%d\n", secrets.value("s3secret").toUtf8().constData(),
                        int(secrets.getBool("allowDeeplinks", true)));
        }
        std::fflush(stdout);
    }
};
const bool secretsChildRegistered = [] {
    if (!qEnvironmentVariable("GLIMRA_TEST_CHILD").startsWith("secrets-")) return false;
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
        env.insert("GLIMRA_KEYCHAIN_SERVICE", service);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SecretsChild.Run"});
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
        next.waitForWrites();
    }
    const QString out = runChild("secrets-read");
    EXPECT_TRUE(out.contains("RESULT s3secret=from-parent deeplinks=0")) << out.toStdString();
}
