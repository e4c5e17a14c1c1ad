#pragma once
// An HTTP server on 127.0.0.1 for tests: a free port, handlers registered by the test for a method and an
// exact path, and a record of every request. Unknown paths answer 404. Handlers run on the server's
// threads; the record is safe to read from the test thread at any time. Each connection carries one
// request, so stop() never waits on an idle keep-alive connection.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

class TestHttpServer {
public:
    struct Part {
        QString name;
        QString filename;
        QString contentType;
        QByteArray content;
    };
    struct Request {
        QString method;
        QString path;
        QList<QPair<QString, QString>> query; // the URL's query parameters, decoded, sorted by name
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;   // the raw body, except for multipart/form-data
        QList<Part> parts; // the parsed parts of a multipart/form-data body
        // First value of a header, matched without regard to case; empty when absent.
        QByteArray header(const QByteArray& name) const;
    };
    struct Response {
        Response() = default;
        Response(int status, QByteArray body, QByteArray contentType = "text/plain", int delayMs = 0)
            : status(status), body(std::move(body)), contentType(std::move(contentType)), delayMs(delayMs) {}

        int status = 200;
        QByteArray body;
        QByteArray contentType = "text/plain";
        int delayMs = 0;                              // wait this long before answering (time-out tests)
        QList<QPair<QByteArray, QByteArray>> headers; // further response headers
        bool chunked = false; // sent in chunks without a Content-Length
        // Chunked only: runs on the server's thread before the body is sent (a transfer held up).
        std::function<void()> midway;
    };
    using Handler = std::function<Response(const Request&)>;

    TestHttpServer();
    ~TestHttpServer(); // stops
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    // Binds a free port on host (a loopback address) and listens on a thread of its own; false when it
    // could not.
    bool start(const QString& host = QStringLiteral("127.0.0.1"));
    void stop();
    bool isRunning() const;

    int port() const;
    // "http://<host>:<port>" followed by path.
    QString url(const QString& path = {}) const;

    // method "GET", "POST", ... and an exact path such as "/telemetry.php"; later registrations win.
    void on(const QString& method, const QString& path, Handler handler);
    // Shorthand: always answer with this status and body.
    void respond(const QString& method, const QString& path, int status, const QByteArray& body = {});

    QList<Request> requests() const;
    int requestCount() const;
    void clearRequests();
    // Turns the Qt event loop until at least count requests have arrived; false on time-out.
    bool waitForRequests(int count, int timeoutMs = 5000) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
