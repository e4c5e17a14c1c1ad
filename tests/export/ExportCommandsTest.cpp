#include "ExportFixture.h"

#include "core/Settings.h"
#include "export/ExportCommands.h"
#include "export/Exporter.h"
#include "support/SpinUntil.h"
#include "ui/Notifier.h"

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
        QObject::connect(&commands, &ExportCommands::flashSuccess, [this] { ++flashes; });
    }
    // A "folder" below a plain file can never be made, whoever runs the test.
    QString unmakeableFolder() {
        QFile blocker(dir.filePath("file"));
        EXPECT_TRUE(blocker.open(QIODevice::WriteOnly));
        return dir.filePath("file/shots");
    }
    QStringList saveFailures() const {
        QStringList messages;
        for (const auto& e : events("oops"))
            if (e.value("function") == "backgroundSaveProcess(url:scopedURL:quiet:)")
                messages << e.value("message").toString();
        return messages;
    }
    QTemporaryDir dir;
    TestHost app;
    ExportCommands commands{app};
    int flashes = 0;
};

} // namespace

TEST_F(Commands, SaveWritesIntoTheDefaultFolderAndOffersTheFile) {
    Settings::shared().setDefaultFolderURL(QUrl::fromLocalFile(dir.path()));
    commands.saveImage(doc, false, true);
    ASSERT_TRUE(spinUntil([&] { return flashes == 1; }));
    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files.first().startsWith("SCR-") && files.first().endsWith(".png"));

    const QMap<QString, QString>& m = doc.metadata;
    EXPECT_EQ(m.value("width"), "160");
    EXPECT_EQ(m.value("height"), "100");
    EXPECT_EQ(m.value("dpr"), "1.0");
    EXPECT_EQ(m.value("objects"), doc.objects.drawingsSignature());
    EXPECT_TRUE(m.contains("labels"));
    EXPECT_EQ(m.value("autoName") + ".png", files.first());
    const auto saves = events("saveImage");
    ASSERT_EQ(saves.size(), 1);
    EXPECT_EQ(saves.first().value("filenameMacros").toString(), "Ymdt");
    EXPECT_EQ(noticeTitle(), ExportCommands::savedTitle);
    EXPECT_EQ(noticeMessage(), dir.filePath(files.first()));
    EXPECT_TRUE(Notifier::shared().hasAction());
    EXPECT_EQ(app.hides, 0); // dontHide
    EXPECT_EQ(commands.saveAttempts(), 0);
}

TEST_F(Commands, AFailedSaveRetriesOnceThenTellsTheUser) {
    app.folderThisRun = unmakeableFolder();
    Settings::shared().setDefaultFolderURL(std::nullopt);
    commands.saveImage(doc, true, true);
    ASSERT_TRUE(spinUntil([&] { return flashes == 2; }));
    EXPECT_EQ(saveFailures(), QStringList({"Can't save file, attempt 0", "Can't save file, attempt 1"}));
    EXPECT_EQ(commands.saveAttempts(), 0);
    EXPECT_EQ(app.activations, 2);
    EXPECT_EQ(noticeTitle(), "Can't save file");
    EXPECT_FALSE(noticeMessage().isEmpty()); // the system's reason
}

TEST_F(Commands, ASaveFailingAfterItsDocumentClosedIsToldAtOnce) {
    app.folderThisRun = unmakeableFolder();
    Settings::shared().setDefaultFolderURL(std::nullopt);
    auto other = std::make_unique<Document>();
    ASSERT_TRUE(other->reset(screenshot(), false));
    commands.saveImage(*other, true, true);
    other.reset(); // the window's document goes while the worker writes
    ASSERT_TRUE(spinUntil([&] { return flashes == 1; }));
    spinFor(300);
    EXPECT_EQ(flashes, 1); // no second attempt
    EXPECT_EQ(saveFailures(), QStringList({"Can't save file, attempt 0"}));
    EXPECT_EQ(commands.saveAttempts(), 0);
    EXPECT_EQ(noticeTitle(), "Can't save file");
}

TEST_F(Commands, AScreenshotOpenedFromAFileGoesToSaveAs) {
    doc.openedURL = dir.filePath("photo.JPG");
    QString folder, name, filter;
    app.answerPanel = [&](QFileDialog& panel) -> std::optional<QString> {
        folder = panel.directory().absolutePath();
        name = panel.findChild<QLineEdit*>("fileNameEdit")->text();
        filter = panel.selectedNameFilter();
        return std::nullopt;
    };
    commands.saveImage(doc, false, false);
    EXPECT_EQ(folder, QDir(dir.path()).absolutePath());
    EXPECT_EQ(name, "photo.JPG");
    EXPECT_EQ(filter, Exporter::jpegFilter);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(app.hides, 0); // cancelled: the editor stays
}

TEST_F(Commands, SaveAsFailureShowsTheReason) {
    app.answerPanel = [&](QFileDialog&) -> std::optional<QString> { return dir.filePath("gone/x.png"); };
    commands.saveImageAs(doc, std::nullopt, "x.png");
    ASSERT_TRUE(spinUntil([&] { return !events("oops").isEmpty() &&
                                       events("oops").last().value("function") == "saveImageAs(folder:name:)"; }));
    EXPECT_EQ(noticeTitle(), "Failed to save file");
    EXPECT_EQ(noticeMessage(), "No such file or directory");
    EXPECT_EQ(app.activations, 1);
}

TEST_F(Commands, ACopyThatStaysInFrontReportsAtOnce) {
    commands.copyImage(doc, false, true);
    EXPECT_EQ(events("copyImage").size(), 1);
    EXPECT_EQ(app.hides, 0);
}

TEST_F(Commands, ACopyThatHidesReportsAndFlashesWhenTheClipboardHasIt) {
    commands.copyImage(doc, false, false);
    EXPECT_EQ(app.hides, 1);
    EXPECT_EQ(app.hints, 1);
    EXPECT_TRUE(events("copyImage").isEmpty());
    ASSERT_TRUE(spinUntil([&] { return flashes == 1; }));
    EXPECT_EQ(events("copyImage").size(), 1);
}

TEST_F(Commands, NothingHappensWithoutAScreenshot) {
    Document empty;
    testing::internal::CaptureStdout();
    commands.copyImage(empty, false, true);
    commands.saveImage(empty, false, true);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("NOTE: No image to copy"), std::string::npos);
    EXPECT_NE(out.find("NOTE: No image to save"), std::string::npos);
    EXPECT_TRUE(events("copyImage").isEmpty());
    EXPECT_TRUE(events("saveImage").isEmpty());
}
