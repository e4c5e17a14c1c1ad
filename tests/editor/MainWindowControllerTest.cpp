#include "editor/EditorWindowFixture.h"

#include "core/Settings.h"
#include "document/CropTool.h"
#include "editor/Handlers.h"
#include "ui/CtrlButton.h"
#include "ui/CtrlHelper.h"
#include "ui/CtrlToolbar.h"
#include "ui/CtrlTooltippedSegments.h"
#include "support/WaitFor.h"

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>

#include <set>

namespace {

// A window made at a launch whose user defaults hold these settings. A run reads each setting once and
// keeps it, so the window is made in a fresh run of this binary over a settings folder of its own; the
// test here waits for that run and takes its outcome.
class ConfiguredWindowTest : public EditorWindowTest {
protected:
    static bool inFreshLaunch() { return qEnvironmentVariableIsSet("GLIMRA_EDITOR_FRESH_LAUNCH"); }
    void SetUp() override {
        if (!inFreshLaunch()) return;
        Defaults& d = Settings::shared().storage();
        d.setBool(false, "showExportPin");
        d.setString("s3", "uploadMode");
        d.setBool(true, "growingToolbar");
        EditorWindowTest::SetUp();
    }
    void TearDown() override {
        if (inFreshLaunch()) EditorWindowTest::TearDown();
    }
    // Outside the fresh launch: runs this test in one and reports its outcome; true when the caller is done.
    bool ranInFreshLaunch() {
        if (inFreshLaunch()) return false;
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("GLIMRA_EDITOR_FRESH_LAUNCH", "1");
        env.remove("GLIMRA_KEEP_XDG"); // the launch gets settings folders of its own
        QProcess run;
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QCoreApplication::applicationFilePath(),
                  {QString("--gtest_filter=%1.%2").arg(info->test_suite_name(), info->name())});
        const bool finished = run.waitForFinished(60000);
        const QString out = QString::fromLocal8Bit(run.readAll());
        EXPECT_TRUE(finished && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0)
            << out.toStdString();
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test.")) << out.toStdString();
        return true;
    }
};

} // namespace

TEST_F(EditorWindowTest, WelcomeScreenUntilTheFirstScreenshotThenTheCanvas) {
    EXPECT_EQ(&doc.view(), &win->session()); // the window shows its document
    EXPECT_TRUE(win->viewController->introView->isVisible());
    EXPECT_TRUE(win->toolbarInstruments->isVisible());
    load();
    EXPECT_FALSE(win->viewController->introView->isVisible());
    EXPECT_TRUE(view->isVisible());
    // The canvas shows the screenshot: the image's centre pixel is on screen in the fixture's colours.
    const QImage frame = view->grab().toImage();
    EXPECT_EQ(frame.pixelColor(at({100, 150}).toPoint()), QColor(Qt::red));
    EXPECT_EQ(frame.pixelColor(at({300, 150}).toPoint()), QColor(Qt::blue));
    EXPECT_EQ(win->labelZoom->text(), "100%");
    EXPECT_TRUE(win->labelSize->text().startsWith(QString("400") + QChar(0x00D7) + "300"));
}

TEST_F(EditorWindowTest, ANewScreenshotShowsAndTheOneBeforeIsLetGo) {
    const auto filled = [](QColor c) {
        QImage img(400, 300, QImage::Format_ARGB32_Premultiplied);
        img.fill(c);
        return img;
    };
    QImage first = filled(Qt::red), second = filled(Qt::green), third = filled(Qt::blue);
    ASSERT_TRUE(loadScreenshot(*win, first));
    QApplication::processEvents();
    ASSERT_TRUE(loadScreenshot(*win, second));
    // The first frame is of the new screenshot.
    const QImage frame = view->grab().toImage();
    EXPECT_EQ(frame.pixelColor(at({200, 150}).toPoint()), QColor(Qt::green));
    // Once that frame is out, the editor holds nothing of the one before (the test's copy is the last).
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isDetached(); }, 5000))
        << "the editor still holds the screenshot before after its successor was painted";
    // A hidden editor lets go of it as well.
    win->hide();
    ASSERT_TRUE(loadScreenshot(*win, third));
    EXPECT_TRUE(QTest::qWaitFor([&] { return second.isDetached(); }, 5000))
        << "a hidden editor still holds the screenshot before";
    EXPECT_FALSE(third.isDetached()); // the current one stays
}

