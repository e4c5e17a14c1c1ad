/*
 * Checks the hub area by area, from window geometry and cursors through activation, hiding and
 * quitting to text recognition, version changes, notices and the default folder. Pure calculations
 * run over tables of worked cases, while the other tests act on the hub and read the effect back
 * from the window, the stored settings and the recorded telemetry. Dialogs are answered by timers
 * that must be started before the call that opens the dialog. Effects that may arrive later are
 * polled while the event loop runs, and something that must not happen gets a short wait before
 * the check.
 */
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

// The hub's tests: every one of them on the hub's real editor window.
class AppLogicGeometry : public HubTest {};
// The empty classes add nothing to the fixture. Each gives its tests a suite name of their own, by
// which gtest groups and filters them.
class AppLogicCursors : public HubTest {};
class AppLogicConstruction : public HubTest {};
// This suite's name is also spelled out in a runAlone call below; renaming the class means
// changing that string too.
class AppLogicActivation : public HubTest {};
class AppLogicHide : public HubTest {};
class AppLogicQuit : public HubTest {};
class AppLogicOcr : public HubTest {};
class AppLogicVersions : public HubTest {};
class AppLogicHints : public HubTest {};
class AppLogicCopy : public HubTest {};
class AppLogicFolder : public HubTest {};
class AppLogicSmallOps : public HubTest {};
// Presses the answer of the next alert box, once it is on screen.
void answerNextAlert(int buttonIndex, QString* seenTitle = nullptr) {
    // Call it before the action that raises the alert. It polls every 20 ms, presses one button of
    // the first visible box and removes itself, so a second alert would stay unanswered. seenTitle
    // is written from the timer and must still exist then.
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, buttonIndex, seenTitle] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<AlertBox*>(w);
            if (!box || !box->isVisible()) continue;
            // Read before the click, since the click may close the box.
            if (seenTitle) *seenTitle = box->titleLabel()->text();
            box->button(buttonIndex)->click();
            timer->deleteLater();
            return;
        }
    });
    timer->start(20);
}

bool alertOnScreen() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<AlertBox*>(w) && w->isVisible()) return true;
    return false;
}

// One worked row: the image in pixels, the pixel ratio that turns it into points, the screen in
// points or none, and the expected window size. In the rows below, large gives the window up to
// 0.8 of the screen, and without it the share is 0.5.
struct FitCase {
    QSizeF image;
    double dpr;
    std::optional<QSizeF> screen;
    bool large;
    QSizeF expected;
};

class FitSize : public testing::TestWithParam<FitCase> {};

TEST_P(FitSize, FollowsTheScreenAndShrinksToSmallImages) {
    const FitCase& c = GetParam();
    const QSizeF got = AppLogic::fitSize(c.image, c.dpr, c.screen, c.large);
    EXPECT_DOUBLE_EQ(got.width(), c.expected.width());
    EXPECT_DOUBLE_EQ(got.height(), c.expected.height());
}

// Second row traced: 5000 × 3000 at ratio 2 is 2500 × 1500 points, more than 0.8 × 1440 = 1152 and
// 0.8 × 900 = 720, so the screen share wins. On the low screen the width is 0.8 × 3000 = 2400; the
// height share of 720 is less than half of that and is raised to 1200.
INSTANTIATE_TEST_SUITE_P(
    WorkedSizes, FitSize,
    testing::Values(
        // 200 points wide: the minimum width, and half of it as height since 150 points is less.
        FitCase{{400, 300}, 2, QSizeF(1440, 900), true, {836, 418}},
        FitCase{{5000, 3000}, 2, QSizeF(1440, 900), true, {1152, 720}},
        // 0.5 × 1000 is below the minimum width.
        FitCase{{5000, 3000}, 2, QSizeF(1000, 800), false, {836, 418}},
        // The image's own size between the minimum and the screen share.
        FitCase{{1000, 700}, 1, QSizeF(1440, 900), true, {1000, 700}},
        // A wide, low screen: the height never falls below half the width.
        FitCase{{8000, 8000}, 1, QSizeF(3000, 900), true, {2400, 1200}},
        // No screen at all.
        FitCase{{5000, 3000}, 1, std::nullopt, true, {836, 418}}));

