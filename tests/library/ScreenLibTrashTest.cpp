// Deleting from the library moves the files to the freedesktop Trash and drops their records.
#include "LibraryFixture.h"

#include <QDir>
#include <QSignalSpy>

#include <atomic>
#include <thread>

namespace {

// HOME and XDG_DATA_HOME in a folder of the test's, so the Trash is one the test can read.
class ScopedTrash {
public:
    // The old values are read before the variables are overwritten. XDG_DATA_HOME decides where
    // the Trash lies, and HOME is moved as well so that nothing falls back to the user's own
    // folder.
    ScopedTrash() : home_(qgetenv("HOME")), data_(qgetenv("XDG_DATA_HOME")) {
        qputenv("HOME", root.path().toUtf8());
        qputenv("XDG_DATA_HOME", (root.path() + "/data").toUtf8());
    }
    ~ScopedTrash() {
        qputenv("HOME", home_);
        qputenv("XDG_DATA_HOME", data_);
    }
    QString files() const { return root.path() + "/data/Trash/files"; }
    QString info() const { return root.path() + "/data/Trash/info"; }
    QTemporaryDir root;

private:
    QByteArray home_, data_;
};

// The content does not matter, only that a file exists at the path.
void touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("png");
}

} // namespace

TEST_F(LibraryTest, DeletingMovesKnownFilesToTheTrashAndSaysWhichOneDidNotGo) {
    ScopedTrash trash;
    QDir folder(dir.path());
    for (const char* name : {"a.png", "b.png", "unknown.png"})
        touch(folder.filePath(name));
    QTemporaryDir elsewhere;
    // Has the name of a known record but lies in another folder. Matching by name alone would
    // delete the wrong file.
    touch(QDir(elsewhere.path()).filePath("b.png"));
    // "gone.png" has a record but no file any more: it cannot go to the Trash.
    writeRecords({rec("a.png", 1), rec("b.png", 2), rec("gone.png", 3)});
    auto lib = loadedLibrary();
    QSignalSpy saves(lib.get(), &ScreenLib::saved);
    QStringList failed;
    std::atomic<bool> recordsFree = false;
    // Shared with the detached thread, which may still set it after the handler has given up
    // waiting.
    auto asked = std::make_shared<std::atomic<bool>>(false);
    // The direct connection runs the handler inside the emitting call, so it sees whether the
    // records are locked at that very moment.
    QObject::connect(
        lib.get(), &ScreenLib::deleteFailed, lib.get(),
        [&](const QString& name) {
            failed.append(name);
            // Whoever shows the notice may ask the library at once.
            std::thread([&lib, asked] {
                lib->activeCount();
                *asked = true;
            }).detach();
            // If the lock were held, activeCount would wait for this handler and the handler for
            // activeCount. The limit of 3 seconds turns that deadlock into a failed check.
            recordsFree = spinUntil([&] { return asked->load(); }, 3000);
        },
        Qt::DirectConnection);

    lib->deleteFiles({QUrl::fromLocalFile(folder.filePath("a.png")),
                      QUrl::fromLocalFile(QDir(elsewhere.path()).filePath("b.png")),
                      QUrl::fromLocalFile(folder.filePath("gone.png")),
                      QUrl::fromLocalFile(folder.filePath("unknown.png"))});

    // Also makes sure that the asking thread is through with the library before the test goes on.
    ASSERT_TRUE(spinUntil([&] { return asked->load(); }, 10000)) << "the library stayed locked";
    // Only a known file that could not be moved is reported. The URLs of the other folder and of
    // the unknown name are passed over without a notice.
    EXPECT_EQ(failed, QStringList{"gone.png"});
    EXPECT_TRUE(recordsFree) << "the failure was told while the records were still locked";
    EXPECT_FALSE(QFile::exists(folder.filePath("a.png")));
    EXPECT_TRUE(QFile::exists(QDir(trash.files()).filePath("a.png")));
    QFile info(QDir(trash.info()).filePath("a.png.trashinfo"));
    ASSERT_TRUE(info.open(QIODevice::ReadOnly)) << "no .trashinfo for a.png";
    const QString infoText = QString::fromUtf8(info.readAll());
    EXPECT_TRUE(infoText.startsWith("[Trash Info]")) << infoText.toStdString();
    // The Trash format stores the path percent-encoded, with its slashes left as they are.
    EXPECT_TRUE(infoText.contains("Path=" + QUrl::toPercentEncoding(folder.filePath("a.png"), "/")))
        << infoText.toStdString();
    EXPECT_TRUE(infoText.contains("DeletionDate=")) << infoText.toStdString();
    EXPECT_TRUE(QFile::exists(QDir(elsewhere.path()).filePath("b.png"))) << "a file of another folder went";
    EXPECT_TRUE(QFile::exists(folder.filePath("b.png")));
    EXPECT_TRUE(QFile::exists(folder.filePath("unknown.png")));
    // The record of "gone.png" stays, since a record is dropped only when its file has moved.
    EXPECT_EQ(names(*lib), (QStringList{"b.png", "gone.png"}));

    // The save may come after the deletion, so it is awaited before the file is read.
    ASSERT_TRUE(spinUntil([&] { return saves.count() > 0; }, 10000)) << "the record file was not saved";
    EXPECT_EQ(saves.count(), 1);
    EXPECT_EQ(fileRecords(), (QList<LibraryRecord>{rec("b.png", 2), rec("gone.png", 3)}));
}