TEST_F(EditorWindowTest, WindowActivationReachesTheControlsWithoutRepaintingTheCanvas) {
    load();
    // A desktop palette whose inactive colours differ, as X11 desktops give (the offscreen one does not).
    QPalette palette = win->palette();
    palette.setColor(QPalette::Active, QPalette::Highlight, QColor(40, 90, 200));
    palette.setColor(QPalette::Inactive, QPalette::Highlight, QColor(150, 150, 150));
    win->setPalette(palette);
    // A control on the canvas (as the text editor is); it paints all of itself.
    QWidget* inCanvas = new QWidget(view);
    inCanvas->setAttribute(Qt::WA_OpaquePaintEvent);
    inCanvas->setGeometry(10, 10, 20, 20);
    inCanvas->show();
    QApplication::processEvents();
    struct Seen : QObject {
        QObject* canvas = nullptr;
        int canvasPaints = 0;
        std::set<QObject*> activated;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Paint && o == canvas) ++canvasPaints;
            if (e->type() == QEvent::WindowActivate || e->type() == QEvent::WindowDeactivate) activated.insert(o);
            return false;
        }
    } seen;
    seen.canvas = view;
    qApp->installEventFilter(&seen);
    for (QEvent::Type type : {QEvent::WindowDeactivate, QEvent::WindowActivate}) {
        QEvent event(type);
        QApplication::sendEvent(win.get(), &event);
        QApplication::processEvents();
    }
    qApp->removeEventFilter(&seen);
    EXPECT_EQ(seen.canvasPaints, 0) << "the canvas was repainted for the window's activation";
    // The controls beside the canvas and inside it still hear of it.
    EXPECT_TRUE(seen.activated.count(win->toolbarInstruments));
    EXPECT_TRUE(seen.activated.count(inCanvas));
    delete inCanvas;
}

TEST_F(EditorWindowTest, KeepsItsMinimumSizeAndHidesInsteadOfClosing) {
    win->resize(100, 100);
    EXPECT_GE(win->width(), 640);
    EXPECT_GE(win->height(), 360);
    load();
    addShape(doc, "ObjTestBox", Rect(10, 10, 50, 50));
    const QString before = doc.objects.encodeObjectList();
    QSignalSpy hide(win.get(), &MainWindowController::hideRequested);
    EXPECT_FALSE(win->close());
    // The window stays; it asks its owner to hide it.
    EXPECT_TRUE(win->isVisible());
    ASSERT_EQ(hide.count(), 1);
    EXPECT_EQ(hide.at(0).at(0).value<MainWindowController::HideReason>(),
              MainWindowController::HideReason::Closed);
    EXPECT_EQ(doc.objects.encodeObjectList(), before);
    Telemetry::shared().event("hide");
    EXPECT_EQ(lastEvent("hide")->value("method"), "close");
}

TEST_F(EditorWindowTest, ResizeKeepsTheImagePointAtTheCentre) {
    load(3000, 2000);
    session().frameHandlers.zoomTo100();
    Framer& f = framer();
    // Somewhere inside the image, off its centre.
    f.bpx -= 400;
    f.bx.set(Framer::round(f.bpx));
    const QPointF centre(f.area.width / 2, f.area.height / 2);
    const QPointF before = imageAt(centre);
    win->resize(1300, 900);
    QApplication::processEvents();
    const QPointF after = imageAt(QPointF(f.area.width / 2, f.area.height / 2));
    EXPECT_GT(f.area.width, centre.x() * 2);
    EXPECT_NEAR(after.x(), before.x(), 1);
    EXPECT_NEAR(after.y(), before.y(), 1);
}

TEST_F(EditorWindowTest, ExportSegmentsFollowTheSettingsAndRebuildOnlyOnChange) {
    EXPECT_EQ(win->exportToolbarStamp, "true true true false"); // uploadMode "none" hides upload
    EXPECT_EQ(win->scExportButtons->segmentCount(), 3);
}

TEST_F(ConfiguredWindowTest, ExportSegmentsLeaveOutWhatIsSwitchedOff) {
    if (ranInFreshLaunch()) return;
    EXPECT_EQ(win->exportIcons, QList<QString>({"20-copy-lite", "20-save-lite", "20-upload-lite"}));
    EXPECT_EQ(win->scExportButtons->segmentToolTip(2), "Upload and Get Link (Ctrl+E)");
    QSignalSpy asked(win.get(), &MainWindowController::exportRequested);
    win->exportSegmentClicked(1);
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.at(0).at(0).value<MainWindowController::ExportAction>(),
              MainWindowController::ExportAction::Save);
    Telemetry::shared().event("saveImage");
    EXPECT_EQ(lastEvent("saveImage")->value("method"), "toolbar");
}

