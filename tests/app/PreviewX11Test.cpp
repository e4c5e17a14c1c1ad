// The post-capture thumbnail under the real X server and window manager: a capture with the thumbnail
// action (the real capture command, the real tool) puts it with a corner at the pointer; its keys and
// buttons, pressed and clicked as a user does, run the editor's commands (clipboard read back by xclip,
// saved files on disk, the editor opened); in "auto" mode it closes when it loses the focus.
#include "HubFixture.h"
#include "ToolX11Fixture.h"

#include "app/CaptureCommands.h"
#include "app/HubParts.h"
#include "export/Exporter.h"
#include "export/PinCommands.h"
#include "export/PinWindowController.h"
#include "export/PreviewWindowController.h"
#include "platform/WindowServer.h"
#include "ui/CtrlButton.h"
#include "ui/CtrlHelper.h"
#include "ui/NotificationView.h"
#include "ui/Notifier.h"

#include "support/DropReceiver.h"
#include "support/ScreenFixtures.h"
#include "support/SpinUntil.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

using tooltest::xdotool;

// White with a red top-left quarter, so a copy can be checked for content and orientation as well
// as size. At 140 × 70 the red covers 70 × 35: pixel (10, 10) is red and (120, 60) white.
QImage fixture(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    p.fillRect(QRect(0, 0, w / 2, h / 2), ScreenFixtures::red);
    return img;
}

// Drives the thumbnail with keys and clicks sent through the window system. Tests get it on screen
// by a real capture or by handOver(), wait with previewIsKey() before sending a key, and judge the
// outcome by the clipboard, the files in the folder and the recorded events.
class PreviewX11 : public hubtest::HubTest {
protected:
    void SetUp() override {
        // A skip leaves before the hub is set up, yet TearDown still runs; that is why preview()
        // allows for a missing application.
        if (!WindowServer::available()) GTEST_SKIP() << "no X server";
        HubTest::SetUp();
        qputenv("GLIMRA_SCREENCAPTURE", GLIMRA_BINARY_DIR "/glimra-screencapture");
        // In manual mode the thumbnail survives a loss of focus, so a test that needs the other
        // behaviour sets "auto" itself before the capture.
        Settings::shared().setString("manual", "thumbnailClosing");
        Settings::shared().setCopyOnEsc(true);
        Settings::shared().setSaveOnEsc(false);
        Settings::shared().setAreaCaptureMode(Choice::AreaCaptureMode::Editor);
        // A failed ASSERT in SetUp keeps the test body from running, so nothing is saved to a
        // folder that does not exist.
        ASSERT_TRUE(folder.isValid());
        Settings::shared().setDefaultFolder(folder.path());
        Settings::shared().setDefaultFolderURL(QUrl::fromLocalFile(folder.path()));
    }
    void TearDown() override {
        // Closed while the application still exists; the fixture's own TearDown comes last.
        if (PreviewWindowController* p = preview()) p->close();
        Settings::shared().setThumbnailClosing(closing_);
        Settings::shared().setCopyOnEsc(copyOnEsc_);
        Settings::shared().setSaveOnEsc(saveOnEsc_);
        // A save or an activation the commands scheduled ends first.
        spinFor(200);
        HubTest::TearDown();
    }
    // Null before the application is set up and whenever it has no thumbnail window, so callers
    // check the result or wait with previewIsKey() first.
    PreviewWindowController* preview() const { return appl ? appl->previewWindow() : nullptr; }
    // The thumbnail is on screen and has the keyboard, as the X server sees it too: the next key reaches it.
    testing::AssertionResult previewIsKey() {
        // Qt's own view comes first, since the window may not exist yet. Being active in Qt does
        // not prove that the server sends keys there, hence the second question below.
        if (!spinUntil([&] { return preview() && preview()->isVisible() && preview()->isActiveWindow(); }, 5000))
            return testing::AssertionFailure() << "the thumbnail did not show and activate";
        return WaitFor::keyboardFocus(preview());
    }
    bool previewGone() {
        // Either state counts as gone: no thumbnail window at all, or one that is merely hidden
        // and kept for the next capture.
        return spinUntil([&] { return !preview() || !preview()->isVisible(); }, 5000);
    }
    // The capture hand-over with the thumbnail action, as a deep link's "then=thumbnail" asks.
    void handOver(const QImage& image) {
        // Skips the capture tool and gives the image straight to the code that follows a capture,
        // so size and content are known exactly.
        AfterGrab then;
        then.set(AfterGrabAction::Thumbnail);
        app->capture().processCapture(CaptureMode::Fullscreen, QString("url"), image, then);
    }
    bool click(QWidget* w) {
        // Moves the real pointer to the widget's centre and clicks there, so whatever window lies
        // on top at that point gets the click. False if either step fails.
        return tooltest::moveTo(w->mapToGlobal(w->rect().center())) && xdotool({"click", "1"});
    }
    QStringList savedFiles() const { return QDir(folder.path()).entryList(QDir::Files); }
    // The method of the latest event of this type. The placeholder makes a missing event fail a
    // comparison with a readable message rather than dereference an empty optional.
    std::string lastMethod(const QString& type) const {
        const auto e = telemetry.last(type);
        return e ? e->value("method").toString().toStdString() : std::string("(no event)");
    }