TEST_F(AppLogicGeometry, CentresAboveTheMiddleByFivePercentOfTheSpareHeight) {
    // Across, the spare width is halved: (1440 - 836) / 2 = 302. Down, the plain middle is 450 -
    // 209 = 241, and 5 percent of the spare 482 lifts the window by 24.1 to 216.9.
    const QPointF p = AppLogic::centeredOrigin(QRectF(0, 0, 1440, 900), QSizeF(836, 418));
    EXPECT_DOUBLE_EQ(p.x(), 302);
    EXPECT_DOUBLE_EQ(p.y(), 450 - 209 - (900 - 418) * 0.05);
    // A window as large as its area leaves nothing to share out, so the area's own origin must
    // come back, here not zero.
    const QPointF offset = AppLogic::centeredOrigin(QRectF(100, 30, 1000, 800), QSizeF(1000, 800));
    EXPECT_DOUBLE_EQ(offset.x(), 100);
    EXPECT_DOUBLE_EQ(offset.y(), 30);
}

TEST_F(AppLogicGeometry, FitMainWindowSizesAndCentresTheWindow) {
    const QSize before = window->size();
    appl->fitMainWindow(); // no screenshot yet: nothing to fit
    EXPECT_EQ(window->size(), before);

    // Puts an image straight into the document, so that fitMainWindow below is the only step that
    // sizes the window.
    ASSERT_TRUE(doc().reset(QImage(400, 300, QImage::Format_ARGB32_Premultiplied), false));
    session->framer.dpr.set(2.0);
    appl->fitMainWindow();

    // Two different rectangles of the screen are used: its full geometry limits the size, while
    // the centring below uses the available part, without the desktop's panels.
    QScreen* screen = QGuiApplication::primaryScreen();
    const QSizeF want = AppLogic::fitSize({400, 300}, 2.0, QSizeF(screen->geometry().size()), true);
    // At ratio 2 the image is 200 by 150 points, so the minimum of 836 by 418 applies and neither
    // rounding the width nor cutting the height changes anything.
    EXPECT_EQ(window->size(), QSize(qRound(want.width()), int(want.height())));
    // The canvas area is the loader's to take, below the window's tool strip (AppendedCaptureTest).
    const QPointF origin =
        AppLogic::centeredOrigin(QRectF(screen->availableGeometry()), QSizeF(window->frameGeometry().size()));
    EXPECT_EQ(window->frameGeometry().topLeft(), QPoint(qRound(origin.x()), qRound(origin.y())));
}

TEST_F(AppLogicCursors, AreTheEightNamedShapesWithTheirHotSpots) {
    // One number serves for both coordinates of a hot spot. QMap hands out its keys sorted, so the
    // order of the entries here does not matter.
    const QMap<QString, int> hotSpots{{"move", 13},      {"l-resize", 13},  {"t-resize", 13},
                                      {"tl-resize", 13}, {"bl-resize", 13}, {"point", 2},
                                      {"zoom", 13},      {"pen", 15}};
    // The main editor's own cursors.
    EditorStatus& status = session->status;
    EXPECT_EQ(status.cursors.keys(), hotSpots.keys());
    for (auto it = hotSpots.begin(); it != hotSpots.end(); ++it) {
        const QCursor& c = status.cursors[it.key()];
        EXPECT_EQ(c.hotSpot(), QPoint(it.value(), it.value())) << it.key().toStdString();
        const QImage img = c.pixmap().toImage();
        ASSERT_FALSE(img.isNull()) << it.key().toStdString();
        // Something is drawn at or right next to the hot spot.
        int alpha = 0;
        // Takes the strongest opacity in the 5 by 5 pixels round the hot spot. The smallest hot
        // spot is 2, so the scan starts at pixel 0 at the lowest and stays inside the left and top
        // edges.
        for (int dx = -2; dx <= 2; ++dx)
            for (int dy = -2; dy <= 2; ++dy)
                alpha = std::max(alpha, qAlpha(img.pixel(it.value() + dx, it.value() + dy)));
        EXPECT_GT(alpha, 0) << it.key().toStdString();
    }
    EXPECT_EQ(status.currentCursor, "default");
    EXPECT_TRUE(status.cursorUpdating);
}

