#pragma once
// AWS Signature Version 4 over text and bytes: canonical requests, the string to sign, the signing key and
// the signature, in the header form and in the query (presigned) form. Pure computation with no state, so
// any thread may call it; the published test vectors run through these same functions. The caller picks
// the instant (with its clock correction) once per request and passes it in.
#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>

class SigV4 {
public:
    static constexpr const char* algorithm = "AWS4-HMAC-SHA256";
    static constexpr const char* unsignedPayload = "UNSIGNED-PAYLOAD";

    SigV4() = delete;

    // "yyyyMMdd'T'HHmmss'Z'" and "yyyyMMdd" of the instant, in UTC with Western digits whatever the locale.
    static QString requestDate(const QDateTime& instant);
    static QString dateStamp(const QDateTime& instant);

    // Lower-case hexadecimal of the SHA-256 of data (64 characters).
    static QString sha256Hex(const QByteArray& data);
    static QByteArray hmacSha256(const QByteArray& key, const QByteArray& message);

    // Percent-encoding of one text over its UTF-8 bytes: letters, digits and "-._~" stay, every other byte
    // becomes "%XX" with upper-case digits ("/" too).
    static QString uriEncode(const QString& text);
    // An object key as a path: split at "/", empty pieces dropped, each piece encoded, joined with "/".
    static QString encodeKeyPath(const QString& key);
    // name=value pairs, both encoded, sorted by the unencoded name, joined with "&".
    static QString queryString(const QMap<QString, QString>& parameters);

    // "date/region/service/aws4_request".
    static QString credentialScope(const QString& dateStamp, const QString& region, const QString& service);

    // Header names (lower case) to values; QMap keeps them sorted, which is the canonical order.
    using Headers = QMap<QString, QString>;
    static QString signedHeaders(const Headers& headers);
    // Method, encoded path, canonical query, one "name:value" line per header, an empty line, the signed
    // header list and the payload hash, joined with line feeds.
    static QString canonicalRequest(const QString& method, const QString& path, const QString& query,
                                    const Headers& headers, const QString& payloadHash);
    static QString stringToSign(const QString& requestDate, const QString& scope, const QString& canonical);
    // HMAC chain from "AWS4" + secret over the date stamp, region, service and "aws4_request".
    static QByteArray signingKey(const QString& secretKey, const QString& dateStamp, const QString& region,
                                 const QString& service);
    // 64 lower-case hexadecimal digits.
    static QString signature(const QString& secretKey, const QString& dateStamp, const QString& region,
                             const QString& service, const QString& stringToSign);
    static QString authorization(const QString& accessKey, const QString& scope, const QString& signedHeaders,
                                 const QString& signature);

    // One signed request in the header form.
    struct Signed {
        QString canonicalRequest;
        QString stringToSign;
        QString signature;
        QString authorization;
    };
    static Signed signHeaders(const QString& accessKey, const QString& secretKey, const QString& region,
                              const QString& service, const QDateTime& instant, const QString& method,
                              const QString& path, const QString& query, const Headers& headers,
                              const QString& payloadHash);

    // The query form with only "host" signed: the five X-Amz-* parameters in canonical order (without the
    // signature) and the signature over them.
    struct Presigned {
        QString query; // X-Amz-Algorithm=...&X-Amz-SignedHeaders=host
        QString canonicalRequest;
        QString signature;
    };
    static Presigned presign(const QString& accessKey, const QString& secretKey, const QString& region,
                             const QString& service, const QDateTime& instant, const QString& method,
                             const QString& host, const QString& path, qint64 expiresSeconds);
};
