// The S3 client against a plain HTTP server on 127.0.0.1 that records every request: what the local S3
// server does not check (that requests are signed at all, the body hash, the header set) and the
// clock-skew retry with replies the test chooses.
#include "upload/S3Lean.h"
#include "upload/SigV4.h"

#include "support/TestHttpServer.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <mutex>

namespace {

// Sends requests with S3Lean to a recording server and checks what arrived, recomputing the
// signature of uploads and deletes from the received headers. The client reports on a thread other
// than the main one, so Completion keeps the outcome under a lock, and a test waits for arrived()
// before it reads outcome(). The fixture starts a server for each test and resets the clock offset
// and the local clock, which are static in S3Lean and so shared by its clients. Tests without the
// fixture check helpers that need no server: addresses, content types, error texts, dates and skew
// rounding.
struct Outcome {
    bool ok = false;
    QString message;
    int code = 0;
    bool onMainThread = true;
};

// Collects the one completion of an operation from whatever thread it comes.
class Completion {
public:
    // The returned function holds a pointer to this object, so the Completion has to outlive the
    // operation. The outcome and the count change under one lock: a reader that sees calls() above
    // zero also finds the outcome filled in.
    S3Lean::Completion callback() {
        return [this](bool ok, const QString& message, int code) {
            std::lock_guard lock(mutex_);
            outcome_ = Outcome{ok, message, code, QThread::currentThread() == qApp->thread()};
            ++calls_;
        };
    }
    // Polls the count rather than the outcome, because a failed operation with code 0 would look
    // just like an Outcome that was never set.
    testing::AssertionResult arrived() {
        return WaitFor::condition([this] { return calls() > 0; }, "the S3 client's completion", 15000);
    }
    Outcome outcome() {
        std::lock_guard lock(mutex_);
        return outcome_;
    }
    // Lets a test check that an operation with a retry inside still completes once.
    int calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    std::mutex mutex_;
    Outcome outcome_;
    int calls_ = 0;
};

class S3LeanServer : public testing::Test {
protected:
    // An offset left by an earlier test would shift the x-amz-date of this one, so it starts from
    // zero.
    void SetUp() override {
        ASSERT_TRUE(server.start());
        S3Lean::setClockOffset(0);
    }
    // Drops the clock a test may have set as well as the offset its probe may have stored, so that
    // neither reaches the next test.
    void TearDown() override {
        S3Lean::setLocalClock({});
        S3Lean::setClockOffset(0);
    }
    // The key, the region "auto" and the default secret have to match the constants in
    // signatureOf(). The last argument asks for plain HTTP, which the client grants for 127.0.0.1.
    std::shared_ptr<S3Lean> client(const QString& secret = QStringLiteral("sekrit")) {
        return S3Lean::make("AKTEST", secret, "auto", QStringLiteral("127.0.0.1:%1").arg(server.port()),
                            true);
    }
    // Gives each request as method and path in the server's order, without the query, so a whole
    // retry sequence can be compared as one list.
    QStringList methods() {
        QStringList out;
        for (const auto& r : server.requests())
            out << r.method + ' ' + r.path;
        return out;
    }
    TestHttpServer server;
};

// The signature a server computes from what it received.
QString signatureOf(const TestHttpServer::Request& r, const QString& method, const QString& path,
                    const QString& query, const QStringList& signedNames) {
    // Only the names the caller lists go into the calculation. A header that was signed but not
    // listed, or changed on its way, therefore gives a different signature.
    SigV4::Headers headers;
    for (const QString& name : signedNames)
        headers.insert(name, QString::fromUtf8(r.header(name.toLatin1())));
    const QString date = headers.value("x-amz-date");
    // The first eight characters of the timestamp are the day in the credential scope:
    // 20240131T120000Z gives 20240131.
    const QString stamp = date.left(8);
    const QString scope = SigV4::credentialScope(stamp, "auto", "s3");
    // The body hash is taken from the received header, not computed from the body, so a test that
    // cares about the body has to compare that header with the hash itself.
    const QString canonical =
        SigV4::canonicalRequest(method, path, query, headers, headers.value("x-amz-content-sha256"));
    return SigV4::signature("sekrit", stamp, "auto", "s3", SigV4::stringToSign(date, scope, canonical));
}

} // namespace

