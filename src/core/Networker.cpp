/*
 * Builds multipart bodies, sends HTTP requests through Qt and reads one text value out of a JSON
 * answer. post and get both lead to send, which checks the URL and brings the request to the main
 * thread, where startOnMain runs it and turns the outcome into a Reply. postMultipart and postJSON
 * sit on top and reduce that Reply to data or an error text. A multipart body is built by calling
 * the append functions for its parts and then postMultipart once, which closes the caller's
 * buffer. Parts, closing line and content type must share one boundary, so it is drawn once per
 * process.
 */
#include "core/Networker.h"

#include "core/Telemetry.h"
#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QUrl>

#include <cmath>
#include <memory>

namespace {

const QByteArray crlf = QByteArrayLiteral("\r\n");

// Built on first use and kept, because the boundary stays the same for the whole run.
const QByteArray& boundaryLine() {
    static const QByteArray line = "--" + Networker::multipartBoundary().toUtf8() + crlf;
    return line;
}

std::optional<QUrl> usableUrl(const QString& text) {
    // Strict mode refuses malformed text instead of repairing it. Text such as "example.com/a"
    // still parses, but as a relative path without a host, so the host check is what turns it
    // away.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != "http" && scheme != "https") return std::nullopt;
    return url;
}

// Errors that still carry a server's whole answer (an HTTP status with a page); the network and proxy
// errors below ContentAccessDenied mean the answer never came or broke off.
bool isServerAnswer(QNetworkReply::NetworkError error) {
    // Leans on the numeric order of Qt's error codes: a refused connection (1) lies below
    // ContentAccessDenied (201) and is no answer, while a page not found (203) lies above it and
    // is one.
    return error == QNetworkReply::NoError || int(error) >= int(QNetworkReply::ContentAccessDenied);
}

QString describe(QNetworkReply* reply, QNetworkReply::NetworkError error, bool timedOut) {
    const QMetaEnum meta = QMetaEnum::fromType<QNetworkReply::NetworkError>();
    const char* name = meta.valueToKey(int(error));
    // The caller has already swapped a cancel for a time-out in error, but the reply's own text
    // would still speak of the cancel.
    const QString text = timedOut ? QStringLiteral("The request timed out.") : reply->errorString();
    // The three texts go in through a single arg call, so a "%4" that happens to stand in an error
    // text is not taken for a placeholder. User name and password are cut from the URL before it
    // is logged.
    return QStringLiteral("Error Domain=QNetworkReply Code=%1 (%2) \"%3\" UserInfo={URL=%4}")
        .arg(int(error))
        .arg(QString::fromLatin1(name ? name : "Unknown"), text, reply->url().toString(QUrl::RemoveUserInfo));
}

// body none: a GET.
void startOnMain(const QUrl& url, const std::optional<QByteArray>& body, const Networker::Headers& headers,
                 int timeoutMs, std::function<void(const Networker::Reply&)> done) {
    // Has no parent, so the finished handler has to delete it. The reply is the manager's child
    // and must not outlive it.
    auto* manager = new QNetworkAccessManager;
    QNetworkRequest request(url);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    // Limits how long the transfer may stall, not its total time; 0 sets no limit, which is why
    // the handler below tests timeoutMs > 0 before it speaks of a time-out.
    request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = body ? manager->post(request, *body) : manager->get(request);
    // Shared, so the handler can change it through a const capture; it keeps done to one call
    // should finished be emitted again.
    auto called = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::finished, manager, [manager, reply, called, done, timeoutMs] {
        if (*called) return;
        *called = true;
        Networker::Reply result;
        const QNetworkReply::NetworkError error = reply->error();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Both tests are needed: a connection that breaks halfway may already have delivered
        // status 200, yet its body is incomplete and counts as an error. A 404 with a page passes,
        // leaving result.error unset.
        if (status.isValid() && isServerAnswer(error)) {
            result.status = status.toInt();
            result.body = reply->readAll();
        } else {
            // The transfer time-out surfaces as a cancel; nothing else here cancels.
            const bool timedOut = error == QNetworkReply::OperationCanceledError && timeoutMs > 0;
            const QNetworkReply::NetworkError shown = timedOut ? QNetworkReply::TimeoutError : error;
            result.error = timedOut ? QStringLiteral("The request timed out.") : reply->errorString();
            result.errorDescription = describe(reply, shown, timedOut);
        }
        // Deletion is deferred because this code runs inside the reply's own signal. The result
        // holds copies, so done needs neither object.
        reply->deleteLater();
        manager->deleteLater();
        done(result);
    });
}

} // namespace

