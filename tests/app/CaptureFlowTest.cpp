// A capture becomes the current screenshot and ends where the trigger or the settings say; loads from
// the clipboard and files; an appended capture lies beside what is there.
#include "app/AppLogic.h"
#include "app/HubParts.h"
#include "app/CaptureCommands.h"

#include "HubFixture.h"

#include "app/StatusMenu.h"
#include "capture/Capturer.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "document/Document.h"
#include "document/ObjImage.h"
#include "document/ObjectHandlers.h"
#include "document/Undo.h"
#include "editor/EditorSession.h"
#include "editor/Framer.h"
#include "export/Exporter.h"
#include "export/PreviewWindowController.h"
#include "platform/WindowServer.h"
#include "ui/AlertBox.h"
#include "ui/NotificationView.h"
#include "ui/Notifier.h"

#include "support/SpinUntil.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// White image with c in its top-left quarter only, so a flipped or shifted picture shows up in
// pixel checks. Halves round down: 25 x 15 gets a 12 x 7 patch. Tests pass a different size for
// each load and so can tell which image arrived.
QImage fixture(int w, int h, QColor c = QColor(200, 30, 30)) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    p.fillRect(QRect(0, 0, w / 2, h / 2), c);
    return img;
}

// Must be called before the action that raises the alert: the timer fires from whichever event
// loop is then running, finds the visible alert and clicks the button with that index. With no
// alert it goes on polling and would answer a later one.
void answerNextAlert(int button) {
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, button] {
        auto* box = qobject_cast<AlertBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        // Stopped before the click, so that events handled during the click can't bring a second
        // answer. Deletion is deferred because this lambda, with its captured button index, is
        // still running.
        poll->stop();
        poll->deleteLater();
        box->button(button)->click();
    });
    poll->start();
}

// The hub's own document and editor window, with a capture source record of the test's.
class CaptureFlow : public hubtest::HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        // The whole record is reset before two fields are filled, so a backdropApplied mark left
        // by an earlier test can't reach this one.
        app->parts().lastCapture() = {};
        app->parts().lastCapture().app = "Editor App";
        app->parts().lastCapture().window = "notes.txt";
    }
    void TearDown() override {
        // A save the after-capture actions scheduled runs before the document goes back.
        spinFor(150);
        HubTest::TearDown();
    }
    bool oopsed(const QString& message) const { return telemetry.oopsed(message); }
};

TEST_F(CaptureFlow, InvalidImageOrNoEditorLeavesTheScreenshot) {
    ASSERT_TRUE(app->capture().loadImage(fixture(40, 30), false));
    // A QImage with a zero width is a null image, which is how a failed grab looks to loadImage.
    // The 40 x 30 image loaded just before must survive it.
    EXPECT_FALSE(app->capture().loadImage(QImage(0, 30, QImage::Format_ARGB32_Premultiplied), false));
    EXPECT_TRUE(oopsed("Invalid screenshot was taken"));
    EXPECT_EQ(doc().imgSource->width(), 40);

    // The hub without its editor window.
    delete window;
    // The fixture's pointers are cleared along with the window, so nothing later follows a
    // dangling one.
    window = nullptr;
    session = nullptr;
    // This image is valid, so only the absent window can cause the refusal; the message checked
    // next differs from the invalid-image one and tells the two causes apart.
    EXPECT_FALSE(app->capture().loadImage(fixture(10, 10), false));
    EXPECT_TRUE(oopsed(".winMain is nil"));
    EXPECT_EQ(doc().imgSource->width(), 40);
}

