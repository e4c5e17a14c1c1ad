// Text helpers: digests, letter codes, regular expressions, JSON objects and digit filters.
#include "core/Str.h"

#include <gtest/gtest.h>

#include <limits>

TEST(Str, Sha256HexMatchesTheStandardTestVectors) {
    const std::pair<QByteArray, const char*> vectors[] = {
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {QByteArray(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // The digest is 32 raw bytes; the published vectors are its 64 hex digits, so hexString is
    // tested along with it.
    for (const auto& [input, hex] : vectors) {
        EXPECT_EQ(Str::sha256(input).size(), 32);
        EXPECT_EQ(Str::hexString(Str::sha256(input)), QString(hex));
    }
    EXPECT_EQ(Str::hexString(QByteArray()), QString());
    // Each byte takes two digits, so the zero byte in front has to show as "00".
    EXPECT_EQ(Str::hexString(QByteArray::fromHex("00ff0a")), QString("00ff0a"));
}

TEST(Str, Base36ReadsBackAsQtReadsIt) {
    // The last two rows are the ends of the range. The magnitude of the minimum, 2^63, does not
    // fit a qint64, so negating the number before converting it would overflow.
    const std::pair<qint64, QString> digits[] = {{0, "0"},
                                                 {35, "z"},
                                                 {36, "10"},
                                                 {1600000, "yakg"},
                                                 {-37, "-11"},
                                                 {std::numeric_limits<qint64>::max(), "1y2p0ij32e8e7"},
                                                 {std::numeric_limits<qint64>::min(), "-1y2p0ij32e8e8"}};
    for (const auto& [n, text] : digits) {
        EXPECT_EQ(Str::base36(n), text) << n;
        // The minimum is compared as text only.
        if (n != std::numeric_limits<qint64>::min()) EXPECT_EQ(text.toLongLong(nullptr, 36), n) << n;
    }
}

TEST(Str, LetterCodesBothWays) {
    // The code is base 26 with a = 0 to z = 25, and zero is the empty text. "ba" is 1 × 26 + 0 =
    // 26 and "zz" is 25 × 26 + 25 = 675, after which a third letter is needed.
    const std::pair<qint64, const char*> table[] = {
        {0, ""}, {1, "b"}, {25, "z"}, {26, "ba"}, {27, "bb"}, {675, "zz"}, {676, "baa"},
    };
    for (const auto& [n, code] : table) {
        EXPECT_EQ(Str::letters(n), QString(code)) << n;
        EXPECT_EQ(Str::number(QString(code)), n) << code;
    }
    EXPECT_EQ(Str::letters(-5), QString());
    EXPECT_EQ(Str::number("aab"), 1);
    // The digit is the character's distance from "a": 65 − 97 = −32.
    EXPECT_EQ(Str::number("A"), -32); // other characters count as they are
    for (qint64 n : {qint64(456975), qint64(1) << 40, std::numeric_limits<qint64>::max()})
        EXPECT_EQ(Str::number(Str::letters(n)), n) << n;
}

TEST(Str, LetterCodesBeyondSixtyFourBitsGiveZeroInsteadOfOverflowing) {
    EXPECT_EQ(Str::number("zzzzzzzzzzzzz"), 2481152873203736575LL); // 13 letters: 26^13 − 1
    EXPECT_EQ(Str::number("baaaaaaaaaaaaaa"), 0);                   // 26^14
    EXPECT_EQ(Str::number("zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz"), 0);
    // The largest qint64 has a 14-letter code. With "z" in front its first digit alone is worth 25
    // × 26^13, far beyond 64 bits, although the length is unchanged.
    EXPECT_EQ(Str::number(QString(Str::letters(std::numeric_limits<qint64>::max())).replace(0, 1, "z")), 0);
    // Leading "a" digits are zeros, however many.
    EXPECT_EQ(Str::number(QString(60, 'a') + "ba"), 26);
    // Upper-case letters pull the value down; far enough, that is an overflow too.
    EXPECT_EQ(Str::number("AAAAAAAAAAAAAAAA"), 0);
}

TEST(Str, GroupsAndMatchesIgnoreCase) {
    // A group that took no part in the match gives nullopt, the same as no match at all; a group
    // that matched an empty text gives an empty string. Callers can rely on that difference.
    EXPECT_EQ(Str::firstGroup("a(b)?", "a"), std::nullopt);
    EXPECT_EQ(Str::firstGroup("a(b)?", "AB"), QString("B"));
    EXPECT_EQ(Str::firstGroup("a", "a"), std::nullopt); // no group
    EXPECT_EQ(Str::firstGroup("x(\\d+)", "none"), std::nullopt);
    EXPECT_EQ(Str::firstGroup("a(b*)", "a"), QString("")); // took part, matched nothing

    // One list for each match, with the whole match at index 0 and the groups after it. A group
    // that took no part keeps its place as nullopt, so the indexes hold: "20" has no "px", yet its
    // list still has three entries.
    const auto all = Str::allGroups("(\\d+)(px)?", "10px, 20");
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0], (QList<std::optional<QString>>{"10px", "10", "px"}));
    EXPECT_EQ(all[1], (QList<std::optional<QString>>{"20", "20", std::nullopt}));

    EXPECT_EQ(Str::matches("[a-z]+\\d", "x1 Y2 zz3"), (QStringList{"x1", "Y2", "zz3"}));
    // The camera sign takes two UTF-16 units and several bytes in UTF-8. Match positions counted
    // in any unit but QString's own would cut the results at the wrong place.
    EXPECT_EQ(Str::matches("end\\d", QString::fromUtf8("📷🎞️ ✂️ end1 END2")),
              (QStringList{"end1", "END2"}));
    EXPECT_EQ(Str::allGroups(QString::fromUtf8("(é)"), QString::fromUtf8("😀É")).value(0).value(1),
              QString::fromUtf8("É"));
}

TEST(Str, PatternsThatDoNotCompileGiveNothing) {
    // A bad pattern looks like a pattern that found nothing; the caller gets no error.
    EXPECT_TRUE(Str::allGroups("(unclosed", "unclosed").isEmpty());
    EXPECT_TRUE(Str::matches("[z-a]", "abc").isEmpty());
    EXPECT_EQ(Str::firstGroup("(", "("), std::nullopt);
}

TEST(Str, JsonObjectOnlyForObjects) {
    const QVariantMap m = Str::jsonObject(R"({"a": 1, "b": [true, "x"], "c": {"d": null}})");
    EXPECT_EQ(m.value("a").toInt(), 1);
    EXPECT_EQ(m.value("b").toList().size(), 2);
    // A null member keeps its key, so contains() tells it from a missing one.
    EXPECT_TRUE(m.value("c").toMap().contains("d"));
    // Valid JSON of another kind and broken JSON both give an empty map, which a caller can't tell
    // from "{}".
    for (const char* text : {"[1,2]", "not json", "", "\"text\"", "3", "{\"a\": 1"})
        EXPECT_TRUE(Str::jsonObject(text).isEmpty()) << text;
}

TEST(Str, DigitsOnly) {
    // Characters other than digits are dropped before the number is read, the sign and the decimal
    // point included, so "-42" gives 42 and "1.5" gives 15. A number above the 64-bit maximum
    // gives 0 and is not clipped to the maximum.
    const std::pair<const char*, qint64> table[] = {
        {"1,280 px", 1280},
        {"no digits", 0},
        {"", 0},
        {"99999999999999999999", 0}, // twenty nines: beyond 64 bits
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"9223372036854775808", 0},
        {"-42", 42},
        {"007", 7},
        {"1.5", 15},
    };
    for (const auto& [text, n] : table)
        EXPECT_EQ(Str::digitsOnly(text), n) << text;
    EXPECT_EQ(Str::digitsOnly(QString::fromUtf8("١٢٣ 4")), 4); // only 0–9 count
}
