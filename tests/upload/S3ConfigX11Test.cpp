// The S3 target's settings as the upload command reads them: the keys from the secure settings on the
// real Secret Service, the rest from the settings file, which never holds a key.
#include "core/Secrets.h"
#include "core/Settings.h"
#include "platform/Keychain.h"
#include "upload/S3Uploader.h"

#include "support/KeychainServices.h"
#include "support/WaitFor.h"

#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Stores two keys through Secrets and the other S3 values through Settings, reads them back as one
// S3Uploader::Config, then searches the saved file for the key texts. readConfig hands its result
// to a callback, so the test waits for it before comparing. The order matters: the key writes have
// to finish before the read, and Defaults has to be synced before the file is opened.
TEST(S3Config, KeysComeFromTheSecureSettingsOnly) {
    const QString service = ownKeychainService();
    QTemporaryDir dir;
    Defaults defaults(dir.filePath("settings.json"));
    Secrets secrets(keychainStoreOn(service), QString::fromLatin1(Secrets::builtInKeyString));
    Settings settings(defaults, &secrets);
    secrets.set(QStringLiteral("AKIA-ACCESS-1"), Secrets::keyS3Access);
    secrets.set(QStringLiteral("secret-key-2"), Secrets::keyS3Secret);
    settings.setUploadS3Bucket("shots");
    settings.setUploadS3Endpoint("https://s3.example.com");
    settings.setUploadS3Prefix("screens");
    settings.setUploadS3SharingMode(Choice::UploadS3SharingMode::Public);
    settings.setUploadS3PresignExpiration(3600);
    settings.setUploadS3PublicUrl("https://cdn.example.com");
    ASSERT_TRUE(secrets.waitForWrites(10000));

    QObject context;
    // Stays empty until the callback has run, which is what the wait below looks for. The callback
    // writes to this local by reference.
    std::optional<S3Uploader::Config> config;
    S3Uploader::readConfig(settings, secrets, &context, [&config](S3Uploader::Config c) { config = c; });
    ASSERT_TRUE(WaitFor::condition([&] { return config.has_value(); }, "the S3 settings read", 10000));
    EXPECT_EQ(config->accessKey, "AKIA-ACCESS-1");
    EXPECT_EQ(config->secretKey, "secret-key-2");
    EXPECT_EQ(config->bucket, "shots");
    EXPECT_EQ(config->endpoint, "https://s3.example.com");
    EXPECT_EQ(config->path, "screens");
    // The enum value Public reaches the uploader as the lower-case word that Config uses for its
    // modes.
    EXPECT_EQ(config->sharingMode, "public");
    EXPECT_EQ(config->expiration, 3600);
    EXPECT_EQ(config->publicURL, "https://cdn.example.com");
    EXPECT_FALSE(S3Uploader::missingSetting(*config));

    ASSERT_TRUE(defaults.sync());
    QFile file(dir.filePath("settings.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    // Finding the bucket name shows that the file really holds this test's settings. Without it,
    // the two checks for absent keys would pass on an empty file too.
    EXPECT_TRUE(stored.contains("shots"));
    EXPECT_FALSE(stored.contains("AKIA-ACCESS-1"));
    EXPECT_FALSE(stored.contains("secret-key-2"));
    Keychain::removeAll(service, QString());
}
