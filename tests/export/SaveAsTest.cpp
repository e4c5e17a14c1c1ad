#include "ExportFixture.h"

#include "export/Exporter.h"
#include "platform/Xattr.h"
#include "support/SpinUntil.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

using namespace exportfixture;

namespace {

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class SaveAs : public Canvas {
protected:
    void SetUp() override {
        Canvas::SetUp();
        load(screenshot());
        annotate();
    }
    void TearDown() override { Exporter::runSavePanel = nullptr; }
    std::optional<QString> write(const QString& path) {
        std::optional<QString> saved;
        bool done = false;
        Exporter::saveToFileAs(path, [&](std::optional<QString> r) {
            saved = r;
            done = true;
        });
        EXPECT_TRUE(spinUntil([&] { return done; }));
        return saved;
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(SaveAs, PanelOffersPngAndJpegAndTheNameFollowsTheType) {
    // The real panel, run modally and driven as a user would.
    std::optional<QString> chosen;
    QTimer::singleShot(0, [&] {
        auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->windowTitle(), "Save As");
        EXPECT_EQ(panel->labelText(QFileDialog::Accept), "Save");
        EXPECT_EQ(panel->nameFilters(), QStringList({Exporter::pngFilter, Exporter::jpegFilter}));
        EXPECT_EQ(panel->selectedNameFilter(), Exporter::pngFilter);
        auto* edit = panel->findChild<QLineEdit*>("fileNameEdit");
        auto* types = panel->findChild<QComboBox*>("fileTypeCombo");
        ASSERT_TRUE(edit && types);
        EXPECT_EQ(edit->text(), "SCR-1.png");
        types->setCurrentIndex(1);
        Q_EMIT types->activated(1);
        EXPECT_EQ(edit->text(), "SCR-1.jpeg");
        QMetaObject::invokeMethod(panel, "accept");
    });
    chosen = Exporter::showSavePanel(dir.path(), "SCR-1.png");
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, dir.filePath("SCR-1.jpeg"));

    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    EXPECT_FALSE(Exporter::showSavePanel(dir.path(), "x.png")); // cancelled
}

TEST_F(SaveAs, AJpegNameOpensWithJpegChosenInItsFolder) {
    QString filter, folder, name;
    Exporter::runSavePanel = [&](QFileDialog& panel) -> std::optional<QString> {
        filter = panel.selectedNameFilter();
        folder = panel.directory().absolutePath();
        name = panel.findChild<QLineEdit*>("fileNameEdit")->text();
        return std::nullopt;
    };
    EXPECT_FALSE(Exporter::showSavePanel(dir.path(), "photo.JPG"));
    EXPECT_EQ(filter, Exporter::jpegFilter);
    EXPECT_EQ(folder, QDir(dir.path()).absolutePath());
    EXPECT_EQ(name, "photo.JPG"); // the user's name stays as it is
}

TEST_F(SaveAs, TheExtensionPicksTheEncodingWhateverItsCase) {
    const QImage compiled = *Exporter::compileImage(false);
    struct Case {
        const char* name;
        bool png;
    };
    for (const Case c : {Case{"a.png", true}, Case{"b.PNG", true}, Case{"c.jpeg", false}, Case{"d.JPG", false}}) {
        const auto saved = write(dir.filePath(c.name));
        ASSERT_TRUE(saved) << c.name;
        EXPECT_EQ(*saved, dir.filePath(c.name)); // the user's name, untouched
        const QByteArray bytes = readFile(*saved);
        EXPECT_EQ(bytes.startsWith("\x89PNG"), c.png) << c.name;
        EXPECT_EQ(bytes.startsWith("\xFF\xD8"), !c.png) << c.name;
        if (c.png) {
            EXPECT_TRUE(samePixels(decode(bytes), compiled)) << c.name;
        }
        EXPECT_TRUE(Xattr::get(*saved, Exporter::screenCaptureAttribute)) << c.name;
    }
}

TEST_F(SaveAs, ReplacesAChosenExistingFile) {
    const QString path = dir.filePath("keep.png");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
    f.close();
    EXPECT_EQ(write(path), path);
    EXPECT_TRUE(readFile(path).startsWith("\x89PNG"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(SaveAs, AFolderGoneBetweenChoiceAndSaveIsAFailure) {
    const QString folder = dir.filePath("gone");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/x.png";
    ASSERT_TRUE(QDir(folder).removeRecursively());
    EXPECT_FALSE(write(path));
    EXPECT_EQ(Exporter::lastError(), "No such file or directory");
    EXPECT_EQ(events("oops").last().value("message").toString(), "Save error No such file or directory");
    EXPECT_FALSE(QFileInfo::exists(path));
}