// With an endpoint the bucket is the first part of the path and the host stays as given, port
// included. Without one the bucket becomes the first label of the Amazon host and is left out of
// the path. Slashes within a key stay, while a space becomes %20.
TEST(S3Lean, AddressesTheEndpointPathStyleAndAmazonByBucketHost) {
    const auto withEndpoint = S3Lean::make("AK", "SK", "auto", QStringLiteral("files.example.com:9000"));
    EXPECT_EQ(withEndpoint->host("shots"), "files.example.com:9000");
    EXPECT_EQ(withEndpoint->canonicalPath("shots", "a/b c.png"), "/shots/a/b%20c.png");
    EXPECT_EQ(withEndpoint->url("shots", "/shots/a/b%20c.png"),
              "https://files.example.com:9000/shots/a/b%20c.png");

    const auto amazon = S3Lean::make("AK", "SK", "eu-west-1", std::nullopt);
    EXPECT_EQ(amazon->host("shots"), "shots.s3.eu-west-1.amazonaws.com");
    EXPECT_EQ(amazon->canonicalPath("shots", "x.png"), "/x.png");

    // Plain HTTP stays on this machine; any other host is reached over HTTPS whatever was typed.
    EXPECT_EQ(S3Lean::make("AK", "SK", "auto", QStringLiteral("127.0.0.1:9000"), true)->url("b", "/b/k"),
              "http://127.0.0.1:9000/b/k");
    EXPECT_EQ(S3Lean::make("AK", "SK", "auto", QStringLiteral("s3.example.com"), true)->url("b", "/b/k"),
              "https://s3.example.com/b/k");
}

TEST(S3Lean, ContentTypesErrorTextsAndServerDates) {
    // The last extension decides, whatever its case: report.PNG is a PNG, while archive.tar.gz is
    // looked up as gz and falls back to the general type, as does a name with no extension.
    const std::pair<const char*, const char*> types[] = {
        {"report.PNG", "image/png"},
        {"a/b.jpeg", "image/jpeg"},
        {"archive.tar.gz", "application/octet-stream"},
        {"README", "application/octet-stream"},
        {"x.svg", "image/svg+xml"},
        {"t.txt", "text/plain"},
    };
    for (const auto& [key, type] : types)
        EXPECT_EQ(S3Lean::contentType(key), type) << key;

    // A code without an entry gives an empty optional, not an empty text, so a caller can tell
    // that it has to use another message.
    for (int code : {200, 402, -999})
        EXPECT_FALSE(S3Lean::errorText(code)) << code;
    EXPECT_EQ(S3Lean::errorText(403), "Access Denied (403). Are Secret Key and Bucket correct? Try again.");
    // This text is written with the typographic apostrophe U+2019, not the ASCII one.
    EXPECT_TRUE(S3Lean::errorText(412)->contains(QChar(0x2019)));
    EXPECT_EQ(S3Lean::errorText(-1202),
              "Secure connection: certificate not trusted (-1202). System clock may be wrong.");

    EXPECT_EQ(S3Lean::serverDate("Wed, 31 Jan 2024 10:00:00 GMT"),
              QDateTime(QDate(2024, 1, 31), QTime(10, 0), QTimeZone::utc()));
    // The same instant with a numeric zone gives no date. The retry test below uses this very form
    // as a Date header that the probe can't read.
    EXPECT_FALSE(S3Lean::serverDate("Wed, 31 Jan 2024 10:00:00 +0000"));
    EXPECT_FALSE(S3Lean::serverDate(""));

    // Offsets are rounded to whole hours, with halves going away from zero. -1800 is -0.5 hours
    // and gives -3600.0, 5399 is just under 1.5 and gives 3600.0, and -900 rounds to zero but
    // keeps its sign, hence -0.0.
    const std::pair<double, const char*> skews[] = {
        {3600, "3600.0"}, {-7200, "-7200.0"}, {0, "0.0"},
        {-900, "-0.0"},   {-1800, "-3600.0"}, {5399, "3600.0"},
    };
    for (const auto& [offset, text] : skews)
        EXPECT_EQ(S3Lean::roundedSkewText(offset), text) << offset;
}

