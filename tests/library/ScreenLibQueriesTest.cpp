// What the gallery and the window ask the library for: objects newest first, search, colours, filters.
#include "LibraryFixture.h"

#include <QDir>

#include <ctime>

namespace {

// Asks a loaded library the questions its window asks, and compares the answers with small sets of
// records whose results can be worked out by hand. Most tests write the record file, load it and
// query. To change the records they write the file again and call load on the same library, then
// wait until it reports itself loaded. Limit and time zone are changed between queries without a
// new load, which shows that the answers follow the current values.
QStringList fileNames(const QList<LibObject>& objects) {
    QStringList out;
    for (const LibObject& o : objects)
        out.append(o.url.fileName());
    return out;
}

// The process's time zone for a while.
class ScopedTimeZone {
public:
    // The old value is read in the initialisers, before qputenv replaces it. The C library takes
    // up the new zone with tzset. Whether the variable was set is kept apart, since qgetenv gives
    // an empty value for an unset one too.
    explicit ScopedTimeZone(const char* zone) : was_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    // An unset variable is removed again, not left empty, and tzset makes the old zone count once
    // more.
    ~ScopedTimeZone() {
        if (had_)
            qputenv("TZ", was_);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray was_;
    bool had_;
};

} // namespace

TEST_F(LibraryTest, GalleryObjectsComeNewestFirstWithoutGoneOrUnreachableRecords) {
    // The folder has no record file here. The records go straight to the conversion, so nothing
    // filters or sorts them beforehand.
    auto lib = loadedLibrary();
    QList<GrabPtr> grabs;
    for (const auto& r : {rec("five.png", 5, {{"width", "50"}, {"height", "40"}, {"basecolor", "#00FF00"}}),
                          rec("nine.png", 9), rec("seven.png", 7), rec("gone.png", 8, {{"gone", "100"}}),
                          rec("../out.png", 6), rec("nine-too.png", 9)})
        grabs.append(std::make_shared<GrabData>(r));
    const QList<LibObject> objects = lib->convertToLibObjects(grabs);
    // The two records with time 9 keep the order they came in. The gone one (8) and the one
    // outside the folder (6) are left out.
    EXPECT_EQ(fileNames(objects), (QStringList{"nine.png", "nine-too.png", "seven.png", "five.png"}));
    ASSERT_EQ(objects.size(), 4);
    EXPECT_EQ(objects[3], (LibObject{QUrl::fromLocalFile(QDir(dir.path()).filePath("five.png")), 50, 40,
                                     QColor(0, 255, 0)}));
    // A record without a base colour gets black.
    EXPECT_EQ(objects[0].baseColor, QColor(Qt::black));
}

TEST_F(LibraryTest, SearchLooksInTheRecognisedTextOnly) {
    writeRecords({
        rec("old.png", 1, {{"ocr", "Invoice from ACME"}}),
        rec("title.png", 2, {{"ocr", "nothing here"}, {"window", "Invoice — Mail"}, {"labels", "invoice"}}),
        rec("blank.png", 3, {{"ocr", "~"}}),
        rec("mid.png", 4, {{"ocr", "second INVOICE, paid"}}),
        rec("new.png", 5, {{"ocr", "the ınvoice? no: invoice"}, {"domains", "invoice.example"}}),
        rec("unread.png", 6),
    });
    auto lib = loadedLibrary();
    // "title.png" has the word only in its window title and labels, so it is no hit. The others
    // follow by time: 5, 4, 1.
    EXPECT_EQ(fileNames(lib->search("invoice")), (QStringList{"new.png", "mid.png", "old.png"}));
    EXPECT_EQ(fileNames(lib->search("InVoIcE")), (QStringList{"new.png", "mid.png", "old.png"}));
    EXPECT_EQ(fileNames(lib->search("Mail")), QStringList());
    EXPECT_EQ(fileNames(lib->search("~")), QStringList{"blank.png"});
    // An empty query finds nothing, not everything.
    EXPECT_EQ(fileNames(lib->search("")), QStringList());

    Settings::shared().setLibLimit(3); // only the newest three are searched
    // The newest three are 6, 5 and 4. "unread.png" takes one of these places although it has no
    // text, and "old.png" falls outside.
    EXPECT_EQ(fileNames(lib->search("invoice")), (QStringList{"new.png", "mid.png"}));
}

TEST_F(LibraryTest, TopColoursOfTheWholeLibrary) {
    writeRecords({rec("a.png", 1, {{"colors", "#000000"}}), rec("b.png", 2)});
    auto lib = loadedLibrary();
    // Black is the only colour on record, and it yields no top colour.
    EXPECT_TRUE(lib->topColors().isEmpty());

    writeRecords({rec("a.png", 1, {{"colors", "#E01010,#1010E0"}}), rec("b.png", 2, {{"colors", "#E01010"}}),
                  rec("c.png", 3, {{"colors", "#808080"}, {"gone", "5"}})});
    lib->load();
    ASSERT_TRUE(spinUntil([&] { return lib->loaded(); }, 10000));
    const QList<QColor> top = lib->topColors();
    ASSERT_FALSE(top.isEmpty());
    // Red stands in two records and blue in one. The checks are ranges, so the result need not be
    // the exact stored shade.
    EXPECT_GT(top.first().red(), 150) << "red is the most frequent";
    EXPECT_LT(top.first().blue(), 100);
}

TEST_F(LibraryTest, FilterListsCountRecords) {
    // Months are counted in local time, so the zone is fixed to make the names the same on each
    // machine.
    ScopedTimeZone utc("UTC");
    const qint64 march2024 = 1710000000, january2023 = 1673000000;
    writeRecords({
        rec("a.png", march2024, {{"objects", "AAT"}, {"mode", "window"}, {"app", "Firefox"}}),
        rec("b.png", march2024 + 60, {{"objects", "AAT"}, {"mode", "window"}, {"app", "Firefox"}}),
        rec("c.png", january2023, {{"mode", "file"}, {"gone", "9"}}),
    });
    auto lib = loadedLibrary();
    const LibraryFilters f = lib->calcFilters();
    EXPECT_EQ(f.months, (QList<FilterEntry>{{2, "March 2024"}, {1, "January 2023"}}));
    // A record without domains counts under the empty name. The gone record is counted as well,
    // which makes three.
    EXPECT_EQ(f.domains, (QList<FilterEntry>{{3, ""}}));
    // A letter counts once for each record: "AAT" in two records gives A two, not four.
    EXPECT_EQ(f.drawings, (QList<FilterEntry>{{2, "A"}, {2, "T"}}));
    EXPECT_EQ(f.types, (QList<FilterEntry>{{2, "window"}, {1, "file"}}));
    EXPECT_EQ(f.apps, (QList<FilterEntry>{{2, "Firefox"}, {1, ""}}));

    writeRecords({rec("undated.png", 0, {{"domains", "a.example\nb.example"}}),
                  rec("other.png", 1, {{"domains", "b.example"}})});
    lib->load();
    ASSERT_TRUE(spinUntil([&] { return lib->loaded(); }, 10000));
    // Time 0 is a real date here, the start of 1970, and not a missing one.
    EXPECT_EQ(lib->calcFilters().months, (QList<FilterEntry>{{2, "January 1970"}}));
    // The field holds one domain a line, and each is counted by itself: b.example in both records,
    // a.example in one.
    EXPECT_EQ(lib->calcFilters().domains, (QList<FilterEntry>{{2, "b.example"}, {1, "a.example"}}));
    {
        // New York is five hours behind UTC, so times 0 and 1 fall on the evening of 31 December
        // 1969. The same records change month without a new load.
        ScopedTimeZone west("America/New_York");
        EXPECT_EQ(lib->calcFilters().months, (QList<FilterEntry>{{2, "December 1969"}}));
    }
}
