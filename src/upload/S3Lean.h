#pragma once
// A small client for S3-compatible object storage: a signed PUT of one object, a presigned GET link made
// without network traffic, and a signed DELETE. Requests go through one network thread shared by every
// client, so nothing here blocks its caller; replies, the clock probe, the second attempt and the
// completions run on that thread, never on the GUI thread (callers move results where they need them).
// Early failures (a URL that cannot be made) call the completion before the call returns, on the
// caller's thread.
//
// The secret key only derives the signing key: it is never sent, logged or put into a link.
#include "upload/S3Session.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class S3Lean : public std::enable_shared_from_this<S3Lean> {
public:
    // ok, message, code: the HTTP status, or a negative code of the URL-loading table (-1001, -1009 ...),
    // or -1 when no HTTP reply came.
    using Completion = std::function<void(bool ok, const QString& message, int code)>;

    // endpoint: host name with an optional ":port", no scheme, no trailing slash; present means
    // path-style requests to it, absent the virtual-hosted host of the bucket on Amazon S3.
    // plainHttp: the user wrote "http://" before a loopback endpoint (a local server); ignored for any
    // other host, which is always reached over HTTPS.
    static std::shared_ptr<S3Lean> make(QString accessKey, QString secretKey, QString region,
                                        std::optional<QString> endpoint, bool plainHttp = false);

    const QString& accessKey() const { return accessKey_; }
    const QString& region() const { return region_; }
    const std::optional<QString>& endpoint() const { return endpoint_; }

    QString host(const QString& bucket) const;
    // "https://" + host + path; plain "http://" only for a loopback endpoint (a local test server).
    QString url(const QString& bucket, const QString& path) const;
    QString canonicalPath(const QString& bucket, const QString& key) const;
    static QString contentType(const QString& key);

    // attempt is 0 for every call from outside.
    void upload(const QByteArray& data, const QString& bucket, const QString& key, int attempt,
                Completion completion);
    std::optional<QUrl> generateDownloadURL(const QString& bucket, const QString& key, qint64 expiration);
    void deleteObject(const QString& bucket, const QString& key, const std::optional<QString>& versionId,
                      Completion completion);

    // The user-facing text of a status or URL-loading code; none outside the table.
    static std::optional<QString> errorText(int code);
    // A reply's "Date" header ("Wed, 31 Jan 2024 10:00:00 GMT"); none when missing or in another form.
    static std::optional<QDateTime> serverDate(const QByteArray& dateHeader);

    // Server time minus local time in seconds, learnt from a probe after a skewed-clock refusal; shared by
    // every client of the process and never stored.
    static double clockOffset();
    static void setClockOffset(double seconds);
    // The offset rounded to whole hours, as the reports write it ("3600.0", "-0.0").
    static QString roundedSkewText(double offsetSeconds);
    // The local clock; tests run it an hour off. Defaults to the system clock.
    static void setLocalClock(std::function<QDateTime()> clock);
    // The instant of a request now: the local clock plus the offset.
    static QDateTime requestInstant();

    static constexpr int requestTimeoutMs = 60000;
    static constexpr int probeTimeoutMs = 10000;
    static constexpr const char* service = "s3";
    static constexpr const char* amazonDomain = "amazonaws.com";

private:
    S3Lean(QString accessKey, QString secretKey, QString region, std::optional<QString> endpoint,
           bool plainHttp);
    void handleUploadResponse(const S3Session::Reply& reply, int attempt, const QByteArray& data,
                              const QString& bucket, const QString& key, const QString& host,
                              const Completion& completion);
    void probeServerClock(const QByteArray& data, const QString& bucket, const QString& key,
                          const QString& host, int attempt, const Completion& completion);
    static QDateTime localNow();
    void retryWithClockSkew(const QByteArray& data, const QString& bucket, const QString& key, int attempt,
                            const Completion& completion);

    const QString accessKey_;
    const QString secretKey_;
    const QString region_;
    const std::optional<QString> endpoint_;
    const bool plainHttp_;
};
