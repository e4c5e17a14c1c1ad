// The S3 target and the connection test against a local S3-compatible server that checks every
// signature, over TLS with a certificate this run made, trusted through the setting extraCaFile.
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "core/TrustedCa.h"
#include "platform/Defaults.h"
#include "upload/S3Lean.h"
#include "upload/S3Uploader.h"

#include "support/S3TestServer.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Stores, fetches and deletes real objects through S3Uploader and S3Lean, and compares links,
// error texts and the server's request list. One server serves the whole suite, while SetUp clears
// its request list, resets the client's static clock state and adds the server's CA to the trusted
// ones before each test. The TLS default from before that is kept in untrusting, both to restore
// it at the end and for the test that must not trust the server. uploadNow() and fetch() wait for
// asynchronous calls and return plain results.
class S3Storage : public testing::Test {
protected:
    // The TLS default has to be copied before the first trust() call changes it. A failed start is
    // kept as text, so that SetUp can fail each test with the reason.
    static void SetUpTestSuite() {
        untrusting = new QSslConfiguration(QSslConfiguration::defaultConfiguration());
        server = new S3TestServer;
        QString error;
        if (!server->start(&error)) startError = new QString(error);
    }
    // The TLS default belongs to the whole process, so it is put back before the copy is deleted.
    // Clearing startError keeps an old failure out of a repeated run of the suite.
    static void TearDownTestSuite() {
        QSslConfiguration::setDefaultConfiguration(*untrusting);
        delete server;
        delete untrusting;
        delete startError;
        server = nullptr;
        startError = nullptr;
    }
    // The start error is checked first because the lines below use the running server, trust() for
    // its CA file. Trust is added again for each test, since one of them switches it off.
    void SetUp() override {
        ASSERT_FALSE(startError) << startError->toStdString();
        S3Lean::setClockOffset(0);
        S3Lean::setLocalClock({});
        trust();
        server->clearRequests();
    }
    void TearDown() override {
        S3Lean::setLocalClock({});
        S3Lean::setClockOffset(0);
    }

    // What the program does at start-up with the setting.
    static void trust() {
        // The settings file is needed only during the call: the directory goes away on return,
        // while the trust stays in the process-wide TLS default.
        QTemporaryDir dir;
        Defaults defaults(dir.filePath("settings.json"));
        defaults.setString(server->caFile(), "extraCaFile");
        Settings settings(defaults);
        ASSERT_TRUE(TrustedCa::addFromSettings(settings));
    }

    // The slash after the endpoint and those around the path are there on purpose: the expected
    // links have single slashes, so the uploader has to trim them. No region is set, which an
    // endpoint makes unnecessary.
    static S3Uploader::Config config() {
        S3Uploader::Config c;
        c.accessKey = S3TestServer::accessKey;
        c.secretKey = S3TestServer::secretKey;
        c.endpoint = "https://" + server->endpoint() + "/";
        c.bucket = S3TestServer::bucket;
        c.path = "/screens/2024/";
        c.sharingMode = "presign";
        return c;
    }

    // The uploader is a temporary that is gone before the outcome arrives, so an upload must not
    // depend on it. Unlike S3Lean, S3Uploader has to report on the GUI thread, which is checked
    // for each upload made here.
    static UploadResult uploadNow(const S3Uploader::Config& c, const QByteArray& bytes, const QString& name) {
        std::optional<UploadResult> result;
        bool onGuiThread = false;
        S3Uploader(c).upload(bytes, name, [&](const UploadResult& r) {
            result = r;
            onGuiThread = QThread::currentThread() == qApp->thread();
        });
        EXPECT_TRUE(WaitFor::condition([&] { return result.has_value(); }, "the upload's outcome", 30000));
        EXPECT_TRUE(onGuiThread);
        // After a timeout the optional is still empty. The stand-by error lets the caller fail on
        // a comparison instead of reading an empty optional.
        return result.value_or(UploadResult{{}, "no outcome"});
    }

    // A plain GET of a link from outside the client.
    static std::pair<int, QByteArray> fetch(const QString& link) {
        // A manager of its own shares no connection or header with the client, so the link alone
        // has to be enough. Strict parsing keeps Qt from repairing a badly encoded link.
        QNetworkAccessManager manager;
        QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(link, QUrl::StrictMode)));
        EXPECT_TRUE(WaitFor::condition([reply] { return reply->isFinished(); }, "the download", 30000));
        // A reply without an HTTP status, such as a failed connection, gives 0 here and so matches
        // none of the expected codes.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray body = reply->readAll();
        delete reply;
        return {status, body};
    }

    // These are static because googletest creates a new fixture object for each test, while the
    // server has to last for all of them.
    static inline S3TestServer* server = nullptr;
    static inline QString* startError = nullptr;
    static inline QSslConfiguration* untrusting = nullptr;
};

