/*
 * Saves a document under a name the user picks and checks the name, the bytes and the events that
 * result. The fixture loads and annotates one screenshot. From there a test either hands a path
 * straight to the exporter or goes through the commands object, whose Save panel is a real modal
 * dialog driven by a timer or is answered by a hook on the host. Saving ends asynchronously, so a
 * test waits for the callback, the expected file or the end of background work before it looks at
 * the folder.
 */
#include "ExportFixture.h"

#include "export/ExportCommands.h"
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

// A file that can't be opened gives an empty array, which matches neither image signature, so the
// checks on it fail with the case that caused them.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The order of the members matters: commands is built from app, so app has to be declared before
// it and is destroyed after it.
class SaveAs : public Canvas {
protected:
    void SetUp() override {
        Canvas::SetUp();
        load(screenshot());
        annotate();
    }
    // Makes the asynchronous save look synchronous. The callback writes to locals of this call, so
    // the method spins the event loop until the callback has run and only then returns the result.
    SaveResult write(const QString& path) {
        SaveResult saved;
        bool done = false;
        Exporter::saveToFileAs(doc, path, true, [&](SaveResult r) {
            saved = r;
            done = true;
        });
        EXPECT_TRUE(spinUntil([&] { return done; }));
        return saved;
    }
    // Runs f on the modal panel once it is up; closes whatever modal window is left if that never happens.
    void whenPanelShows(std::function<void(QFileDialog*)> f) {
        // With no delay the timer fires on the next turn of the event loop. It can therefore be
        // armed before saveImageAs is called and still find the panel up. The cast gives null when
        // no file dialog is the active modal window, so f has to check its argument.
        QTimer::singleShot(0, &alive,
                           [f] { f(qobject_cast<QFileDialog*>(QApplication::activeModalWidget())); });
        QTimer::singleShot(10000, &alive, [] {
            if (QWidget* w = QApplication::activeModalWidget()) w->close();
        });
    }
    QObject alive; // the timers above end with the test
    QTemporaryDir dir;
    TestHost app; // the real panel: no answer set
    ExportCommands commands{app};
};

} // namespace

TEST_F(SaveAs, PanelOffersPngAndJpegAndTheNameFollowsTheType) {
    // The real panel, run modally and driven as a user would.
    whenPanelShows([&](QFileDialog* panel) {
        // A failed assertion here leaves only the lambda, not the test, which then runs on to its
        // own wait for the file.
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->windowTitle(), "Save As");
        EXPECT_EQ(panel->labelText(QFileDialog::Accept), "Save");
        EXPECT_EQ(panel->nameFilters(), QStringList({Exporter::pngFilter, Exporter::jpegFilter}));
        EXPECT_EQ(panel->selectedNameFilter(), Exporter::pngFilter);
        // These are the object names Qt gives the fields of its own widget-based file dialog; a
        // native dialog would have no such children.
        auto* edit = panel->findChild<QLineEdit*>("fileNameEdit");
        auto* types = panel->findChild<QComboBox*>("fileTypeCombo");
        if (!edit || !types) {
            ADD_FAILURE() << "the panel has no name field or type pop-up";
            // The panel must not stay open after a failure, or a modal window would remain up for
            // the rest of the test.
            panel->close();
            return;
        }
        EXPECT_EQ(edit->text(), "SCR-1.png");
        types->setCurrentIndex(1);
        // QComboBox emits activated only when a user picks an entry, not for setCurrentIndex, so
        // the signal is sent by hand for the dialog to react to the new type.
        Q_EMIT types->activated(1);
        EXPECT_EQ(edit->text(), "SCR-1.jpeg");
        // QFileDialog declares accept() protected, so it is called by name through the
        // meta-object.
        QMetaObject::invokeMethod(panel, "accept");
    });
    commands.saveImageAs(doc, dir.path(), "SCR-1.png");
    const QString chosen = dir.filePath("SCR-1.jpeg");
    ASSERT_TRUE(spinUntil([&] { return QFileInfo::exists(chosen); }));
    // FF D8 are the two bytes that open a JPEG, so the type chosen decided the encoding and not
    // just the name.
    EXPECT_TRUE(readFile(chosen).startsWith("\xFF\xD8"));
    EXPECT_EQ(app.hides, 1);

    bool cancelled = false;
    whenPanelShows([&](QFileDialog* panel) {
        if (panel) panel->close();
        // Set even when no panel was found, so that the wait below ends either way.
        cancelled = true;
    });
    commands.saveImageAs(doc, dir.path(), "x.png"); // cancelled
    ASSERT_TRUE(WaitFor::condition([&] { return cancelled; }, "the Save panel to be cancelled"));
    // A save started by mistake would run in the background; waiting for it to end makes the
    // unchanged folder below mean something.
    ASSERT_TRUE(WaitFor::backgroundWorkDone());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"SCR-1.jpeg"});
    // Both counts still stand at the one from the first save: cancelling neither hides the app
    // again nor records an event.
    EXPECT_EQ(app.hides, 1);
    EXPECT_EQ(events("saveImageAs").size(), 1);
}