TEST_F(AppLogicConstruction, SendsLaunchWithTheScreenCount) {
    // The hub was made before the first test, as at launch.
    ASSERT_TRUE(launch.has_value());
    EXPECT_EQ(launch->value("screens").toInt(), QGuiApplication::screens().size());
}

TEST_F(AppLogicActivation, ShowsTheWindowAndReportsShow) {
    // Starts from the opposite policy, so that Regular below is the work of activate().
    ActivationPolicy::set(ActivationPolicy::Policy::Accessory);
    appl->activate(true);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(ActivationPolicy::current(), ActivationPolicy::Policy::Regular);
    ASSERT_TRUE(spinUntil([&] { return telemetry.last("show").has_value(); }));
    // Only the field's presence is checked, because its value depends on the desktop the test runs
    // on.
    EXPECT_TRUE(telemetry.last("show")->contains("darkMode"));
}

TEST_F(AppLogicActivation, WithoutItsEditorWindowInventsNoneAndRaisesNoAlarm) {
    // The hub's editor window is gone: activation still reports the show, and makes no window.
    delete window;
    // Cleared straight after the deletion, so that nothing later follows a pointer to a window
    // that is gone.
    window = nullptr;
    session = nullptr;
    appl->activate(true);
    ASSERT_TRUE(spinUntil([&] { return telemetry.last("show").has_value(); }));
    // Leaves time for a window or an "oops" event that would come late.
    spinFor(200);
    EXPECT_EQ(appl->mainWindow(), nullptr);
    // Counted among all top-level windows, because mainWindow() being null would not reveal a
    // window the hub had made without keeping it.
    int editors = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        editors += qobject_cast<MainWindowController*>(w) ? 1 : 0;
    EXPECT_EQ(editors, 0);
    EXPECT_FALSE(telemetry.types().contains("oops"));
}

