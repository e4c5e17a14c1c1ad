// Save As into the library's folder, through the File menu and the real Save panel: a new file joins the
// library, and a file saved again over an indexed one is analysed again in full.
#include "app/AppLogic.h"
#include "app/AppMenu.h"
#include "app/CaptureCommands.h"
#include "app/HubParts.h"

#include "HubFixture.h"

#include "core/Settings.h"
#include "library/ScreenLib.h"
#include "support/DrawnImages.h"
#include "support/SpinUntil.h"
#include "support/WaitFor.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

using hubtest::HubTest;

// Drives the real dialog from inside its own modal loop and then reads the library's record to see
// what the analysis made of the saved file.
class LibrarySaveAs : public HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        Settings::shared().setLibEnabled(true);
        Settings::shared().setDefaultFolder(dir.path());
        Settings::shared().setDefaultFolderURL(QUrl::fromLocalFile(dir.path()));
        // The library stays owned by the hub's parts; the fixture only keeps its address. Loading
        // goes on in the background, so the wait comes before any test saves into the folder.
        lib = &app->parts().openLibrary(dir.path());
        ASSERT_TRUE(WaitFor::condition([&] { return lib->loaded(); }, "the library to load"));
        // The menus belong to the fixture, which deletes them in TearDown. saveAs points to an
        // action found in them and is not to be used after that.
        menus = app->menu().buildMenus();
        for (QMenu* m : menus)
            for (QAction* a : m->actions())
                if (a->objectName() == "menuSaveAs:") saveAs = a;
        ASSERT_TRUE(saveAs);
    }
    void TearDown() override {
        qDeleteAll(menus);
        ASSERT_TRUE(WaitFor::backgroundWorkDone());
        HubTest::TearDown();
    }
    // File ▸ Save As…, the name typed into the panel and Save pressed; Yes when it asks to replace.
    void saveAsFromTheMenu(const QImage& shot, const QString& name) {
        ASSERT_TRUE(app->capture().loadImage(shot, false));
        QTimer answer;
        answer.setInterval(20);
        // Triggering Save As may not return until the panel closes, so the answers come from a
        // timer that ticks inside the panel's loop. Each tick looks at the topmost modal window:
        // first the file panel, then, if the name exists, the question whether to replace it.
        QObject::connect(&answer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* question = qobject_cast<QMessageBox*>(modal)) {
                if (QAbstractButton* yes = question->button(QMessageBox::Yes)) yes->click();
            } else if (auto* panel = qobject_cast<QFileDialog*>(modal)) {
                if (auto* edit = panel->findChild<QLineEdit*>("fileNameEdit")) {
                    edit->setText(dir.filePath(name));
                    // Queued so that this handler returns first. Accepting can raise the replace
                    // question, which is answered by a later tick of the same timer.
                    QMetaObject::invokeMethod(panel, "accept", Qt::QueuedConnection);
                }
            }
        });
        answer.start();
        saveAs->trigger();
        ASSERT_TRUE(WaitFor::condition(
            [&] { return !QApplication::activeModalWidget() && QFileInfo::exists(dir.filePath(name)); },
            "the Save panel to write " + name, 10000));
    }
    // Empty for a missing record as well as a missing key, so the tests can poll it until the
    // analysis is done. The content is read under the records' lock because background work may be
    // writing it.
    QString valueOf(const QString& name, const QString& key) {
        const GrabPtr rec = lib->record(name);
        if (!rec) return QString();
        const auto lock = lib->lockRecords();
        return rec->content.value(key);
    }

    QTemporaryDir dir;
    ScreenLib* lib = nullptr;
    QList<QMenu*> menus;
    QAction* saveAs = nullptr;
};

} // namespace

// Both saves use one name with different text, so "domains" must go from "example.com" to
// "docs.example.org". A record merely kept from the first save would leave the second wait to time
// out.
TEST_F(LibrarySaveAs, ANewFileJoinsTheLibraryAndOneSavedAgainIsAnalysedAgain) {
    saveAsFromTheMenu(textLine("Visit example.com"), "Notes.png");
    ASSERT_TRUE(WaitFor::condition([&] { return valueOf("Notes.png", "domains") == "example.com"; },
                                   "the new file's record", 30000));

    saveAsFromTheMenu(textLine("Read docs.example.org"), "Notes.png");
    ASSERT_TRUE(WaitFor::condition([&] { return valueOf("Notes.png", "domains") == "docs.example.org"; },
                                   "the record analysed again", 30000));
    // The text is checked besides the domain to show that the whole analysis ran again;
    // simplified() evens out line breaks and extra spaces from the recognition.
    EXPECT_EQ(valueOf("Notes.png", "ocr").simplified(), "Read docs.example.org");
}
