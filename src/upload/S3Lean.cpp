/*
 * Uploads, deletes and presigns objects in S3-compatible storage, signing each request with SigV4.
 * Host, path, query and headers are built once and used for both the signature and the request,
 * because any difference between the two makes the server refuse it. An upload refused over its
 * time or signature asks the server for its clock, stores the difference and is sent once more.
 * That clock offset is shared by all instances and enters every later signature. Results arrive
 * through completion callbacks, with -1 as the code when no request could be made.
 */
#include "upload/S3Lean.h"

#include "core/Telemetry.h"
#include "upload/S3Session.h"
#include "upload/SigV4.h"

#include <QHostAddress>
#include <QLocale>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimeZone>

#include <atomic>
#include <cmath>
#include <mutex>

namespace {

// Seconds to add to the local clock to get the server's, positive when the server is ahead. Atomic
// because it is shared by all instances without a lock.
std::atomic<double> offsetSeconds{0};

// Guards the replaceable clock below; take it before touching localClock().
std::mutex clockMutex;
std::function<QDateTime()>& localClock() {
    static std::function<QDateTime()> clock;
    return clock;
}

const QString uploadFunction = QStringLiteral("upload(data:bucket:key:attempt:completion:)");

// Hash of an empty body, computed once. A DELETE carries no body but still has to state and sign
// its hash.
QByteArray emptyHash() {
    static const QByteArray hash = SigV4::sha256Hex({}).toLatin1();
    return hash;
}

std::optional<QUrl> parsedUrl(const QString& text) {
    // The text arrives percent-encoded. Strict mode refuses malformed input instead of repairing
    // it, which would change what was signed.
    QUrl url = QUrl::fromEncoded(text.toLatin1(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    return url;
}

// Sends exactly the headers that went into the signature; one that is changed or left out here
// would invalidate it.
QNetworkRequest signedRequest(const QUrl& url, const QString& authorization, const SigV4::Headers& headers,
                              int timeoutMs) {
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    request.setRawHeader("Authorization", authorization.toUtf8());
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        request.setRawHeader(it.key().toLatin1(), it.value().toUtf8());
    return request;
}

} // namespace

// The requests keep the object alive through shared_from_this(), which works only when a
// shared_ptr already owns it, so instances are made here.
std::shared_ptr<S3Lean> S3Lean::make(QString accessKey, QString secretKey, QString region,
                                     std::optional<QString> endpoint, bool plainHttp) {
    return std::shared_ptr<S3Lean>(new S3Lean(std::move(accessKey), std::move(secretKey), std::move(region),
                                              std::move(endpoint), plainHttp));
}

S3Lean::S3Lean(QString accessKey, QString secretKey, QString region, std::optional<QString> endpoint,
               bool plainHttp)
    : accessKey_(std::move(accessKey)), secretKey_(std::move(secretKey)), region_(std::move(region)),
      endpoint_(std::move(endpoint)), plainHttp_(plainHttp) {}

QString S3Lean::host(const QString& bucket) const {
    // A custom endpoint is used as it stands and canonicalPath() puts the bucket in the path.
    // Otherwise the bucket is part of the host name: bucket shots in eu-west-1 gives
    // shots.s3.eu-west-1 followed by the domain.
    if (endpoint_) return *endpoint_;
    return bucket + QStringLiteral(".s3.") + region_ + QLatin1Char('.') + QString::fromLatin1(amazonDomain);
}

QString S3Lean::url(const QString& bucket, const QString& path) const {
    // Plain HTTP only reaches this machine: a key signed in the open never crosses a network.
    bool loopback = false;
    if (plainHttp_ && endpoint_) {
        const QUrl probe(QStringLiteral("http://") + *endpoint_);
        loopback = probe.host() == QLatin1String("localhost") || QHostAddress(probe.host()).isLoopback();
    }
    return (loopback ? QStringLiteral("http://") : QStringLiteral("https://")) + host(bucket) + path;
}

// The encoded path, used both for signing and in the URL. For bucket shots and key b.png it is
// /shots/b.png with a custom endpoint and /b.png without one.
QString S3Lean::canonicalPath(const QString& bucket, const QString& key) const {
    if (endpoint_)
        return QLatin1Char('/') + SigV4::uriEncode(bucket) + QLatin1Char('/') + SigV4::encodeKeyPath(key);
    return QLatin1Char('/') + SigV4::encodeKeyPath(key);
}

QString S3Lean::contentType(const QString& key) {
    // Only the last path segment is searched for a dot, so v1.2/readme has no extension and falls
    // to application/octet-stream, while a/Shot.PNG is found as png.
    const QString name = key.section(QLatin1Char('/'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    static const QHash<QString, QString> types{
        {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("webp"), QStringLiteral("image/webp")},
        {QStringLiteral("svg"), QStringLiteral("image/svg+xml")},
        {QStringLiteral("txt"), QStringLiteral("text/plain")},
        {QStringLiteral("json"), QStringLiteral("application/json")},
        {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
    };
    return types.value(ext, QStringLiteral("application/octet-stream"));
}

void S3Lean::upload(const QByteArray& data, const QString& bucket, const QString& key, int attempt,
                    Completion completion) {
    // Taken once, because the x-amz-date header and the signature must carry the same moment.
    const QDateTime instant = requestInstant();
    const QString hostName = host(bucket);
    const QString path = canonicalPath(bucket, key);
    const QString payloadHash = SigV4::sha256Hex(data);
    const SigV4::Headers headers{
        {QStringLiteral("content-type"), contentType(key)},
        {QStringLiteral("host"), hostName},
        {QStringLiteral("x-amz-content-sha256"), payloadHash},
        {QStringLiteral("x-amz-date"), SigV4::requestDate(instant)},
    };
    const SigV4::Signed signedPut =
        SigV4::signHeaders(accessKey_, secretKey_, region_, QString::fromLatin1(service), instant,
                           QStringLiteral("PUT"), path, {}, headers, payloadHash);
    const std::optional<QUrl> target = parsedUrl(url(bucket, path));
    if (!target) {
        completion(false, QStringLiteral("The URL seems wrong"), -1);
        return;
    }
    const QNetworkRequest request =
        signedRequest(*target, signedPut.authorization, headers, requestTimeoutMs);
    // Holds the object until the reply arrives, even if the caller lets go of it meanwhile.
    auto self = shared_from_this();
    S3Session::shared().send(
        QByteArrayLiteral("PUT"), request, data,
        [self, attempt, data, bucket, key, hostName, completion](const S3Session::Reply& reply) {
            self->handleUploadResponse(reply, attempt, data, bucket, key, hostName, completion);
        });
}

void S3Lean::handleUploadResponse(const S3Session::Reply& reply, int attempt, const QByteArray& data,
                                  const QString& bucket, const QString& key, const QString& hostName,
                                  const Completion& completion) {
    // No status means no HTTP response came. An error code of -1 with no text has nothing to tell,
    // so a general message stands in for it.
    if (!reply.status) {
        if (reply.errorCode == -1 && reply.errorText.isEmpty())
            completion(false, QStringLiteral("No HTTP response received"), -1);
        else
            completion(false, reply.errorText, reply.errorCode);
        return;
    }
    const int status = *reply.status;
    if (status >= 200 && status <= 299) {
        completion(true, QString(), status);
        return;
    }
    const QString body = reply.utf8Body();
    // Only the first attempt may lead to a resend, which rules out a loop: a second 403 is
    // reported as a failure. The body is searched for fragments of the error code, so
    // RequestTimeTooSkewed matches through Time.
    if (attempt == 0 && status == 403 &&
        (body.contains(QLatin1String("Time")) || body.contains(QLatin1String("SignatureDoesNotMatch")))) {
        probeServerClock(data, bucket, key, hostName, attempt, completion);
        return;
    }
    Telemetry::shared().oops(uploadFunction, QStringLiteral("Failed S3 uploading. clockSkew: ") +
                                                 roundedSkewText(clockOffset()) +
                                                 QStringLiteral(", statusCode: ") + QString::number(status) +
                                                 QStringLiteral(", attempt: ") + QString::number(attempt));
    completion(false, QStringLiteral("Upload failed with status: ") + QString::number(status), status);
}

// Asks the same host for its time with an unsigned HEAD request, as a signed one would fail for
// the same reason as the upload. Whatever comes back, the upload is tried again.
void S3Lean::probeServerClock(const QByteArray& data, const QString& bucket, const QString& key,
                              const QString& hostName, int attempt, const Completion& completion) {
    // Taken from url() so that the probe follows the same choice between http and https as the
    // upload.
    const QString scheme = url(bucket, {}).section(QLatin1Char(':'), 0, 0);
    const std::optional<QUrl> probe = parsedUrl(scheme + QStringLiteral("://") + hostName + QLatin1Char('/'));
    if (!probe) {
        // Without a probe the offset stays as it was, and the retry signs with that.
        retryWithClockSkew(data, bucket, key, attempt, completion);
        return;
    }
    QNetworkRequest request(*probe);
    request.setTransferTimeout(probeTimeoutMs);
    auto self = shared_from_this();
    S3Session::shared().send(QByteArrayLiteral("HEAD"), request, {},
                             [self, data, bucket, key, attempt, completion](const S3Session::Reply& reply) {
                                 // Only the date matters: errors, status and body are not looked at.
                                 if (reply.status) {
                                     if (const auto date = serverDate(reply.dateHeader)) {
                                         // Measured against the uncorrected local clock, so the
                                         // new offset replaces the old one instead of adding to
                                         // it. With 12:00:00 here and 12:07:30 in the header, the
                                         // offset becomes 450.
                                         const QDateTime now = localNow();
                                         setClockOffset(double(now.msecsTo(*date)) / 1000.0);
                                     }
                                 }
                                 self->retryWithClockSkew(data, bucket, key, attempt, completion);
                             });
}

void S3Lean::retryWithClockSkew(const QByteArray& data, const QString& bucket, const QString& key,
                                int attempt, const Completion& completion) {
    Telemetry::shared().oops(uploadFunction,
                             QStringLiteral("RequestTimeTooSkewed: ") + roundedSkewText(clockOffset()));
    // Starts over and does not resend the old request: the time, headers and signature are made
    // anew with the current offset. The raised attempt number keeps handleUploadResponse() from
    // probing again.
    upload(data, bucket, key, attempt + 1, completion);
}

// Builds the link locally, without any request, so a wrong key or a missing object shows only when
// the link is opened. None when the result does not parse as a URL.
std::optional<QUrl> S3Lean::generateDownloadURL(const QString& bucket, const QString& key,
                                                qint64 expiration) {
    const QString path = canonicalPath(bucket, key);
    const SigV4::Presigned presigned =
        SigV4::presign(accessKey_, secretKey_, region_, QString::fromLatin1(service), requestInstant(),
                       QStringLiteral("GET"), host(bucket), path, expiration);
    // The signature is computed over the rest of the query, so it can only be appended afterwards.
    return parsedUrl(url(bucket, path) + QLatin1Char('?') + presigned.query +
                     QStringLiteral("&X-Amz-Signature=") + presigned.signature);
}

// Sent once, without the clock probe of upload(); it does sign with the offset an earlier upload
// may have found.
void S3Lean::deleteObject(const QString& bucket, const QString& key, const std::optional<QString>& versionId,
                          Completion completion) {
    const QDateTime instant = requestInstant();
    const QString path = canonicalPath(bucket, key);
    QMap<QString, QString> parameters;
    // An absent and an empty version both leave the query empty, and the URL then gets no question
    // mark.
    if (versionId && !versionId->isEmpty()) parameters.insert(QStringLiteral("versionId"), *versionId);
    // The same string goes into the signature and the URL, so both agree on order and encoding.
    const QString query = SigV4::queryString(parameters);
    const QString payloadHash = QString::fromLatin1(emptyHash());
    const SigV4::Headers headers{
        {QStringLiteral("host"), host(bucket)},
        {QStringLiteral("x-amz-content-sha256"), payloadHash},
        {QStringLiteral("x-amz-date"), SigV4::requestDate(instant)},
    };
    const SigV4::Signed signedDelete =
        SigV4::signHeaders(accessKey_, secretKey_, region_, QString::fromLatin1(service), instant,
                           QStringLiteral("DELETE"), path, query, headers, payloadHash);
    const std::optional<QUrl> target =
        parsedUrl(url(bucket, path) + (query.isEmpty() ? QString() : QLatin1Char('?') + query));
    if (!target) {
        completion(false, QStringLiteral("The URL seems wrong"), -1);
        return;
    }
    const QNetworkRequest request =
        signedRequest(*target, signedDelete.authorization, headers, requestTimeoutMs);
    auto self = shared_from_this();
    // The callback uses nothing of self; holding it keeps the object alive until the reply.
    S3Session::shared().send(
        QByteArrayLiteral("DELETE"), request, {}, [self, completion](const S3Session::Reply& reply) {
            if (!reply.status) {
                if (reply.errorCode == -1 && reply.errorText.isEmpty())
                    completion(false, QStringLiteral("No HTTP response received"), -1);
                else
                    completion(false, reply.errorText, reply.errorCode);
            } else if (*reply.status >= 200 && *reply.status <= 299) {
                completion(true, QString(), *reply.status);
            } else {
                completion(false,
                           QStringLiteral("Delete failed with status: ") + QString::number(*reply.status),
                           *reply.status);
            }
        });
}

// Takes the codes that completions report: HTTP statuses as positive numbers, connection failures
// as negative ones. A code not listed, -1 among them, gives none, so the caller needs a text of
// its own for it.
std::optional<QString> S3Lean::errorText(int code) {
    static const QHash<int, QString> texts{
        {301, QStringLiteral("Error 301. Wrong Region or Endpoint for this bucket.")},
        {307, QStringLiteral("Error 307. Bucket is in a different Region; update Region/Endpoint.")},
        {400, QStringLiteral("Error 400. Try checking the Access Key or Endpoint.")},
        {401, QStringLiteral("Credentials rejected (401). Not common for S3, check proxy/gateway.")},
        {403, QStringLiteral("Access Denied (403). Are Secret Key and Bucket correct? Try again.")},
        {404, QStringLiteral("Not Found (404). Object key or bucket name/path is wrong.")},
        {409, QStringLiteral("Conflict (409). Bucket state or object versioning conflict.")},
        {411, QStringLiteral("Length Required (411). Missing or invalid Content-Length.")},
        {412, QStringLiteral("Precondition Failed (412). ETag/If-* headers didn\u2019t match.")},
        {429, QStringLiteral("Too Many Requests (429). You\u2019re being throttled; back off and retry.")},
        {500, QStringLiteral("Server Error (500). Try again; could be provider-side.")},
        {503, QStringLiteral("Service Unavailable (503). Throttled or server busy; retry with backoff.")},
        {-1001, QStringLiteral("Request timed out (-1001).")},
        {-1003, QStringLiteral("Cannot find host (-1003). Endpoint or Region likely wrong.")},
        {-1004, QStringLiteral("Cannot connect to host (-1004). Endpoint may be unreachable or blocked.")},
        {-1005, QStringLiteral("Network connection lost (-1005). Try again.")},
        {-1009, QStringLiteral("No internet connection (-1009).")},
        {-1200,
         QStringLiteral("Secure connection failed (-1200). TLS/SSL issue (cert, TLS version, or MITM).")},
        {-1201, QStringLiteral("Secure connection: certificate expired/not yet valid (-1201). Check system "
                               "date/time.")},
        {-1202,
         QStringLiteral("Secure connection: certificate not trusted (-1202). System clock may be wrong.")},
    };
    const auto it = texts.constFind(code);
    if (it == texts.cend()) return std::nullopt;
    return *it;
}

std::optional<QDateTime> S3Lean::serverDate(const QByteArray& dateHeader) {
    if (dateHeader.isEmpty()) return std::nullopt;
    // HTTP dates use English day and month names, so the C locale is used whatever the user's
    // language.
    QDateTime date = QLocale::c().toDateTime(QString::fromLatin1(dateHeader).trimmed(),
                                             QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    if (!date.isValid()) return std::nullopt;
    // GMT is matched as plain text, so the parsed value counts as local time at first. Setting the
    // zone keeps the clock reading and changes only its meaning: 10:00:00 becomes 10:00:00 UTC.
    date.setTimeZone(QTimeZone::utc());
    return date;
}

double S3Lean::clockOffset() {
    return offsetSeconds.load();
}

void S3Lean::setClockOffset(double seconds) {
    offsetSeconds.store(seconds);
}

QString S3Lean::roundedSkewText(double offsetSeconds) {
    // Whole hours, halves away from zero; a small negative offset stays "-0.0".
    const double rounded = std::round(offsetSeconds / 3600.0) * 3600.0;
    const QString text = QString::number(std::abs(rounded), 'f', 1);
    return std::signbit(rounded) || (rounded == 0 && offsetSeconds < 0) ? QLatin1Char('-') + text : text;
}

void S3Lean::setLocalClock(std::function<QDateTime()> clock) {
    std::lock_guard lock(clockMutex);
    // An empty function brings the system clock back.
    localClock() = std::move(clock);
}

QDateTime S3Lean::localNow() {
    std::lock_guard lock(clockMutex);
    // The clock runs with the mutex held, so it must not call setLocalClock() or localNow()
    // itself.
    return localClock() ? localClock()() : QDateTime::currentDateTimeUtc();
}

// The server's time as far as it is known, to the millisecond, and the moment every signature
// uses. With an offset of 450, a local 12:00:00 is signed as 12:07:30; before any probe the offset
// is 0.
QDateTime S3Lean::requestInstant() {
    return localNow().addMSecs(qint64(std::llround(clockOffset() * 1000.0)));
}
