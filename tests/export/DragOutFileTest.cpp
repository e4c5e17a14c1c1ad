// The file a drag-out hands on: written into the private temporary folder and nowhere else, under a name
// that stays one path component, in the format saving would choose, "-2" for a name already there; a
// blocked temporary folder gives no file.
#include "ExportFixture.h"

#include "export/FileDraggOut.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace exportfixture;

namespace {

// The temporary folder under a runtime folder of the test's own.
class DragOutFile : public ::testing::Test {
protected:
    void SetUp() override {
        was_ = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        folder = QDir(runtime.path()).filePath(Exporter::tempFolderName);
        Settings::shared().setSaveFormat(Choice::SaveFormat::Png);
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", was_); }
    SaveResult write(const QString& name) { return FileDraggOut::writeTempFile(screenshot(), name, {}); }
    QStringList everythingUnder(const QString& dir) const {
        QStringList out;
        for (const QFileInfo& f : QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            out << f.fileName();
        return out;
    }

    SettingsRestore settings;
    QTemporaryDir runtime;
    QString folder;
    QByteArray was_;
};

} // namespace

TEST_F(DragOutFile, ANameIsOnePathComponentInsideTheTemporaryFolder) {
    const std::pair<QString, QString> cases[] = {
        {"shot", "shot.png"},
        {"shot", "shot-2.png"}, // the same name again
        {"a/b", "a-b.png"},
        {"../../escape", "-..-escape.png"},
        {"..", "SCR.png"},
        {"", "SCR-2.png"},
    };
    for (const auto& [name, file] : cases) {
        SCOPED_TRACE(name.toStdString());
        const SaveResult saved = write(name);
        ASSERT_TRUE(saved) << saved.error.toStdString();
        EXPECT_EQ(QFileInfo(*saved.path).absolutePath(), QDir(folder).absolutePath());
        EXPECT_EQ(QFileInfo(*saved.path).fileName(), file);
        EXPECT_TRUE(samePixels(QImage(*saved.path), screenshot()));
    }
    EXPECT_EQ(everythingUnder(runtime.path()), QStringList{Exporter::tempFolderName})
        << "nothing beside the temporary folder";
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
}

TEST_F(DragOutFile, TheFormatIsTheOneSavingWouldChoose) {
    Settings::shared().setSaveFormat(Choice::SaveFormat::Jpeg);
    const SaveResult saved = write("shot");
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved.path->endsWith("/shot.jpeg"));
    QFile f(*saved.path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(3).startsWith("\xFF\xD8\xFF"));
}

TEST_F(DragOutFile, ABlockedTemporaryFolderGivesNoFile) {
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    const SaveResult saved = write("shot");
    EXPECT_FALSE(saved);
    EXPECT_FALSE(saved.error.isEmpty());
    EXPECT_EQ(everythingUnder(runtime.path()), QStringList{Exporter::tempFolderName});
    EXPECT_TRUE(QFileInfo(folder).isFile());
}
