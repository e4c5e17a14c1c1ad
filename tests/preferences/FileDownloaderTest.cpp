// Downloads of update packages from local servers: a signed package is kept under our own name; a bad or
// missing signature, a redirect to another host and a server error leave nothing behind.
#include "preferences/FileDownloader.h"
#include "support/Ed25519Signer.h"
#include "support/SpinUntil.h"
#include "support/TestHttpServer.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Neither value is set while a download runs; the first call that brings a path or an error makes
// ended() true, which is what the waits below poll.
struct Outcome {
    QList<QPair<int, qint64>> steps; // percentage and size at each progress step
    std::optional<QString> path;
    std::optional<QString> error;
    bool ended() const { return path || error; }
};

QByteArray randomBytes(int size) {
    QByteArray bytes(size, '\0');
    QRandomGenerator gen(7);
    for (char& b : bytes)
        b = char(gen.bounded(256));
    return bytes;
}

// A file that can't be opened reads as empty, which never equals the package of over three million
// bytes, so a missing file fails the comparison.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// On a server thread: holds until the test sets the flag (or gives up after a while, so a failed test
// still stops its server).
void spinUntilReleased(const std::atomic<bool>& released) {
    QDeadlineTimer deadline(20000);
    while (!released && !deadline.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

TestHttpServer::Response redirectTo(const QString& url) {
    TestHttpServer::Response r(302, {});
    r.headers.append({"Location", url.toUtf8()});
    return r;
}

// Each test gets two servers, a signed package and a new downloader. Tests register answers on the
// servers first, then download into folder with the signer's public key and look at what remains
// there.
class FileDownloaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.start());
        // Another host: a second loopback address.
        ASSERT_TRUE(elsewhere.start(QStringLiteral("127.0.0.2")));
        package = randomBytes(3 * 1048576 + 12345);
        // The signature covers the exact bytes, so it has to be made after package is filled
        // (3158073 bytes); changing package afterwards would make goodSignature() a bad one.
        signature = signer.sign(package);
    }
    void TearDown() override {
        // The downloader goes first, so that it has no transfer open when the servers stop.
        downloader.reset();
        server.stop();
        elsewhere.stop();
    }

    // Serves the package and its signature at path on server (sig: the signature's own answer).
    void servePackage(TestHttpServer& on, const QString& path, TestHttpServer::Response sig,
                      bool chunked = false) {
        TestHttpServer::Response body(200, package, "application/vnd.debian.binary-package");
        body.chunked = chunked;
        on.on("GET", path, [body](const auto&) { return body; });
        on.on("GET", path + ".sig", [sig](const auto&) { return sig; });
    }
    TestHttpServer::Response goodSignature() const { return {200, signature, "application/octet-stream"}; }

    Outcome download(const QString& url) {
        Outcome out;
        downloader->downloadFile(
            url, signer.publicKeyPem(), folder.path(),
            [&out](int percentage, std::optional<QString> path, std::optional<QString> error) {
                // A call with neither path nor error is a progress step; each call overwrites
                // both, and the one that sets either lets the wait below end.
                if (!path && !error) out.steps.append({percentage, 0});
                out.path = path;
                out.error = error;
            });
        EXPECT_TRUE(spinUntil([&] { return out.ended(); }, 30000))
            << "the download of " << url.toStdString() << " did not end";
        return out;
    }

    // Hidden files are listed too, so a leftover temporary file with a leading dot would also fail
    // the tests that expect an empty folder.
    QStringList filesInFolder() const {
        return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    Ed25519Signer signer;
    TestHttpServer server, elsewhere;
    QTemporaryDir folder;
    QByteArray package, signature;
    std::unique_ptr<FileDownloader> downloader = std::make_unique<FileDownloader>();
};

} // namespace