const QString& Networker::multipartBoundary() {
    // A function-local static is initialised once even when several threads come first together.
    // The padding makes each random number eight hex digits, so the boundary's length is constant.
    static const QString boundary = [] {
        auto* rng = QRandomGenerator::system();
        return QString::asprintf("----iOSURLSessionBoundary.%08x%08x", rng->generate(), rng->generate());
    }();
    return boundary;
}

QString Networker::headerSafe(const QString& text) {
    QString out;
    // Enough when nothing is escaped; each escape adds two characters, as a"b becomes a%22b.
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'"')
            out += QStringLiteral("%22");
        else if (c == u'\r')
            out += QStringLiteral("%0D");
        else if (c == u'\n')
            out += QStringLiteral("%0A");
        else
            out += c;
    }
    return out;
}

// The ellipsis comes on top of length: at the default, 200 characters pass unchanged and 201
// become 200 plus the ellipsis.
QString Networker::shortPrefix(const QString& text, int length) {
    if (text.size() <= length) return text;
    return text.left(length) + QStringLiteral("…");
}

void Networker::appendFilePart(QByteArray& body, const QString& name, const QString& filename,
                               const QString& mimeType, const QByteArray& data) {
    body += boundaryLine();
    body += "Content-Disposition: form-data; name=\"" + headerSafe(name).toUtf8() + "\"; filename=\"" +
            headerSafe(filename).toUtf8() + "\"" + crlf;
    // The second line break forms the empty line that ends the part's headers; without it the data
    // would be read as headers.
    body += "Content-Type: " + headerSafe(mimeType).toUtf8() + crlf + crlf;
    body += data;
    // This break belongs to the boundary line that follows, not to the data.
    body += crlf;
}

void Networker::appendFieldPart(QByteArray& body, const QString& name, const QString& value) {
    body += boundaryLine();
    body += "Content-Disposition: form-data; name=\"" + headerSafe(name).toUtf8() + "\"" + crlf + crlf;
    body += value.toUtf8();
    body += crlf;
}

bool Networker::post(const QString& url, const QByteArray& body, const Headers& headers, int timeoutMs,
                     std::function<void(const Reply&)> done) {
    return send(url, body, headers, timeoutMs, std::move(done));
}

bool Networker::get(const QString& url, const Headers& headers, int timeoutMs,
                    std::function<void(const Reply&)> done) {
    return send(url, std::nullopt, headers, timeoutMs, std::move(done));
}

bool Networker::send(const QString& url, const std::optional<QByteArray>& body, const Headers& headers,
                     int timeoutMs, std::function<void(const Reply&)> done) {
    const auto parsed = usableUrl(url);
    // False means done was not called, so the caller has to report the failure itself, as
    // postMultipart does.
    if (!parsed) return false;
    // Here done runs on the calling thread before send returns. The result is still true, since
    // the caller has had its answer.
    if (!QCoreApplication::instance()) {
        Reply reply;
        reply.error = QStringLiteral("No event loop to run the request");
        reply.errorDescription = *reply.error;
        done(reply);
        return true;
    }
    if (Dispatch::isMainThread()) {
        startOnMain(*parsed, body, headers, timeoutMs, std::move(done));
    } else {
        // URL, body and headers are captured by value because the caller's references may be gone
        // when this runs; mutable lets done be moved onwards.
        Dispatch::main([u = *parsed, body, headers, timeoutMs, done = std::move(done)]() mutable {
            startOnMain(u, body, headers, timeoutMs, std::move(done));
        });
    }
    return true;
}

void Networker::postMultipart(const QString& url, QByteArray& body, Completion completion, int timeoutMs) {
    // Changes the caller's buffer, even when the URL then proves unusable, so a buffer is good for
    // one call. It must come before the headers, whose Content-Length counts these bytes too.
    body += "--" + multipartBoundary().toUtf8() + "--" + crlf;
    const Headers headers{
        {"Content-Type", "multipart/form-data; boundary=" + multipartBoundary().toUtf8()},
        {"Content-Length", QByteArray::number(body.size())},
    };
    // The HTTP status is not looked at: an error page arrives as data, while an empty body is a
    // failure whatever its status.
    const bool started = post(url, body, headers, timeoutMs, [completion](const Reply& reply) {
        if (reply.error)
            completion(std::nullopt, reply.errorDescription);
        else if (reply.body.isEmpty())
            completion(std::nullopt, QStringLiteral("Unknown Error"));
        else
            completion(reply.body, std::nullopt);
    });
    if (!started) completion(std::nullopt, QStringLiteral("Can't parse URL"));
}

