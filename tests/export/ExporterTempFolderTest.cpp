/*
 * Checks how Exporter chooses, vets and cleans its folder for temporary files. The fixture points
 * XDG_RUNTIME_DIR at a new directory for each test. Exporter is expected to make its folder there
 * with mode 0700, to refuse one that is open to others or a link, and to use the cache folder when
 * the runtime folder itself is open. The variable belongs to the whole process, so it is set
 * before each test and put back after it.
 */
#include "export/Exporter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// A fresh private runtime folder for the test's process.
class TempFolder : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(runtime.isValid());
        ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
        // qgetenv gives an empty array for an unset variable as well as for an empty one, so
        // whether it was set is kept apart for TearDown.
        hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    }
    // The rest of the process keeps its own runtime folder.
    void TearDown() override {
        if (hadRuntime)
            qputenv("XDG_RUNTIME_DIR", oldRuntime);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }
    QString expected() const { return QDir(runtime.path()).filePath("cc.tolvek.glimra"); }
    // lstat looks at the path itself and does not follow a link. If it fails, st stays zeroed, and
    // mode 0 does not match the expected 0700.
    static mode_t modeOf(const QString& path) {
        struct stat st {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        return st.st_mode & 0777;
    }
    QTemporaryDir runtime;
    bool hadRuntime = false;
    QByteArray oldRuntime;
};

TEST_F(TempFolder, IsMadePrivateInTheRuntimeFolder) {
    const auto folder = Exporter::tempFolder();
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(*folder, expected());
    EXPECT_EQ(modeOf(*folder), mode_t(0700));
    EXPECT_EQ(Exporter::tempFolder(), folder); // the same folder again, accepted
}

TEST_F(TempFolder, IsRefusedWhenOpenToOthersOrALink) {
    ASSERT_TRUE(QDir().mkdir(expected()));
    ::chmod(QFile::encodeName(expected()).constData(), 0755);
    EXPECT_FALSE(Exporter::tempFolder().has_value());

    ASSERT_TRUE(QDir(expected()).removeRecursively());
    // The link's target is private too, so the refusal must come from the link and not from the
    // mode.
    QTemporaryDir elsewhere;
    ::chmod(QFile::encodeName(elsewhere.path()).constData(), 0700);
    ASSERT_TRUE(QFile::link(elsewhere.path(), expected()));
    EXPECT_FALSE(Exporter::tempFolder().has_value());
}

TEST_F(TempFolder, GoesToTheCacheFolderWhenTheRuntimeFolderIsShared) {
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0777);
    const auto folder = Exporter::tempFolder();
    ASSERT_TRUE(folder.has_value());
    EXPECT_FALSE(folder->startsWith(runtime.path()));
    EXPECT_TRUE(folder->endsWith("/cc.tolvek.glimra"));
    EXPECT_EQ(modeOf(*folder), mode_t(0700));
}

TEST_F(TempFolder, CleaningRemovesOnlyEntriesOlderThanADay) {
    const auto folder = Exporter::tempFolder();
    ASSERT_TRUE(folder.has_value());
    const QString file = QDir(*folder).filePath("capture.png");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    QTemporaryDir outside;
    const QString target = QDir(outside.path()).filePath("keep.txt");
    QFile t(target);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.close();
    const QString link = QDir(*folder).filePath("link");
    ASSERT_TRUE(QFile::link(target, link));
    ASSERT_TRUE(QDir(*folder).mkdir("sub"));
    const QString inner = QDir(*folder).filePath("sub/link");
    ASSERT_TRUE(QFile::link(outside.path(), inner));

    const QDateTime now = QDateTime::currentDateTime();
    // The second argument plays the current time: the entries look an hour old and must stay.
    Exporter::cleanTempFolder(std::nullopt, now.addSecs(3600));
    EXPECT_TRUE(QFileInfo::exists(file));

    // A day and two minutes ahead puts entries made moments ago just past the limit of 86400
    // seconds.
    Exporter::cleanTempFolder(std::nullopt, now.addSecs(86400 + 120));
    EXPECT_FALSE(QFileInfo::exists(file));
    // exists() would follow the link to its target, so isSymLink() asks about the link itself.
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(target)); // a link goes, never what it points at
    // An old folder goes with its contents; a link inside is not entered.
    EXPECT_FALSE(QFileInfo::exists(QDir(*folder).filePath("sub")));
    EXPECT_TRUE(QFileInfo::exists(target));
}

TEST_F(TempFolder, CleaningDoesNotCreateTheFolder) {
    Exporter::cleanTempFolder();
    EXPECT_FALSE(QFileInfo::exists(expected()));
}

} // namespace