// The PNG signature followed by 5000 patterned bytes, 5008 in all. Since 7 and 256 share no
// factor, i * 7 runs through all 256 byte values, zero included, so text handling or a cut at a
// zero byte would show.
QByteArray pngBytes() {
    QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    for (int i = 0; i < 5000; ++i)
        bytes += char(i * 7);
    return bytes;
}

} // namespace

TEST_F(S3Storage, UploadsAPresignedLinkThatServesTheSameBytesUntilDeleted) {
    const QByteArray bytes = pngBytes();
    const UploadResult result = uploadNow(config(), bytes, "SCR-20240131-ab c.png");
    ASSERT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    // The expected link has the trimmed path and the space as %20. The question mark at its end
    // shows that a query follows.
    const QString prefix = "https://" + server->endpoint() + "/shots/screens/2024/SCR-20240131-ab%20c.png?";
    EXPECT_TRUE(result.url.startsWith(prefix)) << result.url.toStdString();

    const auto [status, body] = fetch(result.url);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(body, bytes);
    // A link whose signature was changed is refused: the server checks it.
    EXPECT_EQ(fetch(result.url.left(result.url.size() - 1) + (result.url.endsWith('0') ? "1" : "0")).first,
              403);

    // Atomic because S3Lean completes off the main thread while the wait reads it: 0 is pending, 1
    // is success and -1 is failure.
    std::atomic<int> deleted{0};
    S3Lean::make(S3TestServer::accessKey, S3TestServer::secretKey, "auto", server->endpoint())
        ->deleteObject("shots", "screens/2024/SCR-20240131-ab c.png", std::nullopt,
                       [&deleted](bool ok, const QString&, int) { deleted = ok ? 1 : -1; });
    ASSERT_TRUE(WaitFor::condition([&] { return deleted != 0; }, "the delete", 30000));
    EXPECT_EQ(deleted, 1);
    // The signature is still valid, so the answer is 404 for a missing object and not the 403 of
    // the changed link above.
    EXPECT_EQ(fetch(result.url).first, 404);
}

TEST_F(S3Storage, AWrongSecretEndsWithTheAccessDeniedTextAndLeaksNoKey) {
    S3Uploader::Config c = config();
    c.secretKey = "not-the-secret-7Qx";
    const UploadResult result = uploadNow(c, pngBytes(), "SCR-wrong.png");
    // The uploader shows the text of the table for 403 in place of the client's "Upload failed
    // with status: 403".
    EXPECT_EQ(result.error, "Access Denied (403). Are Secret Key and Bucket correct? Try again.");
    EXPECT_TRUE(result.url.isEmpty());
    // The refusal names a bad signature, which may be a skewed clock: one probe, one more try.
    ASSERT_TRUE(server->waitForRequests(3));
    const QStringList requests = server->requests();
    EXPECT_EQ(requests.filter(QRegularExpression("^HEAD ")).size(), 1) << requests.join(", ").toStdString();
    EXPECT_EQ(requests.filter(QRegularExpression("^PUT ")).size(), 2);
    // The whole report queue is turned into text and searched, so the secret would be found in
    // whatever field it sat. Its unusual spelling rules out a chance match.
    const QByteArray reports = QJsonDocument::fromVariant(Telemetry::shared().queueSnapshot()).toJson();
    EXPECT_FALSE(reports.contains("not-the-secret-7Qx"));
}

TEST_F(S3Storage, AClockAnHourAheadIsCorrectedByOneProbeAndOneRetry) {
    // Computed anew at each call, so the clock runs on, one hour fast, instead of standing still.
    S3Lean::setLocalClock([] { return QDateTime::currentDateTimeUtc().addSecs(3600); });
    S3Uploader::Config c = config();
    // Without sharing there is no link: the url field carries a fixed sentence instead, and the
    // error stays empty.
    c.sharingMode = "none";
    const UploadResult result = uploadNow(c, pngBytes(), "SCR-skewed.png");
    EXPECT_EQ(result.error, QString());
    EXPECT_EQ(result.url, "File uploaded successfully");
    ASSERT_TRUE(server->waitForRequests(3));
    const QStringList requests = server->requests();
    ASSERT_EQ(requests.size(), 3) << requests.join(", ").toStdString();
    EXPECT_TRUE(requests[0].startsWith("PUT /shots/screens/2024/SCR-skewed.png"));
    EXPECT_EQ(requests[1], "HEAD /");
    EXPECT_TRUE(requests[2].startsWith("PUT /shots/screens/2024/SCR-skewed.png"));
    // The clock is 3600 seconds ahead, so the correction is about -3600. The margin of 60 covers
    // the whole seconds of a Date header and the time the probe takes.
    EXPECT_NEAR(S3Lean::clockOffset(), -3600, 60);
}

