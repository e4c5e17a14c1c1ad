// The hub with its real editor window: the pointer over panels, closing, the export segments, panels left
// open, opening and dropping files, and the resize panel.
#include "app/AppLogic.h"
#include "app/AppDelegate.h"
#include "app/AppMenu.h"
#include "app/CaptureCommands.h"
#include "app/SingleInstance.h"
#include "app/StatusMenu.h"

#include "HubFixture.h"

#include "core/Settings.h"
#include "core/Telemetry.h"
#include "document/CropTool.h"
#include "editor/EditorSession.h"
#include "editor/Framer.h"
#include "editor/MainWindowController.h"
#include "editor/Painter.h"
#include "editor/ShotView.h"
#include "editor/ViewController.h"
#include "platform/ActivationPolicy.h"
#include "support/SpinUntil.h"
#include "ui/AlertBox.h"
#include "ui/CtrlHelper.h"
#include "ui/CtrlTooltippedSegments.h"
#include "ui/NotificationView.h"
#include "ui/Notifier.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QDropEvent>
#include <QEnterEvent>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

namespace {

using hubtest::HubTest;

// The notice on screen: its title and message, empty when none shows.
QString noticeShown() {
    Notifier& n = Notifier::shared();
    // Both checks are needed: a hidden notifier counts as no notice whatever its view holds, and a
    // missing view must not be followed.
    if (n.state() == "hidden" || !n.view()) return {};
    return n.view()->header()->text() + "|" + n.view()->message()->text();
}

// The helpers reach the window through Qt events and the hub's own calls, so a test runs the same
// handlers as a user's click or drop. An ASSERT inside a helper returns from that helper only: the
// failure is recorded, but the calling test goes on with its next line.
class AppLogicEditorWindow : public HubTest {
protected:
    // A screenshot the hub loaded and shows, as after a capture.
    void loadShown(int w, int h) {
        QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
        img.fill(QColor(30, 140, 90));
        // Red fills the upper left quarter and green the rest, so a pixel near the origin tells
        // whether the content survived. For 60 by 40, red covers x 0 to 29 and y 0 to 19. The
        // painter is a temporary and ends with this statement, before the image is handed on.
        QPainter(&img).fillRect(0, 0, w / 2, h / 2, QColor(220, 40, 40));
        ASSERT_TRUE(app->capture().loadImage(img, false));
        appl->activate(true);
        // Gives the event loop time to carry out the show before visibility is checked.
        spinFor(60);
        ASSERT_TRUE(window->isVisible());
    }
    // The canvas view's position over an image point.
    QPointF viewAt(QPointF image) const {
        // The framer's result is scaled by dpr and has y growing upwards, while Qt events want
        // widget units with y growing downwards. With dpr 2, a view 300 high and c at (199, 100),
        // the result is ((199 + 1) / 2, 300 - 100 / 2) = (100, 250).
        const Framer& f = session->framer;
        const QPointF c = f.imageToView(image);
        const double d = f.dpr.get();
        return {(c.x() + 1) / d, window->viewController->shotView->height() - c.y() / d};
    }
    // Sends the drag-enter before the drop, as Qt itself does, and stops if the view refuses it.
    // sendEvent returns after the handler has run, so the mime data on the stack outlives both
    // events. What the drop leads to may come later, which is why callers poll for it.
    void drop(const QString& file, QPointF at) {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(file)});
        QWidget* view = window->viewController->shotView;
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent event(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    }
    // The hub's window the active one, as a click on it makes it.
    bool makeActive() {
        window->activateWindow();
        if (spinUntil([&] { return window->isActiveWindow(); }, 300)) return true;
        // The platform may still count the window as focused from before it was hidden, and then tells
        // nothing: the focus goes elsewhere and comes back.
        QWidget elsewhere;
        elsewhere.resize(50, 50);
        elsewhere.show();
        elsewhere.activateWindow();
        // The outcome of this wait is ignored: whether the detour helped shows in the last wait,
        // whose result is returned.
        spinUntil([&] { return elsewhere.isActiveWindow(); }, 1000);
        window->activateWindow();
        return spinUntil([&] { return window->isActiveWindow(); }, 2000);
    }
    // Only the icon name is lower-cased, so the word must be given in lower case. The first match
    // wins, and -1 means that no segment matches.
    int exportSegment(const QString& word) const {
        for (int i = 0; i < window->exportIcons.size(); ++i)
            if (window->exportIcons[i].toLower().contains(word)) return i;
        return -1;
    }
    void clickExport(const QString& word) {
        const int i = exportSegment(word);
        // Stops on -1 before the bar is asked for the rectangle of a segment that does not exist.
        ASSERT_GE(i, 0) << word.toStdString();
        CtrlTooltippedSegments* bar = window->scExportButtons;
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->rectForSegment(i).center());
    }
};

