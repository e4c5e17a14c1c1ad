#include "core/Networker.h"

#include "core/Telemetry.h"
#include "platform/Dispatch.h"
#include "support/SpinUntil.h"
#include "support/TestHttpServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

struct Outcome {
    int calls = 0;
    bool onMainThread = false;
    std::optional<QByteArray> data;
    std::optional<QString> error;
};

Networker::Completion recorder(Outcome& out) {
    return [&out](std::optional<QByteArray> data, std::optional<QString> error) {
        ++out.calls;
        out.onMainThread = Dispatch::isMainThread();
        out.data = std::move(data);
        out.error = std::move(error);
    };
}

int countOf(const QByteArray& haystack, const QByteArray& needle) {
    int n = 0;
    for (qsizetype at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + 1))
        ++n;
    return n;
}

// A port on which nobody listens.
int closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    return port;
}

QString lastOopsMessage() {
    const QVariantList queue = Telemetry::shared().queueSnapshot();
    for (qsizetype i = queue.size() - 1; i >= 0; --i) {
        const QVariantMap event = queue[i].toMap();
        if (event.value("type") == "oops") return event.value("message").toString();
    }
    return {};
}

} // namespace

TEST(Networker, BoundaryIsMadeOnceInItsFormat) {
    const QString& boundary = Networker::multipartBoundary();
    EXPECT_TRUE(QRegularExpression("^----iOSURLSessionBoundary\\.[0-9a-f]{16}$").match(boundary).hasMatch())
        << boundary.toStdString();
    EXPECT_EQ(&boundary, &Networker::multipartBoundary());
    EXPECT_EQ(boundary, Networker::multipartBoundary());
}

TEST(Networker, UploadBodyReachesTheServerAsFourParts) {
    TestHttpServer server;
    server.respond("POST", "/upload", 200, "{\"url\":\"https://x/y\"}");
    ASSERT_TRUE(server.start());

    QByteArray body;
    const QByteArray png("\x89PNG\r\n\x1a\n\0\0binary", 16);
    Networker::appendFilePart(body, "file", "shot.png", "image/png", png);
    Networker::appendFieldPart(body, "token", "tok-1");
    Networker::appendFieldPart(body, "uid", "abc-12");
    Networker::appendFieldPart(body, "vc", "1000001");
    Outcome out;
    Networker::postMultipart(server.url("/upload"), body, recorder(out));

    const QByteArray boundary = Networker::multipartBoundary().toUtf8();
    EXPECT_EQ(countOf(body, "--" + boundary + "\r\n"), 4);
    EXPECT_EQ(countOf(body, "--" + boundary + "--\r\n"), 1);
    EXPECT_TRUE(body.endsWith("--" + boundary + "--\r\n"));

    ASSERT_TRUE(spinUntil([&] { return out.calls > 0; }));
    EXPECT_EQ(out.data, QByteArray("{\"url\":\"https://x/y\"}"));
    EXPECT_FALSE(out.error);
    EXPECT_TRUE(out.onMainThread);

    const auto request = server.requests().value(0);
    EXPECT_EQ(request.header("Content-Length"), QByteArray::number(body.size()));
    EXPECT_EQ(request.header("Content-Type"), "multipart/form-data; boundary=" + boundary);
    ASSERT_EQ(request.parts.size(), 4);
    QMap<QString, TestHttpServer::Part> parts;
    for (const auto& part : request.parts)
        parts.insert(part.name, part);
    EXPECT_EQ(parts["file"].filename, "shot.png");
    EXPECT_EQ(parts["file"].contentType, "image/png");
    EXPECT_EQ(parts["file"].content, png);
    EXPECT_EQ(parts["token"].content, "tok-1");
    EXPECT_EQ(parts["uid"].content, "abc-12");
    EXPECT_EQ(parts["vc"].content, "1000001");
}