void Networker::postJSON(const QString& url, const QMap<QString, QString>& payload, Completion whenReady,
                         int timeoutMs) {
    // Checked here for a message of its own; send applies the same test, so the result of post
    // below needs no look.
    if (!usableUrl(url)) {
        whenReady(std::nullopt, QStringLiteral("Problem creating url"));
        return;
    }
    QJsonObject object;
    for (auto it = payload.begin(); it != payload.end(); ++it)
        object.insert(it.key(), it.value());
    const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Compact);
    const Headers headers{{"Content-Type", "application/json"}, {"Accept", "application/json"}};
    // Unlike postMultipart, an empty body is passed on as data, and the error is the short text
    // without its code.
    post(url, json, headers, timeoutMs, [whenReady](const Reply& reply) {
        if (reply.error)
            whenReady(std::nullopt, QStringLiteral("Network Error: ") + *reply.error);
        else
            whenReady(reply.body, std::nullopt);
    });
}

// Walks the dot-separated keys through nested objects and returns the last value as text:
// {"a":{"b":5}} with "a.b" gives "5". Arrays cannot be indexed.
std::optional<QString> Networker::jsonPath(const QByteArray& data, const QString& path) {
    static const QString function = QStringLiteral("jsonPath(data:path:)");
    auto describeValue = [](const QJsonValue& value) {
        QString text;
        if (value.isObject())
            text = QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
        else if (value.isArray())
            text = QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
        else
            text = value.toVariant().toString();
        return shortPrefix(text);
    };
    const QString text = QString::fromUtf8(data);
    // Invalid bytes decode to replacement characters and encode back differently, so the
    // comparison exposes them and the report below leaves such text out.
    const bool validUtf8 = text.toUtf8() == data;
    // Empty parts are dropped, so "a..b" reads like "a.b".
    const QStringList keys = path.split(u'.', Qt::SkipEmptyParts);

    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        Telemetry::shared().oops(function, QStringLiteral("Error parsing JSON, can't serialize: ") +
                                               shortPrefix(validUtf8 ? text : QString()));
        return std::nullopt;
    }
    if (keys.isEmpty()) return std::nullopt;

    QJsonValue current = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    for (qsizetype i = 0; i < keys.size(); ++i) {
        // Can only fail on the first key, for a top-level array: later values are tested before
        // they become current.
        if (!current.isObject()) {
            Telemetry::shared().oops(
                function, QStringLiteral("Error parsing JSON, can't represent this part as [String:Any]: ") +
                              describeValue(current));
            return std::nullopt;
        }
        const QJsonObject object = current.toObject();
        const QString& key = keys[i];
        // A missing key gives an undefined value, which fails the type tests below and is reported
        // like a value of the wrong type.
        const QJsonValue value = object.value(key);
        if (i == keys.size() - 1) {
            if (value.isString()) return value.toString();
            if (value.isDouble()) {
                // Integers are taken as 64-bit values first, since a double would lose digits
                // beyond 2^53.
                const QVariant v = value.toVariant();
                if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
                    return QString::number(v.toLongLong());
                const double d = value.toDouble();
                // The bound keeps the cast within qint64, which ends near 9.22e18; 1e19 goes on to
                // the shortest form below.
                if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e18)
                    return QString::number(qint64(d));
                return QString::number(d, 'g', QLocale::FloatingPointShortest);
            }
            Telemetry::shared().oops(function, QStringLiteral("Error parsing JSON, can't represent '") + key +
                                                   QStringLiteral("' as String in: ") +
                                                   describeValue(object));
            return std::nullopt;
        }
        if (!value.isObject()) {
            Telemetry::shared().oops(function, QStringLiteral("Error parsing JSON, can't represent '") + key +
                                                   QStringLiteral("' as [String:Any] in: ") +
                                                   describeValue(object));
            return std::nullopt;
        }
        current = value;
    }
    return std::nullopt;
}
