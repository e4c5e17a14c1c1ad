// The settings that reach the secure settings (the upload token) and the reset, against the real Secret
// Service. Each test keeps to a keychain service of its own.
#include "core/Settings.h"

#include "core/KeychainStore.h"
#include "core/Secrets.h"
#include "core/Telemetry.h"
#include "platform/Keychain.h"
#include "support/KeychainServices.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

class SettingsSecureTest : public testing::Test {
protected:
    void SetUp() override {
        service = ownKeychainService();
        open();
    }
    void TearDown() override {
        if (secrets) secrets->waitForWrites();
        Keychain::removeAll(service, QString());
    }

    // A launch: the settings file and the secure settings on the test's own keychain service.
    void open() {
        defaults = std::make_unique<Defaults>(dir.path() + "/settings.json");
        secrets = std::make_unique<Secrets>(keychainStoreOn(service), QString::fromLatin1(Secrets::builtInKeyString));
        settings = std::make_unique<Settings>(*defaults, secrets.get());
    }
    void restart() {
        settings.reset();
        secrets->waitForWrites();
        secrets.reset();
        ASSERT_TRUE(defaults->sync());
        defaults.reset();
        open();
    }
    // The token as the next launch finds it in the keychain.
    std::optional<QString> storedToken() {
        secrets->waitForWrites();
        Secrets fresh(keychainStoreOn(service), QString::fromLatin1(Secrets::builtInKeyString));
        return fresh.get(QStringLiteral("token"));
    }

    QString service;
    QTemporaryDir dir;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<Secrets> secrets;
    std::unique_ptr<Settings> settings;
};

} // namespace

TEST_F(SettingsSecureTest, TokenIsKeptInTheSecureSettingsNotInTheFile) {
    EXPECT_EQ(settings->token(), "");
    const qsizetype events = Telemetry::shared().queueSnapshot().size();
    settings->setToken("tok-123");
    EXPECT_EQ(settings->token(), "tok-123");
    EXPECT_EQ(Telemetry::shared().queueSnapshot().size(), events);
    EXPECT_FALSE(defaults->hasEntry("token"));
    ASSERT_TRUE(defaults->sync());
    QFile file(defaults->filePath());
    if (file.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(file.readAll().contains("tok-123"));
    }
    EXPECT_EQ(storedToken(), QString("tok-123"));
    restart();
    EXPECT_EQ(settings->token(), "tok-123");
}

TEST_F(SettingsSecureTest, APlainTokenMovesIntoTheSecureSettingsOnce) {
    defaults->setString("legacy-token", "token");
    EXPECT_EQ(settings->token(), "legacy-token");
    EXPECT_FALSE(defaults->hasEntry("token"));
    EXPECT_EQ(storedToken(), QString("legacy-token"));
    // A later plain value (written by an older version, say) is no longer looked at in this run.
    defaults->setString("other", "token");
    EXPECT_EQ(settings->token(), "legacy-token");
}

TEST_F(SettingsSecureTest, ResetKeepsTokenUidAndCounterAndTheCacheOfThisRun) {
    settings->setToken("tok");
    const QString uid = settings->uid();
    settings->setLocalEventCounter(41);
    settings->setRealPixels(true);
    EXPECT_EQ(settings->notificationType(), Choice::NotificationType::Custom);
    defaults->setString("x", "registrarEntry"); // entries the store does not know go too

    settings->resetAll();
    EXPECT_EQ(defaults->keys(), (QStringList{"localEventCounter", "tokenStored", "uid"}));
    EXPECT_EQ(defaults->integerForKey("localEventCounter"), 41);
    EXPECT_EQ(defaults->stringForKey("uid"), uid);
    EXPECT_EQ(settings->token(), "tok");
    EXPECT_TRUE(settings->realPixels());        // read earlier in this run
    EXPECT_EQ(settings->scrollingMax(), 20000); // first read after the reset stores its default again
    EXPECT_TRUE(defaults->hasEntry("scrollingMax"));

    restart();
    EXPECT_FALSE(settings->realPixels());
    EXPECT_EQ(settings->uid(), uid);
    EXPECT_EQ(settings->localEventCounter(), 41);
    EXPECT_EQ(settings->token(), "tok");
}

TEST_F(SettingsSecureTest, ResetKeepsAChangedKeyMaterialSoTheSealedItemStillOpens) {
    defaults->setString("own key string", "secretsKeyString");
    defaults->setString("own salt", "cryptoSalt");
    settings->resetAll();
    EXPECT_EQ(defaults->stringForKey("secretsKeyString"), QString("own key string"));
    EXPECT_EQ(defaults->stringForKey("cryptoSalt"), QString("own salt"));
    restart();
    EXPECT_EQ(settings->secretsKeyString(), "own key string");
    EXPECT_EQ(settings->cryptoSalt(), "own salt");
}
