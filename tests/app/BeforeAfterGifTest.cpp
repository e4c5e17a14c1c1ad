// The G key on a placed image in the hub's editor window: the hub writes the Before/After GIF into the
// default folder (two frames, the overlay first; the first time with an explanation), or alerts when the
// image lies beside the screenshot; a full folder is named in the notice and the chooser, and is kept.
#include "HubFixture.h"

#include "app/CaptureCommands.h"
#include "core/Reporter.h"
#include "document/ObjImage.h"
#include "ui/AlertBox.h"

#include "export/ExportCommands.h"
#include "export/GifWriter.h"
#include "ui/NotificationView.h"

#include "support/FullDisk.h"
#include "support/SpinUntil.h"

#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gif_lib.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

QImage solid(int w, int h, QColor c) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(c);
    return img;
}

class BeforeAfterGif : public hubtest::HubTest {
protected:
    // The user's folder and the "everCreatedGIF" flag are kept for TearDown. Removing the flag
    // makes each test start as if no GIF had ever been made, so a test that doesn't want the
    // explanation has to set it itself. The window must be exposed before a test sends it keys.
    void SetUp() override {
        HubTest::SetUp();
        folder_ = Settings::shared().defaultFolderURL();
        ever_ = Settings::shared().storage().object("everCreatedGIF");
        Settings::shared().storage().removeObject("everCreatedGIF");
        Settings::shared().setDefaultFolderURL(QUrl::fromLocalFile(dir.path()));
        ASSERT_TRUE(app->capture().loadImage(solid(300, 200, QColor(20, 40, 220)), false));
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        QApplication::processEvents();
    }
    // An invalid variant means the flag was absent before the test, so it is removed again and no
    // empty value is stored in its place.
    void TearDown() override {
        Settings::shared().setDefaultFolderURL(folder_);
        if (ever_.isValid())
            Settings::shared().storage().setObject(ever_, "everCreatedGIF");
        else
            Settings::shared().storage().removeObject("everCreatedGIF");
        HubTest::TearDown();
    }
    // The events go straight to the window and are handled before sendEvent returns, so the key
    // does not depend on which window has the keyboard focus. A modal box opened by the key press
    // would hold this call until something closes it.
    void pressG() {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_G, Qt::NoModifier, "g");
        QApplication::sendEvent(window, &down);
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_G, Qt::NoModifier, "g");
        QApplication::sendEvent(window, &up);
    }
    QStringList gifs() const { return QDir(dir.path()).entryList({"*.gif"}, QDir::Files); }
    QTemporaryDir dir;
    std::optional<QUrl> folder_;
    QVariant ever_;
};

} // namespace

TEST_F(BeforeAfterGif, GWritesTheTwoFramesIntoTheDefaultFolderOrAlertsWithoutOverlap) {
    app->capture().insertCaptureObject(solid(100, 50, QColor(240, 200, 10)));
    ObjectHandlers& h = appl->document().objects;
    ASSERT_EQ(h.objects.size(), 1u);
    auto* image = dynamic_cast<ObjImage*>(h.objects[0].get());
    ASSERT_NE(image, nullptr);
    // Answers every alert box, inside its own modal loop, and notes its title.
    QStringList titles;
    // The timer has to run before G is pressed: a modal box blocks the test's own code, but its
    // loop still fires timers, and that is how the box gets its click.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&titles] {
        auto* box = qobject_cast<AlertBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        titles << box->titleLabel()->text();
        box->button(0)->click();
    });
    poll.start();
    // The screenshot is 300 wide and the image spans x 250 to 350, so they share x 250 to 300 and
    // the full height of 50. The GIF covers just this 50 × 50 part.
    image->rect = Rect(250, 50, 100, 50); // half over the right edge
    h.select(0);
    pressG();
    // The frames are encoded on a worker.
    ASSERT_TRUE(spinUntil([&] { return gifs().size() == 1; }, 5000));
    const QStringList written = gifs();
    ASSERT_EQ(written.size(), 1);
    int error = 0;
    GifFileType* gif = DGifOpenFileName(QFile::encodeName(dir.filePath(written[0])).constData(), &error);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    EXPECT_EQ(gif->ImageCount, 2);
    EXPECT_EQ(gif->SWidth, 50);
    EXPECT_EQ(gif->SHeight, 50);
    // A GIF pixel is an index, so the first one is looked up in the colour map that belongs to its
    // own frame.
    const GifColorType first =
        gif->SavedImages[0].ImageDesc.ColorMap->Colors[gif->SavedImages[0].RasterBits[0]];
    EXPECT_EQ(QColor(first.Red, first.Green, first.Blue), QColor(240, 200, 10)) << "the overlay comes first";
    DGifCloseFile(gif, &error);

    // The spy starts after the first GIF, so it counts only alerts from the second key press.
    QSignalSpy alerts(&Reporter::shared(), &Reporter::alertRequested);
    // At x 400 the image starts beyond the screenshot's right edge at 300, so nothing overlaps.
    image->rect = Rect(400, 50, 100, 50);
    pressG();
    // No file is expected, so there is no condition to wait for; a fixed pause gives a wrongly
    // started GIF time to appear.
    spinFor(100);
    EXPECT_EQ(gifs().size(), 1);
    ASSERT_EQ(alerts.count(), 1);
    EXPECT_EQ(alerts.at(0).at(0).toString(), "The images should overlap");
    // The first GIF ever explained itself once, in an alert box.
    ASSERT_TRUE(spinUntil([&] { return !titles.isEmpty(); }, 5000));
    // Comparing the whole list also shows that the timer answered no other alert box.
    EXPECT_EQ(titles, QStringList({"\"Before/After\" Gif generation"}));
    EXPECT_TRUE(Settings::shared().storage().boolForKey("everCreatedGIF"));
}

