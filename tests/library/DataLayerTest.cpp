// The record file: sealed lines with a fresh nonce each, read back whatever else the file holds.
#include "LibraryFixture.h"

#include "core/Crypti.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

namespace {

QByteArray compactJson(const LibraryRecord& record) {
    QJsonObject o;
    for (auto it = record.cbegin(); it != record.cend(); ++it)
        o.insert(it.key(), it.value());
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace

TEST_F(LibraryTest, RecordFileRoundTripsSealedLinesWithAFreshNonceEach) {
    auto s = store();
    const LibraryRecord a = rec("a.png", 5, {{"ocr", "héllo wörld"}, {"colors", "#FF0000,#00FF00"}});
    const LibraryRecord b = rec("b.png", 7, {{"unknownKey", "kept as it came"}});
    const auto first = s->encodeRec(a);
    const auto second = s->encodeRec(a);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    for (const QString& line : {*first, *second}) {
        ASSERT_TRUE(line.endsWith('\n'));
        EXPECT_FALSE(line.startsWith('{')) << "written in the clear";
        const auto bytes = QByteArray::fromBase64Encoding(line.chopped(1).toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
        ASSERT_EQ(bytes.decodingStatus, QByteArray::Base64DecodingStatus::Ok);
        EXPECT_EQ(bytes.decoded.size(), 12 + compactJson(a).size() + 16); // nonce, ciphertext, tag
    }
    ASSERT_TRUE(s->write(*first + *second, false));
    ASSERT_TRUE(s->write(*s->encodeRec(b), true));
    EXPECT_EQ(fileRecords(), (QList<LibraryRecord>{a, a, b}));
}

TEST_F(LibraryTest, RecordFileReadsPastLinesItCannotUse) {
    const LibraryRecord a = rec("a.png", 1), b = rec("b.png", 2), c = rec("c.png", 3), d = rec("d.png", 4);
    DataLayer foreign(dir.path(), "AnotherKeyString0123456789abcde", Settings::shared().libKeySalt());
    writeLines({
        sealed(a),
        compactJson(b),                                          // a plain line of an older file
        foreign.encodeRec(rec("x.png", 9))->toUtf8().chopped(1), // sealed under another key
        sealed(rec("crlf.png", 9)) + '\r',                       // carriage return before the line feed
        compactJson(rec("crlfplain.png", 9)) + '\r',
        "{\"filename\": broken", // cut short
        "{not json at all}",     // looks like JSON, is not: reading goes on
        "[\"a list\"]",
        "{\"filename\":\"n.png\",\"ts\":5}", // a number among the values
        "",
        sealed(c),
    });
    {
        QFile f(recordFile()); // the last line without its line feed
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(sealed(d));
    }
    EXPECT_EQ(fileRecords(), (QList<LibraryRecord>{a, b, c, d}));
}

TEST_F(LibraryTest, RecordFileEmptyOrMissing) {
    auto s = store();
    s->setRecords({rec("held.png", 1)});
    s->read(); // no file: what the store holds stays
    EXPECT_EQ(s->records().size(), 1);
    for (const QByteArray& content : {QByteArray(), QByteArray("\n\n\n")}) {
        QFile f(recordFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        s->read();
        EXPECT_TRUE(s->records().isEmpty());
    }
    QFile::remove(recordFile());
    ASSERT_TRUE(s->write(*s->encodeRec(rec("first.png", 1)), true)); // an append makes the file
    EXPECT_EQ(fileLines().size(), 1);
}

// Without a key (a key string with no UTF-8 form) nothing is written at all, not the record in the clear.
TEST_F(LibraryTest, RecordThatCannotBeSealedIsNeverWrittenInTheClear) {
    DataLayer keyless(dir.path(), QString(QChar(0xD800)), Settings::shared().libKeySalt());
    EXPECT_FALSE(keyless.encodeRec(rec("a.png", 1, {{"ocr", "my password is hunter2"}})));
}

// An independent AES-GCM implementation opens what the program writes, and the program reads what it seals.
TEST_F(LibraryTest, RecordLinesMatchAnIndependentAesGcm) {
    const QString python = QStandardPaths::findExecutable("python3");
    ASSERT_FALSE(python.isEmpty()) << "python3 is missing (scripts/deps installs it)";
    const LibraryRecord record = rec("shot 1.png", 1700000000, {{"ocr", "Grüße ~ 東京"}});
    const QString line = store()->encodeRec(record)->chopped(1);
    const QString script = R"(
import base64, hashlib, json, os, sys
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
key = hashlib.sha256((sys.argv[1] + sys.argv[2]).encode()).digest()
box = base64.b64decode(sys.argv[3], validate=True)
rec = json.loads(AESGCM(key).decrypt(box[:12], box[12:], None))
rec["seenBy"] = "python"
nonce = os.urandom(12)
print(base64.b64encode(nonce + AESGCM(key).encrypt(nonce, json.dumps(rec).encode(), None)).decode())
)";
    QProcess p;
    p.start(python, {"-c", script, Settings::shared().libKeyString(), Settings::shared().libKeySalt(), line});
    ASSERT_TRUE(p.waitForFinished(30000)) << "python3 did not finish";
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString()
                               << " (python3-cryptography is in scripts/deps)";
    const QByteArray back = p.readAllStandardOutput().trimmed();
    writeLines({back});
    LibraryRecord expected = record;
    expected.insert("seenBy", "python");
    EXPECT_EQ(fileRecords(), QList<LibraryRecord>{expected});
}

// The record file's key comes from the settings, as the secure settings' does.
TEST_F(LibraryTest, RecordFileIsSealedUnderTheKeyOfTheSettings) {
    const QString was = Settings::shared().libKeyString();
    Settings::shared().setString("OtherKeyOtherKeyOtherKey1234567", "libKeyString");
    {
        ScreenLib lib(dir.path(), Settings::shared());
        lib.addOrUpdate(std::make_shared<GrabData>(rec("a.png", 1)));
    }
    const QList<LibraryRecord> underNewKey = fileRecords();
    Settings::shared().setString(was, "libKeyString");
    EXPECT_EQ(underNewKey, QList<LibraryRecord>{rec("a.png", 1)});
    EXPECT_TRUE(fileRecords().isEmpty()) << "sealed under the built-in key, not the configured one";
}