TEST_F(AppLogicActivation, KeepsWithoutDockIconForTheReservedValue) {
    // The entry is read once a run, at the first activation: a fresh copy of this binary runs it.
    if (!hubtest::runningAlone()) {
        // The string must be this test's full name. In the child process runningAlone() is true,
        // so the part below runs there; its exit code 0 means the test passed. The parent returns
        // here and leaves its own settings and policy alone.
        EXPECT_EQ(hubtest::runAlone("AppLogicActivation.KeepsWithoutDockIconForTheReservedValue"), 0);
        return;
    }
    Settings::shared().storage().setInteger(kShowDockIconNever, "showDockIcon");
    ActivationPolicy::set(ActivationPolicy::Policy::Accessory);
    appl->activate(true);
    EXPECT_EQ(ActivationPolicy::current(), ActivationPolicy::Policy::Accessory);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(AppLogicHide, HidesRemembersAndDropsTheDockIconUnlessPreferencesShow) {
    // The test owns this window; the hub is only given a pointer to it.
    auto prefs = std::make_unique<QWidget>();
    window->show();
    prefs->show();
    appl->setPreferencesWindow(prefs.get());
    ActivationPolicy::set(ActivationPolicy::Policy::Regular);
    // The preset supplies the method for the coming hide event, which is read back below as
    // "menu".
    Telemetry::shared().preset("hide", {{"method", "menu"}});
    appl->hideApp();
    EXPECT_FALSE(window->isVisible());
    EXPECT_GT(appl->lastActiveTime(), 0);
    EXPECT_EQ(appl->lastActiveScreen(), window->screen());
    ASSERT_TRUE(telemetry.last("hide"));
    EXPECT_EQ(telemetry.last("hide")->value("method").toString(), "menu");
    EXPECT_EQ(ActivationPolicy::current(), ActivationPolicy::Policy::Regular);

    // With the preferences hidden as well, the same call now does drop the policy to Accessory.
    prefs->hide();
    window->show();
    appl->hideApp();
    EXPECT_EQ(ActivationPolicy::current(), ActivationPolicy::Policy::Accessory);
}

TEST_F(AppLogicHide, InFullScreenLeavesFullScreenFirst) {
    window->showFullScreen();
    ASSERT_TRUE(window->isFullScreen());
    // The first call only leaves full screen and remembers that a hide is due. The window
    // therefore stays visible, and the number of hide events must not grow yet.
    const qsizetype before = telemetry.count("hide");
    appl->hideApp();
    EXPECT_TRUE(appl->hidesWhenLeavingFullScreen());
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(telemetry.count("hide"), before);
}

TEST_F(AppLogicQuit, AsksOnceThenHidesWithoutAsking) {
    window->show();
    ASSERT_EQ(Settings::shared().cmdQAction(), Choice::CmdQAction::Ask);

    QString title;
    // Started before confirmQuit, which raises the question. Index 1 is the answer that hides the
    // window and keeps the program running.
    answerNextAlert(1, &title); // "Close"
    appl->confirmQuit("hotkey:Cmd+Q");
    ASSERT_TRUE(spinUntil([&] { return !window->isVisible(); }));
    EXPECT_EQ(title, "Red pill or blue pill?");
    // The answer is stored, which is why the second confirmQuit below hides at once without a
    // question.
    EXPECT_EQ(Settings::shared().cmdQAction(), Choice::CmdQAction::Close);
    ASSERT_TRUE(telemetry.last("hide"));
    EXPECT_EQ(telemetry.last("hide")->value("method").toString(), "hotkey:Cmd+Q");
    EXPECT_TRUE(telemetry.last("setting-cmdQAction").has_value());

    window->show();
    appl->confirmQuit("hotkey:Cmd+Q");
    EXPECT_FALSE(window->isVisible());
    // An alert could still appear after the call has returned, so the event loop runs a little
    // before the screen is searched.
    spinFor(100);
    EXPECT_FALSE(alertOnScreen());
}

TEST_F(AppLogicQuit, UnknownAnswerAsksAgain) {
    Settings::shared().setString("maybe", "cmdQAction"); // no value of the choice
    bool asked = false;
    // Not answerNextAlert: the box has to be closed without pressing a button. The timer's code
    // writes to a local variable, so the timer is stopped after the answer and deleted before the
    // test ends.
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [&asked, timer] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<AlertBox*>(w); box && box->isVisible()) {
                asked = true;
                box->reject(); // closed without an answer: nothing is stored
                timer->stop();
            }
    });
    timer->start(20);
    appl->confirmQuit("menu");
    ASSERT_TRUE(spinUntil([&] { return asked; }));
    spinFor(50);
    // The stored text is left exactly as it was: an unknown value is neither corrected nor
    // replaced when the question goes unanswered.
    EXPECT_EQ(Settings::shared().getString("cmdQAction", "?"), "maybe");
    delete timer;
}

TEST_F(AppLogicOcr, BusyRecogniserRefusesWithTheRightNotice) {
    struct Case {
        bool warmingUp;
        const char* title;
        const char* report;
    };
    AppLogic& appl = *this->appl;
    // The result reads the other way round from the name: true means recognition is busy and the
    // caller has to hold back, false means it may go on.
    EXPECT_FALSE(appl.ensureOCRReady());
    for (const Case& c : {Case{true, "OCR is not ready yet", "OCR is Not Ready"},
                          Case{false, "OCR is still running", "OCR is Busy"}}) {
        appl.setOcrBusy(true, c.warmingUp);
        // Hidden in each round, so that the notice found afterwards was raised by this call.
        Notifier::shared().hideNow();
        EXPECT_TRUE(appl.ensureOCRReady());
        ASSERT_TRUE(telemetry.last("alert"));
        EXPECT_EQ(telemetry.last("alert")->value("message").toString(), c.report);
        EXPECT_NE(Notifier::shared().state(), "hidden") << c.title;
    }
    Notifier::shared().hideNow();
    Settings::shared().setNotificationType(Choice::NotificationType::None);
    // With notices switched off the refusal is still returned and still reported as an alert
    // event; only the display is left out.
    const qsizetype alerts = telemetry.count("alert");
    EXPECT_TRUE(appl.ensureOCRReady());
    EXPECT_EQ(telemetry.count("alert"), alerts + 1);
    EXPECT_EQ(Notifier::shared().state(), "hidden");
    // The busy state belongs to the hub, so it is cleared again once the cases are through.
    appl.setOcrBusy(false);
}