TEST(Networker, HeaderTextsCannotAddHeadersOrParts) {
    const std::pair<QString, QString> cases[] = {
        {"plain name.png", "plain name.png"},
        {"a\"b", "a%22b"},
        {"x\r\nContent-Type: text/html", "x%0D%0AContent-Type: text/html"},
        {"\n\r\"", "%0A%0D%22"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Networker::headerSafe(in), out) << in.toStdString();

    TestHttpServer server;
    server.respond("POST", "/upload", 200, "ok");
    ASSERT_TRUE(server.start());
    const QString boundary = Networker::multipartBoundary();
    QByteArray body;
    Networker::appendFilePart(body, "file\"; name=\"evil", "a.png\"\r\n\r\n--" + boundary + "\r\nX: y",
                              "image/png\r\nX-Injected: 1", "bytes");
    Networker::appendFieldPart(body, "uid\r\n\r\nsneaky", "v");
    Outcome out;
    Networker::postMultipart(server.url("/upload"), body, recorder(out));
    ASSERT_TRUE(spinUntil([&] { return out.calls > 0; }));

    const auto request = server.requests().value(0);
    ASSERT_EQ(request.parts.size(), 2);
    QStringList names;
    for (const auto& part : request.parts)
        names << part.name;
    names.sort();
    EXPECT_EQ(names, QStringList({"file%22; name=%22evil", "uid%0D%0A%0D%0Asneaky"}));
    for (const auto& part : request.parts) {
        if (part.name.startsWith("file")) {
            EXPECT_EQ(part.content, "bytes");
            EXPECT_FALSE(part.filename.contains('"'));
            EXPECT_FALSE(part.contentType.contains('\n'));
        }
    }
}

TEST(Networker, ServerErrorPageIsDeliveredAsReply) {
    TestHttpServer server;
    server.respond("POST", "/missing", 404, "<html>gone</html>");
    server.respond("POST", "/empty", 200, "");
    ASSERT_TRUE(server.start());

    QByteArray body;
    Networker::appendFieldPart(body, "a", "b");
    Outcome page;
    Networker::postMultipart(server.url("/missing"), body, recorder(page));
    QByteArray body2;
    Outcome empty;
    Networker::postMultipart(server.url("/empty"), body2, recorder(empty));
    ASSERT_TRUE(spinUntil([&] { return page.calls > 0 && empty.calls > 0; }));
    EXPECT_EQ(page.data, QByteArray("<html>gone</html>"));
    EXPECT_FALSE(page.error);
    EXPECT_FALSE(empty.data);
    EXPECT_EQ(empty.error.value_or("").toStdString(), "Unknown Error");
}

TEST(Networker, PostJsonSendsSortedObjectWithJsonHeaders) {
    TestHttpServer server;
    server.respond("POST", "/score", 200, "{\"rank\":{\"pos\":3}}");
    ASSERT_TRUE(server.start());
    Outcome out;
    Networker::postJSON(server.url("/score"), {{"name", "Ann"}, {"b", "2"}, {"a", "1"}}, recorder(out));
    ASSERT_TRUE(spinUntil([&] { return out.calls > 0; }));
    EXPECT_TRUE(out.onMainThread);
    EXPECT_FALSE(out.error);
    ASSERT_TRUE(out.data);
    EXPECT_EQ(Networker::jsonPath(*out.data, "rank.pos"), QString("3"));

    const auto request = server.requests().value(0);
    EXPECT_EQ(request.body, "{\"a\":\"1\",\"b\":\"2\",\"name\":\"Ann\"}");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("Accept"), "application/json");
}

// Every way a request can end calls the completion once: an unusable URL (at once), a refused connection
// and a time-out (later, on the main queue).
TEST(Networker, EveryFailureCompletesExactlyOnce) {
    TestHttpServer server;
    server.on("POST", "/slow", [](const TestHttpServer::Request&) {
        return TestHttpServer::Response(200, "late", "text/plain", 1500);
    });
    ASSERT_TRUE(server.start());
    const QString refused = QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort());

    struct Case {
        const char* what;
        QString url;
        QString multipartError; // a part of the error text
        QString jsonError;
        bool immediate;
    };
    const Case cases[] = {
        {"malformed", "not a url", "Can't parse URL", "Problem creating url", true},
        {"no host", "http://", "Can't parse URL", "Problem creating url", true},
        {"refused", refused, "ConnectionRefusedError", "Network Error: Connection refused", false},
        {"time-out", server.url("/slow"), "TimeoutError", "Network Error: The request timed out.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome multipart, json;
        QByteArray body;
        Networker::appendFieldPart(body, "a", "b");
        Networker::postMultipart(c.url, body, recorder(multipart), 300);
        Networker::postJSON(c.url, {{"a", "b"}}, recorder(json), 300);
        if (c.immediate) {
            EXPECT_EQ(multipart.calls, 1);
            EXPECT_EQ(json.calls, 1);
        }
        ASSERT_TRUE(spinUntil([&] { return multipart.calls > 0 && json.calls > 0; }));
        spinFor(200);
        EXPECT_EQ(multipart.calls, 1);
        EXPECT_EQ(json.calls, 1);
        EXPECT_FALSE(multipart.data);
        EXPECT_FALSE(json.data);
        ASSERT_TRUE(multipart.error);
        ASSERT_TRUE(json.error);
        EXPECT_TRUE(multipart.error->contains(c.multipartError)) << multipart.error->toStdString();
        EXPECT_EQ(*json.error, c.jsonError);
        if (!c.immediate) {
            EXPECT_TRUE(multipart.onMainThread && json.onMainThread);
        }
    }
}

