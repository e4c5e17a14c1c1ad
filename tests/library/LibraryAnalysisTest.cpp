// What the library reads from one image or one file name: recognised text and its domains, dominant and
// mean colours, the screenshot test of names, and capture dates from names and creation times.
#include "library/LibraryAnalysis.h"
#include "library/CaptureDate.h"

#include "core/Settings.h"
#include "support/DrawnImages.h"

#include <gtest/gtest.h>

namespace {

// Gives every pixel the same colour, alpha included, so the expected colours below can be told
// from the argument.
QImage filled(int w, int h, const QColor& c) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(c);
    return img;
}

} // namespace

TEST(LibraryAnalysis, RecognisesRenderedTextAndTheDomainItNames) {
    const QString text = LibraryAnalysis::recognizeTextSync(textLine("Visit example.com"));
    // Line breaks and extra blanks from the recogniser are evened out for this comparison, while
    // findDomains gets the text as it came.
    EXPECT_EQ(text.simplified(), "Visit example.com");
    EXPECT_EQ(LibraryAnalysis::findDomains(text), "example.com");
}

// The first picture is only 3 pixels wide, the second large enough but empty. Both give the mark
// "~" and not an empty text.
TEST(LibraryAnalysis, TooSmallOrBlankImagesGiveTheNoTextMark) {
    EXPECT_EQ(LibraryAnalysis::recognizeTextSync(filled(3, 100, Qt::white)), "~");
    EXPECT_EQ(LibraryAnalysis::recognizeTextSync(filled(200, 100, Qt::white)), "~");
}