TEST_F(AppLogicOcr, WarmupBlocksRecognitionUntilItEnds) {
    AppLogic& appl = *this->appl;
    // Both flags are set before the call returns, while the work itself ends later. Until then
    // ensureOCRReady refuses with the warm-up wording.
    appl.warmupOCR();
    EXPECT_TRUE(appl.ocrBusy());
    EXPECT_TRUE(appl.ocrWarmingUp());
    appl.warmupOCR(); // a second call while busy does nothing
    EXPECT_TRUE(appl.ensureOCRReady());
    ASSERT_TRUE(telemetry.last("alert"));
    EXPECT_EQ(telemetry.last("alert")->value("message").toString(), "OCR is Not Ready");
    // The limit is a full minute because the warm-up does real work, whose length depends on the
    // machine.
    ASSERT_TRUE(spinUntil([&] { return !appl.ocrBusy(); }, 60000));
    EXPECT_FALSE(appl.ocrWarmingUp());
    const auto done = telemetry.last("ocr:warmup");
    ASSERT_TRUE(done.has_value());
    EXPECT_GT(done->value("timer").toString().toDouble(), 0.0);
    EXPECT_FALSE(appl.ensureOCRReady());
}

TEST_F(AppLogicVersions, StartUpComparesAndMigrates) {
    struct Case {
        qint64 stored;
        qint64 running;
        QString token;
        QStringList events; // version events in order
        QString uploadMode;
    };
    // The rows lie on both sides of each limit. A stored 1080109 migrates and 1080110 does not.
    // During a migration the 20-character token switches uploading to the cloud, while 11 or 25
    // characters leave it at none. A stored 0 counts as a first run and reports nothing.
    const QList<Case> cases{
        {0, 1090000, "abcdefghijklmnopqrst", {}, "none"},                                      // first run
        {1080109, 1090000, "abcdefghijklmnopqrst", {"version-upgrade", "migration"}, "cloud"}, // old code
        {1080110, 1090000, "abcdefghijklmnopqrst", {"version-upgrade"}, "none"},
        {1080109, 1090000, "abcdefghijk", {"version-upgrade", "migration"}, "none"}, // 11 characters
        {1080109, 1090000, QString(25, 'a'), {"version-upgrade", "migration"}, "none"},
        {1090000, 1080000, "abcdefghijklmnopqrst", {"version-downgrade"}, "none"},
        {1090000, 1090000, "abcdefghijklmnopqrst", {}, "none"},
    };
    settings.keepToken();
    AppLogic& appl = *this->appl;
    Settings& s = Settings::shared();
    for (const Case& c : cases) {
        s.setActiveAppVersion(c.stored);
        s.setToken(c.token);
        s.setUploadMode(Choice::UploadMode::None);
        // Collects this row's events only, while the fixture's telemetry keeps collecting over all
        // rows for the checks after the loop.
        const hubtest::TelemetryWindow during;
        appl.checkVersion(c.running);
        QStringList seen;
        for (const QString& type : during.types())
            if (type.startsWith("version-") || type == "migration") seen << type;
        EXPECT_EQ(seen, c.events) << c.stored << " -> " << c.running;
        // The running version is stored in every case, after a downgrade too, so the next start
        // compares against it.
        EXPECT_EQ(s.activeAppVersion(), c.running);
        EXPECT_EQ(Choice::spelling(s.uploadMode()), c.uploadMode) << c.stored << " token " << c.token.size();
    }
    const auto up = telemetry.last("version-upgrade");
    ASSERT_TRUE(up);
    // The last row that upgrades is the one with 25 letters, stored as 1080109; reordering the
    // table can change this value.
    EXPECT_EQ(up->value("oldVC").toLongLong(), 1080109);
    ASSERT_TRUE(telemetry.last("migration"));
    EXPECT_EQ(telemetry.last("migration")->value("message").toString(), "Migrated from 1.8.1 #108");
}

