// The web-service upload: the request byte for byte as it reaches a server, the parts with and without an
// endpoint override, the endpoints the token may go to, the size limit, and the reply grammar.
#include "upload/ServiceUploader.h"
#include "core/Networker.h"
#include "core/Settings.h"
#include "core/Telemetry.h"

#include "support/SpinUntil.h"
#include "support/TestHttpServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <optional>

namespace {

// A server that keeps the request exactly as it came off the socket and answers one line.
class RawServer {
public:
    explicit RawServer(QByteArray reply) : reply_(std::move(reply)) {
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            QTcpSocket* socket = server_.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                raw += socket->readAll();
                const qsizetype end = raw.indexOf("\r\n\r\n");
                if (end < 0 || raw.size() - end - 4 < contentLength()) return;
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n"
                              "Content-Length: " +
                              QByteArray::number(reply_.size()) + "\r\n\r\n" + reply_);
                socket->disconnectFromHost();
                complete = true;
            });
        });
    }
    bool start() { return server_.listen(QHostAddress::LocalHost); }
    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
    }
    QByteArray header(const QByteArray& name) const {
        for (const QByteArray& line : head().split('\n'))
            if (line.toLower().startsWith(name.toLower() + ":")) return line.mid(name.size() + 1).trimmed();
        return {};
    }
    QByteArray head() const { return raw.left(raw.indexOf("\r\n\r\n")); }
    QByteArray body() const { return raw.mid(raw.indexOf("\r\n\r\n") + 4); }

    QByteArray raw;
    bool complete = false;

private:
    qsizetype contentLength() const { return header("Content-Length").toLongLong(); }
    QTcpServer server_;
    QByteArray reply_;
};

struct Done {
    int calls = 0;
    UploadResult result;
};

std::function<void(const UploadResult&)> into(Done& d) {
    return [&d](const UploadResult& r) {
        ++d.calls;
        d.result = r;
    };
}

class ServiceUploaderTest : public testing::Test {
protected:
    void SetUp() override {
        base_ = Settings::shared().webServiceBaseURL();
        endpoint_ = Settings::shared().uploadEndpoint();
    }
    void TearDown() override {
        Settings::shared().setString(base_, "webServiceBaseURL");
        Settings::shared().setString(endpoint_, "uploadEndpoint");
    }
    QString base_, endpoint_;
};

} // namespace

TEST_F(ServiceUploaderTest, RequestGoesOutByteForByte) {
    RawServer server("SUCCESS: https://up.example/abc\n");
    ASSERT_TRUE(server.start());
    Settings::shared().setString(server.url(""), "webServiceBaseURL");
    Settings::shared().setString(QString(), "uploadEndpoint");

    const QByteArray image("\x89PNG\r\n\x1a\n\0\r\n--x", 15);
    ServiceUploader uploader;
    Done done;
    uploader.upload("tok-42", image, "SCR-20261227-abc.jpeg", into(done));
    ASSERT_TRUE(spinUntil([&] { return done.calls > 0; })) << "no answer to the upload";

    EXPECT_TRUE(server.head().startsWith("POST /api/upload.php HTTP/1.1\r\n")) << server.head().toStdString();
    const QByteArray b = Networker::multipartBoundary().toUtf8();
    EXPECT_EQ(server.header("Content-Type"), "multipart/form-data; boundary=" + b);
    QByteArray golden =
        "--B\r\n"
        "Content-Disposition: form-data; name=\"file\"; filename=\"SCR-20261227-abc.jpeg\"\r\n"
        "Content-Type: image/png\r\n"
        "\r\n"
        "IMAGE\r\n"
        "--B\r\n"
        "Content-Disposition: form-data; name=\"token\"\r\n"
        "\r\n"
        "tok-42\r\n"
        "--B\r\n"
        "Content-Disposition: form-data; name=\"uid\"\r\n"
        "\r\n"
        "UID\r\n"
        "--B\r\n"
        "Content-Disposition: form-data; name=\"vc\"\r\n"
        "\r\n"
        "VC\r\n"
        "--B--\r\n";
    golden.replace("--B", "--" + b)
        .replace("IMAGE", image)
        .replace("UID", Telemetry::shared().uid().toUtf8())
        .replace("VC", QByteArray::number(Telemetry::shared().vc()));
    EXPECT_EQ(server.body(), golden);
    EXPECT_EQ(server.header("Content-Length"), QByteArray::number(golden.size()));

    EXPECT_EQ(done.result.url, "https://up.example/abc");
    EXPECT_EQ(done.result.error, "");
}