TEST_F(S3LeanServer, UploadsSignedWithTheBodyHashAndReportsOffTheGuiThread) {
    // The route is the decoded path after the key has been tidied: "/a b//ü+c.png" loses its
    // leading slash and its double slash. The signature below is computed over the encoded form,
    // where the plus sign has to be %2B.
    server.respond("PUT", "/shots/a b/ü+c.png", 200);
    Completion done;
    // The length is given because the data is bytes, not text. 0x89 alone is not valid UTF-8, so a
    // body converted to a string on the way would arrive changed. The type image/png below follows
    // from the key's extension.
    const QByteArray body("\x89PNG not really", 15);
    client()->upload(body, "shots", "/a b//ü+c.png", 0, done.callback());
    ASSERT_TRUE(done.arrived());
    const Outcome outcome = done.outcome();
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.code, 200);
    // This is why Completion needs its lock: the callback runs while the main thread is waiting.
    EXPECT_FALSE(outcome.onMainThread);

    ASSERT_EQ(server.requestCount(), 1);
    const TestHttpServer::Request r = server.requests().first();
    EXPECT_EQ(r.body, body);
    EXPECT_EQ(r.header("x-amz-content-sha256"), SigV4::sha256Hex(body).toLatin1());
    EXPECT_EQ(r.header("content-type"), "image/png");
    EXPECT_EQ(r.header("host"), QStringLiteral("127.0.0.1:%1").arg(server.port()).toLatin1());
    const QString auth = QString::fromLatin1(r.header("authorization"));
    const QString stamp = QString::fromLatin1(r.header("x-amz-date")).left(8);
    // The signed header names are in lower case and sorted, as Signature Version 4 requires. The
    // list has to match the headers that went into the signature.
    EXPECT_TRUE(auth.startsWith("AWS4-HMAC-SHA256 Credential=AKTEST/" + stamp +
                                "/auto/s3/aws4_request, SignedHeaders=content-type;host;x-amz-content-sha256;"
                                "x-amz-date, Signature="))
        << auth.toStdString();
    // What arrived is what was signed: nothing on the way changed a signed header.
    EXPECT_EQ(auth.section("Signature=", 1),
              signatureOf(r, "PUT", "/shots/a%20b/%C3%BC%2Bc.png", "",
                          {"content-type", "host", "x-amz-content-sha256", "x-amz-date"}));
    EXPECT_FALSE(auth.contains("sekrit"));
}