TEST_F(CaptureFlow, LoadResetsTheDocumentAndSoftLoadKeepsMetadata) {
    // This local hides the fixture's own appl, which other tests use to reach the preview window;
    // here the name means the document.
    Document& appl = doc();
    ASSERT_TRUE(app->capture().loadImage(fixture(64, 48), false));
    EXPECT_EQ(appl.metadata.keys(), QStringList{"timestamp"});
    // The timestamp holds whole seconds and was taken a little before this check, hence the
    // tolerance of two.
    EXPECT_LE(std::abs(appl.metadata.value("timestamp").toLongLong() - QDateTime::currentSecsSinceEpoch()),
              2);
    // The editor's framer reads and writes the document's crop.
    EXPECT_EQ(session->framer.crop, Rect(0, 0, 64, 48));
    EXPECT_EQ(session->framer.original, Rect(0, 0, 64, 48));
    // Loading leaves exactly one undo state, the bare screenshot, at position 0; there is nothing
    // earlier to go back to.
    EXPECT_EQ(appl.undo.states.size(), 1u);
    EXPECT_EQ(appl.undo.position, 0);
    // Code that needs the pixels straight after a load can't rely on this pointer; the X11 tests
    // call ensurePixelData() before reading it.
    EXPECT_EQ(appl.pixels, nullptr);
    // The pixel buffer fills 0.1 s later, with the image's bytes.
    ASSERT_TRUE(spinUntil([&] {
        // The lock is taken afresh on each poll and dropped in between, so whoever fills the
        // buffer can get it.
        std::lock_guard<std::mutex> lock(appl.lockImageData);
        return appl.pixels != nullptr;
    }));
    {
        std::lock_guard<std::mutex> lock(appl.lockImageData);
        // Four bytes a pixel without row padding: 64 * 4 = 256. The pointer comparison below uses
        // constBits() because bits() would detach a shared QImage and return the address of a new
        // copy.
        EXPECT_EQ(appl.bytesPerRow, 64 * 4);
        // The screenshot's own bits, not a private copy of them.
        EXPECT_EQ(appl.pixels, appl.imgSource->constBits());
        // Top-left pixel is the fixture's red, bytes blue, green, red, alpha.
        EXPECT_EQ(appl.pixels[0], 30);
        EXPECT_EQ(appl.pixels[2], 200);
        EXPECT_EQ(appl.pixels[3], 255);
    }

    appl.metadata.insert("mode", "file");
    appl.openedURL = "/tmp/x.png";
    // Passing true replaces the image but keeps the metadata and openedURL set just above, whereas
    // the load with false left a timestamp as the only key.
    ASSERT_TRUE(app->capture().loadImage(fixture(32, 24), true));
    EXPECT_EQ(appl.metadata.value("mode"), "file");
    EXPECT_EQ(appl.openedURL, "/tmp/x.png");
}

TEST(CaptureFlowRules, StartZoomAndDefaultTool) {
    // Each row gives the zoom that fits the image, the available area, the image size, the
    // large-window preference and the expected result.
    struct Z {
        double fitted, areaW, areaH, imgW, imgH;
        bool large;
        double expected;
    };
    const Z cases[] = {
        {0.6, 900, 900, 1000, 1000, true, 0.8},  // area at least 80 % of the image
        {0.6, 1000, 1000, 1000, 1000, true, 1},  // fits completely
        {0.6, 700, 900, 1000, 1000, true, 0.6},  // too narrow for 0.8
        {0.6, 900, 900, 1000, 1000, false, 0.6}, // preferLargeWindow off
        {1.7, 100, 100, 10, 10, true, 1},        // never above 1
    };
    // Both sides of the area count. 900 / 1000 = 0.9 reaches 0.8 but not 1, so the zoom is 0.8;
    // 700 / 1000 = 0.7 misses 0.8 on the width alone and falls back to the fitted 0.6. A fitted
    // 1.7 is cut to 1.
    for (const Z& c : cases)
        EXPECT_DOUBLE_EQ(EditorSession::startZoom(c.fitted, c.areaW, c.areaH, c.imgW, c.imgH, c.large),
                         c.expected)
            << c.areaW << " " << c.large;
    // Both the short tool name and the class name give the class name. "crop" and the empty string
    // give no value, so a caller must handle the empty optional.
    EXPECT_EQ(CaptureCommands::defaultToolClass("arrow"), QString("ObjArrow"));
    EXPECT_EQ(CaptureCommands::defaultToolClass("ObjArrow"), QString("ObjArrow"));
    EXPECT_EQ(CaptureCommands::defaultToolClass("crop"), std::nullopt);
    EXPECT_EQ(CaptureCommands::defaultToolClass(""), std::nullopt);
}