TEST_F(AppLogicVersions, MigrationDropsTheOldDeepLinkPermission) {
    Defaults& d = Settings::shared().storage();
    // Only a stored true is removed by the migration. A stored false survives it, as the second
    // half shows, and is then cleaned up by hand.
    d.setBool(true, "allowDeeplinks");
    appl->migrateSettings(1080000);
    EXPECT_FALSE(d.hasEntry("allowDeeplinks"));
    d.setBool(false, "allowDeeplinks");
    appl->migrateSettings(1080000);
    EXPECT_TRUE(d.hasEntry("allowDeeplinks"));
    d.removeObject("allowDeeplinks");
}

TEST_F(AppLogicHints, FirstHideHintIsMarkedOnce) {
    Settings& s = Settings::shared();
    ASSERT_FALSE(s.everHidMainWindow());
    // The whole queue is counted, so an event of whatever type would be noticed.
    const qsizetype before = Telemetry::shared().queueSnapshot().size();
    appl->showFirstHideHint();
    EXPECT_TRUE(s.everHidMainWindow());
    EXPECT_EQ(Telemetry::shared().queueSnapshot().size(), before); // no event
}

TEST_F(AppLogicCopy, CopiesHidesAndOffersToShowAgain) {
    AppLogic& appl = *this->appl;
    window->show();
    QGuiApplication::clipboard()->setText("before");

    // Empty text is refused as a whole: the clipboard keeps "before" and the window stays open.
    appl.copyTextWithNotice("", "Copied", "nothing");
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");

    appl.copyTextWithNotice("#FF0C01", "Color Copied", "#FF0C01", QColor("#FF0C01"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "#FF0C01");
    EXPECT_FALSE(window->isVisible());
    EXPECT_NE(Notifier::shared().state(), "hidden");
    // The notice must carry an action, since the next line triggers it directly in place of a
    // mouse click. That action brings the window back.
    ASSERT_TRUE(Notifier::shared().hasAction());
    Notifier::shared().buttonClicked(); // "Show Glimra"
    EXPECT_TRUE(window->isVisible());
}

TEST_F(AppLogicCopy, TheNoticesButtonDoesNothingOnceItsApplicationHasGone) {
    appl->copyTextWithNotice("#FF0C01", "Color Copied", "#FF0C01", QColor("#FF0C01"));
    ASSERT_TRUE(Notifier::shared().hasAction());
    // The notices outlive the application object (they are process-wide): its button must not reach the
    // hub that made it once that has gone.
    app.reset();
    // These pointed into the application object that was just destroyed, so they are cleared with
    // it.
    appl = nullptr;
    window = nullptr;
    session = nullptr;
    Notifier::shared().buttonClicked(); // "Show Glimra"
    int editors = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        editors += qobject_cast<MainWindowController*>(w) ? 1 : 0;
    EXPECT_EQ(editors, 0);
    // Neither a new editor window nor a show event may follow, so the button did not activate
    // anything.
    EXPECT_FALSE(telemetry.last("show"));
}

TEST_F(AppLogicFolder, ChoosesTheDefaultFolderAndIgnoresCancel) {
    QTemporaryDir dir;
    // The temporary path may contain symbolic links; the resolved form is what the chosen folder
    // is compared with as text.
    const QString folder = QDir(dir.path()).canonicalPath();
    // Works like the alert helper: started before the chooser opens, it answers once and removes
    // itself. An empty path stands for cancel.
    auto answer = [](const QString& path) {
        auto* timer = new QTimer(qApp);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, path] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* panel = qobject_cast<QFileDialog*>(w); panel && panel->isVisible()) {
                    EXPECT_EQ(panel->windowTitle(), "Choose default folder");
                    if (path.isEmpty()) {
                        panel->reject();
                    } else {
                        panel->setDirectory(path);
                        QMetaObject::invokeMethod(panel, "accept");
                    }
                    timer->deleteLater();
                    return;
                }
        });
        timer->start(20);
    };
    AppLogic& appl = *this->appl;
    answer(QString());
    bool called = false;
    bool cancelled = false;
    appl.selectDefaultFolder([&](const QString&) { called = true; }, {}, [&] { cancelled = true; });
    // Waits for either callback, so that a wrong choice fails at the check below instead of
    // running into the time limit.
    ASSERT_TRUE(spinUntil([&] { return cancelled || called; }, 10000)) << "the chooser was never answered";
    EXPECT_FALSE(called);
    // Cancelling must leave the stored folder as empty as it was.
    EXPECT_EQ(Settings::shared().defaultFolder(), QString());

    answer(folder);
    QString chosen;
    appl.selectDefaultFolder([&](const QString& f) { chosen = f; });
    ASSERT_TRUE(spinUntil([&] { return !chosen.isEmpty(); }, 10000)) << "the chooser was never answered";
    EXPECT_EQ(chosen, folder);
    EXPECT_EQ(Settings::shared().defaultFolder(), folder);
    EXPECT_EQ(appl.folderWithAccess(), folder);
    // The choice is stored twice, as a path and as a file URL, and the two must name the same
    // folder.
    EXPECT_EQ(Settings::shared().defaultFolderURL(), QUrl::fromLocalFile(folder));
}