// Runs the same check for a direct address and for one that redirects both the package and its
// signature: the result must land under fileName, not under the run-me.sh of the address.
TEST_F(FileDownloaderTest, KeepsASignedPackageUnderItsOwnNameReplacingTheOlderOne) {
    // The server's file name is not ours to take.
    servePackage(server, "/releases/run-me.sh", goodSignature());
    // Redirects within the host are followed.
    server.on("GET", "/latest", [&](const auto&) { return redirectTo(server.url("/releases/run-me.sh")); });
    server.on("GET", "/latest.sig", [&](const auto&) { return redirectTo("/releases/run-me.sh.sig"); });
    const QString destination = QDir(folder.path()).filePath(FileDownloader::fileName);
    for (const QString path : {"/releases/run-me.sh", "/latest"}) {
        SCOPED_TRACE(path.toStdString());
        // An older file is put in place before each round, so the byte comparison below passes
        // only if the download replaced it.
        QFile old(destination);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the package of an earlier download");
        old.close();

        const Outcome out = download(server.url(path));
        ASSERT_FALSE(out.error) << out.error->toStdString();
        EXPECT_EQ(*out.path, destination);
        EXPECT_TRUE(readFile(destination) == package);
        EXPECT_EQ(filesInFolder(), QStringList{FileDownloader::fileName});
        EXPECT_FALSE(QFileInfo(destination).isExecutable());
    }
}

// The text is 18 bytes repeated 400000 times, 7200000 bytes that shrink to very little in
// transfer; the size check would catch a body cut short or stored still compressed.
TEST_F(FileDownloaderTest, KeepsALargePackageThatCompressesWellWhole) {
    // The test server compresses text on the way; Qt unpacks such a transfer only up to a size it trusts.
    const QByteArray text = QByteArray("a package of text ").repeated(400000);
    const QByteArray textSignature = signer.sign(text);
    server.on("GET", "/text",
              [text](const auto&) { return TestHttpServer::Response(200, text, "text/plain"); });
    server.on("GET", "/text.sig",
              [textSignature](const auto&) { return TestHttpServer::Response(200, textSignature); });
    const Outcome out = download(server.url("/text"));
    ASSERT_TRUE(out.path) << out.error.value_or("(none)").toStdString();
    EXPECT_EQ(readFile(*out.path).size(), text.size());
}

// Calls downloadFile directly instead of through download(), because the steps need
// downloader->size() read inside the callback at the moment of each step.
TEST_F(FileDownloaderTest, ShowsProgressInPercentOrInBytesWhenTheLengthIsUnknown) {
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "no length" : "with length");
        servePackage(server, "/pkg", goodSignature(), chunked);
        QList<QPair<int, qint64>> steps;
        Outcome out;
        downloader->downloadFile(
            server.url("/pkg"), signer.publicKeyPem(), folder.path(),
            [&](int percentage, std::optional<QString> path, std::optional<QString> error) {
                if (!path && !error) steps.append({percentage, downloader->size()});
                out.path = path;
                out.error = error;
            });
        ASSERT_TRUE(spinUntil([&] { return out.ended(); }, 30000)) << "the download did not end";
        ASSERT_TRUE(out.path) << out.error->toStdString();
        ASSERT_FALSE(steps.isEmpty());
        for (int i = 0; i < steps.size(); ++i) {
            // Without a length the percentage stays at -1 and size() counts the bytes so far, at
            // most 3158073; with one, size() is the full size from the first step on.
            if (chunked) {
                EXPECT_EQ(steps[i].first, -1);
                EXPECT_LE(steps[i].second, package.size());
            } else {
                EXPECT_GE(steps[i].first, 0);
                EXPECT_LE(steps[i].first, 100);
                EXPECT_EQ(steps[i].second, package.size());
            }
            if (i > 0) {
                EXPECT_GE(steps[i].first, steps[i - 1].first);
                EXPECT_GE(steps[i].second, steps[i - 1].second);
            }
        }
    }
}