TEST_F(CaptureFlow, FullScreenCaptureWithDefaultsOpensTheEditorAndRecordsItsSource) {
    // Set on purpose: the missing key checked below then comes from the capture mode and not from
    // an unset mark.
    app->parts().lastCapture().backdropApplied = true;
    // The image is handed in directly, so no screen is needed. The empty last argument leaves the
    // choice of what follows to the settings.
    app->capture().processCapture(CaptureMode::Fullscreen, QString("hotkey:Ctrl+Shift+1"), fixture(120, 80),
                                  std::nullopt);
    Document& appl = doc();
    ASSERT_TRUE(appl.imgSource);
    EXPECT_EQ(appl.imgSource->size(), QSize(120, 80));
    // Checked without spinning the event loop: the editor has to be visible by the time
    // processCapture returns.
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(appl.metadata.value("mode"), "fullscreen");
    EXPECT_EQ(appl.metadata.value("app"), "Editor App");
    EXPECT_EQ(appl.metadata.value("window"), "notes.txt");
    EXPECT_FALSE(appl.metadata.contains("backdropApplied")); // never for a full-screen capture
    ASSERT_TRUE(appl.screenshotDate);
    const auto grabs = events("grab:fullscreen");
    ASSERT_EQ(grabs.size(), 1);
    EXPECT_EQ(grabs[0].value("width").toInt(), 120);
    EXPECT_EQ(grabs[0].value("method").toString(), "hotkey:Ctrl+Shift+1");
    EXPECT_EQ(grabs[0].value("cursor").toString(), "auto");
}

TEST_F(CaptureFlow, DelayedCarriesNoCursorAndWindowKeepsBackdropMark) {
    // Set once for both captures: the delayed one must not use up the mark, since the window
    // capture after it still has to record it.
    app->parts().lastCapture().backdropApplied = true;
    app->capture().processCapture(CaptureMode::Delayed, QString("menu"), fixture(20, 20), std::nullopt);
    EXPECT_EQ(doc().metadata.value("mode"), "delayed");
    ASSERT_EQ(events("grab:delayed").size(), 1);
    EXPECT_FALSE(events("grab:delayed")[0].contains("cursor"));
    app->capture().processCapture(CaptureMode::Window, QString("menu"), fixture(20, 20), std::nullopt);
    EXPECT_EQ(doc().metadata.value("backdropApplied"), "true");
}

TEST_F(CaptureFlow, FirstAreaCaptureAsksOnceAndRemembers) {
    Settings& s = Settings::shared();
    // None means the user has not chosen yet, and only then is the question asked; with another
    // value the armed answer would find no alert.
    ASSERT_EQ(s.areaCaptureMode(), Choice::AreaCaptureMode::None);
    answerNextAlert(0); // "Open Editor"
    app->capture().processCapture(CaptureMode::Interactive, QString("menu"), fixture(50, 40), std::nullopt);
    // Until the answer nothing is loaded.
    EXPECT_FALSE(doc().imgSource && doc().imgSource->width() == 50 && window->isVisible());
    // The answer is clicked from the event loop, so the stored choice and the visible window are
    // both waited for.
    ASSERT_TRUE(spinUntil([&] { return s.areaCaptureMode() == Choice::AreaCaptureMode::Editor; }));
    ASSERT_TRUE(spinUntil([&] { return window->isVisible(); }));
    EXPECT_EQ(doc().imgSource->size(), QSize(50, 40));
    const auto grabs = events("grab:interactive");
    ASSERT_EQ(grabs.size(), 1);
    EXPECT_EQ(grabs[0].value("customGrabber").toBool(), false);

    // A second capture asks nothing.
    app->capture().processCapture(CaptureMode::Interactive, QString("menu"), fixture(30, 30), std::nullopt);
    // No answer is armed for this capture and nothing is waited for: with the choice stored, the
    // image is loaded before processCapture returns.
    EXPECT_EQ(doc().imgSource->size(), QSize(30, 30));
    EXPECT_EQ(events("grab:interactive").size(), 2);
}