// QDesktopServices calls a handler by the name of its slot, so this has to be a QObject with open
// declared as a slot. Because the class is defined in a .cpp file, the generated moc code is
// included at the end.
class LinkCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    void open(const QUrl& url) { urls << url; }
};

TEST_F(AppLogicSmallOps, OpenLinkTextOpensOnlyRealLinks) {
    LinkCatcher catcher;
    // A scheme of the test's own brings the link to the catcher, so no browser is started.
    QDesktopServices::setUrlHandler("glimratest", &catcher, "open");
    openLinkText("glimratest://host/page?x=1");
    openLinkText("not a link at all");
    openLinkText("");
    // Unregistered while the catcher still exists, since the handler refers to an object on this
    // stack.
    QDesktopServices::unsetUrlHandler("glimratest");
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls.first(), QUrl("glimratest://host/page?x=1"));
}

TEST_F(AppLogicSmallOps, SubstringDropsLeadingCharacters) {
    struct Case {
        QString text;
        qsizetype offset;
        QString expected;
    };
    // An offset equal to the length, or beyond it, gives an empty text and no error: "abc" with 3
    // and with 7 both end up empty.
    for (const Case& c : {Case{"ObjArrow", 1, "bjArrow"}, Case{"abc", 0, "abc"}, Case{"abc", 3, ""},
                          Case{"abc", 7, ""}, Case{"", 1, ""},
                          // One character even when it takes two code units.
                          Case{QString::fromUtf8("\xF0\x9F\x98\x80x"), 1, "x"}})
        EXPECT_EQ(substring(c.text, c.offset), c.expected) << c.text.toStdString() << " " << c.offset;
}

TEST_F(AppLogicSmallOps, RealPixelsIsStoredAndRoundsAnOpenSelectionAgain) {
    // The main editor's selection.
    CropTool& crop = doc().selection;
    crop.on = true;
    // Both sides are odd on purpose. With real pixels they stay 101 by 51; in points each side
    // drops to the even number below, 100 by 50, and the origin stays at (10, 10).
    crop.selection = Rect(10, 10, 101, 51);
    appl->setRealPixels(true);
    EXPECT_TRUE(Settings::shared().realPixels());
    EXPECT_TRUE(telemetry.last("setting-realPixels").has_value());
    EXPECT_EQ(crop.selection, Rect(10, 10, 101, 51)); // real pixels keep odd sizes
    appl->setRealPixels(false);
    EXPECT_EQ(crop.selection, Rect(10, 10, 100, 50)); // points make them even at once
    // Changing the selection must not leave the painter with its animation switched off.
    EXPECT_FALSE(session->painter.animationForbidden);

    crop.on = false;
    // The same odd rectangle again, so that only the switched-off tool can explain why it is not
    // rounded.
    crop.selection = Rect(10, 10, 101, 51);
    appl->setRealPixels(false);
    EXPECT_EQ(crop.selection, Rect(10, 10, 101, 51)); // the tool is off: untouched
}

} // namespace

#include "AppLogicTest.moc"