TEST_F(AppLogicEditorWindow, PointerOverAPanelLeavesTheCursorToThePanel) {
    // The hub's window as the user has it: shown and active, a panel of the canvas on screen.
    appl->activate(true);
    ASSERT_TRUE(makeActive());
    CtrlHelper* panel = window->viewController->ctrlHelperZoom;
    ASSERT_TRUE(panel);
    const double animation = panel->animation;
    // With zero here the panel needs no waiting to show or hide. The old value is put back at the
    // end.
    panel->animation = 0;
    panel->show();
    // Checked first, so that the false below can only come from the enter event. The events are
    // sent by hand, which keeps the test independent of where the real pointer is.
    ASSERT_TRUE(session->status.cursorUpdating);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), panel->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(panel, &enter);
    EXPECT_FALSE(session->status.cursorUpdating);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(panel, &leave);
    EXPECT_TRUE(session->status.cursorUpdating);
    panel->hideNow();
    panel->animation = animation;
}

TEST_F(AppLogicEditorWindow, ClosingTheWindowHidesTheApp) {
    appl->activate(true);
    spinFor(60);
    ASSERT_TRUE(window->isVisible());
    // Set beforehand so that the Accessory policy expected below is a change made by closing, not
    // the state already present.
    ActivationPolicy::set(ActivationPolicy::Policy::Regular);
    window->close();
    EXPECT_FALSE(window->isVisible());
    ASSERT_TRUE(telemetry.last("hide"));
    EXPECT_EQ(telemetry.last("hide")->value("method").toString(), "close");
    EXPECT_EQ(ActivationPolicy::current(), ActivationPolicy::Policy::Accessory);
}

TEST_F(AppLogicEditorWindow, ExportSegmentsCopyAndSaveTheHubsScreenshot) {
    loadShown(60, 40);
    // Emptied so that an image left on the clipboard from before cannot satisfy the wait below.
    QGuiApplication::clipboard()->clear();
    clickExport("copy");
    // Polled, since the clipboard may fill after the click returns. The data must decode as an
    // image of the right size; no mime data yet just means another try.
    EXPECT_TRUE(spinUntil([] {
        const QMimeData* m = QGuiApplication::clipboard()->mimeData();
        return m && QImage::fromData(m->data("image/png")).size() == QSize(60, 40);
    }));
    ASSERT_TRUE(telemetry.last("copyImage"));
    EXPECT_EQ(telemetry.last("copyImage")->value("method").toString(), "toolbar");

    QTemporaryDir folder;
    // The path and its URL name the same temporary directory, so the save lands where the test
    // looks for it.
    Settings::shared().setDefaultFolder(folder.path());
    Settings::shared().setDefaultFolderURL(QUrl::fromLocalFile(folder.path()));
    // Copying hid the window, so it has to be shown again before the next segment can be clicked.
    appl->activate(true);
    spinFor(60);
    clickExport("save");
    ASSERT_TRUE(spinUntil([&] { return !QDir(folder.path()).entryList(QDir::Files).isEmpty(); }));
    const QImage saved(QDir(folder.path()).filePath(QDir(folder.path()).entryList(QDir::Files).first()));
    EXPECT_EQ(saved.size(), QSize(60, 40));
    // (2, 2) lies in the red quarter that loadShown painted, so the saved file holds the
    // screenshot's content and not just its size.
    EXPECT_EQ(QColor(saved.pixel(2, 2)), QColor(220, 40, 40));
}

TEST_F(AppLogicEditorWindow, FirstCopyThatHidesTellsWhereTheAppWentOnce) {
    app->statusMenu().setupStatusItem();
    ASSERT_TRUE(app->statusMenu().trayIcon()->isVisible());
    // The hint depends on this flag: it must be unset for the first copy to show the notice, and
    // that copy sets it.
    ASSERT_FALSE(Settings::shared().everHidMainWindow());
    const QString hint = AppLogic::firstHideTitle + "|" + AppLogic::firstHideMessage;
    loadShown(60, 40);
    clickExport("copy");
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(spinUntil([&] { return noticeShown() == hint; })) << noticeShown().toStdString();
    EXPECT_TRUE(Settings::shared().everHidMainWindow());

    Notifier::shared().hideNow();
    appl->activate(true);
    spinFor(60);
    clickExport("copy");
    EXPECT_FALSE(window->isVisible());
    // A notice that must not come cannot be waited for, so it gets 400 ms to appear before the
    // check. Some other notice may show; only the hint is ruled out.
    spinFor(400);
    EXPECT_NE(noticeShown(), hint);
}