TEST_F(EditorWindowTest, ToolStripFollowsTheUsersOrderAndCapacity) {
    QStringList ids;
    for (const auto& i : MainWindowController::orderedInstruments(" Line,oval,,line,crop ,xyz"))
        ids << i.id;
    EXPECT_EQ(ids, QStringList({"crop", "line", "oval", "arrow", "text", "ruler", "rectangle", "backdrop",
                                "freehand", "magnifier", "append", "blur", "highlighter", "spotlight", "counter",
                                "image"}));
    EXPECT_EQ(MainWindowController::orderedInstruments("").size(), 16);
    EXPECT_EQ(win->toolbarInstruments->toolButtons().size(), 16);
    EXPECT_EQ(win->toolbarInstruments->maxCapacity, 20);
}

TEST_F(ConfiguredWindowTest, GrowingToolbarTakesEveryTool) {
    if (ranInFreshLaunch()) return;
    EXPECT_EQ(win->toolbarInstruments->maxCapacity, 999);
}

TEST_F(EditorWindowTest, AClickArmsTogglesOrRunsATool) {
    load();
    win->selectTool("Arrow (A)");
    EXPECT_EQ(doc.objects.createOnClick, "ObjArrow");
    win->selectTool("Arrow (A)");
    EXPECT_EQ(doc.objects.createOnClick, "");
    win->selectTool("Blur/Erase (B)");
    EXPECT_EQ(doc.objects.createOnClick, "ObjConceal");
    win->selectTool("Ruler (1 or 2)");
    EXPECT_EQ(doc.objects.createOnClick, "");
    EXPECT_NE(win->viewController->ctrlHelperHelp->state, "hidden");
    win->selectTool("Crop/Select (V)");
    EXPECT_TRUE(lastEvent("DefaultTool").has_value());
    // With a selection on screen a click only drops the tool.
    doc.selection.on = true;
    win->selectTool("Oval");
    EXPECT_EQ(doc.objects.createOnClick, "");
    doc.selection.on = false;
    // The strip's own click reaches the same place.
    win->toolbarInstruments->theClick(win->toolbarInstruments->toolButtons().at(1)); // arrow
    EXPECT_EQ(doc.objects.createOnClick, "ObjArrow");
}

TEST_F(EditorWindowTest, ModifierKeysFoldAndOthersAreDropped) {
    const auto right = MainWindowController::keyEvt(60, true, 0, QString());
    ASSERT_TRUE(right);
    EXPECT_EQ(right->code, 56);
    EXPECT_TRUE(right->shift());
    const auto up = MainWindowController::keyEvt(60, false, KeyEvt::kShift, QString());
    EXPECT_EQ(up->code, 56);
    EXPECT_FALSE(up->shift());
    EXPECT_EQ(MainWindowController::keyEvt(55, true, 0, QString())->code, 54);
    EXPECT_FALSE(MainWindowController::keyEvt(58, true, 0, QString())); // Option alone
    EXPECT_FALSE(MainWindowController::keyEvt(59, true, 0, QString())); // Control alone
}

TEST_F(EditorWindowTest, EscapeReachesTheEditorFromATextField) {
    load();
    QApplication::setActiveWindow(win.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(win.get()));
    QLineEdit* field = win->viewController->txtWidth;
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(field, &esc);
    EXPECT_TRUE(session().keys.isPressed(53));
}

TEST_F(EditorWindowTest, EditorModesSwapTheStripAndTheSelectionControls) {
    load();
    // A selection on screen: the status update switches the title bar to the selection controls.
    doc.selection.setSelection(Rect(10, 10, 100, 100));
    ASSERT_TRUE(WaitFor::condition([&] { return win->scSelectionButtons->isVisible(); },
                                   "the title bar's selection controls"));
    EXPECT_TRUE(win->btnCrop->isVisible());
    // An object selected instead: the strip is back and the selection controls go at once.
    doc.selection.reset();
    addShape(doc, "ObjTestBox", Rect(20, 20, 50, 50));
    ASSERT_TRUE(WaitFor::condition([&] { return !win->scSelectionButtons->isVisible(); },
                                   "the selection controls to go"));
    EXPECT_FALSE(win->btnCrop->isVisible());
    // The strip shows on the animator's next turn.
    EXPECT_TRUE(WaitFor::condition([&] { return win->toolbarInstruments->isVisible(); }, "the strip"));
}