TEST_F(CaptureFlow, ThenRecordDecidesAndNeverAsks) {
    // An earlier success signal has gone out first.
    ASSERT_TRUE(spinUntil([this] { return app->statusMenu().iconName() != "glimra-22-ok"; }, 3000));
    // With no mode chosen, an empty last argument would bring up the question. The AfterGrab
    // passed below takes its place, even with no action set.
    ASSERT_EQ(Settings::shared().areaCaptureMode(), Choice::AreaCaptureMode::None);
    // All false: only the success signal.
    app->capture().processCapture(CaptureMode::Interactive, QString("url"), fixture(30, 20), AfterGrab{});
    // Still None: going by the record must not store a choice on the user's behalf.
    EXPECT_EQ(Settings::shared().areaCaptureMode(), Choice::AreaCaptureMode::None);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(app->statusMenu().iconName(), "glimra-22-ok");
    EXPECT_EQ(doc().imgSource->size(), QSize(30, 20));

    // Copy and save.
    QTemporaryDir folder;
    // The folder is stored both as a path and as a URL; the two are set together so they name the
    // same place.
    Settings::shared().setDefaultFolder(folder.path());
    Settings::shared().setDefaultFolderURL(QUrl::fromLocalFile(folder.path()));
    // Emptied first, so an image left by an earlier copy can't satisfy the wait below.
    QGuiApplication::clipboard()->clear();
    // Starts with no action set and gains copy and save; showing the editor is not among them.
    AfterGrab then;
    then.set(AfterGrabAction::Copy);
    then.set(AfterGrabAction::Save);
    app->capture().processCapture(CaptureMode::Interactive, QString("url"), fixture(33, 22), then);
    // The exporter puts PNG bytes on the clipboard.
    EXPECT_TRUE(spinUntil([] {
        // mimeData() may return null, and data without a PNG decodes to a null image whose size
        // doesn't match, so the poll simply goes on.
        const QMimeData* m = QGuiApplication::clipboard()->mimeData();
        return m && QImage::fromData(m->data("image/png")).size() == QSize(33, 22);
    }));
    ASSERT_TRUE(spinUntil([&] { return !QDir(folder.path()).entryList(QDir::Files).isEmpty(); }));
    const QImage saved(QDir(folder.path()).filePath(QDir(folder.path()).entryList(QDir::Files).first()));
    EXPECT_EQ(saved.size(), QSize(33, 22));
    // Asserted before last() is called, which must not be used on an empty list. The trigger "url"
    // has to reach both events as their method.
    ASSERT_FALSE(events("copyImage").isEmpty());
    ASSERT_FALSE(events("saveImage").isEmpty());
    EXPECT_EQ(events("copyImage").last().value("method").toString(), "url");
    EXPECT_EQ(events("saveImage").last().value("method").toString(), "url");
}

TEST_F(CaptureFlow, SettingsWithoutShowOnlySignalSuccessAndPreviewShowsTheThumbnail) {
    // A success icon still showing from an earlier capture would make the check below pass without
    // a new signal, so it has to go out first.
    ASSERT_TRUE(spinUntil([this] { return app->statusMenu().iconName() != "glimra-22-ok"; }, 3000));
    Settings::shared().setAfterGrabShow(false);
    app->capture().processCapture(CaptureMode::Fullscreen, QString("menu"), fixture(30, 20), std::nullopt);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(app->statusMenu().iconName(), "glimra-22-ok");
    // Switching the editor off affects only what is shown; the capture still becomes the current
    // screenshot.
    EXPECT_EQ(doc().imgSource->size(), QSize(30, 20));

    // Turned on again so that the area mode is what keeps the editor closed and brings up the
    // thumbnail instead.
    Settings::shared().setAfterGrabShow(true);
    Settings::shared().setAreaCaptureMode(Choice::AreaCaptureMode::Preview);
    app->capture().processCapture(CaptureMode::Interactive, QString("menu"), fixture(31, 20), std::nullopt);
    PreviewWindowController* preview = appl->previewWindow();
    ASSERT_TRUE(preview);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_FALSE(window->isVisible());
    // The width of 31, against 30 for the capture before, proves that the thumbnail shows the new
    // image.
    EXPECT_EQ(preview->viewController->imgPreview->image().size(), QSize(31, 20));
    preview->close();
}

