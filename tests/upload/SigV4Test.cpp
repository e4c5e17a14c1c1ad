// The published Signature V4 examples, run through the same signing functions the S3 client uses.
#include "upload/SigV4.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

QDateTime utc(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
}

const QString suiteAccess = QStringLiteral("AKIDEXAMPLE");
const QString suiteSecret = QStringLiteral("wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY");
const QString s3Access = QStringLiteral("AKIAIOSFODNN7EXAMPLE");
const QString s3Secret = QStringLiteral("wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY");
const QString emptyHash = QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

} // namespace

TEST(SigV4, DerivesTheSigningKeyOfThePublishedExamples) {
    struct Case {
        const char* date;
        const char* key;
    } cases[] = {
        {"20120215", "f4780e2d9f65fa895f9c67b32ce1baf0b0d8a43505a000a1a9e090d414db404d"},
        {"20150830", "c4afb1cc5771d871763a393e44b703571b55cc28424d1a5e86da6ed3c154a4b9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SigV4::signingKey(suiteSecret, c.date, "us-east-1", "iam").toHex(), QByteArray(c.key))
            << c.date;
}

// Cases of the AWS Signature V4 test suite: service "service", region us-east-1, 2015-08-30 12:36:00 UTC.
TEST(SigV4, SignsTheTestSuiteRequests) {
    struct Case {
        const char* name;
        const char* method;
        const char* path;
        const char* query;
        const char* signature;
    } cases[] = {
        {"get-vanilla", "GET", "/", "", "5fa00fa31553b73ebf1942676e86291e8372ff2a2260956d9b8aae1d763fbf31"},
        {"post-vanilla", "POST", "/", "", "5da7c1a2acd57cee7505fc6676e4e544621c30862966e37dddb68e92efbe5d6b"},
        {"get-vanilla-query-order-key", "GET", "/", "Param1=Value1&Param1=value2",
         "eedbc4e291e521cf13422ffca22be7d2eb8146eecf653089df300a15b2382bd1"},
        {"get-unreserved", "GET", "/-._~0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", "",
         "07ef7494c76fa4850883e2b006601f940f8a34d404d0cfa977f52a65bbf5f24f"},
    };
    const QDateTime instant = utc(2015, 8, 30, 12, 36, 0);
    for (const Case& c : cases) {
        const SigV4::Headers headers{{"host", "example.amazonaws.com"},
                                     {"x-amz-date", SigV4::requestDate(instant)}};
        const SigV4::Signed s = SigV4::signHeaders(suiteAccess, suiteSecret, "us-east-1", "service", instant,
                                                   c.method, c.path, c.query, headers, emptyHash);
        EXPECT_EQ(
            s.authorization,
            QStringLiteral("AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/aws4_request, "
                           "SignedHeaders=host;x-amz-date, Signature=") +
                c.signature)
            << c.name;
    }
    // The suite's canonical request of get-vanilla-query-order-key, line by line.
    const SigV4::Headers headers{{"host", "example.amazonaws.com"}, {"x-amz-date", "20150830T123600Z"}};
    EXPECT_EQ(SigV4::canonicalRequest("GET", "/", "Param1=Value1&Param1=value2", headers, emptyHash),
              QStringLiteral("GET\n/\nParam1=Value1&Param1=value2\nhost:example.amazonaws.com\n"
                             "x-amz-date:20150830T123600Z\n\nhost;x-amz-date\n") +
                  emptyHash);
}

// The examples of the S3 documentation: bucket examplebucket, 2013-05-24 00:00:00 UTC, us-east-1.
TEST(SigV4, SignsTheS3DocumentationExamples) {
    const QDateTime instant = utc(2013, 5, 24, 0, 0, 0);
    const QString date = SigV4::requestDate(instant);
    const QString host = QStringLiteral("examplebucket.s3.amazonaws.com");

    const SigV4::Signed get = SigV4::signHeaders(
        s3Access, s3Secret, "us-east-1", "s3", instant, "GET", "/test.txt", "",
        {{"host", host}, {"range", "bytes=0-9"}, {"x-amz-content-sha256", emptyHash}, {"x-amz-date", date}},
        emptyHash);
    EXPECT_EQ(get.signature, "f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41");
    EXPECT_EQ(get.authorization,
              "AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/"
              "aws4_request, SignedHeaders=host;range;x-amz-content-sha256;x-amz-date, "
              "Signature=f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41");

    const QString bodyHash = SigV4::sha256Hex("Welcome to Amazon S3.");
    EXPECT_EQ(bodyHash, "44ce7dd67c959e0d3524ffac1771dfbba87d2b6b4b4e99e42034a8b803f8b072");
    const SigV4::Signed put = SigV4::signHeaders(s3Access, s3Secret, "us-east-1", "s3", instant, "PUT",
                                                 "/" + SigV4::encodeKeyPath("test$file.text"), "",
                                                 {{"date", "Fri, 24 May 2013 00:00:00 GMT"},
                                                  {"host", host},
                                                  {"x-amz-content-sha256", bodyHash},
                                                  {"x-amz-date", date},
                                                  {"x-amz-storage-class", "REDUCED_REDUNDANCY"}},
                                                 bodyHash);
    EXPECT_EQ(put.signature, "98ad721746da40c64f1a55b78f14c238d841ea1380cd77a1b5971af0ece108bd");

    const SigV4::Presigned link =
        SigV4::presign(s3Access, s3Secret, "us-east-1", "s3", instant, "GET", host, "/test.txt", 86400);
    EXPECT_EQ(link.query,
              "X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Credential=AKIAIOSFODNN7EXAMPLE%2F20130524%2F"
              "us-east-1%2Fs3%2Faws4_request&X-Amz-Date=20130524T000000Z&X-Amz-Expires=86400&"
              "X-Amz-SignedHeaders=host");
    EXPECT_EQ(link.signature, "aeeed9bbccd4d02ee5c0109b86d86835f995330da4c265957d157751f604d404");
}

TEST(SigV4, EncodesKeysByteByByteAndDropsEmptyPieces) {
    const std::pair<const char*, const char*> cases[] = {
        {"a b/ü+c.png", "a%20b/%C3%BC%2Bc.png"},
        {"notes/x~y_z-1.0.txt", "notes/x~y_z-1.0.txt"},
        {"/shot.png", "shot.png"},
        {"shot.png/", "shot.png"},
        {"dir//shot.png", "dir/shot.png"},
        {"a=b&c", "a%3Db%26c"},
    };
    for (const auto& [key, path] : cases)
        EXPECT_EQ(SigV4::encodeKeyPath(QString::fromUtf8(key)), QString::fromLatin1(path)) << key;
    EXPECT_EQ(SigV4::uriEncode("a/b"), "a%2Fb");
    EXPECT_EQ(SigV4::queryString({{"versionId", "3/L4kq"}}), "versionId=3%2FL4kq");
}

TEST(SigV4, DatesAreUtcWithWesternDigitsWhateverTheLocale) {
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    // One second before midnight UTC, given in a zone where it is already the next day.
    const QDateTime instant = utc(2024, 1, 31, 23, 59, 59).toTimeZone(QTimeZone("Asia/Tokyo"));
    EXPECT_EQ(SigV4::requestDate(instant), "20240131T235959Z");
    EXPECT_EQ(SigV4::dateStamp(instant), "20240131");
    QLocale::setDefault(before);
}
