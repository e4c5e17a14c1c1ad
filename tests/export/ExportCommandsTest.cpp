/*
 * Saves and copies an annotated screenshot through the export commands and checks what the user,
 * the disk and the telemetry get to see, for successes, failed writes and cancelled questions.
 * Each save starts on the test's thread and may finish on a background worker, so the tests spin
 * the event loop until a counter or an event shows the outcome. The counters live in a fake
 * application host that answers folder questions and Save panels as each test sets them. Failure
 * cases use real file system errors: a path below a plain file, small or read-only tmpfs mounts,
 * and removed folders. Settings are shared by the whole process and put back by the canvas
 * fixture.
 */
#include "ExportFixture.h"

#include "core/Settings.h"
#include "export/ExportCommands.h"
#include "export/Exporter.h"
#include "support/SpinUntil.h"
#include "ui/Notifier.h"

#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QUrl>

#include <atomic>
#include <poll.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

using namespace exportfixture;

namespace {

// The annotated canvas plus a host, the commands under test and a scratch folder. The host is
// declared before the commands because they are constructed on it and keep reporting to that same
// object.
class Commands : public Canvas {
protected:
    void SetUp() override {
        Canvas::SetUp();
        load(screenshot());
        annotate();
        // The signal also arrives after an attempt that failed, so the count means finished
        // attempts: a failed save followed by a retry gives 2.
        QObject::connect(&commands, &ExportCommands::flashSuccess, [this] { ++flashes; });
    }
    // A "folder" below a plain file can never be made, whoever runs the test.
    QString unmakeableFolder() {
        // Opening creates the file or truncates it, so a test may call this repeatedly and get the
        // same path. Making a folder below it fails with "Not a directory", even for root, whom
        // permission bits would not stop.
        QFile blocker(dir.filePath("file"));
        EXPECT_TRUE(blocker.open(QIODevice::WriteOnly));
        return dir.filePath("file/shots");
    }
    // Messages of this test's failed background saves, oldest first. Other code reports "oops"
    // events too, such as Save As, hence the filter on the function name.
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
    // The two flags are quiet, then dontHide. Here the notice is wanted and the editor stays in
    // front.
    commands.saveImage(doc, false, true);
    ASSERT_TRUE(spinUntil([&] { return flashes == 1; }));
    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files.first().startsWith("SCR-") && files.first().endsWith(".png"));