    // New for each test, so a file found in it was saved by that test.
    QTemporaryDir folder;

private:
    // These initialisers run when the fixture is constructed, before SetUp changes the settings,
    // so TearDown can put the former values back.
    Choice::ThumbnailClosing closing_ = Settings::shared().thumbnailClosing();
    bool copyOnEsc_ = Settings::shared().copyOnEsc();
    bool saveOnEsc_ = Settings::shared().saveOnEsc();
};

// Drags out an area with the real pointer, then follows it to the thumbnail's place and, after
// Escape, to the clipboard. The thumbnail is a scaled view: it shows 186 × 93, while the copy has
// the full 200 × 100.
TEST_F(PreviewX11, AreaCaptureInPreviewModePutsItsCornerAtTheDragEndAndEscapeCopies) {
    Settings::shared().setAreaCaptureMode(Choice::AreaCaptureMode::Preview);
    auto w = ScreenFixtures::showQuadrants(QRect(200, 150, 400, 300));
    const QRect client = w->globalRect();
    const QPoint from = client.topLeft() + QPoint(40, 30), to = from + QPoint(200, 100);
    // Parks the pointer away from the starting corner, so the script's first move is a real
    // movement over the overlay.
    tooltest::moveTo(from - QPoint(20, 20));
    // The script waits for the overlay, so it is set up before the capture that brings the overlay
    // up. The pauses give the press, the move and the release time to be taken as a drag.
    ScreenFixtures::xdotoolWhenOverlayShows({"mousemove", QString::number(from.x()),
                                             QString::number(from.y()), "sleep", "0.2", "mousedown", "1",
                                             "sleep", "0.1", "mousemove", QString::number(to.x()),
                                             QString::number(to.y()), "sleep", "0.2", "mouseup", "1"});
    app->capture().grabScreenshot(CaptureMode::Interactive, QString("menu"), std::nullopt);
    ASSERT_TRUE(previewIsKey());
    EXPECT_FALSE(window->isVisible());
    // 200 × 100: a box of 186 × 93, a window of 204 × (93 + 70) reaching up and left from the pointer.
    EXPECT_EQ(preview()->frameGeometry(), QRect(to - QPoint(204, 163), QSize(204, 163)));
    EXPECT_EQ(preview()->viewController->imgPreview->geometry().size(), QSize(186, 93));
    const auto shown = telemetry.last("preview");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->value("width").toInt(), 186);
    EXPECT_EQ(shown->value("height").toInt(), 93);

    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    ASSERT_TRUE(previewGone());
    const QImage copied = tooltest::clipboardImage();
    EXPECT_EQ(copied.size(), QSize(200, 100));
    // Pixel (5, 5) of the copy is (45, 35) in the window, well inside its 200 × 150 top-left
    // quadrant.
    EXPECT_EQ(QColor(copied.pixel(5, 5)), ScreenFixtures::red);
    EXPECT_EQ(lastMethod("copyImage"), "preview:Escape");
    // One from the key, one from the closing.
    ASSERT_EQ(telemetry.count("hidePreview"), 2);
    EXPECT_EQ(telemetry.events("hidePreview")[0].value("method").toString(), "hotkey:Escape");
}

