/*
 * Checks the folder the chooser opens in and the rules by which abandoned temporary save files are
 * deleted. The chooser tests point the desktop's folder configuration at temporary folders and
 * prepare a panel without showing it. The sweep tests create files with chosen ages and compare
 * what is left afterwards, once through the background sweep of the configured folder and once by
 * calling the removal directly with a given time.
 */
#include "ExportFixture.h"

#include "core/Settings.h"
#include "export/Exporter.h"
#include "support/SpinUntil.h"
#include "support/WaitFor.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>

using namespace exportfixture;

namespace {

// A file last written secondsAgo before now.
void writeAged(const QString& path, qint64 secondsAgo) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("partial");
    f.close();
    // The time is set back after the file is closed, since a later write would make it new again.
    // Both the access and the modification time get the same whole second.
    const qint64 t = QDateTime::currentSecsSinceEpoch() - secondsAgo;
    const timespec times[2] = {{time_t(t), 0}, {time_t(t), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Lists folders, hidden files and links as well as plain files, so anything the sweep removes too
// eagerly is missed in the comparison.
QStringList entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                               QDir::Name);
}

// The user's folders as the desktop names them, in a config folder of the test's own.
class UserDirs {
public:
    // The old value is read in the initializer list, before the body overrides the variable. The
    // pictures folder is only named in the configuration, not created, so a test decides whether
    // it exists.
    UserDirs() : oldConfig_(qgetenv("XDG_CONFIG_HOME")) {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
        pictures_ = QDir(root_.path()).filePath("Bilder");
        QFile f(QDir(config_.path()).filePath("user-dirs.dirs"));
        if (f.open(QIODevice::WriteOnly))
            f.write("XDG_PICTURES_DIR=\"" + QFile::encodeName(pictures_) + "\"\n");
    }
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing, so each state is put back as it was.
    ~UserDirs() {
        if (oldConfig_.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", oldConfig_);
    }
    const QString& pictures() const { return pictures_; }

private:
    QByteArray oldConfig_;
    QTemporaryDir config_, root_;
    QString pictures_;
};

} // namespace

// The working folder is moved to a temporary one, so that it differs from both expected answers
// and a panel falling back to it would be noticed.
TEST(FolderChooser, OpensInThePicturesFolderOrHomeNeverTheWorkingFolder) {
    UserDirs dirs;
    QTemporaryDir work;
    const QString oldWork = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    struct Case {
        bool picturesExist;
        QString opens;
    };
    // The order counts: the first case creates the pictures folder and the second removes it,
    // which leaves the configuration naming a folder that does not exist.
    for (const Case& c : {Case{true, dirs.pictures()}, Case{false, QDir::homePath()}}) {
        if (c.picturesExist)
            ASSERT_TRUE(QDir().mkpath(dirs.pictures()));
        else
            ASSERT_TRUE(QDir(dirs.pictures()).removeRecursively());
        QFileDialog panel;
        Exporter::prepareFolderPanel(panel);
        EXPECT_EQ(panel.directory().absolutePath(), QDir(c.opens).absolutePath()) << c.picturesExist;
        EXPECT_EQ(panel.windowTitle(), Exporter::folderPanelTitle);
        EXPECT_EQ(panel.fileMode(), QFileDialog::Directory);
        EXPECT_EQ(panel.labelText(QFileDialog::Accept), "Select Folder");
    }
    QFileDialog panel;
    // A text given as second argument takes the place of the usual title, which lets the chooser
    // say why it was opened.
    Exporter::prepareFolderPanel(panel, "Can't save in \u201C/media/usb\u201D: Read-only file system");
    EXPECT_EQ(panel.windowTitle(), "Can't save in \u201C/media/usb\u201D: Read-only file system");
    // The working folder belongs to the whole process, so it is left before the temporary one is
    // deleted at the end of the test.
    QDir::setCurrent(oldWork);
}

TEST(StaleSaveFiles, TheSweepAtStartRemovesOnlyOurOwnLeftOvers) {
    SettingsRestore settings;
    QTemporaryDir dir;
    const QString d = dir.path();
    writeAged(d + "/.glimra-save-Ab3xQ9", 3600); // a save killed an hour ago
    writeAged(d + "/.glimra-save-zz00ZZ", 120);
    writeAged(d + "/.glimra-save-Live01", 5);   // a save running now
    writeAged(d + "/.glimra-save-notes", 3600); // the user's files of similar names
    writeAged(d + "/.glimra-save-Ab3xQ9.png", 3600);
    writeAged(d + "/glimra-save-Ab3xQ9", 3600);
    writeAged(d + "/SCR-20240101-abc.png", 3600);
    ASSERT_TRUE(QDir().mkpath(d + "/.glimra-save-Dir123")); // not a file we write
    ASSERT_TRUE(QFile::link(d + "/SCR-20240101-abc.png", d + "/.glimra-save-Lnk123"));
    // The sweep takes no folder argument and works on the default folder from the settings; the
    // restorer at the top puts the setting back.
    Settings::shared().setDefaultFolderURL(QUrl::fromLocalFile(d));

    Exporter::sweepSaveFolder();
    ASSERT_TRUE(spinUntil([&] { return !QFileInfo::exists(d + "/.glimra-save-zz00ZZ"); }));
    ASSERT_TRUE(WaitFor::backgroundWorkDone()); // the sweep is over
    // Only the two old files with six letters or digits after the prefix are gone. The name ending
    // in "notes" has five, others have an extra suffix or lack the leading dot, and Live01 is too
    // young. Sorting is by character code, so capitals come before small letters.
    EXPECT_EQ(entries(d), QStringList({".glimra-save-Ab3xQ9.png", ".glimra-save-Dir123",
                                       ".glimra-save-Live01", ".glimra-save-Lnk123", ".glimra-save-notes",
                                       "SCR-20240101-abc.png", "glimra-save-Ab3xQ9"}));
}

TEST(StaleSaveFiles, AFileIsStaleOnlyAfterAMinuteWithoutAWrite) {
    QTemporaryDir dir;
    const QString file = dir.filePath(".glimra-save-Ab3xQ9");
    writeAged(file, 0);
    // The age is measured from the time the file system reports, and "now" is passed in, so the
    // limit can be tested to the second without waiting: 60 seconds keeps the file, 61 removes it.
    const QDateTime written = QFileInfo(file).lastModified();
    EXPECT_EQ(Exporter::removeStaleSaveFiles(dir.path(), written.addSecs(60)), 0);
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(Exporter::removeStaleSaveFiles(dir.path(), written.addSecs(61)), 1);
    EXPECT_FALSE(QFileInfo::exists(file));
    // A folder that does not exist counts as nothing removed, not as an error.
    EXPECT_EQ(Exporter::removeStaleSaveFiles(dir.filePath("gone")), 0);
}