TEST_F(BeforeAfterGif, AFullFolderSaysWhyInTheChooserAndAfterCancelAndIsKept) {
    FullDisk disk;
    // Without a mounted test disk the folder can't be made full, so the test is skipped with the
    // reason.
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    ASSERT_TRUE(disk.fill());
    // With the flag set no explanation is due. The timer below only closes file dialogs, so an
    // alert box would stay open and block the test.
    Settings::shared().storage().setBool(true, "everCreatedGIF");
    Settings::shared().setDefaultFolderURL(QUrl::fromLocalFile(disk.path()));
    app->capture().insertCaptureObject(solid(100, 50, QColor(240, 200, 10)));
    ObjectHandlers& h = appl->document().objects;
    ASSERT_EQ(h.objects.size(), 1u);
    h.objects[0]->rect = Rect(50, 50, 100, 50);
    h.select(0);
    // The user reads the chooser's title and cancels it (the chooser runs its own loop).
    QString chooserTitle, noticeBehind;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!panel || !panel->isVisible()) return;
        chooserTitle = panel->windowTitle();
        // The notice is read while the chooser is still open, before reject(), because the cancel
        // brings up a notice of its own. There may be no notice view yet, hence the check.
        if (Notifier::shared().view()) noticeBehind = Notifier::shared().view()->message()->text();
        panel->reject();
    });
    poll.start();
    pressG();
    ASSERT_TRUE(spinUntil([&] { return !chooserTitle.isEmpty(); }, 5000)) << "no folder chooser";
    // The expected reason comes from the system's own text for ENOSPC, so the comparison holds in
    // whatever language the C library reports it.
    const QString full = QString::fromLocal8Bit(std::strerror(ENOSPC));
    EXPECT_TRUE(chooserTitle.contains(full)) << chooserTitle.toStdString();
    EXPECT_TRUE(noticeBehind.contains(full)) << noticeBehind.toStdString();
    // The cancel is told, and the folder stays the user's choice for when it has room again.
    ASSERT_TRUE(spinUntil(
        [] {
            return Notifier::shared().view() && Notifier::shared().state() != "hidden" &&
                   Notifier::shared().view()->header()->text() == GifWriter::notSavedTitle;
        },
        5000));
    EXPECT_TRUE(Notifier::shared().view()->message()->text().contains(full));
    EXPECT_EQ(Settings::shared().defaultFolderURL(), QUrl::fromLocalFile(disk.path()));
    // The failed write must not leave a partial GIF behind either.
    EXPECT_TRUE(QDir(disk.path()).entryList({"*.gif"}, QDir::Files).isEmpty());
}

TEST_F(BeforeAfterGif, TheGifGetsTheModeOfAScreenshotSavedBesideIt) {
    Settings::shared().storage().setBool(true, "everCreatedGIF");
    app->capture().insertCaptureObject(solid(100, 50, QColor(240, 200, 10)));
    ObjectHandlers& h = appl->document().objects;
    // The image lies wholly inside the 300 × 200 screenshot, so G has an overlap to write.
    h.objects[0]->rect = Rect(50, 50, 100, 50);
    h.select(0);
    pressG();
    ASSERT_TRUE(spinUntil([&] { return gifs().size() == 1; }, 5000));
    appl->exportCommands().saveImage(appl->document(), true, true);
    const QDir folder(dir.path());
    ASSERT_TRUE(spinUntil([&] { return !folder.entryList({"*.png"}, QDir::Files).isEmpty(); }, 5000));
    struct stat gif {
    }, png{};
    ASSERT_EQ(::stat(QFile::encodeName(folder.filePath(gifs().first())).constData(), &gif), 0);
    ASSERT_EQ(
        ::stat(QFile::encodeName(folder.filePath(folder.entryList({"*.png"}).first())).constData(), &png), 0);
    // The mask drops the file type and keeps the permission bits with setuid, setgid and sticky:
    // 0100644 becomes 0644. Comparing with the PNG instead of a fixed number keeps the test
    // independent of the umask it runs under.
    EXPECT_EQ(gif.st_mode & 07777, png.st_mode & 07777);
}
