// The S3 target's own choices: the object key, the endpoint it hands the client, the link of each sharing
// mode and the refusals before anything is sent; the server is a plain HTTP one on 127.0.0.1.
#include "upload/S3Uploader.h"

#include "support/TestHttpServer.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

namespace {

// Checks what S3Uploader decides around the client: how it builds keys and endpoints, which
// setting it reports as missing, and which link or error an upload ends with. config() points at
// the fixture's server, a test changes the fields it is about, and upload() waits for the outcome.
// Refused input is called without that wait, because its callback has to run before upload()
// returns.
class S3UploaderServer : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }

    // The region is left unset, so requests are signed for "auto". The slashes around the path
    // have to vanish from the object key, or the routes registered by the tests would not match.
    S3Uploader::Config config() {
        S3Uploader::Config c;
        c.accessKey = "AK";
        c.secretKey = "SK";
        // Typed with its scheme: plain HTTP stays plain for this machine.
        c.endpoint = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
        c.bucket = "shots";
        c.path = "/screens/2024/";
        return c;
    }
    // The defaults serve tests that care only about the configuration. The bytes need not be an
    // image, but they can't be empty, since empty data is refused.
    UploadResult upload(const S3Uploader::Config& c, const QByteArray& bytes = "png",
                        const QString& name = "x.png") {
        std::optional<UploadResult> result;
        S3Uploader(c).upload(bytes, name, [&result](const UploadResult& r) { result = r; });
        EXPECT_TRUE(WaitFor::condition([&] { return result.has_value(); }, "the upload's outcome", 15000));
        return result.value_or(UploadResult{{}, "no outcome"});
    }
    TestHttpServer server;
};

} // namespace

TEST(S3Uploader, KeysEndpointsAndMissingSettings) {
    // Slashes are trimmed from both ends of the prefix and one is put before the name. A prefix of
    // slashes alone counts as none, so the key never starts with a slash.
    const std::pair<const char*, const char*> keys[] = {
        {"/screens/2024/", "screens/2024/SCR-1.png"},
        {"screens", "screens/SCR-1.png"},
        {"///", "SCR-1.png"},
        {"", "SCR-1.png"},
    };
    for (const auto& [prefix, key] : keys)
        EXPECT_EQ(S3Uploader::objectKey(prefix, "SCR-1.png"), key) << prefix;

    struct Endpoint {
        const char* typed;
        const char* host;
        bool plainHttp;
    } endpoints[] = {
        {"https://acct.r2.cloudflarestorage.com/shots", "acct.r2.cloudflarestorage.com", false},
        {"https://minio.example.com/shots", "minio.example.com/shots", false}, // only R2 loses the bucket
        {"http://s3.example.com:9000/", "s3.example.com:9000", true},
        {"HTTPS://s3.example.com", "s3.example.com", false},
        {"s3.example.com", "s3.example.com", false},
    };
    for (const Endpoint& e : endpoints) {
        const S3Uploader::Endpoint cleaned = S3Uploader::cleanEndpoint(e.typed, "shots");
        EXPECT_EQ(cleaned.host, e.host) << e.typed;
        EXPECT_EQ(cleaned.plainHttp, e.plainHttp) << e.typed;
    }

    S3Uploader::Config full;
    full.accessKey = "AK";
    full.secretKey = "SK";
    full.region = "eu-west-1";
    full.bucket = "shots";
    // A region without an endpoint is complete; the last check of this test shows the reverse.
    EXPECT_FALSE(S3Uploader::missingSetting(full));
    // Each entry but the last also lacks something that is checked later, which pins the order:
    // access key, secret key, region or endpoint, bucket. With everything cleared, the access key
    // is the one reported.
    struct Missing {
        void (*clear)(S3Uploader::Config&);
        const char* title;
    } missing[] = {
        {[](S3Uploader::Config& c) { c = {}; }, "S3 Access Key is Missing"},
        {[](S3Uploader::Config& c) { c.secretKey.clear(), c.region.clear(); }, "S3 Secret Key is Missing"},
        {[](S3Uploader::Config& c) { c.region.clear(), c.bucket.clear(); }, "Region or Endpoint is Needed"},
        {[](S3Uploader::Config& c) { c.bucket.clear(); }, "S3 Bucket is Missing"},
    };
    for (const Missing& m : missing) {
        // A fresh copy for each entry, so that the fields cleared by one don't add to the next.
        S3Uploader::Config c = full;
        m.clear(c);
        const auto refusal = S3Uploader::missingSetting(c);
        ASSERT_TRUE(refusal) << m.title;
        EXPECT_EQ(refusal->title, m.title);
    }
    S3Uploader::Config endpointOnly = full;
    endpointOnly.region.clear();
    endpointOnly.endpoint = "s3.example.com";
    EXPECT_FALSE(S3Uploader::missingSetting(endpointOnly));
}