TEST_F(CaptureFlow, ShowPreviewAnswerIsRememberedAndShowsTheThumbnail) {
    ASSERT_EQ(Settings::shared().areaCaptureMode(), Choice::AreaCaptureMode::None);
    answerNextAlert(1); // "Show Preview"
    app->capture().processCapture(CaptureMode::Interactive, QString("menu"), fixture(60, 40), std::nullopt);
    // previewWindow() is tested for null on each poll, because the window may not exist until the
    // answer has been handled.
    ASSERT_TRUE(spinUntil([&] { return appl->previewWindow() && appl->previewWindow()->isVisible(); }));
    EXPECT_EQ(Settings::shared().areaCaptureMode(), Choice::AreaCaptureMode::Preview);
    EXPECT_FALSE(window->isVisible());
    appl->previewWindow()->close();
}

TEST(CaptureFlowRules, ThumbnailRectIsTheCapturedAreaElseEndsAtThePointer) {
    // A known area wins over both other arguments: the result keeps its 300 x 200 although the
    // image is 600 x 400, and the pointer is ignored. Without an area the bottom-right corner sits
    // at the pointer: 500 - 60 = 440 and 80 - 40 = 40.
    EXPECT_EQ(CaptureCommands::thumbnailRect(QRectF(50, 100, 300, 200), QSizeF(600, 400), QPointF(0, 0)),
              QRectF(50, 100, 300, 200));
    EXPECT_EQ(CaptureCommands::thumbnailRect(std::nullopt, QSizeF(60, 40), QPointF(500, 80)),
              QRectF(440, 40, 60, 40));
}

TEST_F(CaptureFlow, ClipboardAndFileLoads) {
    // Text alone is no image: the load is reported as failed and no loadClipboard event is sent.
    QGuiApplication::clipboard()->setText("just text");
    app->capture().loadFromClipboard("menu");
    EXPECT_TRUE(oopsed("Failed to load image from the clipboard"));
    EXPECT_TRUE(events("loadClipboard").isEmpty());

    QGuiApplication::clipboard()->setImage(fixture(44, 33));
    app->capture().loadFromClipboard("menu");
    EXPECT_EQ(doc().imgSource->size(), QSize(44, 33));
    EXPECT_EQ(doc().metadata.value("mode"), "clipboard");
    ASSERT_EQ(events("loadClipboard").size(), 1);
    EXPECT_EQ(events("loadClipboard")[0].value("method").toString(), "menu");

    QTemporaryDir dir;
    const QString path = dir.filePath("shot.png");
    ASSERT_TRUE(fixture(25, 15).save(path));
    // An optional tells a callback that has not run yet from one that reported false.
    std::optional<bool> opened;
    // The return value says only that the file was accepted; whether it was read comes later
    // through the callback. A missing file is refused at once, and openedURL keeps the last good
    // path.
    EXPECT_TRUE(app->capture().openImage(path, [&](bool ok) { opened = ok; }));
    ASSERT_TRUE(spinUntil([&] { return opened.has_value(); })) << "the file was never read";
    EXPECT_TRUE(*opened);
    EXPECT_EQ(doc().metadata.value("mode"), "file");
    EXPECT_EQ(doc().openedURL, path);
    EXPECT_FALSE(app->capture().openImage(dir.filePath("missing.png")));
    EXPECT_TRUE(oopsed("Failed to open image file"));
    EXPECT_EQ(doc().openedURL, path);
}

