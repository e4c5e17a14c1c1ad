// Single files indexed as the application indexes them: a saved capture with its metadata, a file found in
// the folder, a file saved again in place; each read back from the library's record.
#include "IndexerFixture.h"
#include "support/DrawnImages.h"

#include <QFileInfo>

using namespace indexertest;

TEST_F(IndexMachineTest, ASavedCaptureKeepsItsMetadataAndGetsItsTextDomainsAndColours) {
    openLibrary();
    const QString shot = write("SCR-20240115-jprk.png", textLine("Visit example.com"));
    machine().indexFile(shot, {{"timestamp", "1700000000"},
                               {"dpr", "2"},
                               {"app", "Files"},
                               {"window", "Home"},
                               {"mode", "interactive"},
                               {"objects", "AR"}});
    const auto rec = recordOf("SCR-20240115-jprk.png");
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->value("ts"), "1700000000"); // the capture's time, not the name's
    EXPECT_EQ(rec->value("dpr"), "2.0");
    EXPECT_EQ(rec->value("app"), "Files");
    EXPECT_EQ(rec->value("window"), "Home");
    EXPECT_EQ(rec->value("mode"), "interactive");
    EXPECT_EQ(rec->value("objects"), "AR");
    EXPECT_EQ(rec->value("width"), "720");
    EXPECT_EQ(rec->value("height"), "160");
    EXPECT_EQ(rec->value("bytes"), QString::number(QFileInfo(shot).size()));
    EXPECT_EQ(rec->value("ocr").simplified(), "Visit example.com");
    EXPECT_EQ(rec->value("domains"), "example.com");
    EXPECT_EQ(rec->value("colors"), "#000000"); // black on white: nothing colourful
    EXPECT_TRUE(rec->value("basecolor").startsWith("#F")) << rec->value("basecolor").toStdString();
    EXPECT_FALSE(rec->contains("labels"));
}

TEST_F(IndexMachineTest, AFileWithoutACaptureTimeIsDatedByItsNameOrItsCreation) {
    openLibrary();
    // The name's time in the fixed zone: 2024-01-15 10:30:00 in Berlin.
    machine().indexFile(write("SCR-20240115-jprk.png", plain(Qt::red, 200, 150)),
                        {{"mode", "file"}, {"dpr", "x"}});
    // A creation time within a day of the name's date wins.
    machine().setCreationTimeSource([](const QString&) { return std::optional<qint64>(1705273200 + 7200); });
    machine().indexFile(write("Screenshot 2024-01-15 at 10.00.00.png", plain(QColor(128, 128, 128))), {});
    const auto named = recordOf("SCR-20240115-jprk.png");
    const auto created = recordOf("Screenshot 2024-01-15 at 10.00.00.png");
    ASSERT_TRUE(named && created);
    EXPECT_EQ(named->value("ts"), "1705311000");
    EXPECT_EQ(named->value("mode"), "file");
    EXPECT_EQ(named->value("dpr"), "0.0");
    EXPECT_EQ(named->value("colors"), "#FF0000");
    EXPECT_EQ(named->value("basecolor"), "#FF0000");
    EXPECT_EQ(created->value("ts"), "1705280400");
    EXPECT_EQ(created->value("colors"), "#000000"); // grey: no dominant colour
    EXPECT_EQ(created->value("basecolor"), "#808080");
    EXPECT_FALSE(created->contains("dpr"));
}

TEST_F(IndexMachineTest, AFileSavedAgainInPlaceIsAnalysedAgainInFull) {
    openLibrary();
    const QString shot = write("Screenshot 1.png", textLine("Visit example.com"));
    machine().indexFile(shot, {{"app", "Files"}});
    write("Screenshot 1.png", textLine("Read docs.example.org"));

    // A file of the same name in another folder is not this record's.
    QTemporaryDir other;
    const QString elsewhere = other.filePath("Screenshot 1.png");
    ASSERT_TRUE(plain(Qt::blue).save(elsewhere));
    machine().reindexFile(elsewhere);
    ASSERT_TRUE(WaitFor::backgroundWorkDone());
    EXPECT_EQ(recordOf("Screenshot 1.png")->value("domains"), "example.com");

    machine().reindexFile(shot);
    ASSERT_TRUE(WaitFor::condition(
        [&] { return recordOf("Screenshot 1.png")->value("domains") == "docs.example.org"; },
        "the new text in the record", 30000));
    const auto rec = recordOf("Screenshot 1.png");
    EXPECT_EQ(rec->value("ocr").simplified(), "Read docs.example.org");
    EXPECT_EQ(rec->value("app"), "Files"); // what the new analysis does not know stays
}