TEST_F(SaveAs, AJpegNameOpensWithJpegChosenInItsFolder) {
    QString filter, folder, name;
    // The hook reads the panel as it was prepared and returns no path, which counts as a cancel.
    // The values are checked right after the call without spinning, so the hook has to run inside
    // saveImageAs.
    app.answerPanel = [&](QFileDialog& panel) -> std::optional<QString> {
        filter = panel.selectedNameFilter();
        folder = panel.directory().absolutePath();
        name = panel.findChild<QLineEdit*>("fileNameEdit")->text();
        return std::nullopt;
    };
    commands.saveImageAs(doc, dir.path(), "photo.JPG");
    EXPECT_EQ(filter, Exporter::jpegFilter);
    EXPECT_EQ(folder, QDir(dir.path()).absolutePath());
    EXPECT_EQ(name, "photo.JPG"); // the user's name stays as it is
}

TEST_F(SaveAs, TheExtensionPicksTheEncodingWhateverItsCase) {
    // The reference for the PNG cases, which must reproduce it pixel for pixel. JPEG is lossy, so
    // there only the signature is compared.
    const QImage compiled = *Exporter::compileImage(doc, false);
    struct Case {
        const char* name;
        bool png;
    };
    for (const Case c : {Case{"a.png", true}, Case{"b.PNG", true}, Case{"c.jpeg", false}, Case{"d.JPG", false}}) {
        const SaveResult saved = write(dir.filePath(c.name));
        ASSERT_TRUE(saved) << c.name;
        EXPECT_EQ(*saved.path, dir.filePath(c.name)); // the user's name, untouched
        const QByteArray bytes = readFile(*saved.path);
        // Exactly one of the two signatures is expected in each case, so a file of neither kind
        // fails as well.
        EXPECT_EQ(bytes.startsWith("\x89PNG"), c.png) << c.name;
        EXPECT_EQ(bytes.startsWith("\xFF\xD8"), !c.png) << c.name;
        if (c.png) {
            EXPECT_TRUE(samePixels(decode(bytes), compiled)) << c.name;
        }
        EXPECT_TRUE(Xattr::get(*saved.path, Exporter::screenCaptureAttribute)) << c.name;
    }
}