TEST_F(CaptureFlow, AFileTakenOnItsHeaderThatFailsToDecodeIsReportedAsBefore) {
    ASSERT_TRUE(app->capture().loadImage(fixture(40, 30), false));
    QTemporaryDir dir;
    const QString whole = dir.filePath("whole.png");
    ASSERT_TRUE(fixture(200, 200).save(whole));
    QFile in(whole);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QString cut = dir.filePath("cut.png");
    QFile out(cut);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // A PNG signature takes 8 bytes and the header chunk 25, so 60 bytes still give the image size
    // while the pixel data is cut off.
    out.write(in.readAll().left(60)); // the signature and header, no pixels
    // Closed so that the buffered bytes are on disk before openImage reads the file.
    out.close();
    // Any earlier notice is removed, so the title and text read below belong to this failure.
    Notifier::shared().hideNow();

    std::optional<bool> opened;
    EXPECT_TRUE(app->capture().openImage(cut, [&](bool ok) { opened = ok; })) << "taken on its header";
    ASSERT_TRUE(spinUntil([&] { return opened.has_value(); })) << "the file was never read";
    EXPECT_FALSE(*opened);
    EXPECT_TRUE(oopsed("Failed to open image file"));
    ASSERT_TRUE(Notifier::shared().view());
    EXPECT_EQ(Notifier::shared().view()->header()->text(), "Can't open image");
    EXPECT_EQ(Notifier::shared().view()->message()->text(), "cut.png is not an image Glimra can read");
    EXPECT_EQ(doc().imgSource->size(), QSize(40, 30)) << "the screenshot stays";
    Notifier::shared().hideNow();
}

TEST_F(CaptureFlow, AppendedCapturesLieSideBySideWithTopsAligned) {
    ASSERT_TRUE(app->capture().loadImage(fixture(400, 300), false));
    // Fixed at 1 because the gap between captures scales with it; the rectangles below count on
    // 20.
    session->framer.dpr.set(1.0);
    const QColor first(30, 190, 40), second(200, 200, 30);
    app->capture().insertCaptureObject(fixture(100, 50, first));
    app->capture().insertCaptureObject(fixture(80, 400, second));
    ObjectHandlers& h = doc().objects;
    ASSERT_EQ(h.objects.size(), 2u);
    EXPECT_EQ(h.objects[0]->typeName(), "ObjImage");
    // The y axis points up here: the screenshot's top is at 300, so a 50 high image starts at 250,
    // and x is 400 + 20. The next one follows at 420 + 100 + 20 = 540, with its bottom at 300 -
    // 400 = -100.
    EXPECT_EQ(h.objects[0]->rect, Rect(420, 250, 100, 50));
    // 20 px right of the first; top at the top of the content; extends below the screenshot.
    EXPECT_EQ(h.objects[1]->rect, Rect(540, -100, 80, 400));
    EXPECT_EQ(h.active, 1);
    EXPECT_EQ(h.objects[1]->size, 0);
    const auto draws = events("draw");
    ASSERT_FALSE(draws.isEmpty());
    EXPECT_EQ(draws.last().value("object").toString(), "ObjImage");
    EXPECT_EQ(draws.last().value("method").toString(), "capture");
    EXPECT_DOUBLE_EQ(draws.last().value("width").toDouble(), 80.0);
    EXPECT_EQ(doc().objectImages.size(), 2);

    // The compiled picture (rows from the top) has grown by 20 px round all three, the coloured quarters
    // where the rectangles say.
    const std::optional<QImage> out = Exporter::compileImage(doc(), false);
    ASSERT_TRUE(out);
    // The content spans 0 to 540 + 80 = 620 across and -100 to 300 upwards, which is 400 high;
    // with the margins that makes 660 x 440.
    EXPECT_EQ(out->size(), QSize(20 + 620 + 20, 20 + 400 + 20));
    // Bounding box of the pixels that match the colour exactly; a scaled or blended drawing would
    // shrink it or leave it empty.
    const auto box = [&](QColor c) {
        const QImage img = out->convertToFormat(QImage::Format_ARGB32);
        QRect r;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixel(x, y) == c.rgb()) r |= QRect(x, y, 1, 1);
        return r;
    };
    // Rows now count downwards, so all three tops are at 20. Only the coloured quarter is found,
    // so each box has half the width and height of its image.
    EXPECT_EQ(box(QColor(200, 30, 30)), QRect(20, 20, 200, 150));
    EXPECT_EQ(box(first), QRect(20 + 420, 20, 50, 25));
    EXPECT_EQ(box(second), QRect(20 + 540, 20, 40, 200));

    // The limit: never further than 1900 d right of the screenshot; d = 2 doubles the gap.
    EXPECT_EQ(CaptureCommands::appendedOrigin(0, 3000, 300, 400, 100, 50, 1),
              QPointF(400 + 1920 - 100 - 20, 250));
    // Here 400 + 2 * 20 = 440. In the limited case above, plain placement would give 3000 + 20 =
    // 3020; the limit gives 2200, which puts the right edge at 2300, 1900 past the screenshot's
    // 400.
    EXPECT_EQ(CaptureCommands::appendedOrigin(0, 400, 300, 400, 100, 50, 2), QPointF(440, 250));

    // Undo back to the plain screenshot and redo: the image objects come back with their images.
    Undo& undo = doc().undo;
    // One record covers both insertions, so the single undo that follows removes both objects and
    // the redo returns both.
    undo.record("");
    undo.undo();
    EXPECT_TRUE(h.objects.empty());
    undo.redo();
    ASSERT_EQ(h.objects.size(), 2u);
    // The cast yields null if redo rebuilt the object as another type; the size check then shows
    // that its own image came back too.
    auto* again = dynamic_cast<ObjImage*>(h.objects[1].get());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->image().size(), QSize(80, 400));

    // A new screenshot empties the object images.
    ASSERT_TRUE(app->capture().loadImage(fixture(10, 10), false));
    EXPECT_TRUE(doc().objectImages.isEmpty());
    EXPECT_TRUE(h.objects.empty());
}

