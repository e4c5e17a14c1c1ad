/*
 * Signs requests by one chain: the instant gives the date texts, these with region and service
 * give the scope, and the canonical request is hashed into the string to sign, which the derived
 * key then signs. signHeaders ends the chain with the Authorization value. presign has to build
 * its query first, because the signature covers it. Date stamp, region and service enter both the
 * scope and the key, so the two must be given the same values.
 */
#include "upload/SigV4.h"

#include "core/Crypti.h"

#include <QLocale>
#include <QMessageAuthenticationCode>
#include <QStringList>
#include <QTimeZone>

namespace {

// The conversion can change the day as well as the hour: 01:30 at UTC+2 is written as 23:30 of the
// day before.
QString utcText(const QDateTime& instant, const QString& pattern) {
    return QLocale::c().toString(instant.toTimeZone(QTimeZone::utc()), pattern);
}

// Bytes from 0x80 up fall outside these ranges whether char is signed or not, so non-ASCII text is
// escaped.
bool unreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

} // namespace

QString SigV4::requestDate(const QDateTime& instant) {
    // The quoted Z is plain text, true only because utcText converts to UTC first.
    return utcText(instant, QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

QString SigV4::dateStamp(const QDateTime& instant) {
    return utcText(instant, QStringLiteral("yyyyMMdd"));
}

QString SigV4::sha256Hex(const QByteArray& data) {
    return QString::fromLatin1(Crypti::sha256(data).toHex());
}

QByteArray SigV4::hmacSha256(const QByteArray& key, const QByteArray& message) {
    // Qt takes the message first and the key second, the reverse of this method's parameters. The
    // result is the raw 32 bytes, which signingKey feeds on as the next key.
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
}

QString SigV4::uriEncode(const QString& text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    const QByteArray bytes = text.toUtf8();
    QString out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        if (unreserved(c)) {
            out += QLatin1Char(c);
        } else {
            // Where char is signed, a byte such as 0xC3 is negative and would index before the
            // table. Unsigned, it gives 12 and 3, thus "%C3"; "é" becomes "%C3%A9".
            const auto b = static_cast<unsigned char>(c);
            out += QLatin1Char('%');
            out += QLatin1Char(digits[b >> 4]);
            out += QLatin1Char(digits[b & 0xF]);
        }
    }
    return out;
}

QString SigV4::encodeKeyPath(const QString& key) {
    // Split before encoding, since uriEncode would turn the separators into "%2F" too. "/a//b c/"
    // becomes "a/b%20c", without a slash at either end.
    QStringList pieces = key.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (QString& piece : pieces)
        piece = uriEncode(piece);
    return pieces.join(QLatin1Char('/'));
}

QString SigV4::queryString(const QMap<QString, QString>& parameters) {
    QStringList pairs;
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        pairs << uriEncode(it.key()) + QLatin1Char('=') + uriEncode(it.value());
    return pairs.join(QLatin1Char('&'));
}

QString SigV4::credentialScope(const QString& dateStamp, const QString& region, const QString& service) {
    return dateStamp + QLatin1Char('/') + region + QLatin1Char('/') + service +
           QStringLiteral("/aws4_request");
}

QString SigV4::signedHeaders(const Headers& headers) {
    // Names are joined as they stand, so the caller supplies them in lower case.
    return headers.keys().join(QLatin1Char(';'));
}

QString SigV4::canonicalRequest(const QString& method, const QString& path, const QString& query,
                                const Headers& headers, const QString& payloadHash) {
    // Path and query are taken as already encoded. An empty query still keeps its line: GET of /a
    // with only host h gives "GET\n/a\n\nhost:h\n\nhost\n" and then the payload hash.
    QStringList lines{method, path, query};
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        lines << it.key() + QLatin1Char(':') + it.value();
    lines << QString() << signedHeaders(headers) << payloadHash;
    return lines.join(QLatin1Char('\n'));
}

QString SigV4::stringToSign(const QString& requestDate, const QString& scope, const QString& canonical) {
    return QStringList{QString::fromLatin1(algorithm), requestDate, scope, sha256Hex(canonical.toUtf8())}
        .join(QLatin1Char('\n'));
}

QByteArray SigV4::signingKey(const QString& secretKey, const QString& dateStamp, const QString& region,
                             const QString& service) {
    // Each raw digest keys the next step, so the order is fixed. The result depends on the day,
    // region and service but not on the request.
    QByteArray key = hmacSha256(QByteArray("AWS4") + secretKey.toUtf8(), dateStamp.toUtf8());
    key = hmacSha256(key, region.toUtf8());
    key = hmacSha256(key, service.toUtf8());
    return hmacSha256(key, QByteArray("aws4_request"));
}

QString SigV4::signature(const QString& secretKey, const QString& dateStamp, const QString& region,
                         const QString& service, const QString& stringToSign) {
    const QByteArray key = signingKey(secretKey, dateStamp, region, service);
    return QString::fromLatin1(hmacSha256(key, stringToSign.toUtf8()).toHex());
}

QString SigV4::authorization(const QString& accessKey, const QString& scope, const QString& signedHeaders,
                             const QString& signature) {
    return QString::fromLatin1(algorithm) + QStringLiteral(" Credential=") + accessKey + QLatin1Char('/') +
           scope + QStringLiteral(", SignedHeaders=") + signedHeaders + QStringLiteral(", Signature=") +
           signature;
}

// Adds no headers of its own: the map must already hold each header to be signed, and the
// x-amz-date sent must be requestDate of the same instant.
SigV4::Signed SigV4::signHeaders(const QString& accessKey, const QString& secretKey, const QString& region,
                                 const QString& service, const QDateTime& instant, const QString& method,
                                 const QString& path, const QString& query, const Headers& headers,
                                 const QString& payloadHash) {
    // One instant gives every date text of the request, so a request built across midnight stays whole.
    const QString date = requestDate(instant);
    const QString stamp = dateStamp(instant);
    const QString scope = credentialScope(stamp, region, service);
    Signed out;
    out.canonicalRequest = canonicalRequest(method, path, query, headers, payloadHash);
    out.stringToSign = stringToSign(date, scope, out.canonicalRequest);
    out.signature = signature(secretKey, stamp, region, service, out.stringToSign);
    out.authorization = authorization(accessKey, scope, signedHeaders(headers), out.signature);
    return out;
}

SigV4::Presigned SigV4::presign(const QString& accessKey, const QString& secretKey, const QString& region,
                                const QString& service, const QDateTime& instant, const QString& method,
                                const QString& host, const QString& path, qint64 expiresSeconds) {
    const QString date = requestDate(instant);
    const QString stamp = dateStamp(instant);
    const QString scope = credentialScope(stamp, region, service);
    // The map's order is the canonical one, and queryString escapes the slashes of the credential
    // to "%2F".
    const QMap<QString, QString> parameters{
        {QStringLiteral("X-Amz-Algorithm"), QString::fromLatin1(algorithm)},
        {QStringLiteral("X-Amz-Credential"), accessKey + QLatin1Char('/') + scope},
        {QStringLiteral("X-Amz-Date"), date},
        {QStringLiteral("X-Amz-Expires"), QString::number(expiresSeconds)},
        {QStringLiteral("X-Amz-SignedHeaders"), QStringLiteral("host")},
    };
    Presigned out;
    out.query = queryString(parameters);
    // The link is signed before any body is known, hence the fixed payload text. The host must
    // equal the Host header that the request will carry.
    out.canonicalRequest = canonicalRequest(method, path, out.query, Headers{{QStringLiteral("host"), host}},
                                            QString::fromLatin1(unsignedPayload));
    out.signature =
        signature(secretKey, stamp, region, service, stringToSign(date, scope, out.canonicalRequest));
    return out;
}