TEST_F(S3LeanServer, DeletesWithTheEmptyBodyHashAndAnEncodedVersion) {
    server.respond("DELETE", "/shots/k.png", 204);
    Completion plain, versioned;
    client()->deleteObject("shots", "k.png", QString(), plain.callback());
    ASSERT_TRUE(plain.arrived());
    // A slash in a version id has to become %2F because it is a query value, unlike the slashes of
    // a key, which stay as they are in the path.
    client()->deleteObject("shots", "k.png", QStringLiteral("3/L4kq"), versioned.callback());
    ASSERT_TRUE(versioned.arrived());
    EXPECT_TRUE(plain.outcome().ok);
    ASSERT_EQ(server.requestCount(), 2);
    const auto first = server.requests().at(0), second = server.requests().at(1);
    // A null version string adds no versionId parameter, so the signature is computed over an
    // empty query.
    EXPECT_TRUE(first.query.isEmpty());
    // A delete has no body, yet the header is still sent and signed, with the hash of zero bytes.
    EXPECT_EQ(first.header("x-amz-content-sha256"), SigV4::sha256Hex({}).toLatin1());
    // Without a body there is no content-type among the signed names, so they are three here and
    // four for an upload.
    const QStringList names{"host", "x-amz-content-sha256", "x-amz-date"};
    EXPECT_EQ(QString::fromLatin1(first.header("authorization")).section("Signature=", 1),
              signatureOf(first, "DELETE", "/shots/k.png", "", names));
    ASSERT_EQ(second.query.size(), 1);
    // The server hands out the decoded value, whereas the signature check below needs the encoded
    // query, 3%2FL4kq.
    EXPECT_EQ(second.query.first().second, "3/L4kq");
    EXPECT_EQ(QString::fromLatin1(second.header("authorization")).section("Signature=", 1),
              signatureOf(second, "DELETE", "/shots/k.png", "versionId=3%2FL4kq", names));

    server.respond("DELETE", "/shots/gone.png", 404);
    Completion missing;
    client()->deleteObject("shots", "gone.png", std::nullopt, missing.callback());
    ASSERT_TRUE(missing.arrived());
    // This is the client's own message with the bare status, not the text that errorText() holds
    // for a code.
    EXPECT_EQ(missing.outcome().message, "Delete failed with status: 404");
    EXPECT_EQ(missing.outcome().code, 404);
}

TEST_F(S3LeanServer, ASkewedClockRefusalProbesTheServerDateOnceAndSignsTheRetryWithIt) {
    // The local clock says 12:00 UTC; the server says 10:00.
    S3Lean::setLocalClock([] { return QDateTime(QDate(2024, 1, 31), QTime(12, 0), QTimeZone::utc()); });
    // Counts the uploads so that the first is refused and the later ones succeed. A client that
    // retried without a probe would also end well, which is why the request list is compared
    // below.
    int puts = 0;
    server.on("PUT", "/shots/x.png", [&puts](const TestHttpServer::Request&) {
        return ++puts == 1 ? TestHttpServer::Response(403, "<Error><Code>RequestTimeTooSkewed</Code></Error>")
                           : TestHttpServer::Response(200, {});
    });
    server.on("HEAD", "/", [](const TestHttpServer::Request&) {
        TestHttpServer::Response r(200, {});
        r.headers.append(qMakePair(QByteArray("Date"), QByteArray("Wed, 31 Jan 2024 10:00:00 GMT")));
        return r;
    });
    Completion done;
    client()->upload("x", "shots", "x.png", 0, done.callback());
    ASSERT_TRUE(done.arrived());
    EXPECT_TRUE(done.outcome().ok) << done.outcome().message.toStdString();
    ASSERT_EQ(methods(), (QStringList{"PUT /shots/x.png", "HEAD /", "PUT /shots/x.png"}));
    // The offset is server time minus local time in seconds: 10:00 minus 12:00 is -7200.
    EXPECT_DOUBLE_EQ(S3Lean::clockOffset(), -7200.0);
    EXPECT_EQ(server.requests().at(0).header("x-amz-date"), "20240131T120000Z");
    // The retry is signed with the local clock plus the offset, 12:00 less two hours. The first
    // request above still carries the uncorrected 12:00.
    EXPECT_EQ(server.requests().at(2).header("x-amz-date"), "20240131T100000Z");
    // The refused first attempt is not reported: the caller hears once, after the retry.
    EXPECT_EQ(done.calls(), 1);
}