TEST_F(CaptureFlow, AppendWithoutScreenshotRefuses) {
    ASSERT_FALSE(doc().imgSource);
    app->capture().addCapture();
    EXPECT_TRUE(doc().objects.objects.empty());
    EXPECT_FALSE(window->isVisible());
    EXPECT_NE(Notifier::shared().state(), "hidden"); // "No Screenshot"
}

// Where the X display cannot be read (here the offscreen platform), a capture says what failed and what
// to check on this system, and captures nothing.
TEST_F(CaptureFlow, UnreadableScreenAlertNamesTheXDisplayAndWhatToCheck) {
    ASSERT_FALSE(WindowServer::available());
    const QByteArray display = qgetenv("DISPLAY");
    // A known value, so the alert can be checked for quoting the display it failed on; the
    // previous one is restored before the checks.
    qputenv("DISPLAY", ":57");
    QString title, message;
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &title, &message] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<AlertBox*>(w);
            if (!box || !box->isVisible()) continue;
            // Both texts are copied before the click, which may close the box.
            title = box->titleLabel()->text();
            message = box->messageLabel()->text();
            box->button(0)->click();
            poll->deleteLater();
            return;
        }
    });
    poll->start(20);
    const auto before = doc().imgSource;
    app->capture().grabScreenshot(CaptureMode::Interactive, QString("menu"), std::nullopt);
    // The result is not asserted, so DISPLAY is restored even if no alert appears; the empty title
    // then fails the check below.
    spinUntil([&] { return !title.isEmpty(); }, 5000);
    qputenv("DISPLAY", display);
    EXPECT_EQ(title, "Glimra can't read the screen");
    for (const char* part :
         {"X display could not be read", "DISPLAY is \":57\"", "xhost", "Xauthority", "Wayland"})
        EXPECT_TRUE(message.contains(part)) << part << ": " << message.toStdString();
    // These words belong to the macOS permission settings and would mislead a user on X11.
    for (const char* macOnly : {"System Settings", "Privacy", "Screen Recording"})
        EXPECT_FALSE(message.contains(macOnly)) << macOnly;
    // The same image as before the attempt: the failed grab must leave the current screenshot
    // alone.
    EXPECT_EQ(doc().imgSource, before);
}

} // namespace