// Runs a full-screen capture through the real tool and saves it by key. The expected sizes come
// from the current screen, so the test does not depend on a resolution.
TEST_F(PreviewX11, FullScreenCaptureWithTheThumbnailActionSavesOnCtrlS) {
    // The thumbnail is placed by where the pointer is, so the pointer is put in a known spot
    // before the capture.
    ASSERT_TRUE(tooltest::moveTo(QPoint(300, 200)));
    AfterGrab then;
    then.set(AfterGrabAction::Thumbnail);
    app->capture().grabScreenshot(CaptureMode::Fullscreen, QString("url"), then);
    ASSERT_TRUE(previewIsKey());
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    const auto size = PreviewWindowController::sizeFor(screen, false);
    // Nearer the screen's left and top edges: the top-left corner at the pointer.
    EXPECT_EQ(preview()->frameGeometry(), QRect(QPoint(300, 200), size.window));

    ASSERT_TRUE(xdotool({"key", "ctrl+s"}));
    ASSERT_TRUE(spinUntil([&] { return !savedFiles().isEmpty(); }, 8000));
    // The file holds the whole capture at screen size, not the scaled picture of the thumbnail.
    EXPECT_EQ(QImage(QDir(folder.path()).filePath(savedFiles().first())).size(), screen);
    EXPECT_TRUE(previewGone()); // the save hides the application
    // The key pressed is Ctrl+S, but the event names it Cmd+S; the pin and text recognition keys
    // are recorded in the same way.
    EXPECT_EQ(lastMethod("saveImage"), "preview:Cmd+S");
}

// Three captures in a row, ended by the copy button, the close button and Return. The last has a
// different size, so the editor's image can be told from the earlier ones.
TEST_F(PreviewX11, ButtonsCopyAndCloseWithHintsAndReturnOpensTheEditor) {
    handOver(fixture(120, 80));
    ASSERT_TRUE(previewIsKey());
    // Kept across the captures below: the window hides and is used again, so the same view serves
    // the next picture.
    PreviewViewController* view = preview()->viewController;
    EXPECT_TRUE(view->btnClose->isVisible());
    EXPECT_FALSE(view->btnUpload->isVisible()); // uploadMode "none"

    // The hint over a button: its label, and the key apart.
    ASSERT_TRUE(tooltest::moveTo(view->btnCopy->mapToGlobal(view->btnCopy->rect().center())));
    // The hint appears after the pointer has rested on the button for a moment, hence the wait.
    ASSERT_TRUE(spinUntil([&] { return view->ctrlHelperTooltip->isVisible(); }, 3000));
    EXPECT_EQ(view->labelTooltip->text(), "Copy");
    EXPECT_EQ(view->labelTooltipKey->text(), "(Ctrl+C)");

    QGuiApplication::clipboard()->clear();
    // The pointer is already on the button, so a click without a move is enough.
    ASSERT_TRUE(xdotool({"click", "1"}));
    ASSERT_TRUE(previewGone());
    EXPECT_EQ(tooltest::clipboardImage().size(), QSize(120, 80));
    EXPECT_EQ(lastMethod("copyImage"), "preview:Button");

    // Close: gone without a "hidePreview" event.
    handOver(fixture(120, 80));
    ASSERT_TRUE(previewIsKey());
    // The copy above may have recorded such events, so the count is compared with this one rather
    // than with zero.
    const qsizetype hides = telemetry.count("hidePreview");
    ASSERT_TRUE(click(view->btnClose));
    ASSERT_TRUE(previewGone());
    EXPECT_EQ(telemetry.count("hidePreview"), hides);
    // Closing also lets go of the picture, not just of the window.
    EXPECT_FALSE(view->hasImage());

    handOver(fixture(90, 60));
    ASSERT_TRUE(previewIsKey());
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_TRUE(spinUntil([&] { return window->isVisible(); }, 5000));
    EXPECT_TRUE(previewGone());
    EXPECT_EQ(doc().imgSource->size(), QSize(90, 60));
    // The activation says "show" once it has finished.
    EXPECT_TRUE(spinUntil([&] { return lastMethod("show") == "preview:Enter"; }, 2000)) << lastMethod("show");
}

// With the two Escape settings swapped, the key writes a file and leaves the clipboard alone. Tab
// is pressed first to show that moving the focus does not close the thumbnail.
TEST_F(PreviewX11, EscapeWithSaveOnEscSavesQuietlyAndTabStaysInside) {
    Settings::shared().setCopyOnEsc(false);
    Settings::shared().setSaveOnEsc(true);
    handOver(fixture(64, 48));
    ASSERT_TRUE(previewIsKey());
    ASSERT_TRUE(xdotool({"key", "Tab"}));
    // Without this wait the check below could run before the Tab key had arrived and would prove
    // nothing.
    ASSERT_TRUE(WaitFor::xEventsHandled());
    EXPECT_TRUE(preview()->isVisible());
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    ASSERT_TRUE(previewGone());
    // The thumbnail can be gone before the file is written, so the file has its own, longer wait.
    ASSERT_TRUE(spinUntil([&] { return !savedFiles().isEmpty(); }, 8000));
    EXPECT_EQ(QImage(QDir(folder.path()).filePath(savedFiles().first())).size(), QSize(64, 48));
    EXPECT_EQ(lastMethod("saveImage"), "preview:Escape");
    EXPECT_TRUE(telemetry.events("copyImage").isEmpty());
}

