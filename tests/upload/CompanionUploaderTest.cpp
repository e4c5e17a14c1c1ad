// The hand-off to the companion uploader: the file in the shared folder, the sealed link Vandrelo is
// opened with, which "ready" answers count, and a failed write that stops the hand-off.
#include "upload/CompanionUploader.h"
#include "core/Crypti.h"
#include "core/Settings.h"
#include "upload/UploadsGallery.h"

#include "support/FakeOpener.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Has to equal the key the uploader seals with: payloadOf opens the uploader's own link with it,
// and openReady is handed it for the answers sealed below.
const QString key = QStringLiteral("Vq7Rk2Wn9Tb4Lc8Xm3Hs6Pd1Gz5Jf0Ya");

// Seconds since the epoch with milliseconds as the fraction, the unit of the time inside sealed
// texts.
double now() {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// What Vandrelo reads from the link: the time and the file name.
QString payloadOf(const QString& text) {
    // Takes what follows the first '=', undoes the percent-encoding and decrypts it. A text that
    // won't decrypt gives an empty string, which the caller notices by the missing colon.
    const QString sealed = QUrl::fromPercentEncoding(text.mid(text.indexOf('=') + 1).toLatin1());
    return Crypti::decrypt(sealed, key).value_or(QString());
}

} // namespace

TEST(CompanionUploader, HandOffWritesTheFileAndOpensTheSealedLink) {
    FakeOpener vandrelo;
    QStringList marked;
    // The first callback receives the path of the written file and reports success; the second is
    // left empty.
    CompanionUploader uploader({[&](const QString& p) {
                                    marked << p;
                                    return true;
                                },
                                {}});
    int answers = 0;
    UploadResult got;
    const double before = now();
    uploader.upload("PNGBYTES", "SCR-20261227-abc.png", [&](const UploadResult& r) {
        ++answers;
        got = r;
    });
    // The link may be opened after upload() has returned, so the test waits for it before reading
    // the list.
    ASSERT_TRUE(vandrelo.waitForLinks(1)) << "the hand-off link was not opened";
    const QString link = vandrelo.links()[0];
    ASSERT_TRUE(link.startsWith("quib://upload=")) << link.toStdString();
    // Base64's own characters travel percent-encoded.
    EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9%]+$").match(link.mid(14)).hasMatch()) << link.toStdString();
    const QString payload = payloadOf(link);
    const qsizetype colon = payload.indexOf(':');
    // -1 would mean that nothing was decrypted or there is no colon, and 0 that the time is
    // missing.
    ASSERT_GT(colon, 0) << payload.toStdString();
    EXPECT_NEAR(payload.left(colon).toDouble(), before, 5);
    EXPECT_EQ(payload.mid(colon + 1), "SCR-20261227-abc.png");

    const QString file = QDir(*CompanionUploader::sharedFolder()).filePath("SCR-20261227-abc.png");
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "PNGBYTES");
    // One entry exactly: the callback ran once, with the full path in the shared folder.
    EXPECT_EQ(marked, QStringList{file});

    // Waiting for Vandrelo; its answer ends the wait.
    EXPECT_TRUE(uploader.handOffPending());
    EXPECT_EQ(answers, 0);
    // Stands in for the companion's reply. The callback given to upload() runs during this call,
    // and the pending state is cleared with it.
    uploader.answer({"https://files.example/abc", QString()});
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(got.url, "https://files.example/abc");
    EXPECT_FALSE(uploader.handOffPending());
    QFile::remove(file);
}

TEST(CompanionUploader, FailedWriteStopsTheHandOff) {
    FakeOpener vandrelo;
    const QString folder = *CompanionUploader::sharedFolder();
    // A folder where the file should go: the write cannot replace it.
    ASSERT_TRUE(QDir(folder).mkpath("SCR-taken.png"));
    CompanionUploader uploader;
    int answers = 0;
    UploadResult got;
    uploader.upload("PNGBYTES", "SCR-taken.png", [&](const UploadResult& r) {
        ++answers;
        got = r;
    });
    // The failure is reported before upload() returns, so no waiting is needed, and no link may be
    // opened for a file that isn't there.
    EXPECT_EQ(answers, 1);
    EXPECT_FALSE(got.error.isEmpty());
    EXPECT_TRUE(vandrelo.links().isEmpty());
    EXPECT_FALSE(uploader.handOffPending());
    // rmdir removes the folder only while it is empty, which also leaves the shared folder ready
    // for the next run.
    QDir(folder).rmdir("SCR-taken.png");
}

