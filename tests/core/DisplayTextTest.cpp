#include "core/DisplayText.h"

#include <gtest/gtest.h>

TEST(DisplayTextTest, StripsControlAndDirectionCharactersAndKeepsLineBreaks) {
    struct Case {
        QString in, out;
    };
    const Case cases[] = {
        {"plain text", "plain text"},
        {"two\nlines", "two\nlines"},
        {"crlf\r\nline", "crlf\nline"},
        {"tab\there", "tab here"},
        {QString::fromLatin1("nul\0x", 5), "nulx"},
        {"bell\x07 esc\x1b[0m", "bell esc[0m"},
        {QString::fromUtf8("c1\xc2\x85"
                           "x"),
         "c1x"},
        {QString::fromUtf8("file\u202Egpj.exe"), "filegpj.exe"},
        {QString::fromUtf8("iso\u2066late\u2069"), "isolate"},
        {QString::fromUtf8("emoji \U0001F600 stays"), QString::fromUtf8("emoji \U0001F600 stays")},
        {QString::fromUtf8("Grüße, 東京"), QString::fromUtf8("Grüße, 東京")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DisplayText::safe(c.in), c.out) << c.in.toStdString();
}

TEST(DisplayTextTest, CutsLongTextWithAnEllipsisWithinTheLimit) {
    EXPECT_EQ(DisplayText::safe("abcdef", 6), "abcdef");
    EXPECT_EQ(DisplayText::safe("abcdefg", 6), QString("abcde") + QChar(0x2026));
    EXPECT_EQ(DisplayText::safe("abc  defg", 6), QString("abc") + QChar(0x2026));
    const QString cut = DisplayText::safe(QString("x").repeated(10000));
    EXPECT_EQ(cut.size(), DisplayText::defaultMaxLength);
    // A character outside the basic plane is never split.
    const QString faces = QString::fromUtf8("\U0001F600").repeated(10);
    const QString five = DisplayText::safe(faces, 5);
    EXPECT_EQ(five, QString::fromUtf8("\U0001F600").repeated(4) + QChar(0x2026));
}
