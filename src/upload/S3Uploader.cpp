/*
 * Checks the settings, cleans the endpoint, stores an image through an S3 client and turns the
 * outcome into a link or an error text. Refusals that need no network are answered directly;
 * everything else starts on a background task, continues in the client's completion and is posted
 * back to the main thread. The completions hold copies of the settings and a shared pointer to the
 * client, so they don't depend on the uploader object. The connection test takes the same path
 * with a tiny object and then deletes it.
 */
#include "upload/S3Uploader.h"

#include "core/Secrets.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "platform/Dispatch.h"
#include "upload/S3Lean.h"

#include <QPointer>
#include <QRegularExpression>
#include <QUuid>

#include <memory>

namespace {

const QString uploadFunction = QStringLiteral("uploadImageS3(accessKey:secretKey:region:endpoint:bucket:path:"
                                              "sharingMode:expiration:publicURL:callback:)");
const QString regionRequired = QStringLiteral("Region is required when no endpoint is provided.");

// Moves an index in from each end, so inner slashes survive: "/a/b//" stops at 1 and 4 and gives
// "a/b". For "///" the indexes meet and the result is empty.
QString trimmedSlashes(const QString& text) {
    qsizetype from = 0, to = text.size();
    while (from < to && text[from] == QLatin1Char('/'))
        ++from;
    while (to > from && text[to - 1] == QLatin1Char('/'))
        --to;
    return text.mid(from, to - from);
}

// The table's text for a code, else the client's message.
QString failureText(const QString& message, int code) {
    return S3Lean::errorText(code).value_or(message);
}

// A client for the endpoint, or none (region missing without an endpoint).
std::shared_ptr<S3Lean> makeClient(const QString& accessKey, const QString& secretKey, const QString& region,
                                   const S3Uploader::Endpoint& endpoint) {
    // With an endpoint the region isn't needed to find the host, so an empty one becomes "auto".
    // Without an endpoint the host depends on the region, and the null result tells the caller to
    // refuse.
    if (!endpoint.host.isEmpty())
        return S3Lean::make(accessKey, secretKey, region.isEmpty() ? QStringLiteral("auto") : region,
                            endpoint.host, endpoint.plainHttp);
    if (region.isEmpty()) return nullptr;
    return S3Lean::make(accessKey, secretKey, region, std::nullopt);
}

} // namespace

S3Uploader::S3Uploader(Config config) : config_(std::move(config)) {}

void S3Uploader::readConfig(Settings& settings, Secrets& secrets, QObject* context,
                            std::function<void(Config)> done) {
    // The plain settings are read before this call returns; only the two keys arrive later, the
    // second being asked for once the first has answered. The secrets store must therefore outlive
    // the first answer.
    Config config;
    config.region = settings.uploadS3Region();
    config.endpoint = settings.uploadS3Endpoint();
    config.bucket = settings.uploadS3Bucket();
    config.path = settings.uploadS3Prefix();
    config.sharingMode = Choice::spelling(settings.uploadS3SharingMode());
    config.expiration = settings.uploadS3PresignExpiration();
    config.publicURL = settings.uploadS3PublicUrl();
    Secrets* store = &secrets;
    store->get(QString::fromLatin1(Secrets::keyS3Access), context,
               [store, context, config, done = std::move(done)](std::optional<QString> access) mutable {
                   // An absent key becomes an empty string, which missingSetting then reports.
                   config.accessKey = access.value_or(QString());
                   store->get(QString::fromLatin1(Secrets::keyS3Secret), context,
                              [config, done](std::optional<QString> secret) mutable {
                                  config.secretKey = secret.value_or(QString());
                                  done(config);
                              });
               });
}

std::optional<S3Uploader::Missing> S3Uploader::missingSetting(const Config& config) {
    if (config.accessKey.isEmpty())
        return Missing{QStringLiteral("S3 Access Key is Missing"),
                       QStringLiteral("Enter S3 Access Key in the settings")};
    if (config.secretKey.isEmpty())
        return Missing{QStringLiteral("S3 Secret Key is Missing"),
                       QStringLiteral("Enter S3 Secret Key in the settings")};
    if (config.region.isEmpty() && config.endpoint.isEmpty())
        return Missing{QStringLiteral("Region or Endpoint is Needed"),
                       QStringLiteral("Enter S3 Region or Endpoint in the settings")};
    if (config.bucket.isEmpty())
        return Missing{QStringLiteral("S3 Bucket is Missing"),
                       QStringLiteral("Enter S3 Bucket in the settings")};
    return std::nullopt;
}

// "/shots/2024/" with "a.png" gives "shots/2024/a.png". The file name is used as it stands.
QString S3Uploader::objectKey(const QString& path, const QString& fileName) {
    const QString prefix = trimmedSlashes(path);
    return prefix.isEmpty() ? fileName : prefix + QLatin1Char('/') + fileName;
}