TEST_F(AppLogicEditorWindow, PanelsLeftOpenDoNotComeBackWithTheEditor) {
    loadShown(400, 300);
    ViewController* view = window->viewController;
    QTest::mouseClick(window->clickableZoomBox, Qt::LeftButton);
    QTest::mouseClick(window->sizeBox, Qt::LeftButton);
    view->showTooltip("Arrow (A)", 40);
    // They must really be on screen first, otherwise the checks that they are gone would prove
    // nothing.
    ASSERT_TRUE(spinUntil(
        [&] { return view->ctrlHelperPixels->isVisible() && view->ctrlHelperTooltip->isVisible(); }));

    appl->hideApp();
    // The tooltip goes with the window at once; the panels when it comes back.
    EXPECT_TRUE(spinUntil([&] { return view->ctrlHelperTooltip->isHidden(); }));
    appl->activate(true);
    ASSERT_TRUE(window->isVisible());
    EXPECT_TRUE(spinUntil([&] {
        return !view->ctrlHelperZoom->isVisible() && !view->ctrlHelperPixels->isVisible() &&
               !view->ctrlHelperTooltip->isVisible();
    }));
}

// Answers the next file dialog with the file (empty: cancel), once it is on screen.
void answerFileDialog(const QString& file, QString* seenTitle = nullptr) {
    // Has to be called before the action that opens the dialog, which may not return until the
    // dialog is answered. The timer looks through the top-level windows every 20 ms, answers the
    // first visible file dialog and then removes itself, so one call serves one dialog. seenTitle
    // is written from the timer and must live until then.
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, file, seenTitle] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* panel = qobject_cast<QFileDialog*>(w); panel && panel->isVisible()) {
                if (seenTitle) *seenTitle = panel->windowTitle();
                if (file.isEmpty()) {
                    panel->reject();
                } else {
                    // As the user does: type the path into the name field and press Open.
                    auto* name = panel->findChild<QLineEdit*>("fileNameEdit");
                    ASSERT_TRUE(name);
                    name->setText(file);
                    // Invoked by name because QFileDialog declares accept() protected.
                    QMetaObject::invokeMethod(panel, "accept");
                }
                // Deferred, because this code runs inside the timer's own signal.
                timer->deleteLater();
                return;
            }
    });
    timer->start(20);
}

TEST_F(AppLogicEditorWindow, OpenFileFromTheMenusShowsTheChosenImage) {
    loadShown(60, 40); // red and green
    QTemporaryDir dir;
    const QString file = dir.filePath("blue.png");
    // Differs from the loaded screenshot in both size and colour, so the document and the painted
    // canvas can be checked separately.
    QImage blue(120, 80, QImage::Format_ARGB32);
    blue.fill(QColor(20, 40, 230));
    ASSERT_TRUE(blue.save(file));
    // Reads what the view paints, not the document's image, so a canvas that still shows the old
    // screenshot is noticed.
    const auto centreColour = [&] {
        ShotView* shot = window->viewController->shotView;
        const QImage seen = shot->grab().toImage();
        return QColor(seen.pixel(seen.width() / 2, seen.height() / 2));
    };

    // These menus belong to the test, which deletes them at its end; menuItem is valid only until
    // then.
    const QList<QMenu*> menus = app->menu().buildMenus();
    QAction* menuItem = nullptr;
    for (QMenu* m : menus)
        for (QAction* a : m->actions())
            if (a->objectName() == "menuOpenFile:") menuItem = a;
    ASSERT_TRUE(menuItem);
    EXPECT_EQ(menuItem->shortcut(), QKeySequence(QKeySequence::Open));

    // Cancel changes nothing.
    QString title;
    answerFileDialog(QString(), &title);
    menuItem->trigger();
    ASSERT_TRUE(spinUntil([&] { return !title.isEmpty(); }));
    EXPECT_EQ(title, "Open Image");
    // The title is recorded just before the dialog is rejected, so the cancel gets time to take
    // effect before the document is checked.
    spinFor(100);
    EXPECT_EQ(doc().imgSource->size(), QSize(60, 40));
    EXPECT_EQ(doc().openedURL, QString());

    // The menu item and the tray item each open the chosen file in the editor.
    for (const auto& trigger : std::initializer_list<std::function<void()>>{
             [&] { menuItem->trigger(); }, [this] { app->statusMenu().openFile(); }}) {
        // Without this the second round's wait would be met at once by the path the first round
        // left.
        doc().openedURL.clear();
        answerFileDialog(file);
        trigger();
        ASSERT_TRUE(spinUntil([&] { return doc().openedURL == file; }));
        EXPECT_EQ(doc().imgSource->size(), QSize(120, 80));
        EXPECT_TRUE(window->isVisible());
        // Polled separately, since the canvas may be repainted only after the document has
        // changed.
        EXPECT_TRUE(spinUntil([&] { return centreColour() == QColor(20, 40, 230); }))
            << centreColour().name().toStdString();
        ASSERT_TRUE(telemetry.last("openImage"));
        EXPECT_EQ(telemetry.last("openImage")->value("method").toString(), "OpenFileDialog");
    }
    qDeleteAll(menus);
}

