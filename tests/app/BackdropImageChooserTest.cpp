// The image grid's import button: it opens the "Open Image" dialog without a loop of its own, and the file
// chosen there becomes the backdrop and a saved swatch.
#include "app/AppLogic.h"
#include "app/CaptureCommands.h"

#include "HubFixture.h"

#include "document/Document.h"
#include "editor/BackdropImages.h"
#include "editor/BackdropViewController.h"
#include "editor/ViewController.h"
#include "support/SpinUntil.h"

#include <QApplication>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class BackdropImageChooser : public hubtest::HubTest {
protected:
    // The data folder variable is switched before the base SetUp, so whatever the base fixture
    // starts already sees the temporary folder. TearDown goes the other way round: the base is
    // taken down first, then the old value returns.
    void SetUp() override {
        ASSERT_TRUE(data.isValid());
        oldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        HubTest::SetUp();
    }
    void TearDown() override {
        HubTest::TearDown();
        qputenv("XDG_DATA_HOME", oldData);
    }
    QTemporaryDir data, files;
    QByteArray oldData;
};

// Returns the first file dialog on screen, or null when none is up. It looks through the top-level
// widgets without running the event loop, so it finds only what is visible at the moment of the
// call.
QFileDialog* shownFileDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
}

TEST_F(BackdropImageChooser, TheChosenFileBecomesTheBackdropAndASwatch) {
    QImage shot(300, 200, QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::gray);
    ASSERT_TRUE(app->capture().loadImage(shot, false));
    appl->activate(true);
    ASSERT_TRUE(spinUntil([&] { return window->isVisible(); }));
    ASSERT_EQ(doc().backdrop.switchOn("test"), Backdrop::SwitchOn::SwitchedOn);
    BackdropViewController* panel = window->viewController->backdropViewController;
    ASSERT_TRUE(spinUntil([&] { return panel->images->moreButton() && !panel->images->busy(); }))
        << "the image grid never got its import button";

    const QString file = files.filePath("chosen.png");
    QImage picture(300, 100, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(200, 120, 20));
    ASSERT_TRUE(picture.save(file));
    // mouseClick delivers press and release before it returns. A dialog with its own loop would
    // hold the test here, so the dialog is looked up right away, with no waiting.
    QTest::mouseClick(panel->images->moreButton(), Qt::LeftButton);
    QFileDialog* dialog = shownFileDialog();
    ASSERT_NE(dialog, nullptr) << "no dialog up after the click returned";
    EXPECT_EQ(dialog->windowTitle(), "Open Image");
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    // A second click brings the same dialog forward.
    QTest::mouseClick(panel->images->moreButton(), Qt::LeftButton);
    QList<QFileDialog*> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) shown << d;
    EXPECT_EQ(shown.size(), 1);

    dialog->selectFile(file);
    // accept() is protected in QFileDialog but public in QDialog; the cast makes the call compile,
    // and virtual dispatch still runs the file dialog's version.
    static_cast<QDialog*>(dialog)->accept();
    ASSERT_TRUE(
        spinUntil([&] { return doc().backdrop.c.name == "custom-image" && !panel->images->busy(); }, 10000))
        << "the chosen file was not taken";
    const QString full = doc().backdrop.c.filepath;
    // The picked file lies in the other temporary folder, so a path under the data folder shows
    // that the backdrop refers to a stored copy.
    EXPECT_TRUE(full.startsWith(data.path() + "/")) << full.toStdString();
    EXPECT_EQ(QImage(full).size(), QSize(300, 100));
    // The small file keeps the proportions: 300 × 100 scaled by 0.76 is 228 × 76.
    EXPECT_EQ(QImage(QString(full).replace("backdrop-fs-", "backdrop-th-")).size(), QSize(228, 76));
    EXPECT_EQ(panel->imageLib, QStringList({"wallpaper", full}));
    ASSERT_TRUE(doc().backdrop.background.backdropImage);
    EXPECT_EQ(doc().backdrop.background.backdropImage->pixelColor(10, 10), QColor(200, 120, 20));
    const QList<QVariantMap> loaded = events("backdrop:loadImage");
    // Two clicks but one choice: a single load event is expected.
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded.first().value("method"), "dialog");
}

} // namespace