TEST_F(FileDownloaderTest, RefusesWhatItCannotTrustAndLeavesNoFile) {
    QByteArray otherSignature = signature;
    // Flipping one bit keeps the signature's length right, so the refusal has to come from the
    // check against the key and not from a malformed size.
    otherSignature[0] = char(otherSignature[0] ^ 1);
    servePackage(server, "/bad-sig", {200, otherSignature});
    servePackage(server, "/unsigned", {404, "Not Found"});
    servePackage(elsewhere, "/pkg", goodSignature());
    server.on("GET", "/away", [&](const auto&) { return redirectTo(elsewhere.url("/pkg")); });
    server.on("GET", "/away.sig", [&](const auto&) { return redirectTo(elsewhere.url("/pkg.sig")); });
    // Signed, but the package itself is redirected away.
    servePackage(server, "/half", goodSignature());
    // This handler has to take over from the one servePackage set for /half, while /half.sig keeps
    // answering with the good signature.
    server.on("GET", "/half", [&](const auto&) { return redirectTo(elsewhere.url("/pkg")); });

    struct Case {
        const char* path;
        const char* error;
    } const cases[] = {
        {"/bad-sig", "The package's signature does not match"},
        {"/unsigned", "Unknown Error"},
        {"/missing", "Unknown Error"},
        {"/away", "Download Stopped: redirected to another host"},
        {"/half", "Download Stopped: redirected to another host"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Outcome out = download(server.url(c.path));
        EXPECT_FALSE(out.path);
        EXPECT_EQ(out.error.value_or("(none)").toStdString(), c.error);
        EXPECT_EQ(filesInFolder(), QStringList());
    }
    // The redirects must be refused before they are followed: the other server holds a package
    // with a good signature, yet must not see a single request.
    EXPECT_EQ(elsewhere.requestCount(), 0);
    const Outcome notUrl = download(QStringLiteral("file:///etc/passwd"));
    EXPECT_EQ(notUrl.error.value_or("(none)").toStdString(), "Unknown error");
}

TEST_F(FileDownloaderTest, CancelEndsTheTransferAndANewDownloadReplacesTheOlderOne) {
    // The package's body waits until the test lets it go.
    auto released = std::make_shared<std::atomic<bool>>(false);
    TestHttpServer::Response slow(200, package);
    slow.chunked = true;
    // Holds the server inside the body for up to 20 seconds, so the download does not finish by
    // itself before cancel() or the newer download comes.
    slow.midway = [released] { spinUntilReleased(*released); };
    server.on("GET", "/slow", [slow](const auto&) { return slow; });
    server.on("GET", "/slow.sig", [this](const auto&) { return goodSignature(); });
    // A failed ASSERT returns early; this destructor still sets the flag, so stopping the server
    // in TearDown doesn't have to wait out the 20 second limit.
    struct Release {
        std::shared_ptr<std::atomic<bool>> flag;
        ~Release() { *flag = true; }
    } release{released};
    Outcome out;
    auto record = [&out](int, std::optional<QString> path, std::optional<QString> error) {
        out.path = path;
        out.error = error;
    };
    downloader->downloadFile(server.url("/slow"), signer.publicKeyPem(), folder.path(), record);
    // The two requests are the signature and the package, so the cancel meets a transfer under
    // way.
    ASSERT_TRUE(spinUntil([&] { return server.requestCount() == 2; })) << "the package was never asked for";
    downloader->cancel();
    ASSERT_TRUE(spinUntil([&] { return out.ended(); })) << "the cancelled download did not end";
    EXPECT_EQ(out.error.value_or("(none)"), FileDownloader::cancelledError);
    EXPECT_EQ(filesInFolder(), QStringList());

    // The older download's outcome goes nowhere once a newer one runs.
    servePackage(server, "/pkg", goodSignature());
    bool olderCalled = false;
    // The test does not cancel this download; starting the next one has to silence it. Its
    // callback sets the flag on any call, progress included.
    downloader->downloadFile(server.url("/slow"), signer.publicKeyPem(), folder.path(),
                             [&](int, auto, auto) { olderCalled = true; });
    // The count runs on from the cancelled download: 2 requests then and 2 now make 4.
    ASSERT_TRUE(spinUntil([&] { return server.requestCount() == 4; })) << "the package was never asked for";
    // Still holds the cancel error from above; without clearing it, ended() would be true at once
    // and the wait would not wait for the newer download.
    out = {};
    downloader->downloadFile(server.url("/pkg"), signer.publicKeyPem(), folder.path(), record);
    ASSERT_TRUE(spinUntil([&] { return out.ended(); }, 30000)) << "the newer download did not end";
    EXPECT_TRUE(out.path);
    EXPECT_FALSE(olderCalled);
    *released = true;
}
