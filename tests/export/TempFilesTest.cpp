#include "export/Exporter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(TempFiles, OnlyEntriesOlderThanADayGo) {
    QTemporaryDir dir;
    const QString file = dir.filePath("drag.png");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QDateTime created = QFileInfo(file).birthTime().isValid() ? QFileInfo(file).birthTime()
                                                                    : QFileInfo(file).lastModified();
    struct Step {
        qint64 ageSeconds;
        bool stays;
    };
    // 23 hours, exactly one day, then 25 hours.
    for (const Step s : {Step{23 * 3600, true}, Step{86400, true}, Step{25 * 3600, false}}) {
        Exporter::cleanTempFolder(dir.path(), created.addSecs(s.ageSeconds));
        EXPECT_EQ(QFileInfo::exists(file), s.stays) << s.ageSeconds;
    }
}

TEST(TempFiles, AMissingFolderIsLeftAlone) {
    QTemporaryDir dir;
    const QString missing = dir.filePath("never-made");
    Exporter::cleanTempFolder(missing, QDateTime::currentDateTime().addDays(3));
    EXPECT_FALSE(QFileInfo::exists(missing));
}