// The status and the error code in the body decide together. AccessDenied with 403 and
// RequestTimeout with 400 end after one request, while SignatureDoesNotMatch with 403 leads to a
// probe and a second attempt, whose refusal is then final.
TEST_F(S3LeanServer, OnlyA403ThatPointsAtTheClockIsRetried) {
    struct Case {
        int status;
        QByteArray body;
        QByteArray date; // the probe's Date header
        QStringList requests;
        QString message;
    } cases[] = {
        {403, "<Code>AccessDenied</Code>", {}, {"PUT /shots/x.png"}, "Upload failed with status: 403"},
        {400, "<Code>RequestTimeout</Code>", {}, {"PUT /shots/x.png"}, "Upload failed with status: 400"},
        // A date the probe cannot read keeps the offset; the second attempt goes out all the same.
        {403,
         "<Code>SignatureDoesNotMatch</Code>",
         "Wed, 31 Jan 2024 10:00:00 +0000",
         {"PUT /shots/x.png", "HEAD /", "PUT /shots/x.png"},
         "Upload failed with status: 403"},
    };
    for (const Case& c : cases) {
        // One server serves all cases, so the list is emptied to keep methods() to the requests of
        // this case.
        server.clearRequests();
        server.respond("PUT", "/shots/x.png", c.status, c.body);
        server.on("HEAD", "/", [date = c.date](const TestHttpServer::Request&) {
            TestHttpServer::Response r(200, {});
            r.headers.append(qMakePair(QByteArray("Date"), date));
            return r;
        });
        // A value no probe here would produce. Finding 42 again at the end shows that the offset
        // was neither reset nor replaced, with or without a probe.
        S3Lean::setClockOffset(42);
        Completion done;
        client()->upload("x", "shots", "x.png", 0, done.callback());
        ASSERT_TRUE(done.arrived());
        EXPECT_FALSE(done.outcome().ok);
        EXPECT_EQ(done.outcome().message, c.message);
        EXPECT_EQ(done.outcome().code, c.status);
        EXPECT_EQ(methods(), c.requests) << c.body.toStdString();
        EXPECT_DOUBLE_EQ(S3Lean::clockOffset(), 42);
    }
}

TEST_F(S3LeanServer, PresignedLinksCarryTheQueryInOrderAndNoSecret) {
    const QDateTime instant(QDate(2024, 1, 31), QTime(9, 30), QTimeZone::utc());
    // A fixed clock makes the date, the credential scope and so the whole text before the
    // signature predictable.
    S3Lean::setLocalClock([instant] { return instant; });
    const auto amazon = S3Lean::make("AKTEST", "sekrit", "eu-west-1", std::nullopt);
    // The link is computed without a request, so an Amazon host can be used here and the fixture's
    // server plays no part.
    const std::optional<QUrl> link = amazon->generateDownloadURL("shots", "a b.png", 3600);
    ASSERT_TRUE(link);
    const QString text = link->toString(QUrl::FullyEncoded);
    EXPECT_TRUE(
        text.startsWith("https://shots.s3.eu-west-1.amazonaws.com/a%20b.png?X-Amz-Algorithm=AWS4-HMAC-SHA256"
                        "&X-Amz-Credential=AKTEST%2F20240131%2Feu-west-1%2Fs3%2Faws4_request&X-Amz-Date="
                        "20240131T093000Z&X-Amz-Expires=3600&X-Amz-SignedHeaders=host&X-Amz-Signature="))
        << text.toStdString();
    // The signature is an HMAC-SHA256 in hex, 32 bytes as 64 characters. Counting to the end of
    // the text also shows that no parameter follows it.
    EXPECT_EQ(text.section("X-Amz-Signature=", 1).size(), 64);
    EXPECT_FALSE(text.contains("sekrit"));
}

TEST_F(S3LeanServer, TransportFailuresCarryTheirUrlLoadingCode) {
    // The port is read while the server still runs. Once it has stopped, nothing listens there and
    // the connection is refused.
    const int port = server.port();
    server.stop();
    Completion done;
    S3Lean::make("AK", "SK", "auto", QStringLiteral("127.0.0.1:%1").arg(port), true)
        ->upload("x", "shots", "x.png", 0, done.callback());
    ASSERT_TRUE(done.arrived());
    EXPECT_FALSE(done.outcome().ok);
    // Codes below zero stand for failures without an HTTP status and share errorText() with the
    // status codes.
    EXPECT_EQ(done.outcome().code, -1004);
    EXPECT_EQ(S3Lean::errorText(done.outcome().code),
              "Cannot connect to host (-1004). Endpoint may be unreachable or blocked.");
}