// In this mode a click on another window is what ends the thumbnail, and the window is laid out
// without the close button and the grip.
TEST_F(PreviewX11, AutoModeClosesOnFocusLossWithoutCloseButtonOrGrip) {
    Settings::shared().setString("auto", "thumbnailClosing");
    // Shown before the hand-over, so that the thumbnail comes up last and has the focus to lose.
    auto other = ScreenFixtures::showQuadrants(QRect(700, 450, 300, 200), "Other");
    handOver(fixture(300, 100));
    ASSERT_TRUE(previewIsKey());
    PreviewViewController* view = preview()->viewController;
    EXPECT_FALSE(view->btnClose->isVisible());
    EXPECT_FALSE(view->viewGrip->isVisible());
    // 300 × 100: box 186 × 62, window 62 + 54 high; the box starts 9 points down.
    EXPECT_EQ(preview()->size(), QSize(204, 116));
    EXPECT_EQ(view->imgPreview->y(), 9);

    ASSERT_TRUE(click(other.get()));
    ASSERT_TRUE(previewGone());
    EXPECT_EQ(lastMethod("hidePreview"), "blur");
}

TEST_F(PreviewX11, CtrlPPinsTheScreenshotOverTheThumbnailAndTheButtonToo) {
    handOver(fixture(160, 90));
    ASSERT_TRUE(previewIsKey());
    // Taken now because the thumbnail is gone once the pin exists; the pin is expected around the
    // same centre.
    const QPoint centre = preview()->frameGeometry().center();
    // Pins are counted relative to this, so any that exist already do not matter.
    const int before = app->parts().pins().count();
    ASSERT_TRUE(xdotool({"key", "ctrl+p"}));
    ASSERT_TRUE(spinUntil([&] { return app->parts().pins().count() == before + 1; }, 3000));
    EXPECT_TRUE(previewGone());
    PinWindowController* pin = app->parts().pins().pins().last();
    EXPECT_EQ(pin->image().size(), QSize(160, 90));
    // Thumbnail and pin differ in size, and halving an odd width or height can shift a centre by a
    // pixel, so a total of two is allowed.
    EXPECT_LE((pin->frameGeometry().center() - centre).manhattanLength(), 2);
    EXPECT_EQ(lastMethod("pin"), "preview:Cmd+P");

    handOver(fixture(160, 90));
    ASSERT_TRUE(previewIsKey());
    ASSERT_TRUE(click(preview()->viewController->btnPin));
    ASSERT_TRUE(spinUntil([&] { return app->parts().pins().count() == before + 2; }, 3000));
    EXPECT_TRUE(previewGone());
    EXPECT_EQ(lastMethod("pin"), "preview:Button");
    // Pins outlive the thumbnail that made them, so they are closed here.
    for (PinWindowController* p : app->parts().pins().pins())
        p->closePin();
}

// Drags the picture to a separate receiving program and checks both things the drop carries: the
// address of a file in the temporary folder and the PNG data itself.
TEST_F(PreviewX11, DraggingThePictureDropsThePngFileOnAnotherProgram) {
    // The name and format are fixed for this test so that the dropped file can be predicted; both
    // former values are restored below.
    const QString template_ = Settings::shared().fileNameTemplate();
    const Choice::SaveFormat format = Settings::shared().saveFormat();
    Settings::shared().setString("thumbnail-drag", "fileNameTemplate");
    Settings::shared().setSaveFormat(Choice::SaveFormat::Png);
    const std::optional<QString> temp = Exporter::tempFolder();
    ASSERT_TRUE(temp);
    // A file left from an earlier run could pass for the one this drag writes, or take its name.
    for (const QString& f : QDir(*temp).entryList({"thumbnail-drag*"}, QDir::Files))
        QFile::remove(QDir(*temp).filePath(f));
    DropReceiver receiver;
    ASSERT_TRUE(receiver.start(QRect(800, 450, 200, 150))) << "the receiving program did not come up";
    const QImage shot = fixture(140, 70);
    handOver(shot);
    ASSERT_TRUE(previewIsKey());
    QWidget* picture = preview()->viewController->imgPreview;
    const QPoint from = picture->mapToGlobal(picture->rect().center());
    ASSERT_TRUE(receiver.dragHere(from));
    const std::optional<DropReceiver::Drop> drop = receiver.dropped();
    // Put back before the result is examined, because a failed ASSERT below leaves the test at
    // once.
    Settings::shared().setString(template_, "fileNameTemplate");
    Settings::shared().setSaveFormat(format);
    ASSERT_TRUE(drop) << "the other program got no drop";
    ASSERT_EQ(drop->urls.size(), 1) << drop->formats.join(' ').toStdString();
    ASSERT_TRUE(drop->urls.first().isLocalFile());
    const QString path = drop->urls.first().toLocalFile();
    EXPECT_EQ(QFileInfo(path).fileName(), "thumbnail-drag.png");
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(*temp).absolutePath());
    // The file and the data in the drop are decoded apart and must both show the full picture, not
    // its scaled view.
    for (const QImage& got : {QImage(path, "PNG"), QImage::fromData(drop->png, "PNG")}) {
        ASSERT_EQ(got.size(), shot.size());
        EXPECT_EQ(got.pixelColor(10, 10), ScreenFixtures::red);
        EXPECT_EQ(got.pixelColor(120, 60), QColor(Qt::white));
    }
    EXPECT_TRUE(previewGone()); // the application hides while the drag goes on
    EXPECT_EQ(lastMethod("dragout"), "preview");
}