TEST_F(AppLogicEditorWindow, AnUnreadableFileHandedOverSaysSo) {
    QTemporaryDir dir;
    const QString notImage = dir.filePath("shot.png");
    QFile text(notImage);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    // The name promises a picture and the content is none, so the failure can only come from
    // reading the file.
    text.write("not a picture");
    text.close();

    // What a later start of the program hands over reaches the delegate as it does in main().
    SingleInstance first(dir.filePath("instance"));
    ASSERT_EQ(first.start({}), SingleInstance::Role::Primary);
    QObject::connect(&first, &SingleInstance::argumentsReceived, &app->delegate(),
                     &AppDelegate::handleArguments);
    struct Case {
        QString argument;
        QString message;
    };
    for (const Case& c : {Case{notImage, "shot.png is not an image Glimra can read"},
                          Case{dir.filePath("gone.png"), "There is no file " + dir.filePath("gone.png")}}) {
        // Removes the previous round's notice, so the one found below belongs to this file.
        Notifier::shared().hideNow();
        // The later start runs on a thread of its own because this thread must keep its event loop
        // turning to receive the arguments. The thread holds references to c and dir, so it is
        // joined before the round ends.
        std::thread later([&] { SingleInstance(dir.filePath("instance")).start({c.argument}); });
        EXPECT_TRUE(spinUntil([&] { return noticeShown() == "Can't open image|" + c.message; }))
            << noticeShown().toStdString();
        later.join();
    }
    EXPECT_FALSE(doc().imgSource.has_value());
}

TEST_F(AppLogicEditorWindow, ResizePanelReplacesTheScreenshotAtTheNewSize) {
    loadShown(400, 300);
    ViewController* vc = window->viewController;
    // keyClicks adds to the text already in the field, so the old width has to go first.
    vc->txtWidth->clear();
    QTest::keyClicks(vc->txtWidth, "200");
    // The height follows the width in the image's ratio: 200 × 300 / 400 = 150.
    EXPECT_EQ(vc->txtHeight->text(), "150");
    QTest::mouseClick(vc->btnResize, Qt::LeftButton);
    ASSERT_TRUE(doc().imgSource);
    EXPECT_EQ(doc().imgSource->size(), QSize(200, 150));
    // The red quarter shrinks from 200 by 150 to 100 by 75, so this pixel is still inside it.
    EXPECT_EQ(QColor(doc().imgSource->pixel(5, 5)), QColor(220, 40, 40));
    ASSERT_TRUE(telemetry.last("resizeImage"));
    EXPECT_DOUBLE_EQ(telemetry.last("resizeImage")->value("scale").toDouble(), 0.5);
    EXPECT_EQ(telemetry.last("resizeImage")->value("width").toInt(), 200);
    // A soft load: the undo history starts from the resized image.
    EXPECT_EQ(doc().undo.states.size(), 1u);
}

TEST_F(AppLogicEditorWindow, FileDroppedOnTheScreenshotJoinsItAndBesideItReplacesIt) {
    loadShown(400, 300);
    QTemporaryDir dir;
    const QString file = dir.filePath("drop.png");
    QImage dropped(50, 30, QImage::Format_ARGB32_Premultiplied);
    dropped.fill(QColor(20, 40, 200));
    ASSERT_TRUE(dropped.save(file));

    // (200, 150) is the middle of the 400 by 300 screenshot, so the drop falls on the image
    // itself.
    drop(file, viewAt(QPointF(200, 150)));
    ASSERT_TRUE(spinUntil([&] { return doc().objects.objects.size() == 1u; })) << "nothing was inserted";
    EXPECT_EQ(doc().objects.objects[0]->typeName(), "ObjImage");
    // The unchanged size shows that the file was added as an object and did not replace the
    // screenshot.
    EXPECT_EQ(doc().imgSource->size(), QSize(400, 300));

    // Far outside the canvas: the file becomes the screenshot.
    drop(file, QPointF(2, 2));
    ASSERT_TRUE(spinUntil([&] { return doc().openedURL == file; })) << "the file was never opened";
    EXPECT_EQ(doc().imgSource->size(), QSize(50, 30));
    // The object inserted by the first drop goes together with the screenshot it lay on.
    EXPECT_TRUE(doc().objects.objects.empty());
    EXPECT_EQ(doc().metadata.value("mode"), "file");
    EXPECT_EQ(doc().openedURL, file);
}

} // namespace
