// The library window as a user meets it on a real X server with a tray: a click on the tray icon opens it
// under the icon, typing goes to its search field and the grid shows the screenshots whose text matches.
#include "HubFixture.h"

#include "app/HubParts.h"
#include "core/Secrets.h"
#include "export/ExportCommands.h"
#include "library/DataLayer.h"
#include "library/GalleryCollectionView.h"
#include "library/GalleryDelegate.h"
#include "library/LibViewController.h"
#include "library/ScreenLib.h"
#include "platform/WindowServer.h"
#include "support/WaitFor.h"
#include "ui/CtrlToolbar.h"

#include <QAbstractButton>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QSet>
#include <QSystemTrayIcon>
#include <QTemporaryDir>

namespace {

// Plays one user session against the real window: xdotool, run as a separate process, sends the
// pointer and key events, and the test polls labels, record lists and grabbed pixels until they
// show the expected state. The fixture first fills a temporary folder with PNGs and a matching
// index file, so the search has known texts to find. The steps of the test build on each other:
// each starts from the search text and record count the step before it left, so they cannot be
// reordered.
bool xdotool(const QStringList& args) {
    QProcess p;
    p.start("xdotool", args);
    return p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

class LibraryWindowX11 : public hubtest::HubTest {
protected:
    void SetUp() override {
        // The skip returns before the base set-up runs, but GoogleTest still calls TearDown, which
        // therefore checks app before it touches the menu.
        if (!WindowServer::available()) GTEST_SKIP() << "no X server";
        HubTest::SetUp();
    }
    void TearDown() override {
        if (app) {
            StatusMenu& menu = app->statusMenu();
            if (menu.popover()) menu.popover()->hide();
            if (menu.libraryMode()) menu.buildMenu();
            // The link step turns this on. Resetting it here also covers a test that ended early
            // on a failed assertion, and the wait lets the write finish before the base class
            // tears down.
            Secrets::shared().setBool(false, Secrets::keyAllowDeeplinks);
            Secrets::shared().waitForWrites();
        }
        HubTest::TearDown();
    }
    // Screenshots in the folder, already indexed with these recognised texts (newest last).
    void writeLibrary(const QStringList& texts) {
        // Records are encoded with the key string and salt that Settings holds at this moment, so
        // neither should change between this call and the opening of the library.
        DataLayer store(dir.path(), Settings::shared().libKeyString(), Settings::shared().libKeySalt());
        QFile file(dir.filePath(DataLayer::fileName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (int i = 0; i < texts.size(); ++i) {
            // The index becomes the minute, padded to two digits: the fourth text (i = 3) gets
            // "10.03.00". The test looks for these names in the results.
            const QString name = QStringLiteral("Screenshot 2024-03-05 at 10.%1.00.png").arg(i, 2, 10, QChar('0'));
            QImage img(320, 200, QImage::Format_ARGB32_Premultiplied);
            // Steps of 67 degrees give each picture its own hue: 0, 67, 134, 201, 268 for five
            // texts.
            img.fill(QColor::fromHsv((i * 67) % 360, 150, 210));
            ASSERT_TRUE(img.save(dir.filePath(name)));
            // Timestamps rise by one second per text, which fixes the order of search results. The
            // size in "bytes" is read from disk, so the PNG has to be saved before the record is
            // built.
            const LibraryRecord rec{{"filename", name},        {"ts", QString::number(1709629200 + i)},
                                    {"ocr", texts.at(i)},       {"colors", "#3366AA"},
                                    {"width", "320"},           {"height", "200"},
                                    {"bytes", QString::number(QFileInfo(dir.filePath(name)).size())}};
            const std::optional<QString> line = store.encodeRec(rec);
            ASSERT_TRUE(line);
            // The encoded text goes out as returned, with no separator added. The file closes when
            // the helper returns, which flushes it before the test opens the library.
            file.write(line->toUtf8());
        }
    }

    // Belongs to the fixture object, so the folder is deleted only after TearDown has run.
    QTemporaryDir dir;
};

} // namespace

TEST_F(LibraryWindowX11, OpensFromTheTrayAndFindsScreenshotsByTheirText) {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(WaitFor::condition([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, "a tray host"));
    // Two of the five texts contain the word searched for later, once as "Invoice" and once as
    // "invoice", so the search must ignore case to find both.
    writeLibrary({"Invoice March total", "holiday photos", "settings page", "invoice April", "terminal"});
    Settings::shared().setLibEnabled(true);
    Settings::shared().setDefaultFolder(dir.path());
    Settings::shared().setDefaultFolderURL(QUrl::fromLocalFile(dir.path()));
    ScreenLib& lib = app->parts().openLibrary(dir.path());
    ASSERT_TRUE(WaitFor::condition([&] { return lib.loaded(); }, "the library to load"));

    StatusMenu& menu = app->statusMenu();
    menu.setupLibraryMode();
    QSystemTrayIcon* tray = menu.trayIcon();
    ASSERT_TRUE(tray);
    tray->show();
    // Until the tray has placed the icon its geometry may be empty or sit at the origin, and a
    // click aimed from that would miss it.
    ASSERT_TRUE(WaitFor::condition(
        [&] {
            const QRect g = tray->geometry();
            return !g.isEmpty() && g.topLeft() != QPoint(0, 0);
        },
        "the tray to place the icon"));
    LibViewController* library = menu.libController();
    ASSERT_TRUE(library);

    // The user clicks the icon in the tray.
    const QPoint icon = tray->geometry().center();
    // With --sync xdotool returns only after the pointer has moved, so the separate click that
    // follows lands on the icon.
    ASSERT_TRUE(xdotool({"mousemove", "--sync", QString::number(icon.x()), QString::number(icon.y())}));
    ASSERT_TRUE(xdotool({"click", "1"}));
    QWidget* popover = menu.popover();
    ASSERT_TRUE(WaitFor::condition([&] { return popover->isVisible(); }, "the library window to open"));
    ASSERT_TRUE(WaitFor::condition([&] { return library->txStatus->text() == "5 images"; }, "the library count"));
    EXPECT_EQ(library->gallery->records().size(), 5);
    // Under the icon, inside the screen.
    const QRect screen = popover->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(popover->frameGeometry())) << "the window leaves the screen";
    // Expects the tray along the top of the screen. QRect::bottom() is the last row inside the
    // icon: an icon at y 0 that is 24 high gives 23.
    EXPECT_GE(popover->geometry().top(), tray->geometry().bottom());
    // The keys typed later go to whichever widget has the focus, so they must wait for this.
    ASSERT_TRUE(WaitFor::condition([&] { return library->tbSearch->hasFocus(); }, "the search field to take keys"));
    // Each capture tool on its strip shows its glyph on the screen (once the window's frame is there).
    for (QAbstractButton* button : library->toolbarActions->toolButtons()) {
        if (!button->isVisible()) continue;
        const auto glyphShown = [&] {
            // Reads the pixels from the screen instead of rendering the widget, so a button that
            // was never painted there fails.
            const QImage shown = WindowServer::grabRect(QRect(button->mapToGlobal(QPoint()), button->size()));
            QSet<QRgb> colours;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    colours.insert(shown.pixel(x, y));
            // A flat background with one further colour counts 2 and fails; the shades of a drawn
            // glyph bring the count above that.
            return colours.size() > 2;
        };
        EXPECT_TRUE(WaitFor::condition(glyphShown, "the button of " + button->property("toolTitle").toString() +
                                                       " to show its glyph"));
    }

    ASSERT_TRUE(WaitFor::xEventsHandled());
    ASSERT_TRUE(xdotool({"type", "--delay", "30", "invoice"}));
    ASSERT_TRUE(WaitFor::condition([&] { return library->txStatus->text() == "2 images found"; },
                                   "the result count"));
    EXPECT_EQ(library->tbSearch->text(), "invoice");
    ASSERT_EQ(library->gallery->records().size(), 2);
    // Newest first: the text at index 3 has the later timestamp and comes before the one at index
    // 0.
    EXPECT_EQ(library->gallery->records().at(0).url.fileName(), "Screenshot 2024-03-05 at 10.03.00.png");
    EXPECT_EQ(library->gallery->records().at(1).url.fileName(), "Screenshot 2024-03-05 at 10.00.00.png");
    ASSERT_TRUE(WaitFor::condition([&] { return library->cvGallery->visibleTiles().size() == 2; },
                                   "two tiles in the grid"));
    EXPECT_TRUE(library->cvGallery->isVisible());

    // A word no screenshot has.
    ASSERT_TRUE(xdotool({"type", "--delay", "30", "xyz"}));
    ASSERT_TRUE(WaitFor::condition([&] { return library->txMessageLabel->text() == "Nothing found" &&
                                                library->vMessageHolder->isVisible(); },
                                   "the empty result"));
    EXPECT_FALSE(library->txStatus->isVisible());
    EXPECT_GE(telemetry.count("lib:show"), 1);

    // The field emptied by keys: the whole library again.
    ASSERT_TRUE(xdotool({"key", "ctrl+a", "BackSpace"}));
    ASSERT_TRUE(WaitFor::condition([&] { return library->txStatus->text() == "5 images"; }, "the whole library"));
    ASSERT_TRUE(WaitFor::condition([&] { return library->cvGallery->isVisible(); }, "the grid again"));

    // A screenshot the editor saves into the folder joins the open window once it is indexed.
    const QString saved = dir.filePath("Screenshot 2024-03-05 at 11.00.00.png");
    QImage shot(320, 200, QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::darkGreen);
    ASSERT_TRUE(shot.save(saved));
    // Raises the editor's signal by hand, after the file is on disk, so the indexing path runs
    // without a real export.
    Q_EMIT appl->exportCommands().shotSaved(saved, {{"mode", "interactive"}});
    ASSERT_TRUE(WaitFor::condition([&] { return library->gallery->records().size() == 6; },
                                   "the saved screenshot in the window", 30000));
    EXPECT_EQ(library->txStatus->text(), "6 images");

    // A link that searches the library: the text goes into the field and the grid follows.
    Secrets::shared().setBool(true, Secrets::keyAllowDeeplinks);
    Secrets::shared().waitForWrites();
    hubtest::openLink(*app, "glimra://lib/search?search=holiday");
    // Only "holiday photos" matches. The label uses the plural for a single result too.
    ASSERT_TRUE(WaitFor::condition([&] { return library->txStatus->text() == "1 images found"; },
                                   "the link's search"));
    EXPECT_EQ(library->tbSearch->text(), "holiday");
    EXPECT_TRUE(popover->isVisible());
}
