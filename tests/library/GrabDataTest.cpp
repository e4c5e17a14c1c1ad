// One record's typed reads: the strict integer reader, colours, and the file URL and gallery object.
#include "library/GrabData.h"

#include <QDir>
#include <gtest/gtest.h>

// A text counts as a number only if all of it is at most one sign followed by plain digits, and
// the value fits in qint64. Everything else reads as 0, so a caller cannot tell a broken value, or
// a missing key, from a stored 0.
TEST(GrabData, IntegersAreReadStrictly) {
    const struct {
        const char* text;
        qint64 value;
    } cases[] = {
        {"007", 7},
        {"-3", -3},
        {"+5", 5},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"9223372036854775808", 0}, // 2^63 overflows
        {"-9223372036854775809", 0},
        {"99999999999999999999", 0},
        {"", 0},
        {"-", 0},
        {"+", 0},
        {"+-1", 0},
        {"1.5", 0},
        {"1e3", 0},
        {" 1", 0},
        {"1 ", 0},
        {"12ab", 0},
        {"\u0663", 0}, // a digit of another script
    };
    for (const auto& c : cases)
        EXPECT_EQ(GrabData::parseInteger(QString::fromUtf8(c.text)), c.value) << '"' << c.text << '"';
    EXPECT_EQ(GrabData({{"width", "640"}}).intValue("height"), 0); // missing key
}

TEST(GrabData, TimesAndColours) {
    GrabData undated({{"filename", "a.png"}});
    EXPECT_EQ(undated.ts(), 0);
    EXPECT_EQ(undated.gone(), 0);
    // The time is kept as decimal text in content, which is where ts() finds it again.
    undated.setTs(1700000000);
    EXPECT_EQ(undated.content.value("ts"), "1700000000");
    EXPECT_EQ(undated.ts(), 1700000000);
    EXPECT_EQ(GrabData({{"gone", "12"}}).gone(), 12);

    // An empty value gives no entries, the same as a missing key; splitting it at the commas would
    // give a list of one empty string.
    EXPECT_EQ(GrabData({{"colors", ""}}).colors(), QStringList());
    EXPECT_EQ(GrabData(LibraryRecord{}).colors(), QStringList());
    EXPECT_EQ(GrabData({{"colors", "#112233"}}).colors(), QStringList{"#112233"});
    // The indexer stores this value for a picture without a dominant colour; here it is read like
    // any other colour.
    EXPECT_EQ(GrabData({{"colors", "#000000"}}).colors(), QStringList{"#000000"});
    EXPECT_EQ(GrabData({{"colors", "#112233,#445566"}}).colors(), (QStringList{"#112233", "#445566"}));
}

TEST(GrabData, FileUrlAndGalleryObject) {
    // The space and the # need encoding in the folder's URL, since a bare # would start the
    // fragment and cut the path short. The file name's % has to come back as a plain character
    // too.
    const QString folder = "/tmp/my shots #1";
    const QString folderURL = QUrl::fromLocalFile(folder + "/").toString(QUrl::FullyEncoded);
    GrabData grab(
        {{"filename", "Shot 50%.png"}, {"width", "640"}, {"height", "480"}, {"basecolor", "#FF8000"}});
    const auto url = grab.fileURL(folderURL);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->toLocalFile(), folder + "/Shot 50%.png");
    grab.computeLibObject(folderURL);
    ASSERT_TRUE(grab.libObject());
    EXPECT_EQ(*grab.libObject(), (LibObject{*url, 640, 480, QColor(255, 128, 0)}));

    // Without a basecolor, width or height the object is still made, with black as its colour.
    GrabData noBase({{"filename", "b.png"}});
    noBase.computeLibObject(folderURL);
    ASSERT_TRUE(noBase.libObject());
    EXPECT_EQ(noBase.libObject()->baseColor, QColor(Qt::black));

    GrabData badFolder({{"filename", "c.png"}});
    EXPECT_FALSE(badFolder.fileURL("not a url %zz"));
    badFolder.computeLibObject("not a url %zz");
    EXPECT_FALSE(badFolder.libObject());
    EXPECT_TRUE(badFolder.fileURL(folderURL)); // tried again at the next read

    // A name that is not one entry of the folder leads nowhere.
    for (const char* name : {"../outside.png", "sub/inner.png", "..", ".", ""}) {
        EXPECT_FALSE(GrabData::isSafeFilename(name)) << name;
        EXPECT_FALSE(GrabData({{"filename", name}}).fileURL(folderURL)) << name;
    }
    // Dots inside a name are harmless; what is refused is a name that is a dot entry as a whole or
    // has a separator in it.
    EXPECT_TRUE(GrabData::isSafeFilename("two..dots.png"));
}

TEST(GrabData, MergeTakesTheNewAnalysisAndKeepsWhatOnlyTheOldHad) {
    GrabData old({{"filename", "a.png"},
                  {"ts", "5"},
                  {"gone", "0"},
                  {"app", "Editor"},
                  {"ocr", "old"},
                  {"width", "10"}});
    // The object and the folded text are both asked for before the merge, so the checks below
    // would notice if either still came from the old content.
    old.computeLibObject("file:///tmp/");
    EXPECT_EQ(old.foldedOcr(), "old");
    // The new values win for ts, ocr and width. The old app stays because the new record has none,
    // and the new gone of 77 is passed over.
    old.mergeFrom({{"filename", "a.png"}, {"ts", "9"}, {"gone", "77"}, {"ocr", "New Text"}, {"width", "20"}});
    EXPECT_EQ(old.content.value("app"), "Editor");
    EXPECT_EQ(old.content.value("ocr"), "New Text");
    EXPECT_EQ(old.content.value("gone"), "0"); // only the folder synchronisation sets it
    EXPECT_EQ(old.ts(), 9);
    EXPECT_EQ(old.foldedOcr(), "new text");
    EXPECT_FALSE(old.libObject()); // made again from the new size on the next gallery refresh
}