// The cases place the limit between 29 and 31 s, for old times as well as for times ahead. The
// current time is passed in as t, so a slow run can't push a case over the edge.
TEST(CompanionUploader, ReadyCountsOnlyWithOurKeyAndAFreshTime) {
    const double t = now();
    const auto sealed = [](double time, const QString& rest, const QString& k) {
        // The shortest form that reads back as the same double. The default six digits would turn
        // a present-day time into something like 1.76688e+09, off by up to 5000 s, and the fresh
        // cases would fail.
        return *Crypti::encrypt(QString::number(time, 'g', QLocale::FloatingPointShortest) + rest, k);
    };
    // Only the first colon separates time from link, so later ones stay in the link. The other key
    // is 32 characters long too, so it is refused for its content and not its length. An empty
    // optional means the answer doesn't count.
    const struct {
        QString value;
        std::optional<QString> link;
        const char* what;
    } cases[] = {
        {sealed(t - 29, ":https://files.example/a", key), QString("https://files.example/a"), "29 s old"},
        {sealed(t - 31, ":https://files.example/a", key), std::nullopt, "31 s old"},
        {sealed(t + 31, ":https://files.example/a", key), std::nullopt, "31 s ahead"},
        {sealed(t, ":https://files.example/a:b", key), QString("https://files.example/a:b"),
         "colons in the link"},
        {sealed(t, ":https://files.example/a", "AnotherKeyOf32LettersAndDigits00"), std::nullopt,
         "other key"},
        {*Crypti::encrypt("https//files.example/a", key), std::nullopt, "no time"},
        {*Crypti::encrypt("soon:https://files.example/a", key), std::nullopt, "time not a number"},
        {"https://files.example/a", std::nullopt, "not sealed"},
        {QString(), std::nullopt, "empty"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompanionUploader::openReady(c.value, t, key), c.link) << c.what;
}

TEST(UploadsGallery, CodeHidesTheTokenAndSignsTimeAndToken) {
    const QString token = "abc12XYZ789"; // 11 letters and digits
    const QString code = UploadsGallery::code(token, 1766880000, 7, "e7Kq2Nw9Rb4Tz6Mh");
    const QStringList parts = code.split('.');
    ASSERT_EQ(parts.size(), 3) << code.toStdString();
    EXPECT_EQ(parts[0], "1766880000");
    // The user part is the random digit followed by the token's first five characters, read as one
    // base 36 number and written in decimal.
    EXPECT_EQ(parts[1], QString::number(QString("7abc12").toULongLong(nullptr, 36)));
    // The signature covers the time, the whole token and the last argument, but not the random
    // digit, which is why another digit leaves it unchanged.
    EXPECT_EQ(parts[2], QString::fromLatin1(
                            Crypti::sha256(QByteArray("1766880000abc12XYZ789e7Kq2Nw9Rb4Tz6Mh")).toHex()));
    EXPECT_FALSE(code.contains(token));
    // Another random digit changes the user part only.
    const QStringList other = UploadsGallery::code(token, 1766880000, 34, "e7Kq2Nw9Rb4Tz6Mh").split('.');
    EXPECT_EQ(other[0], parts[0]);
    EXPECT_EQ(other[2], parts[2]);
    EXPECT_NE(other[1], parts[1]);

    // 36^5 = 60466176, the smallest six-digit number in base 36. A leading digit of 1 to 34
    // therefore keeps the result from 36^5 up to below 35 * 36^5 = 2116316160, which still fits a
    // signed 32-bit integer.
    const qulonglong lowest = 36ull * 36 * 36 * 36 * 36;
    for (int digit : {1, 34}) {
        const qulonglong n = UploadsGallery::userPart(token, digit).toULongLong();
        EXPECT_GE(n, lowest);
        EXPECT_LT(n, 35 * lowest);
    }
    // '-' among the first five characters is no base 36 digit, so the number can't be read and the
    // part becomes 0.
    EXPECT_EQ(UploadsGallery::userPart("ab-cdEFGHIJK", 5), "0");
    EXPECT_EQ(UploadsGallery::userPart("ab_c", 5), "0");
    // A token shorter than five characters is used as it is: "1xy" is 1 * 1296 + 33 * 36 + 34 =
    // 2518, below the range checked above.
    EXPECT_EQ(UploadsGallery::userPart("xy", 1), QString::number(QString("1xy").toULongLong(nullptr, 36)));

    EXPECT_EQ(UploadsGallery::url("https://glimra.example", "1.2.3"),
              QString("https://glimra.example/gallery.html?code=1.2.3"));
    EXPECT_EQ(UploadsGallery::url(QString(), "1.2.3"), std::nullopt);
}
