// The user's own backdrop pictures in the editor window, against a temporary data folder with real files:
// an import keeps a full-size and a thumbnail JPEG and shows the picture; the six newest pairs stay, even
// when they come within one second; a swatch click shows its picture; "Forget" deletes both files; a file
// without its partner is not listed.
#include "editor/EditorWindowFixture.h"

#include "editor/BackdropImages.h"
#include "editor/BackdropViewController.h"
#include "platform/ImageIO.h"
#include "support/SpinUntil.h"
#include "ui/CtrlRadioImage.h"
#include "ui/CtrlWrappedStack.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>

namespace {

// Runs an editor window whose backdrop pictures live under a temporary data home. Scans and
// imports finish in the background, so a test waits with waitForPanelScan or settle before it
// looks at the list, the swatches or the files. panel and images belong to the current window:
// after replacing win, call waitForPanelScan again to get the new ones.
class BackdropImagesTest : public EditorWindowTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(data.isValid());
        oldData = qgetenv("XDG_DATA_HOME");
        // Set before the base class sets up, so that whatever it creates already uses the
        // temporary folder.
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        EditorWindowTest::SetUp();
        load();
        ASSERT_EQ(doc.backdrop.switchOn("test"), Backdrop::SwitchOn::SwitchedOn);
        ASSERT_TRUE(waitForPanelScan());
    }
    void TearDown() override {
        // The variable still points at the temporary folder while the base class cleans up, which
        // keeps late work out of the user's own data.
        EditorWindowTest::TearDown();
        qputenv("XDG_DATA_HOME", oldData);
    }
    // The panel lists the saved pictures by itself once it is made.
    bool waitForPanelScan() {
        panel = win->viewController->backdropViewController;
        images = panel->images;
        // Even with no saved pictures the finished list holds its "wallpaper" entry, so an empty
        // one means the scan has yet to deliver.
        return spinUntil([&] { return !panel->imageLib.isEmpty() && !images->busy(); }, 10000);
    }

    // A picture file of that size in its own folder, coloured by its number.
    QString picture(int w, int h, int n = 0) {
        QImage img(w, h, QImage::Format_RGB32);
        // Successive numbers are 47 degrees of hue apart, 0, 47, 94 and so on, so a picture can be
        // recognised by its colour even after JPEG compression. The black corner covers only the
        // top left third of each side.
        img.fill(QColor::fromHsv((n * 47) % 360, 200, 220));
        QPainter(&img).fillRect(0, 0, w / 3, h / 3, Qt::black);
        const QString path = files.filePath(QString("in-%1.png").arg(n));
        EXPECT_TRUE(img.save(path));
        return path;
    }
    // Both have to be idle: images for the stored files and the list, the background for the
    // picture the backdrop shows.
    bool settle() {
        return spinUntil([&] { return !images->busy() && !doc.backdrop.background.busy(); }, 10000);
    }
    QStringList stored(const QString& prefix) const {
        return QDir(BackdropImages::folder()).entryList({prefix + "*"}, QDir::Files, QDir::Name);
    }
    static QByteArray bytes(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The source pictures have a folder of their own, so they stay apart from the stored pairs.
    QTemporaryDir data, files;
    QByteArray oldData;
    BackdropViewController* panel = nullptr;
    BackdropImages* images = nullptr;
};

TEST_F(BackdropImagesTest, AnImportKeepsBothJpegsAtTheirSizesAndQualitiesAndShowsThePicture) {
    struct Case {
        QSize image, thumb;
    };
    // Each thumbnail is just large enough to cover 114 x 76 pixels: 3000 x 1000 needs the factor
    // 0.076 for its height and becomes 228 x 76, while 600 x 900 needs 0.19 for its width and
    // becomes 114 x 171.
    const Case cases[] = {{{3000, 1000}, {228, 76}}, {{1000, 1000}, {114, 114}}, {{600, 900}, {114, 171}}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image.width());
        const QString file = picture(c.image.width(), c.image.height(), n++);
        const size_t steps = doc.undo.states.size();
        ASSERT_TRUE(panel->loadNewFile(file, "dialog"));
        ASSERT_TRUE(settle()) << "the import never finished";

        const QString full = images->imageLib.last();
        QString thumb = full;
        thumb.replace("backdrop-fs-", "backdrop-th-");
        ASSERT_TRUE(QFile::exists(full) && QFile::exists(thumb)) << full.toStdString();
        EXPECT_EQ(QFileInfo(full).path(), BackdropImages::folder());
        // The files are the picture encoded once at 0.99 and its smooth thumbnail at 0.9.
        const QImage source(file);
        ImageIO::Options o;
        o.format = ImageIO::Format::Jpeg;
        o.quality = 0.99;
        // Whole files are compared because another quality, a second compression or another
        // scaling filter would change the bytes but not the size in pixels. The source is a PNG,
        // which is lossless, so it can be read back as the reference.
        EXPECT_EQ(bytes(full),
                  ImageIO::encodeJpeg(source.convertToFormat(QImage::Format_ARGB32_Premultiplied), o));
        const QImage small = QImage(thumb);
        EXPECT_EQ(small.size(), c.thumb);
        o.quality = 0.9;
        EXPECT_EQ(bytes(thumb),
                  ImageIO::encodeJpeg(source.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                          .scaled(c.thumb, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                                      o));

        // The backdrop shows it as one undo step, and its swatch shows the thumbnail at half size.
        EXPECT_EQ(doc.backdrop.c.filepath, full);
        EXPECT_EQ(doc.backdrop.c.name, "custom-image");
        EXPECT_EQ(doc.backdrop.c.mode, "image");
        ASSERT_TRUE(doc.backdrop.background.backdropImage);
        EXPECT_EQ(doc.backdrop.background.backdropImage->size(), c.image);
        EXPECT_EQ(doc.undo.states.size(), steps + 1);
        const CtrlRadioImage* swatch = images->swatch(int(images->imageLib.size()) - 1);
        ASSERT_NE(swatch, nullptr);
        EXPECT_EQ(swatch->iconSize(), QSize(c.thumb.width() / 2, c.thumb.height() / 2));
    }
    EXPECT_EQ(images->imageLib.first(), "wallpaper");
}

