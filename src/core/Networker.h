#pragma once
// Small HTTP helpers: multipart/form-data bodies, multipart and JSON posts, and reading one value out of
// a JSON reply. Every poster calls its completion exactly once: at once on the calling thread for a URL
// it cannot use, otherwise on the main queue when the request ends (answer, refusal or time-out).
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>

class Networker {
public:
    using Completion = std::function<void(std::optional<QByteArray> data, std::optional<QString> error)>;

    // What came back from one request.
    struct Reply {
        std::optional<int> status; // set when a server answered
        QByteArray body;
        std::optional<QString> error; // set when no answer came (refused, time-out, TLS, ...)
        QString errorDescription;     // the error with its code, for logs
    };
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    static constexpr int multipartTimeoutMs = 30000;
    static constexpr int jsonTimeoutMs = 60000;

    static const QString& multipartBoundary();

    static void appendFilePart(QByteArray& body, const QString& name, const QString& filename,
                               const QString& mimeType, const QByteArray& data);
    static void appendFieldPart(QByteArray& body, const QString& name, const QString& value);

    static void postMultipart(const QString& url, QByteArray& body, Completion completion,
                              int timeoutMs = multipartTimeoutMs);
    static void postJSON(const QString& url, const QMap<QString, QString>& payload, Completion whenReady,
                         int timeoutMs = jsonTimeoutMs);

    static std::optional<QString> jsonPath(const QByteArray& data, const QString& path);

    // Posts body to an http(s) URL with a manager of its own (no shared cookies, cache or credentials);
    // done runs once on the main queue. False, without a call of done, when the URL is unusable.
    static bool post(const QString& url, const QByteArray& body, const Headers& headers, int timeoutMs,
                     std::function<void(const Reply&)> done);

    // The same for a plain GET.
    static bool get(const QString& url, const Headers& headers, int timeoutMs,
                    std::function<void(const Reply&)> done);

    // A name, file name or media type as it may stand inside a part's header: quotation marks and line
    // breaks are percent-escaped, so a caller's text can never end the header or start another part.
    static QString headerSafe(const QString& text);
    // The start of a server's text, for error reports.
    static QString shortPrefix(const QString& text, int length = 200);

private:
    static bool send(const QString& url, const std::optional<QByteArray>& body, const Headers& headers,
                     int timeoutMs, std::function<void(const Reply&)> done);
};