TEST(LibraryAnalysis, FindsDomainsInOrderWithRepeatsAndWithoutWww) {
    const struct {
        const char* text;
        const char* domains;
    } cases[] = {
        {"see WWW.Example.COM/path/x and example.com", "example.com\nexample.com"},
        {"mirror.www.example.org", "mirror.example.org"},
        {"https://docs.shop.example.co.uk/a/b?c=1", "docs.shop.example.co.uk"},
        {"open readme.txt now", ""},
        {"two: ab.io, cd.dev. one: a.io", "ab.io\ncd.dev"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LibraryAnalysis::findDomains(QString::fromUtf8(c.text)), c.domains) << c.text;
}

// A Chinese or Cantonese primary language brings both scripts, the simplified one first, whichever
// was asked for. English is added last for the others, while "en-US" itself gives an empty list.
TEST(LibraryAnalysis, RecognitionLanguagesFollowThePrimaryLanguage) {
    EXPECT_EQ(LibraryAnalysis::recognitionLanguages("zh-Hant"), (QStringList{"zh-Hans", "zh-Hant", "en-US"}));
    EXPECT_EQ(LibraryAnalysis::recognitionLanguages("yue-Hans"),
              (QStringList{"yue-Hans", "yue-Hant", "en-US"}));
    EXPECT_EQ(LibraryAnalysis::recognitionLanguages("de-DE"), (QStringList{"de-DE", "en-US"}));
    EXPECT_TRUE(LibraryAnalysis::recognitionLanguages("en-US").isEmpty());
}

TEST(LibraryAnalysis, ColoursOfPlainAndColourfulImages) {
    // Grey has no hue to report and a transparent picture nothing to see; both fall back to a
    // single black, so the list is not empty.
    EXPECT_EQ(LibraryAnalysis::dominantColorHexes(filled(200, 100, QColor(128, 128, 128))),
              QStringList{"#000000"});
    EXPECT_EQ(LibraryAnalysis::dominantColorHexes(filled(200, 100, Qt::transparent)), QStringList{"#000000"});
    const QStringList red = LibraryAnalysis::dominantColorHexes(filled(200, 100, QColor(200, 30, 40)));
    ASSERT_EQ(red.size(), 1);
    EXPECT_EQ(red.first(), "#C81E28");

    EXPECT_EQ(LibraryAnalysis::getAvgColor(filled(200, 100, QColor(200, 30, 40))), QColor(200, 30, 40));
    EXPECT_EQ(LibraryAnalysis::getAvgColor(filled(200, 100, Qt::transparent)), QColor(0, 0, 0));
    // Half black, half white: the mean of the two.
    QImage halves = filled(200, 100, Qt::white);
    // The painter is a temporary that ends with this statement, so the drawing is complete before
    // the image is read.
    QPainter(&halves).fillRect(0, 0, 100, 100, Qt::black);
    const QColor mean = LibraryAnalysis::getAvgColor(halves);
    // The exact mean of 0 and 255 is 127.5; the margin leaves room for rounding and scaling.
    EXPECT_NEAR(mean.red(), 128, 2);
    EXPECT_EQ(mean.alpha(), 255);
}

TEST(LibraryAnalysis, ScreenshotNames) {
    // The name has to begin with a known screenshot word, in any of several languages: "my
    // screenshot.png" fails for that reason. Part of a known phrase is not enough, as "screen.png"
    // and the shorter Arabic name show.
    const struct {
        const char* name;
        bool shot;
    } cases[] = {
        {"SCR-20240115-jprk.png", true},
        {"Capture d’écran.png", true},
        {"Bildschirmfoto 2024.png", true},
        {"Schermata 2024.png", true},
        {"Screenshot 1.png", true},
        {"снимок экрана.png", true},
        {"لقطة شاشة.png", true},
        {"スクリーンショット 2024-01-15.png", true},
        {"my screenshot.png", false},
        {"screen.png", false},
        {"لقطة.png", false},
        {"photo.png", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LibraryAnalysis::isScreenshotName(QString::fromUtf8(c.name)), c.shot) << c.name;
}

TEST(CaptureDate, ReadsNamesAsLocalTimeAndPrefersACreationTimeWithinADay) {
    // UTC+1 in January: 2024-01-15 10:30:00 local is 09:30:00 UTC.
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    // The two times are 37800 seconds apart, the ten and a half hours from local midnight to
    // 10:30.
    const qint64 at1030 = 1705311000, midnight = 1705273200, day = 86400;
    // The date in the name decides unless the creation time lies less than a day from it. A code
    // that is not four letters leaves midnight, and so does the clock time in a "Screenshot" name,
    // which is not read. A code beyond the end of the day, such as "zzzz", makes the name useless:
    // the creation time is taken then, or 0 without one.
    const struct {
        const char* name;
        std::optional<qint64> creation;
        qint64 expected;
    } cases[] = {
        {"SCR-20240115-jprk.png", at1030 + 3600, at1030 + 3600},
        {"SCR-20240115-jprk.png", at1030 + 3 * day, at1030},
        {"SCR-20240115-jprk.png", at1030 - day, at1030}, // a day apart is not "within"
        {"SCR-20240115-JPRK.png", std::nullopt, at1030},
        {"SCR-20240115-baaa.png", std::nullopt, midnight},
        {"SCR-20240115-urge.png", std::nullopt, midnight + 86399},
        {"SCR-20240115-abc.png", std::nullopt, midnight},
        {"SCR-20240115-abc.png", midnight + 7200, midnight + 7200},
        {"SCR-20240115-zzzz.png", std::nullopt, 0},
        {"SCR-20240115-zzzz.png", at1030 + 5 * day, at1030 + 5 * day},
        {"SCR-20241315-jprk.png", std::nullopt, 0}, // month 13; the dashed form is not tried on it
        {"Screenshot 2024-01-15 at 10.00.00.png", std::nullopt, midnight},
        {"Screenshot 2024-01-15 at 10.00.00.png", midnight + 36000, midnight + 36000},
        {"Screenshot 2024-13-15.png", std::nullopt, 0},
        {"holiday.png", std::nullopt, 0},
        {"holiday.png", 1600000000, 1600000000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CaptureDate::of(QString::fromUtf8(c.name), c.creation, berlin), c.expected)
            << c.name << " created " << c.creation.value_or(-1);
}

// The values fit four base-26 digits with a as 0, counted from "baaa" in quarter seconds. For
// "jprk" that is 9 * 17576 + 15 * 676 + 17 * 26 + 10 = 168776; less 17576 it is 151200 quarters,
// or 37800 seconds. "zzzz" gives 109849, past the 86400 of a day, so the range is left to the
// caller to check.
TEST(CaptureDate, TimeCodesHoldQuarterSeconds) {
    EXPECT_EQ(CaptureDate::secondsOfTimeCode("baaa"), 0);
    EXPECT_EQ(CaptureDate::secondsOfTimeCode("jprk"), 37800);
    EXPECT_EQ(CaptureDate::secondsOfTimeCode("urge"), 86399);
    EXPECT_EQ(CaptureDate::secondsOfTimeCode("zzzz"), 109849);
}
