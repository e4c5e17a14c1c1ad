#pragma once
// The S3 upload target: names the object under the prefix, uploads the compiled bytes with an S3Lean of
// its own and turns the outcome into a link by the sharing mode (a presigned link, a link under a public
// base URL, or none). Also the connection test of the upload pane, which stores a small text object and
// deletes it again. Keys come from the secure settings; none of them reaches a report or a log.
#include "upload/Uploader.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class Secrets;
class Settings;

class S3Uploader : public Uploader {
public:
    struct Config {
        QString accessKey;
        QString secretKey;
        QString region;
        QString endpoint;
        QString bucket;
        QString path;                                 // the prefix of the object key
        QString sharingMode = QStringLiteral("none"); // "presign", "public" or anything else for none
        qint64 expiration = 604800;
        QString publicURL;
    };

    // A refusal before anything is sent: the settings notice's title and message.
    struct Missing {
        QString title;
        QString message;
    };

    static constexpr double limitMB = 6;
    static inline const QString uploadedText = QStringLiteral("File uploaded successfully");

    explicit S3Uploader(Config config);

    // The settings and both keys; done runs on context's thread once the secure settings have answered
    // (the keyring is never read on the caller's thread).
    static void readConfig(Settings& settings, Secrets& secrets, QObject* context,
                           std::function<void(Config)> done);
    // The first of access key, secret key, region or endpoint, bucket that is missing; none when the
    // upload may start.
    static std::optional<Missing> missingSetting(const Config& config);

    // bytes: the encoded image; fileName: its name with the extension of its encoding. Call on the GUI
    // thread. done runs there once, with the link (or "File uploaded successfully") or the error; the
    // refusals found before anything is sent (no bytes, above 6 MB, no region without an endpoint) answer
    // before upload() returns, the rest later. Hashing, signing and the request run off the GUI thread,
    // and the upload keeps what it needs: this object may go as soon as the call returns.
    void upload(const QByteArray& bytes, const QString& fileName,
                std::function<void(const UploadResult&)> done) override;

    // Uploads "hello world" as test_XXXXXXXX.txt under the prefix and deletes it. done(ok, message) runs on
    // the GUI thread, except for a missing region without an endpoint, which answers before this returns.
    static void s3ConnectionTest(const QString& accessKey, const QString& secretKey,
                                 const std::optional<QString>& region, const std::optional<QString>& endpoint,
                                 const QString& bucket, const QString& path,
                                 std::function<void(bool ok, const QString& message)> done);

    // The object key: the prefix without slashes at its ends, "/", the file name (the name alone when the
    // prefix is empty).
    static QString objectKey(const QString& path, const QString& fileName);
    // The endpoint as the client takes it: without a scheme (never "https://http://..."), without trailing
    // slashes, and without "/bucket" at the end of an R2 account endpoint. plainHttp: it was written with
    // "http://" (kept only for a loopback host, see S3Lean).
    struct Endpoint {
        QString host;
        bool plainHttp = false;
    };
    static Endpoint cleanEndpoint(const QString& endpoint, const QString& bucket);
    static constexpr const char* r2Domain = "r2.cloudflarestorage.com";

private:
    Config config_;
};
