// The fast readers of record lines agree with Qt's general Base64 and JSON readers.
#include "library/RecordLineCodec.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// Holds the fast readers against Qt's own as the reference, on chosen edge cases and on random
// input. The generators have fixed seeds, so a failure comes back on each run. The Base64
// reference adds two rules to Qt's strict decoding: empty text and a length that is no multiple of
// four count as failures, although Qt would take "QQ" without its padding.
std::optional<QByteArray> qtBase64(const QByteArray& text) {
    if (text.isEmpty() || text.size() % 4) return std::nullopt;
    auto r = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (r.decodingStatus != QByteArray::Base64DecodingStatus::Ok) return std::nullopt;
    return r.decoded;
}

// Gives 0 to 39 picks, weighted towards what JSON must escape: quotes, backslashes and control
// characters, with some text outside ASCII. Empty results are possible, so empty keys get tested
// too.
QString randomText(QRandomGenerator& rng) {
    static const char16_t pool[] = {u'a',  u'Z',  u'0',  u' ',  u'"',    u'\\',   u'/',
                                    u'\n', u'\t', u'\r', u'\b', u'\x01', u'\x1f', u'é',
                                    u'ß',  u'東', u'~',  u'{',  u'}',    u':',    u','};
    QString s;
    const int n = rng.bounded(40);
    for (int i = 0; i < n; ++i) {
        if (rng.bounded(10) == 0)
            s += QString::fromUcs4(U"\U0001F600"); // a pair of surrogates
        else
            s += QChar(pool[rng.bounded(int(std::size(pool)))]);
    }
    return s;
}

} // namespace

TEST(RecordLineCodec, Base64IsStrict) {
    // Covers missing, misplaced and excess padding, stray white space, the URL alphabet ("QU-_")
    // and text that goes on after its padding. Only whole groups such as "QUJD" or "+/+/" decode.
    const QList<QByteArray> cases = {"",       "QQ==", "QUI=",         "QUJD", "QUJDRA==", "QQ",
                                     "QQ=",    "Q===", "====",         "QU=D", "QUJD\r",   "QUJ D",
                                     "QUJD\n", "QU-_", "QUJDRA==QUJD", "+/+/"};
    for (const QByteArray& c : cases)
        EXPECT_EQ(RecordLineCodec::decodeBase64(c), qtBase64(c)) << c.toStdString();
    QRandomGenerator rng(3);
    for (int i = 0; i < 200; ++i) {
        // Lengths run from 1 to 63, so endings with no, one and two padding signs all occur. Zero
        // is left out because empty text is refused.
        QByteArray bytes(rng.bounded(1, 64), Qt::Uninitialized);
        for (char& b : bytes)
            b = char(rng.bounded(256));
        EXPECT_EQ(RecordLineCodec::decodeBase64(bytes.toBase64()), bytes);
    }
}

TEST(RecordLineCodec, FlatObjectsReadAsQtReadsThem) {
    QRandomGenerator rng(5);
    for (int i = 0; i < 300; ++i) {
        QJsonObject o;
        for (int k = rng.bounded(5); k > 0; --k)
            o.insert(randomText(rng), randomText(rng));
        // Odd rounds are compact and even ones indented, so white space between the tokens is read
        // as well.
        const QByteArray json =
            QJsonDocument(o).toJson(i % 2 ? QJsonDocument::Compact : QJsonDocument::Indented);
        LibraryRecord record;
        ASSERT_EQ(RecordLineCodec::parseFlatObject(json, record), RecordLineCodec::Flat::Parsed)
            << json.toStdString();
        // Built from the object and not from the random pairs, because a repeated key keeps only
        // its last value there.
        LibraryRecord expected;
        for (auto it = o.constBegin(); it != o.constEnd(); ++it)
            expected.insert(it.key(), it.value().toString());
        EXPECT_EQ(record, expected) << json.toStdString();
    }
    LibraryRecord record;
    EXPECT_EQ(RecordLineCodec::parseFlatObject(R"({"a":"\u00e9\ud83d\ude00\/"})", record),
              RecordLineCodec::Flat::Parsed);
    EXPECT_EQ(record.value("a"), QString::fromUtf8("é😀/"));
    // What the flat reader leaves to the general one.
    for (const char* other :
         {R"({"a":1})", R"({"a":"b",})", R"(["a"])", R"({"a":"b"}x)", R"({"a":"\ud83d"})", "{\"a\":\"\x01\"}",
          R"({"a":"\q"})", "{\"a\":\"\xff\"}", R"({"a" "b"})", R"({"a":"b")"})
        EXPECT_EQ(RecordLineCodec::parseFlatObject(other, record), RecordLineCodec::Flat::NotMine) << other;
}