TEST_F(BackdropImagesTest, ASeventhImportWithinTheSameSecondDropsTheOldestPairAndOverwritesNone) {
    QStringList paths;
    // No wait between the imports, so a name made from the time alone could come up twice.
    for (int i = 0; i < 7; ++i)
        ASSERT_TRUE(panel->loadNewFile(picture(90, 60, i), "drop"));
    ASSERT_TRUE(settle()) << "the imports never finished";

    const QStringList full = stored("backdrop-fs-"), thumbs = stored("backdrop-th-");
    ASSERT_EQ(full.size(), 6);
    ASSERT_EQ(thumbs.size(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(QString(full[i]).replace("-fs-", "-th-"), thumbs[i]);
    // Every import made its own pair: the kept six are the last six pictures, in order.
    ASSERT_EQ(images->imageLib.size(), 7);
    EXPECT_EQ(images->imageLib.first(), "wallpaper");
    EXPECT_EQ(images->imageLib.removeDuplicates(), 0);
    // Entry 0 is "wallpaper" and picture 0 was dropped, so entry i must be picture i. The pixel at
    // 80, 50 is outside the black corner, which ends at 30, 20; a tolerance of 4 absorbs JPEG
    // losses.
    for (int i = 1; i <= 6; ++i) {
        const QColor kept = QImage(images->imageLib[i]).pixelColor(80, 50);
        const QColor wanted = QColor::fromHsv((i * 47) % 360, 200, 220);
        EXPECT_NEAR(kept.hue(), wanted.hue(), 4) << "entry " << i;
    }
    // No desktop picture here: six swatches and the "more" button.
    EXPECT_EQ(panel->wsImages->findChildren<CtrlRadioImage*>().size(), 7);
    EXPECT_EQ(panel->wsImages->subviews().size(), 7);
    EXPECT_EQ(panel->wsImages->subviews().last(), images->moreButton());
    EXPECT_NE(images->swatch(6), nullptr);
    EXPECT_EQ(images->swatch(0), nullptr);

    // A new window finds the same pairs.
    win = std::make_unique<MainWindowController>(doc);
    // The old panel went with the old window; this fetches the new pointers before they are used.
    ASSERT_TRUE(waitForPanelScan());
    EXPECT_EQ(panel->imageLib.size(), 7);
    EXPECT_EQ(panel->wsImages->subviews().size(), 7);
}

TEST_F(BackdropImagesTest, ForgetDeletesBothFilesAndKeepsTheBackdrop) {
    ASSERT_TRUE(panel->loadNewFile(picture(90, 60, 1), "drop"));
    ASSERT_TRUE(panel->loadNewFile(picture(90, 60, 2), "drop"));
    ASSERT_TRUE(settle());
    ASSERT_EQ(images->imageLib.size(), 3);
    const QString shown = images->imageLib[2];
    // isVisible is true only when the parents are shown too, so the panel has to be opened first.
    win->viewController->backdropView->show();
    ASSERT_TRUE(panel->groupImage->isVisible()) << "an import leaves the panel on its pictures";
    CtrlRadioImage* swatch = images->swatch(2);
    ASSERT_NE(swatch, nullptr);

    QContextMenuEvent ask(QContextMenuEvent::Mouse, QPoint(5, 5), swatch->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(swatch, &ask);
    QMenu* menu = nullptr;
    // The search is repeated because the menu may appear only after events have run; the lambda
    // also leaves the menu it found in the variable.
    ASSERT_TRUE(spinUntil([&] { return (menu = swatch->findChild<QMenu*>()) && menu->isVisible(); }, 3000))
        << "no context menu";
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), "Forget");
    menu->actions().first()->trigger();
    ASSERT_TRUE(settle());

    EXPECT_FALSE(QFile::exists(shown));
    EXPECT_FALSE(QFile::exists(QString(shown).replace("backdrop-fs-", "backdrop-th-")));
    EXPECT_EQ(images->imageLib.size(), 2);
    EXPECT_FALSE(images->imageLib.contains(shown));
    EXPECT_EQ(images->swatch(2), nullptr);
    EXPECT_NE(images->swatch(1), nullptr);
    // The backdrop keeps what it shows.
    EXPECT_EQ(doc.backdrop.c.filepath, shown);
    EXPECT_TRUE(doc.backdrop.background.backdropImage.has_value());
}

TEST_F(BackdropImagesTest, AClickedSwatchShowsItsPicture) {
    ASSERT_TRUE(panel->loadNewFile(picture(90, 60, 1), "drop"));
    ASSERT_TRUE(panel->loadNewFile(picture(120, 60, 2), "drop"));
    ASSERT_TRUE(settle());
    win->viewController->backdropView->show();
    ASSERT_TRUE(panel->groupImage->isVisible()) << "an import leaves the panel on its pictures";
    // Entry 1 is the older import. The newer one is on show, so the click has to change the
    // backdrop.
    const QString first = images->imageLib[1];
    CtrlRadioImage* swatch = images->swatch(1);
    ASSERT_NE(swatch, nullptr);
    QTest::mouseClick(swatch, Qt::LeftButton);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(swatch->isChecked());
    EXPECT_EQ(doc.backdrop.c.filepath, first);
    EXPECT_EQ(doc.backdrop.c.name, "custom-saved-image");
    ASSERT_TRUE(doc.backdrop.background.backdropImage);
    // The other picture is 120 wide, so the size tells which of the two was loaded.
    EXPECT_EQ(doc.backdrop.background.backdropImage->size(), QSize(90, 60));

    bool asked = false;
    QObject::connect(images, &BackdropImages::chooseImageRequested, [&] { asked = true; });
    // The import button is the kit's "more" button, marked on its click as the other grids' is.
    auto* more = qobject_cast<CtrlRadioImage*>(images->moreButton());
    ASSERT_NE(more, nullptr) << "the import button is not the grids' more button";
    EXPECT_TRUE(more->text().isEmpty());
    EXPECT_FALSE(more->icon().isNull());
    EXPECT_EQ(more->size(), swatch->size());
    QTest::mouseClick(more, Qt::LeftButton);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(more->isChecked());
    EXPECT_FALSE(swatch->isChecked());
}

TEST_F(BackdropImagesTest, AFileWithoutItsPartnerIsNotListed) {
    const QDir dir(BackdropImages::folder());
    ASSERT_TRUE(dir.mkpath("."));
    QImage img(30, 20, QImage::Format_RGB32);
    img.fill(Qt::gray);
    // Numbers 1 and 4 are complete pairs, 2 has only a thumbnail and 3 only a full-size file. They
    // are written before the new window is made, because the first panel has finished its scan by
    // now.
    for (const char* name :
         {"backdrop-fs-1000000001.jpeg", "backdrop-th-1000000001.jpeg", "backdrop-th-1000000002.jpeg",
          "backdrop-fs-1000000003.jpeg", "backdrop-fs-1000000004.jpeg", "backdrop-th-1000000004.jpeg"})
        ASSERT_TRUE(img.save(dir.filePath(name), "JPEG"));
    win = std::make_unique<MainWindowController>(doc);
    ASSERT_TRUE(waitForPanelScan());
    EXPECT_EQ(images->imageLib, QStringList({"wallpaper", dir.filePath("backdrop-fs-1000000001.jpeg"),
                                             dir.filePath("backdrop-fs-1000000004.jpeg")}));
    EXPECT_NE(images->swatch(2), nullptr);
}

TEST_F(BackdropImagesTest, AFileThatIsNoImageChangesNothing) {
    // The name ends in .png but the content is text, so the file has to be turned down by what is
    // in it.
    const QString file = files.filePath("notes.png");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();
    const Backdrop::Config before = doc.backdrop.c;
    EXPECT_FALSE(panel->loadNewFile(file, "drop"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(doc.backdrop.c.toJson(), before.toJson());
    // The shared prefix covers both kinds of file, so not even half a pair may be left.
    EXPECT_TRUE(stored("backdrop-").isEmpty());
}

} // namespace