TEST(Networker, ErrorTextLeavesOutThePasswordOfTheUrl) {
    Outcome multipart;
    QByteArray body;
    Networker::postMultipart(QStringLiteral("http://user:hunter2@127.0.0.1:%1/x").arg(closedPort()), body,
                             recorder(multipart), 300);
    ASSERT_TRUE(spinUntil([&] { return multipart.calls > 0; }));
    ASSERT_TRUE(multipart.error);
    EXPECT_TRUE(multipart.error->contains("ConnectionRefusedError")) << multipart.error->toStdString();
    EXPECT_FALSE(multipart.error->contains("hunter2")) << multipart.error->toStdString();
}

TEST(Networker, PostFromBackgroundThreadCompletesOnMainQueue) {
    TestHttpServer server;
    server.respond("POST", "/j", 200, "{}");
    ASSERT_TRUE(server.start());
    Outcome out;
    Dispatch::background([&] { Networker::postJSON(server.url("/j"), {{"k", "v"}}, recorder(out)); });
    ASSERT_TRUE(spinUntil([&] { return out.calls > 0; }));
    EXPECT_TRUE(out.onMainThread);
    EXPECT_EQ(out.data, QByteArray("{}"));
}

TEST(Networker, JsonPathReadsDottedPathsAndReportsMisses) {
    const QByteArray doc = R"({"a":{"b":7,"f":2.5,"s":"text","n":null,"big":1e300}})";
    struct Case {
        QString path;
        std::optional<QString> value;
        QString report; // empty: no report
    };
    const Case cases[] = {
        {"a.b", QString("7"), ""},
        {"a..b", QString("7"), ""},
        {"a.f", QString("2.5"), ""},
        {"a.s", QString("text"), ""},
        {"a.b.c", std::nullopt, "Error parsing JSON, can't represent 'b' as [String:Any] in: "},
        {"a.x", std::nullopt, "Error parsing JSON, can't represent 'x' as String in: "},
        {"a.n", std::nullopt, "Error parsing JSON, can't represent 'n' as String in: "},
        {"a", std::nullopt, "Error parsing JSON, can't represent 'a' as String in: "},
        {"", std::nullopt, ""},
        {"...", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        Telemetry::shared().event("between"); // keeps the flood guard of error reports out of the way
        const auto before = Telemetry::shared().queueSnapshot().size();
        EXPECT_EQ(Networker::jsonPath(doc, c.path), c.value);
        const auto after = Telemetry::shared().queueSnapshot().size();
        if (c.report.isEmpty()) {
            EXPECT_EQ(after, before);
        } else {
            EXPECT_EQ(after, before + 1);
            EXPECT_TRUE(lastOopsMessage().startsWith(c.report)) << lastOopsMessage().toStdString();
        }
    }
    const auto big = Networker::jsonPath(doc, "a.big");
    ASSERT_TRUE(big);
    EXPECT_EQ(big->toDouble(), 1e300);
}

TEST(Networker, JsonPathReportsOnlyTheStartOfABadReply) {
    const QByteArray page = "<html>" + QByteArray(5000, 'x') + "</html>";
    Telemetry::shared().event("between");
    EXPECT_FALSE(Networker::jsonPath(page, "a.b"));
    const QString message = lastOopsMessage();
    EXPECT_TRUE(message.startsWith("Error parsing JSON, can't serialize: <html>xxx"));
    EXPECT_LT(message.size(), 300);

    Telemetry::shared().event("between");
    EXPECT_FALSE(Networker::jsonPath(QByteArray("[1,2]"), "a"));
    EXPECT_TRUE(
        lastOopsMessage().startsWith("Error parsing JSON, can't represent this part as [String:Any]: [1,2]"));
}

TEST(TestHttpServer, RecordsQueryAndAnswersWithHeaders) {
    TestHttpServer server;
    server.on("GET", "/check", [](const TestHttpServer::Request& r) {
        TestHttpServer::Response response(200, r.query.value(1).second.toUtf8()); // b, v
        response.headers.append({QByteArray("X-Version"), QByteArray("7")});
        return response;
    });
    ASSERT_TRUE(server.start());
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(server.url("/check?v=1.2&b=x%20y"))));
    ASSERT_TRUE(spinUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->readAll(), "1.2");
    EXPECT_EQ(reply->rawHeader("X-Version"), "7");
    reply->deleteLater();
    const auto request = server.requests().value(0);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/check");
    ASSERT_EQ(request.query.size(), 2);
    QMap<QString, QString> query;
    for (const auto& [k, v] : request.query)
        query.insert(k, v);
    EXPECT_EQ(query["b"], "x y");
    manager.clearConnectionCache();
}