    const QMap<QString, QString>& m = doc.metadata;
    // The size is that of the screenshot: the box from x 140 to 180 reaches past the edge but does
    // not widen it beyond 160.
    EXPECT_EQ(m.value("width"), "160");
    EXPECT_EQ(m.value("height"), "100");
    EXPECT_EQ(m.value("dpr"), "1.0");
    EXPECT_EQ(m.value("objects"), doc.objects.drawingsSignature());
    EXPECT_TRUE(m.contains("labels"));
    // The stored name has no extension, so ".png" has to be added to match the file on disk.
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

// The first folder cannot be made, the host answers the question with a good one, and the save
// runs again by itself with the same quiet and dontHide.
TEST_F(Commands, AFailedSaveAsksAgainSayingWhyAndKeepsItsFlags) {
    struct Case {
        bool quiet, dontHide;
        int hides;        // the first attempt and the retry each hide unless dontHide
        bool savedNotice; // unless quiet
    };
    for (const Case c : {Case{true, true, 0, false}, Case{false, false, 2, true}}) {
        SCOPED_TRACE(testing::Message() << "quiet " << c.quiet << ", dontHide " << c.dontHide);
        // A notice left by the previous case would otherwise be read as this one's.
        Notifier::shared().hideNow();
        TestHost app;
        ExportCommands commands(app); // a count of failures of its own
        int flashes = 0;
        QObject::connect(&commands, &ExportCommands::flashSuccess, [&] { ++flashes; });
        const QString bad = unmakeableFolder();
        QTemporaryDir good;
        // With no default folder in the settings, the one the host supplies for this run is used.
        // The answer to the question is a different folder, so the retry can succeed.
        app.folderThisRun = bad;
        app.folderToChoose = good.path();
        Settings::shared().setDefaultFolderURL(std::nullopt);
        commands.saveImage(doc, c.quiet, c.dontHide);
        // One flash for the failed attempt and one for the retry that worked.
        ASSERT_TRUE(spinUntil([&] { return flashes == 2; }));
        ASSERT_EQ(app.folderTitles.size(), 1);
        EXPECT_EQ(
            app.folderTitles.first(),
            QString("Can\u2019t save in \u201C%1\u201D: Not a directory \u2013 choose a folder").arg(bad));
        EXPECT_EQ(QDir(good.path()).entryList(QDir::Files).size(), 1);
        EXPECT_EQ(app.hides, c.hides);
        EXPECT_EQ(noticeTitle() == ExportCommands::savedTitle, c.savedNotice) << noticeTitle().toStdString();
    }
}

// The host offers the same impossible folder again, so the retry fails too. That ends the chain:
// one question in all, then a notice even though the save was quiet, and the attempt count back at
// 0 for the next save.
TEST_F(Commands, ASecondFailureInARowTellsTheUser) {
    app.folderThisRun = unmakeableFolder();
    app.folderToChoose = app.folderThisRun;
    Settings::shared().setDefaultFolderURL(std::nullopt);
    commands.saveImage(doc, true, true);
    ASSERT_TRUE(spinUntil([&] { return flashes == 2; }));
    EXPECT_EQ(saveFailures(), QStringList({"Can't save file, attempt 0", "Can't save file, attempt 1"}));
    EXPECT_EQ(app.folderQuestions, 1);
    EXPECT_EQ(commands.saveAttempts(), 0);
    EXPECT_EQ(app.activations, 2);
    EXPECT_EQ(noticeTitle(), "Can't save file");
    EXPECT_EQ(noticeMessage(), ExportCommands::saveFailedText(*app.folderThisRun, "Not a directory"));
}

// The folder itself still exists here, so its setting must survive the failure, unlike a folder
// that is gone. No answer is set in the host, which makes it cancel the question.
TEST_F(Commands, AFullOrReadOnlyFolderStaysConfiguredAndCancellingSaysNotSaved) {
    struct Case {
        const char* options;
        bool fill;
        const char* error;
    };
    for (const Case c : {Case{"size=64k,ro", false, "Read-only file system"},
                         Case{"size=64k", true, "No space left on device"}}) {
        SCOPED_TRACE(c.options);
        Mount m("tmpfs", c.options);
        REQUIRE_MOUNT(m);
        if (c.fill) m.fill();
        Notifier::shared().hideNow();
        // Assigned in place, so the commands go on using this object while its counters and titles
        // start from nothing.
        app = TestHost();
        flashes = 0;
        Settings::shared().setDefaultFolderURL(QUrl::fromLocalFile(m.path()));
        commands.saveImage(doc, false, false); // hides the editor while it writes
        // Waits for both, as the end of the write and the folder question are separate signs of
        // the failure.
        ASSERT_TRUE(spinUntil([&] { return flashes == 1 && app.folderQuestions == 1; }));
        const QString why = ExportCommands::saveFailedText(m.path(), c.error);
        EXPECT_EQ(app.folderTitles, QStringList{why + " \u2013 choose a folder"});
        // The user cancelled the chooser: told so, and the screenshot stays in the editor, in front.
        EXPECT_EQ(noticeTitle(), ExportCommands::notSavedTitle);
        EXPECT_EQ(noticeMessage(), why + ".\n" + ExportCommands::notSavedMessage);
        EXPECT_TRUE(app.shown);
        EXPECT_EQ(Settings::shared().defaultFolderURL(), QUrl::fromLocalFile(m.path()));
        EXPECT_EQ(commands.saveAttempts(), 0);
        EXPECT_TRUE(doc.imgPrecompiled);
        // Lets a stray retry finish before the flashes are counted again; without the wait it
        // could slip past the check.
        ASSERT_TRUE(WaitFor::backgroundWorkDone());
        EXPECT_EQ(flashes, 1); // no second attempt behind the user's back
    }
}

TEST_F(Commands, AFolderThatIsGoneIsForgottenAndTheChooserSaysSo) {
    // Gone before the save: the setting reads as no folder, yet the question says what happened.
    const QString gone = dir.filePath("usb/shots");
    // The folder exists while it is configured and only then goes, together with its parent.
    ASSERT_TRUE(QDir().mkpath(gone));
    Settings::shared().setDefaultFolderURL(QUrl::fromLocalFile(gone));
    ASSERT_TRUE(QDir(dir.filePath("usb")).removeRecursively());
    commands.saveImage(doc, false, false);
    // No spinning is needed: the missing folder is noticed before any writing starts, so the
    // question and the notice are there when the call returns.
    const QString why = ExportCommands::folderGoneText(QDir::cleanPath(gone));
    EXPECT_EQ(app.folderTitles, QStringList{why + " \u2013 choose a folder"});
    EXPECT_EQ(noticeTitle(), ExportCommands::notSavedTitle);
    EXPECT_EQ(noticeMessage(), why + ".\n" + ExportCommands::notSavedMessage);
    EXPECT_TRUE(app.shown);
    EXPECT_FALSE(Settings::shared().storage().dataForKey("defaultFolderBookmark"));

    // Gone while it was written to, and it cannot be made again (a read-only mount point).
    Mount ro("tmpfs", "size=64k,ro");
    REQUIRE_MOUNT(ro);
    Notifier::shared().hideNow();
    app = TestHost();
    const QString under = ro.path() + "/shots";
    app.folderThisRun = under;
    // Written straight into the storage, since this folder never existed. The mount is read-only,
    // so "shots" cannot be created and the stored setting has to be dropped.
    Settings::shared().storage().setData(under.toUtf8(), "defaultFolderBookmark");
    commands.saveImage(doc, false, false);
    ASSERT_TRUE(spinUntil([&] { return app.folderQuestions == 1; }));
    EXPECT_EQ(app.folderTitles, QStringList{ExportCommands::saveFailedText(under, "Read-only file system") +
                                            " \u2013 choose a folder"});
    EXPECT_EQ(noticeTitle(), ExportCommands::notSavedTitle);
    EXPECT_FALSE(Settings::shared().storage().dataForKey("defaultFolderBookmark"));
}

// No folder was ever set and nothing failed, so the question carries an empty reason and
// cancelling it leaves neither a notice nor a flash.
TEST_F(Commands, CancellingTheFirstQuestionWithNothingWrongSaysNothing) {
    Settings::shared().storage().removeObject("defaultFolderBookmark");
    commands.saveImage(doc, false, false);
    EXPECT_EQ(app.folderTitles, QStringList{QString()});
    ASSERT_TRUE(WaitFor::backgroundWorkDone());
    EXPECT_EQ(noticeTitle(), QString());
    EXPECT_EQ(flashes, 0);
}

// Success must not depend on finding the file under its final name afterwards: here it may be gone
// by then, and that must not count as a failure or lead to a second attempt.
TEST_F(Commands, AFileMovedAwayRightAfterItsRenameIsSaved) {
    // A sync tool: moves every file that lands in the folder elsewhere the moment it appears.
    QTemporaryDir elsewhere;
    const int fd = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The watch is in place before the save starts, so the rename cannot be missed. IN_MOVED_TO
    // reports a name only when a file is renamed into the folder, not while it is being written.
    ASSERT_GE(inotify_add_watch(fd, QFile::encodeName(dir.path()).constData(), IN_MOVED_TO), 0);
    std::atomic<int> moved{0};
    std::thread sync([&] {
        alignas(inotify_event) char buf[4096];
        pollfd p{fd, POLLIN, 0};
        // The timeout of 10 seconds lets the thread end, and the join return, if no file ever
        // arrives.
        if (::poll(&p, 1, 10000) != 1) return;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        for (ssize_t i = 0; i < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + i);
            const QByteArray name(e->name);
            // Dot names are left alone, so only a file under its visible name is moved.
            if (!name.startsWith(".")) {
                const QByteArray from = QFile::encodeName(dir.path()) + "/" + name;
                const QByteArray to = QFile::encodeName(elsewhere.path()) + "/" + name;
                if (::rename(from.constData(), to.constData()) == 0) ++moved;
            }
            // Events vary in length: a fixed header, then len bytes of name padded with zeros.
            // Stepping by the header alone would land inside the name.
            i += ssize_t(sizeof(inotify_event) + e->len);
        }
    });
    Settings::shared().setDefaultFolderURL(QUrl::fromLocalFile(dir.path()));
    commands.saveImage(doc, false, true);
    ASSERT_TRUE(spinUntil([&] { return flashes == 1; }));
    // The flash may come before the move is done; after the join the counter and both folders are
    // settled.
    sync.join();
    ::close(fd);
    EXPECT_EQ(moved, 1);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(noticeTitle(), ExportCommands::savedTitle);
    EXPECT_TRUE(saveFailures().isEmpty());
    EXPECT_EQ(app.folderQuestions, 0);
    EXPECT_EQ(commands.saveAttempts(), 0);
    EXPECT_EQ(Settings::shared().defaultFolderURL(), QUrl::fromLocalFile(dir.path()));
}

