/*
 * Sends an image with the user's token in one POST and turns the answer into a link or an error
 * text. The overload without a token fetches it from the settings and hands on to the other, which
 * checks size and endpoint before it builds a body. Refused endpoints and replies alike end in
 * handleUploadResponse, which words the result for the user.
 */
#include "upload/ServiceUploader.h"

#include "core/Networker.h"
#include "core/Settings.h"
#include "core/Telemetry.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {

const QString function = QStringLiteral("uploadImage(token:callback:)");

// A service that echoes the token back must not carry it into a report or onto the screen.
QByteArray withoutSecret(QByteArray reply, const QByteArray& secret) {
    // An empty search text matches between all bytes, so an empty token would strew asterisks
    // through the reply.
    if (!secret.isEmpty()) reply.replace(secret, QByteArrayLiteral("***"));
    return reply;
}

} // namespace

bool ServiceUploader::endpointAllowed(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == "https") return true;
    if (scheme != "http") return false;
    // Plain http only where nothing but this machine can read the token.
    const QString host = url.host().toLower();
    if (host == "localhost") return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

std::optional<QString> ServiceUploader::endpoint(bool* overridden) {
    Settings& s = Settings::shared();
    const QString custom = s.uploadEndpoint();
    if (overridden) *overridden = !custom.isEmpty();
    // A custom endpoint is taken whole, without uploadPath, and wins even when no base URL is set.
    if (!custom.isEmpty()) return custom;
    const QString base = s.webServiceBaseURL();
    if (base.isEmpty()) return std::nullopt;
    return base + uploadPath;
}

QByteArray ServiceUploader::requestBody(const QByteArray& bytes, const QString& fileName,
                                        const QString& token, bool withClientFields) {
    QByteArray body;
    body.reserve(bytes.size() + 1024);
    // The part says PNG whatever the encoding: the service reads the bytes, not the label.
    Networker::appendFilePart(body, QStringLiteral("file"), fileName, QStringLiteral("image/png"), bytes);
    Networker::appendFieldPart(body, QStringLiteral("token"), token);
    if (withClientFields) {
        Networker::appendFieldPart(body, QStringLiteral("uid"), Telemetry::shared().uid());
        Networker::appendFieldPart(body, QStringLiteral("vc"), QString::number(Telemetry::shared().vc()));
    }
    return body;
}

UploadResult ServiceUploader::handleUploadResponse(const std::optional<QByteArray>& data,
                                                   const std::optional<QString>& error) {
    if (!data) {
        Telemetry::shared().oops(function, QStringLiteral("File upload error: ") + error.value_or(QString()));
        return {QString(), QStringLiteral("Upload Failed")};
    }
    // Stateless makes a sequence cut off at the end an error instead of a wait for more bytes. The
    // decoding runs on conversion to QString, so hasError has to be asked afterwards.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(*data);
    if (utf8.hasError()) text.clear();
    if (text.contains(QLatin1String("SUCCESS"))) {
        static const QRegularExpression line(QStringLiteral("^.*SUCCESS\\: (.+)"),
                                             QRegularExpression::CaseInsensitiveOption);
        return {text.replace(line, QStringLiteral("\\1")).trimmed(), QString()};
    }
    Telemetry::shared().oops(function,
                             QStringLiteral("Problem uploading file: ") + Networker::shortPrefix(text));
    if (text.contains(QLatin1String("ERR"))) return {QString(), text.remove(QLatin1String("ERR:")).trimmed()};
    return {QString(), QStringLiteral("Screenshot upload failed")};
}

void ServiceUploader::upload(const QByteArray& bytes, const QString& fileName,
                             std::function<void(const UploadResult&)> done) {
    Settings::shared().readToken(
        this, [this, bytes, fileName, done](const QString& token) { upload(token, bytes, fileName, done); });
}

void ServiceUploader::upload(const QString& token, const QByteArray& bytes, const QString& fileName,
                             std::function<void(const UploadResult&)> done) {
    // Divided as double, so that exactly 2,097,152 bytes pass and one more fails; integer division
    // would let through almost 3 MB.
    if (double(bytes.size()) / 1024 / 1024 > limitMB) {
        done({QString(), QStringLiteral("Image is too large")});
        return;
    }
    bool overridden = false;
    const std::optional<QString> url = endpoint(&overridden);
    // StrictMode makes a malformed address invalid instead of repairing it, so it is refused here
    // before the token goes into a body.
    if (!url || !endpointAllowed(QUrl(*url, QUrl::StrictMode))) {
        Telemetry::shared().oops(function, url ? QStringLiteral("Upload endpoint refused: not https")
                                               : QStringLiteral("No web service to upload to"));
        done(handleUploadResponse(std::nullopt, QStringLiteral("Can't parse URL")));
        return;
    }
    QByteArray body = requestBody(bytes, fileName, token, !overridden);
    Networker::postMultipart(*url, body,
                             [token, done](std::optional<QByteArray> data, std::optional<QString> error) {
                                 // Masking comes before the handler because the handler copies
                                 // reply text into telemetry and into the result.
                                 if (data) *data = withoutSecret(*data, token.toUtf8());
                                 done(handleUploadResponse(data, error));
                             });
}