TEST_F(S3Storage, TheConnectionTestStoresAndDeletesItsObject) {
    std::optional<std::pair<bool, QString>> outcome;
    S3Uploader::s3ConnectionTest(S3TestServer::accessKey, S3TestServer::secretKey, std::nullopt,
                                 "https://" + server->endpoint(), "shots", "/checks/",
                                 [&](bool ok, const QString& message) {
                                     outcome = {ok, message};
                                 });
    ASSERT_TRUE(WaitFor::condition([&] { return outcome.has_value(); }, "the connection test", 30000));
    EXPECT_TRUE(outcome->first) << outcome->second.toStdString();
    ASSERT_TRUE(server->waitForRequests(2));
    const QStringList requests = server->requests();
    ASSERT_EQ(requests.size(), 2) << requests.join(", ").toStdString();
    // The object's name has eight upper-case hex digits that aren't known beforehand. The group
    // captures the whole path, so that the DELETE can be checked against the very object that was
    // stored.
    const QRegularExpression put("^PUT (/shots/checks/test_[0-9A-F]{8}\\.txt)$");
    const QRegularExpressionMatch match = put.match(requests[0]);
    ASSERT_TRUE(match.hasMatch()) << requests[0].toStdString();
    EXPECT_EQ(requests[1], "DELETE " + match.captured(1));

    // Refused: the upload's text, and nothing to delete.
    server->clearRequests();
    // Emptied so that the next wait can't be satisfied by the first run's outcome.
    outcome.reset();
    S3Uploader::s3ConnectionTest(S3TestServer::accessKey, "wrong", QString(), server->endpoint(), "shots", "",
                                 [&](bool ok, const QString& message) {
                                     outcome = {ok, message};
                                 });
    ASSERT_TRUE(
        WaitFor::condition([&] { return outcome.has_value(); }, "the refused connection test", 30000));
    EXPECT_FALSE(outcome->first);
    EXPECT_EQ(outcome->second,
              "Upload failed: Access Denied (403). Are Secret Key and Bucket correct? Try again.");
    // A refused signature costs three requests, PUT, HEAD and PUT, as in the wrong-secret test.
    // Waiting for all of them comes before the check that no DELETE is among them.
    ASSERT_TRUE(server->waitForRequests(3));
    EXPECT_TRUE(server->requests().filter(QRegularExpression("^DELETE ")).isEmpty());
}

// Every other test here reaches the server through the CA its SetUp names in the setting.
TEST_F(S3Storage, WithoutTheCaSettingTheServerIsNotTrusted) {
    // A server of its own: a connection the other tests opened would carry their trust.
    S3TestServer other;
    QString error;
    ASSERT_TRUE(other.start(&error)) << error.toStdString();
    // SetUp has already added the CA, so the saved configuration replaces the default again before
    // the first connection to this server.
    QSslConfiguration::setDefaultConfiguration(*untrusting);
    S3Uploader::Config c = config();
    // Only the endpoint changes; the keys and the bucket are constants of S3TestServer and hold
    // for the second server too.
    c.endpoint = other.endpoint();
    const UploadResult refused = uploadNow(c, pngBytes(), "SCR-untrusted.png");
    EXPECT_EQ(refused.error,
              "Secure connection: certificate not trusted (-1202). System clock may be wrong.");

    // A file without certificates changes nothing and says so.
    QTemporaryDir dir;
    // Opening for writing and closing creates a file of zero bytes. The path is therefore valid,
    // and the refusal below is about the content.
    QFile empty(dir.filePath("empty.pem"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    Defaults defaults(dir.filePath("settings.json"));
    defaults.setString(empty.fileName(), "extraCaFile");
    Settings settings(defaults);
    EXPECT_FALSE(TrustedCa::addFromSettings(settings));
}