// A retry needs the document, and this one is destroyed while its save is running. So the first
// failure is final and shown at once, although the save was quiet.
TEST_F(Commands, ASaveFailingAfterItsDocumentClosedIsToldAtOnce) {
    app.folderThisRun = unmakeableFolder();
    Settings::shared().setDefaultFolderURL(std::nullopt);
    auto other = std::make_unique<Document>();
    ASSERT_TRUE(other->reset(screenshot(), false));
    commands.saveImage(*other, true, true);
    // Destroys the document; the reset a few lines up was the document's own, which loads the
    // screenshot.
    other.reset(); // the window's document goes while the worker writes
    ASSERT_TRUE(spinUntil([&] { return flashes == 1; }));
    ASSERT_TRUE(WaitFor::backgroundWorkDone());
    EXPECT_EQ(flashes, 1); // no second attempt
    EXPECT_EQ(saveFailures(), QStringList({"Can't save file, attempt 0"}));
    EXPECT_EQ(commands.saveAttempts(), 0);
    EXPECT_EQ(noticeTitle(), "Can't save file");
}

// Instead of writing into the default folder, the save opens a panel preset to the file's own
// folder and name. The JPEG filter is picked although the extension is in capitals.
TEST_F(Commands, AScreenshotOpenedFromAFileGoesToSaveAs) {
    doc.openedURL = dir.filePath("photo.JPG");
    QString folder, name, filter;
    app.answerPanel = [&](QFileDialog& panel) -> std::optional<QString> {
        // Read inside the callback because the host deletes the panel once it has been answered.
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
    // The folder "gone" was never created, so opening the file for writing fails.
    app.answerPanel = [&](QFileDialog&) -> std::optional<QString> { return dir.filePath("gone/x.png"); };
    commands.saveImageAs(doc, std::nullopt, "x.png");
    // The emptiness check comes first because last() may not be called on an empty list.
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

// The editor hides during the call, but the copy is reported only later, so the event list must
// still be empty right after it.
TEST_F(Commands, ACopyThatHidesReportsAndFlashesWhenTheClipboardHasIt) {
    commands.copyImage(doc, false, false);
    EXPECT_EQ(app.hides, 1);
    EXPECT_EQ(app.hints, 1);
    EXPECT_TRUE(events("copyImage").isEmpty());
    ASSERT_TRUE(spinUntil([&] { return flashes == 1; }));
    EXPECT_EQ(events("copyImage").size(), 1);
}

TEST_F(Commands, NothingHappensWithoutAScreenshot) {
    // Known text on the clipboard shows that a copy without an image does not clear or replace it.
    QGuiApplication::clipboard()->setText("the user's text");
    Document empty;
    testing::internal::CaptureStdout();
    commands.copyImage(empty, false, true);
    commands.saveImage(empty, false, true);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("NOTE: No image to copy"), std::string::npos);
    EXPECT_NE(out.find("NOTE: No image to save"), std::string::npos);
    EXPECT_TRUE(events("copyImage").isEmpty());
    EXPECT_TRUE(events("saveImage").isEmpty());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "the user's text");
}