TEST_F(ServiceUploaderTest, OverriddenEndpointGetsOnlyFileAndToken) {
    TestHttpServer server;
    server.respond("POST", "/mine", 200, "SUCCESS: https://mine.example/1");
    ASSERT_TRUE(server.start());
    Settings::shared().setString(server.url("/mine"), "uploadEndpoint");

    ServiceUploader uploader;
    Done done;
    uploader.upload("tok-42", QByteArray(1000, 'x'), "a.png", into(done));
    ASSERT_TRUE(spinUntil([&] { return done.calls > 0; }));
    ASSERT_EQ(server.requestCount(), 1);
    QStringList names;
    for (const TestHttpServer::Part& p : server.requests()[0].parts)
        names << p.name;
    EXPECT_EQ(names, QStringList({"file", "token"}));
    EXPECT_EQ(done.result.url, "https://mine.example/1");
}

TEST_F(ServiceUploaderTest, TokenGoesOnlyToHttpsOrThisMachine) {
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://up.example/api/upload.php", true},
        {"HTTPS://up.example/x", true},
        {"http://127.0.0.1:8080/x", true},
        {"http://localhost/x", true},
        {"http://[::1]:9/x", true},
        {"http://up.example/x", false},
        {"http://127.0.0.1.evil.example/x", false},
        {"ftp://up.example/x", false},
        {"file:///tmp/x", false},
        {"not a url", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ServiceUploader::endpointAllowed(QUrl(c.url, QUrl::StrictMode)), c.allowed) << c.url;

    // A refused endpoint never sees the request: the upload ends as one that got no reply.
    TestHttpServer server;
    ASSERT_TRUE(server.start());
    Settings::shared().setString(server.url("/x").replace("127.0.0.1", "up.invalid"), "uploadEndpoint");
    ServiceUploader uploader;
    Done done;
    uploader.upload("tok-42", "bytes", "a.png", into(done));
    ASSERT_EQ(done.calls, 1);
    EXPECT_EQ(done.result.error, "Upload Failed");
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(ServiceUploaderTest, ImageAboveTwoMegabytesIsNotSent) {
    TestHttpServer server;
    ASSERT_TRUE(server.start());
    Settings::shared().setString(server.url("/x"), "uploadEndpoint");
    ServiceUploader uploader;
    Done done;
    uploader.upload("tok", QByteArray(2 * 1024 * 1024 + 1, 'x'), "a.png", into(done));
    ASSERT_EQ(done.calls, 1);
    EXPECT_EQ(done.result.error, "Image is too large");
    uploader.upload("tok", QByteArray(2 * 1024 * 1024, 'x'), "a.png", into(done));
    ASSERT_TRUE(spinUntil([&] { return done.calls == 2; }));
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(ServiceUploaderTest, TokenEchoedByTheServiceStaysOutOfTheError) {
    TestHttpServer server;
    server.respond("POST", "/x", 200, "ERR: token tok-secret-77 is not known\n");
    ASSERT_TRUE(server.start());
    Settings::shared().setString(server.url("/x"), "uploadEndpoint");
    ServiceUploader uploader;
    Done done;
    uploader.upload("tok-secret-77", "bytes", "a.png", into(done));
    ASSERT_TRUE(spinUntil([&] { return done.calls > 0; }));
    EXPECT_EQ(done.result.error, "token *** is not known");
    for (const QVariant& e : Telemetry::shared().queueSnapshot())
        EXPECT_FALSE(e.toMap().value("message").toString().contains("tok-secret-77"));
}

TEST(ServiceReply, GrammarGivesLinkOrError) {
    const struct {
        std::optional<QByteArray> body;
        std::optional<QString> transportError;
        const char* url;
        const char* error;
    } cases[] = {
        {QByteArray("SUCCESS: https://up.example/a\n"), std::nullopt, "https://up.example/a", ""},
        {QByteArray("SUCCESS: https://up.example/a\r\n"), std::nullopt, "https://up.example/a", ""},
        {QByteArray("Success: https://up.example/a"), std::nullopt, "", "Screenshot upload failed"},
        {QByteArray("ERR: Invalid token\n"), std::nullopt, "", "Invalid token"},
        {QByteArray("ERR:   Quota reached  "), std::nullopt, "", "Quota reached"},
        {QByteArray("<html><body>502 Bad Gateway</body></html>"), std::nullopt, "",
         "Screenshot upload failed"},
        {QByteArray("SUCCESS: \xff\xfe"), std::nullopt, "", "Screenshot upload failed"},
        {std::nullopt, QString("Connection refused"), "", "Upload Failed"},
        {std::nullopt, std::nullopt, "", "Upload Failed"},
    };
    for (const auto& c : cases) {
        const UploadResult r = ServiceUploader::handleUploadResponse(c.body, c.transportError);
        const std::string what = c.body ? c.body->toStdString() : "(no body)";
        EXPECT_EQ(r.url, c.url) << what;
        EXPECT_EQ(r.error, c.error) << what;
    }
}