TEST_F(S3UploaderServer, EachSharingModeGivesItsLinkOrItsError) {
    // One route is enough for all uploads below, because the sharing mode changes the link and not
    // the object key.
    server.respond("PUT", "/shots/screens/2024/x.png", 200);
    struct Case {
        const char* mode;
        const char* publicURL;
        const char* url;
        const char* error;
    } cases[] = {
        {"none", "", "File uploaded successfully", ""},
        {"public", "https://cdn.example.com/", "https://cdn.example.com/screens/2024/x.png", ""},
        {"public", "https://cdn.example.com", "https://cdn.example.com/screens/2024/x.png", ""},
        {"public", "bucketword", "", "Failed to generate URL, no public bucket URL is provided"},
    };
    // A public link is the base address, one slash and the object key, whether or not the base was
    // typed with a slash. A word that is no address gives an error and an empty url.
    for (const Case& c : cases) {
        S3Uploader::Config config = this->config();
        config.sharingMode = c.mode;
        config.publicURL = c.publicURL;
        const UploadResult result = upload(config);
        EXPECT_EQ(result.url, c.url) << c.mode << ' ' << c.publicURL;
        EXPECT_EQ(result.error, c.error) << c.mode << ' ' << c.publicURL;
    }
    // No region with an endpoint signs for "auto".
    ASSERT_GE(server.requestCount(), 1);
    EXPECT_TRUE(server.requests().first().header("authorization").contains("/auto/s3/aws4_request"));

    S3Uploader::Config presign = config();
    presign.sharingMode = "presign";
    presign.expiration = 120;
    const UploadResult link = upload(presign);
    EXPECT_TRUE(link.url.startsWith(
        QStringLiteral("http://127.0.0.1:%1/shots/screens/2024/x.png?").arg(server.port())))
        << link.url.toStdString();
    // The ampersands on both sides pin the whole value: 1200 would not match.
    EXPECT_TRUE(link.url.contains("&X-Amz-Expires=120&"));
}

TEST_F(S3UploaderServer, FailuresShowTheTableTextOrTheClientMessage) {
    server.respond("PUT", "/shots/screens/2024/gone.png", 404);
    server.respond("PUT", "/shots/screens/2024/tea.png", 418);
    // 404 has an entry in the error table and shows its text. 418 has none, so the client's
    // message with the bare status comes through.
    EXPECT_EQ(upload(config(), "png", "gone.png").error,
              "Not Found (404). Object key or bucket name/path is wrong.");
    EXPECT_EQ(upload(config(), "png", "tea.png").error, "Upload failed with status: 418");
}

TEST_F(S3UploaderServer, RefusesBeforeSendingWhatCannotGo) {
    // The region was unset already, so clearing the endpoint leaves no way to build a host.
    S3Uploader::Config noRegion = config();
    noRegion.endpoint.clear();
    struct Case {
        S3Uploader::Config config;
        QByteArray bytes;
        const char* error;
    } cases[] = {
        {config(), {}, "Can't save the image"},
        {config(), QByteArray(6 * 1024 * 1024 + 1, 'x'), "Image is too large"},
        {noRegion, "png", "Region is required when no endpoint is provided."},
    };
    for (const Case& c : cases) {
        // A new optional for each case and no wait: a callback that came later would find it empty
        // at the check and fail the case.
        std::optional<UploadResult> result;
        S3Uploader(c.config).upload(c.bytes, "x.png", [&result](const UploadResult& r) { result = r; });
        // These answer before the call returns.
        ASSERT_TRUE(result) << c.error;
        EXPECT_EQ(result->error, c.error);
        EXPECT_TRUE(result->url.isEmpty());
    }
    // Shows that the refusals came from the uploader itself. The count is taken before the upload
    // below, which does reach the server.
    EXPECT_EQ(server.requestCount(), 0);

    // Exactly the limit still goes.
    server.respond("PUT", "/shots/screens/2024/x.png", 200);
    // 6 * 1024 * 1024 is 6291456 bytes and passes; the 6291457 bytes of the case above are too
    // many.
    EXPECT_EQ(upload(config(), QByteArray(6 * 1024 * 1024, 'x')).error, QString());

    std::optional<std::pair<bool, QString>> tested;
    // The connection test applies the same rule about the region and also answers before it
    // returns, so tested is read without a wait. The message comes without the "Upload failed: "
    // that a refusal by the server gets.
    S3Uploader::s3ConnectionTest("AK", "SK", QString(), std::nullopt, "shots", "",
                                 [&](bool ok, const QString& m) {
                                     tested = {ok, m};
                                 });
    ASSERT_TRUE(tested);
    EXPECT_EQ(*tested,
              std::make_pair(false, QStringLiteral("Region is required when no endpoint is provided.")));
}