TEST_F(SaveAs, ReplacesAChosenExistingFile) {
    const QString path = dir.filePath("keep.png");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
    f.close();
    EXPECT_EQ(write(path).path, path);
    EXPECT_TRUE(readFile(path).startsWith("\x89PNG"));
    // Hidden files are counted too: a single entry means that the old file was replaced and no
    // temporary file was left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// A folder picked in the panel is not made again when it has vanished, unlike the save folder,
// which saveImgToFolder recreates with its parents.
TEST_F(SaveAs, AFolderGoneBetweenChoiceAndSaveIsAFailure) {
    const QString folder = dir.filePath("gone");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/x.png";
    ASSERT_TRUE(QDir(folder).removeRecursively());
    const SaveResult saved = write(path);
    EXPECT_FALSE(saved);
    EXPECT_EQ(saved.error, "No such file or directory");
    ASSERT_FALSE(events("oops").isEmpty());
    // The logged message is the system's reason with "Save error " in front, while the result
    // carries the reason alone.
    EXPECT_EQ(events("oops").last().value("message").toString(), "Save error No such file or directory");
    EXPECT_FALSE(QFileInfo::exists(path));
}

// The extension is appended, never swapped: shot.webp with the PNG type becomes shot.webp.png. A
// name that already ends in .JPG is left alone even when PNG is selected, and it is then encoded
// as JPEG, because the extension decides.
TEST_F(SaveAs, ANameOfAnotherTypeGetsTheExtensionOfTheTypeChosen) {
    struct Case {
        const char* typed;
        const QString& filter;
        const char* written;
        bool png;
    };
    const Case cases[] = {
        {"shot.webp", Exporter::pngFilter, "shot.webp.png", true},
        {"shot.webp", Exporter::jpegFilter, "shot.webp.jpeg", false},
        {"notes.txt", Exporter::jpegFilter, "notes.txt.jpeg", false},
        {"plain", Exporter::pngFilter, "plain.png", true},
        {"photo.JPG", Exporter::pngFilter, "photo.JPG", false}, // a type's own extension stays as typed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        app.answerPanel = [&](QFileDialog& panel) -> std::optional<QString> {
            panel.selectNameFilter(c.filter);
            return dir.filePath(c.typed);
        };
        const QString written = dir.filePath(c.written);
        commands.saveImageAs(doc, dir.path(), "SCR.png");
        ASSERT_TRUE(spinUntil([&] { return QFileInfo::exists(written); }));
        const QByteArray bytes = readFile(written);
        EXPECT_EQ(bytes.startsWith("\x89PNG"), c.png);
        EXPECT_EQ(bytes.startsWith("\xFF\xD8"), !c.png);
        // The event records the suffix as written, so photo.JPG is expected to log "JPG" in
        // capitals.
        EXPECT_EQ(events("saveImageAs").last().value("format").toString(), QFileInfo(written).suffix());
        // Each case clears its own file, so anything found in the folder after the loop, hidden
        // files included, is a left-over.
        ASSERT_TRUE(QFile::remove(written));
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// The panel can ask about replacing only the name it returns, here shot.webp. The extended name
// shot.webp.png was never confirmed, so when it is taken the save has to move on to a free one.
TEST_F(SaveAs, AnExtendedNameNeverReplacesAFileThePanelDidNotAskAbout) {
    const QString taken = dir.filePath("shot.webp.png");
    QFile f(taken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("mine");
    f.close();
    app.answerPanel = [&](QFileDialog& panel) -> std::optional<QString> {
        panel.selectNameFilter(Exporter::pngFilter);
        return dir.filePath("shot.webp");
    };
    commands.saveImageAs(doc, dir.path(), "SCR.png");
    // The number goes in front of the extension that was added, after the whole typed name:
    // shot.webp gives shot.webp-2.png.
    const QString next = dir.filePath("shot.webp-2.png");
    ASSERT_TRUE(spinUntil([&] { return QFileInfo::exists(next); }));
    EXPECT_EQ(readFile(taken), "mine");
    EXPECT_TRUE(readFile(next).startsWith("\x89PNG"));
    EXPECT_TRUE(spinUntil([&] { return noticeMessage() == next; })); // the file offered is the one written
}

TEST_F(SaveAs, ANameTypedInThePanelGetsTheChosenTypesExtension) {
    whenPanelShows([&](QFileDialog* panel) {
        ASSERT_TRUE(panel);
        auto* edit = panel->findChild<QLineEdit*>("fileNameEdit");
        auto* types = panel->findChild<QComboBox*>("fileTypeCombo");
        if (!edit || !types) {
            ADD_FAILURE() << "the panel has no name field or type pop-up";
            panel->close();
            return;
        }
        types->setCurrentIndex(1);
        Q_EMIT types->activated(1);
        // Typed after the type is picked, because changing the type rewrites the extension in the
        // name field.
        edit->setText("shot.webp");
        QMetaObject::invokeMethod(panel, "accept");
    });
    commands.saveImageAs(doc, dir.path(), "SCR-1.png");
    const QString written = dir.filePath("shot.webp.jpeg");
    ASSERT_TRUE(spinUntil([&] { return QFileInfo::exists(written); }));
    EXPECT_TRUE(readFile(written).startsWith("\xFF\xD8"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"shot.webp.jpeg"});
}

TEST_F(SaveAs, ThePanelLeavesTheEventLoopRunningAndGoesUnansweredWithItsOwner) {
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start();
    // Counts the visible file dialogs among all top-level windows, so a second panel would show up
    // even if it were not the active one.
    const auto panels = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QFileDialog*>(w) && w->isVisible()) ++n;
        return n;
    };
    // A commands object apart from the fixture's, so that it can be destroyed while its panel is
    // still open.
    auto owner = std::make_unique<ExportCommands>(app);
    owner->saveImageAs(doc, dir.path(), "SCR-1.png");
    // The call has returned with the panel up, and the timer runs on.
    QPointer<QFileDialog> panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_TRUE(panel && panel->isVisible()) << "no Save panel up after the call returned";
    // Five more ticks are counted from here, so those from before the panel opened don't help the
    // check pass.
    const int before = ticks;
    ASSERT_TRUE(spinUntil([&] { return ticks >= before + 5; }))
        << "the event loop stood still under the panel";
    // Asked again while it is open: the same panel, not a second one.
    owner->saveImageAs(doc, dir.path(), "SCR-2.png");
    EXPECT_EQ(panels(), 1);
    EXPECT_EQ(QApplication::activeModalWidget(), panel.data());

    // Destroying the owner has to take the panel down at once: the count that follows is made
    // without spinning the event loop.
    owner.reset();
    EXPECT_EQ(panels(), 0) << "the panel outlived the commands it answers";
    ASSERT_TRUE(WaitFor::backgroundWorkDone());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(app.hides, 0);
    EXPECT_TRUE(events("saveImageAs").isEmpty());
}