// The name is cleaned and shortened before writing. Had the raw template reached the file system,
// the save would fail and ask for another folder, where the same name would fail again.
TEST_F(Commands, ATemplateWithALineBreakOrTooLongForAFileNameStillSavesWithoutAskingForAFolder) {
    Settings::shared().setDefaultFolderURL(QUrl::fromLocalFile(dir.path()));
    const QString before = Settings::shared().fileNameTemplate();
    struct Case {
        QString templ;
        QString name; // the file's base name
    };
    const QString longWord = QString(300, QChar(0x00E9)); // two bytes each in UTF-8
    // Control characters vanish without a space in their place, giving "Shotof". In the long name
    // "A" takes one byte and each letter two, so 601 bytes are cut to whole letters: a limit of
    // 200, say, would leave 199 / 2 = 99 of them.
    const Case cases[] = {
        {"Shot\nof %Y\r\t", "Shotof " + QString::number(QDate::currentDate().year())},
        {"A" + longWord, "A" + longWord.left((Exporter::maxNameBytes - 1) / 2)},
    };
    int saved = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.templ.left(20).toStdString());
        Settings::shared().setString(c.templ, "fileNameTemplate");
        // Saving stores the name it made in the metadata. Dropping it makes the next name come
        // from this case's template.
        doc.metadata.remove("autoName");
        commands.saveImage(doc, false, true);
        ASSERT_TRUE(spinUntil([&] { return flashes == saved + 1; }));
        ++saved;
        EXPECT_EQ(app.folderQuestions, 0) << "another folder cannot help";
        EXPECT_TRUE(saveFailures().isEmpty()) << saveFailures().join(", ").toStdString();
        EXPECT_TRUE(QFile::exists(dir.filePath(c.name + ".png")))
            << QDir(dir.path()).entryList(QDir::Files).join(" | ").toStdString();
    }
    Settings::shared().setString(before, "fileNameTemplate");
}
