/*
 * Exercises Exporter::cleanTempFolder, which is given the folder and the moment to count as now,
 * so entries are aged by passing a later time instead of waiting. Entries more than a day old go,
 * folders with all they hold, and a missing folder is not created. Stuck supplies an entry that
 * resists removal, to show that a failure is logged and ends the run.
 */
#include "export/Exporter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Makes a file impossible to remove for this process: a closed folder for a user, the immutable flag for
// root (who passes permissions). Undone at the end.
class Stuck {
public:
    // The inner file has to exist before the folder loses its write permission, since adding or
    // removing an entry needs that permission. ok_ stays false if either step fails.
    explicit Stuck(const QString& folder) : folder_(folder), file_(folder + "/inner") {
        QFile f(file_);
        if (!f.open(QIODevice::WriteOnly)) return;
        f.close();
        if (::getuid() != 0) {
            ok_ = ::chmod(QFile::encodeName(folder_).constData(), 0500) == 0;
            return;
        }
        ok_ = setImmutable(true);
    }
    ~Stuck() {
        if (::getuid() != 0) ::chmod(QFile::encodeName(folder_).constData(), 0700);
        else if (ok_) setImmutable(false);
    }
    bool ok() const { return ok_; }

private:
    bool setImmutable(bool on) {
        const int fd = ::open(QFile::encodeName(file_).constData(), O_RDONLY);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        // FS_IOC_SETFLAGS replaces the whole set, so the flags just read are kept and one bit
        // changes. If reading them failed, nothing is written.
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    }
    QString folder_, file_;
    bool ok_ = false;
};

} // namespace

TEST(TempFiles, OnlyEntriesOlderThanADayGo) {
    QTemporaryDir dir;
    const QString file = dir.filePath("drag.png");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // Ages count from the file's own timestamp because the 86400 second step has no slack. The
    // modification time stands in where no birth time is recorded.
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

TEST(TempFiles, OldFoldersGoWithTheirContents) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("drag/deeper"));
    QFile f(dir.filePath("drag/deeper/a.png"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // An hour either side of the limit absorbs the time the test itself takes.
    Exporter::cleanTempFolder(dir.path(), QDateTime::currentDateTime().addSecs(23 * 3600));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("drag/deeper/a.png")));
    Exporter::cleanTempFolder(dir.path(), QDateTime::currentDateTime().addSecs(25 * 3600));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("drag")));
}

TEST(TempFiles, AnEntryThatCannotGoEndsTheRunWithALogLine) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("a-stuck"));
    QFile later(dir.filePath("b.png"));
    ASSERT_TRUE(later.open(QIODevice::WriteOnly));
    later.close();
    // Declared after dir, so it is destroyed first and the folder can be emptied again when
    // QTemporaryDir removes the tree.
    Stuck stuck(dir.filePath("a-stuck"));
    if (!stuck.ok()) GTEST_SKIP() << "this file system cannot make a file impossible to remove";
    testing::internal::CaptureStdout();
    // Two days make both entries old enough, so b.png can only survive because the run stopped at
    // a-stuck.
    Exporter::cleanTempFolder(dir.path(), QDateTime::currentDateTime().addDays(2));
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("OOPS: Can't cleanup test folder"), std::string::npos) << log;
    // Entries are taken in name order; the one after the failure waits for the next run.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("b.png")));
}