S3Uploader::Endpoint S3Uploader::cleanEndpoint(const QString& endpoint, const QString& bucket) {
    QString host = endpoint.trimmed();
    const QString bucketEnding = QLatin1Char('/') + bucket;
    // Only an R2 host loses the bucket, since the client adds it to the path itself and it would
    // otherwise appear twice. For bucket "pics" the last five characters, "/pics", go. The empty
    // check matters because the ending would then be a bare "/".
    if (!bucket.isEmpty() && host.endsWith(bucketEnding) && host.contains(QLatin1String(r2Domain)))
        host.chop(bucketEnding.size());
    // Whatever scheme was typed goes: the client adds its own, so "http://" never becomes "https://http://".
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    const QRegularExpressionMatch match = scheme.match(host);
    const bool plainHttp =
        match.hasMatch() && match.captured().compare(QLatin1String("http://"), Qt::CaseInsensitive) == 0;
    host.remove(0, match.capturedLength());
    host.remove(QStringLiteral("https://"));
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    return {host, plainHttp};
}

void S3Uploader::upload(const QByteArray& bytes, const QString& fileName,
                        std::function<void(const UploadResult&)> done) {
    if (bytes.isEmpty()) {
        Telemetry::shared().oops(uploadFunction, QStringLiteral("Can't get image data"));
        done({QString(), QStringLiteral("Can't save the image")});
        return;
    }
    // The division is in floating point, so the limit is exact: 6291456 bytes pass and one more is
    // refused.
    if (double(bytes.size()) / 1024.0 / 1024.0 > limitMB) {
        done({QString(), QStringLiteral("Image is too large")});
        return;
    }
    const Endpoint endpoint = cleanEndpoint(config_.endpoint, config_.bucket);
    const std::shared_ptr<S3Lean> client =
        makeClient(config_.accessKey, config_.secretKey, config_.region, endpoint);
    if (!client) {
        done({QString(), regionRequired});
        return;
    }
    const QString key = objectKey(config_.path, fileName);
    const Config config = config_;
    // Hashing and signing a few megabytes is the client's first step: it runs beside the GUI thread.
    Dispatch::background(
        [client, bytes, key, config, done = std::move(done)] {
            // The completion captures the client as well, because presigning needs it after the
            // upload has ended.
            client->upload(
                bytes, config.bucket, key, 0,
                [client, key, config, done](bool ok, const QString& message, int code) {
                    UploadResult result;
                    if (!ok) {
                        result.error = failureText(message, code);
                    } else if (config.sharingMode == QLatin1String("presign")) {
                        // The link is signed locally, without another request. Full encoding keeps
                        // the percent escapes of the signed query intact. If signing fails, the
                        // object has already been stored and only the link is missing.
                        if (const auto link =
                                client->generateDownloadURL(config.bucket, key, config.expiration))
                            result.url = link->toString(QUrl::FullyEncoded);
                        else
                            result.error = QStringLiteral("URL presigning failed");
                    } else if (config.sharingMode == QLatin1String("public")) {
                        const QString& base = config.publicURL;
                        if (base.contains(QLatin1Char('.')) && base.contains(QLatin1String("//")))
                            result.url = base +
                                         (base.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) +
                                         key;
                        else
                            result.error =
                                QStringLiteral("Failed to generate URL, no public bucket URL is provided");
                    } else {
                        // In this mode the url field carries a sentence, not a link, so a caller
                        // can't assume that it parses as one.
                        result.url = uploadedText;
                    }
                    // The client's completion doesn't run on the GUI thread, so the result is
                    // copied and handed over.
                    Dispatch::main([done, result] { done(result); });
                });
        },
        Dispatch::Priority::UserInitiated);
}

void S3Uploader::s3ConnectionTest(const QString& accessKey, const QString& secretKey,
                                  const std::optional<QString>& region,
                                  const std::optional<QString>& endpoint, const QString& bucket,
                                  const QString& path,
                                  std::function<void(bool ok, const QString& message)> done) {
    const Endpoint cleaned = cleanEndpoint(endpoint.value_or(QString()), bucket);
    const std::shared_ptr<S3Lean> client =
        makeClient(accessKey, secretKey, region.value_or(QString()), cleaned);
    if (!client) {
        done(false, regionRequired);
        return;
    }
    // The first eight characters of a UUID are hex digits without a hyphen, giving names like
    // "test_1A2B3C4D.txt". The random part keeps the test from overwriting and then deleting an
    // existing object.
    const QString name = QStringLiteral("test_") +
                         QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper() +
                         QStringLiteral(".txt");
    const QString key = objectKey(path, name);
    Dispatch::background(
        [client, bucket, key, done = std::move(done)] {
            client->upload(
                QByteArrayLiteral("hello world"), bucket, key, 0,
                [client, bucket, key, done](bool ok, const QString& message, int code) {
                    // A failed upload ends the test here; no delete is sent.
                    if (!ok) {
                        const QString text = QStringLiteral("Upload failed: ") + failureText(message, code);
                        Dispatch::main([done, text] { done(false, text); });
                        return;
                    }
                    // Started from the upload's completion because the object must exist first.
                    // The test passes only if both steps do, so keys that may write but not delete
                    // are reported as a failure.
                    client->deleteObject(
                        bucket, key, std::nullopt, [done](bool deleted, const QString& message, int code) {
                            const QString text =
                                deleted ? QString()
                                        : QStringLiteral("Delete failed: ") + failureText(message, code);
                            Dispatch::main([done, deleted, text] { done(deleted, text); });
                        });
                });
        },
        Dispatch::Priority::Utility);
}