TEST_F(PreviewX11, CtrlORecognisesTheScreenshotsTextOntoTheClipboard) {
    // Large black letters on plain white, so the outcome depends on the command and not on a hard
    // picture.
    QImage text(420, 80, QImage::Format_ARGB32_Premultiplied);
    text.fill(Qt::white);
    {
        // The block ends the painter before the image is handed over; an image should not be
        // passed on while it is still being painted.
        QPainter p(&text);
        p.setPen(Qt::black);
        QFont font("DejaVu Sans");
        font.setPixelSize(40);
        p.setFont(font);
        p.drawText(text.rect(), Qt::AlignCenter, "Thumbnail");
    }
    handOver(text);
    ASSERT_TRUE(previewIsKey());
    // Emptied first, so that the word found later must have come from the recognition.
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(xdotool({"key", "ctrl+o"}));
    EXPECT_TRUE(previewGone());
    // The recognition goes on after the thumbnail has gone, hence the long wait. contains() allows
    // for line ends or other characters around the word.
    ASSERT_TRUE(spinUntil([] { return QGuiApplication::clipboard()->text().contains("Thumbnail"); }, 15000))
        << QGuiApplication::clipboard()->text().toStdString();
    EXPECT_EQ(lastMethod("ocr_api"), "preview:Cmd+O");
}

TEST_F(PreviewX11, OverAShownEditorTheEditorHidesAndTheThumbnailTakesTheKeys) {
    // Brings the editor up with an image of its own first, because a hand-over to a hidden editor
    // would not show that the window gives way.
    ASSERT_TRUE(app->capture().loadImage(fixture(80, 60), false));
    appl->activate(true);
    ASSERT_TRUE(spinUntil([&] { return window->isVisible(); }, 3000));
    ASSERT_TRUE(WaitFor::windowSettled(window)); // the activation's last steps
    // Checks the starting point: the application is an ordinary one with a visible window when the
    // capture arrives.
    ASSERT_EQ(ActivationPolicy::current(), ActivationPolicy::Policy::Regular);
    handOver(fixture(200, 100));
    ASSERT_TRUE(previewIsKey());
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(preview()->viewController->hasImage());
}

// The cloud target makes the upload button appear, and the empty token makes the command stop with
// a notice, so no upload is needed to see that the button runs it.
TEST_F(PreviewX11, UploadShowsWithAnUploadModeAndRunsTheUploadCommand) {
    settings.keepToken();
    Settings::shared().setToken(QString());
    // Set before the hand-over, so that the thumbnail already comes up with the button.
    Settings::shared().setUploadMode(Choice::UploadMode::Cloud);
    handOver(fixture(100, 100));
    ASSERT_TRUE(previewIsKey());
    CtrlButton* upload = preview()->viewController->btnUpload;
    ASSERT_TRUE(upload->isVisible());
    ASSERT_TRUE(click(upload));
    ASSERT_TRUE(spinUntil(
        [] {
            // The notice view may not exist yet, so it is tested before its header is read.
            return Notifier::shared().view() &&
                   Notifier::shared().view()->header()->text() == "Token is Missing";
        },
        3000));
    // A refused upload leaves the thumbnail where it was.
    EXPECT_TRUE(preview()->isVisible());
}

} // namespace
