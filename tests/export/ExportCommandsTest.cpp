#include "ExportFixture.h"

#include "ui/Notifier.h"
#include "core/Settings.h"
#include "export/ExportCommands.h"
#include "export/Exporter.h"
#include "support/SpinUntil.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QUrl>

using namespace exportfixture;

namespace {

class Commands : public Canvas {
protected:
    void SetUp() override {
        Canvas::SetUp();
        load(screenshot());
        annotate();
        AppLogic::shared().openedURL.clear();
        AppLogic::shared().saveAttempts = 0;
    }
    void TearDown() override { Exporter::runSavePanel = nullptr; }
    QTemporaryDir dir;
};

} // namespace

TEST_F(Commands, SaveWritesIntoTheDefaultFolderAndOffersTheFile) {
    Settings::shared().setDefaultFolderURL(QUrl::fromLocalFile(dir.path()));
    int flashes = 0;
    ExportCommands::flashSuccess = [&] { ++flashes; };
    ExportCommands::saveImage(false, true);
    ASSERT_TRUE(spinUntil([&] { return flashes == 1; }));
    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files.first().startsWith("SCR-") && files.first().endsWith(".png"));

    const QMap<QString, QString>& m = AppLogic::shared().metadata;
    EXPECT_EQ(m.value("width"), "160");
    EXPECT_EQ(m.value("height"), "100");
    EXPECT_EQ(m.value("dpr"), "1.0");
    EXPECT_EQ(m.value("objects"), ObjectHandlers::shared().drawingsSignature());
    EXPECT_TRUE(m.contains("labels"));
    EXPECT_EQ(m.value("autoName") + ".png", files.first());
    const auto saves = events("saveImage");
    ASSERT_EQ(saves.size(), 1);
    EXPECT_EQ(saves.first().value("filenameMacros").toString(), "Ymdt");
    EXPECT_NE(Notifier::shared().state(), "hidden");
    EXPECT_TRUE(Notifier::shared().hasAction());
    ExportCommands::flashSuccess = nullptr;
}

TEST_F(Commands, AFailedSaveRetriesOnceThenTellsTheUser) {
    // A "folder" below a plain file can never be made, whoever runs the test.
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString folder = dir.filePath("file/shots");
    AppLogic::shared().folderWithAccessURL = folder;
    Settings::shared().setDefaultFolderURL(std::nullopt);
    int flashes = 0;
    ExportCommands::flashSuccess = [&] { ++flashes; };
    ExportCommands::saveImage(true, true);
    ASSERT_TRUE(spinUntil([&] { return flashes == 2; }));
    const auto oops = events("oops");
    QStringList messages;
    for (const auto& e : oops)
        if (e.value("function") == "backgroundSaveProcess(url:scopedURL:quiet:)") messages << e.value("message").toString();
    EXPECT_EQ(messages, QStringList({"Can't save file, attempt 0", "Can't save file, attempt 1"}));
    EXPECT_EQ(AppLogic::shared().saveAttempts, 0);
    EXPECT_NE(Notifier::shared().state(), "hidden");
    EXPECT_FALSE(Exporter::lastError().isEmpty());
    ExportCommands::flashSuccess = nullptr;
}

TEST_F(Commands, AScreenshotOpenedFromAFileGoesToSaveAs) {
    AppLogic::shared().openedURL = dir.filePath("photo.JPG");
    QString folder, name, filter;
    Exporter::runSavePanel = [&](QFileDialog& panel) -> std::optional<QString> {
        folder = panel.directory().absolutePath();
        name = panel.findChild<QLineEdit*>("fileNameEdit")->text();
        filter = panel.selectedNameFilter();
        return std::nullopt;
    };
    ExportCommands::saveImage(false, false);
    EXPECT_EQ(folder, QDir(dir.path()).absolutePath());
    EXPECT_EQ(name, "photo.JPG");
    EXPECT_EQ(filter, Exporter::jpegFilter);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(Commands, SaveAsFailureShowsTheReason) {
    Exporter::runSavePanel = [&](QFileDialog&) -> std::optional<QString> { return dir.filePath("gone/x.png"); };
    ExportCommands::saveImageAs(std::nullopt, "x.png");
    ASSERT_TRUE(spinUntil([&] { return !events("oops").isEmpty() &&
                                       events("oops").last().value("function") == "saveImageAs(folder:name:)"; }));
    EXPECT_EQ(Exporter::lastError(), "No such file or directory");
    EXPECT_NE(Notifier::shared().state(), "hidden");
}

TEST_F(Commands, ACopyThatStaysInFrontReportsAtOnce) {
    ExportCommands::copyImage(false, true);
    EXPECT_EQ(events("copyImage").size(), 1);
}

TEST_F(Commands, NothingHappensWithoutAScreenshot) {
    AppLogic::shared().imgPrecompiled.reset();
    testing::internal::CaptureStdout();
    ExportCommands::copyImage(false, true);
    ExportCommands::saveImage(false, true);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("NOTE: No image to copy"), std::string::npos);
    EXPECT_NE(out.find("NOTE: No image to save"), std::string::npos);
    EXPECT_TRUE(events("copyImage").isEmpty());
    EXPECT_TRUE(events("saveImage").isEmpty());
}
