// glimra:// links: the free commands, the permission asked once per gated link and kept in the secure
// settings, the "then" words, checked values, and a link that reaches the running copy through a second
// start of the program.
#include "app/AppDelegate.h"
#include "app/AppLogic.h"

#include "HubFixture.h"

#include "app/DeepLink.h"
#include "app/DeepLinkHandler.h"
#include "app/SingleInstance.h"
#include "app/StatusMenu.h"
#include "core/Secrets.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "document/Document.h"
#include "editor/MainWindowController.h"
#include "editor/ShotView.h"
#include "editor/ViewController.h"
#include "platform/WindowServer.h"
#include "ui/NotificationView.h"
#include "ui/Notifier.h"

#include "support/FakeDesktop.h"
#include "support/SpinUntil.h"
#include "ui/AlertBox.h"

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// The image the exporter put on the clipboard (PNG bytes).
QImage clipboardImage() {
    const QMimeData* m = QGuiApplication::clipboard()->mimeData();
    if (!m) return {};
    const QImage png = QImage::fromData(m->data("image/png"));
    return png.isNull() ? QGuiApplication::clipboard()->image() : png;
}

using hubtest::noticeTitle;

// The hub's own editor window and document; the permission question answered by the test.
class DeepLinksX11 : public hubtest::HubTest {
protected:
    void open(const QString& link) { hubtest::openLink(*app, link); }

protected:
    void SetUp() override {
        if (!WindowServer::available()) GTEST_SKIP() << "no X server";
        HubTest::SetUp();
        settings.keepToken();
        // The keyring outlives each test: start every one without the permission.
        Secrets::shared().setBool(false, Secrets::keyAllowDeeplinks);
        Secrets::shared().waitForWrites();
        app->deepLinks().setConfirm(
            &hooks, [this](const QString&, const QString& message, std::function<void(bool)> then) {
                ++asked;
                lastQuestion = message;
                then(answer);
            });
    }
    void TearDown() override {
        if (!appl) return;
        // A capture a link started ends before the document goes back.
        spinFor(200);
        StatusMenu& menu = app->statusMenu();
        if (menu.libraryMode()) menu.buildMenu();
        Secrets::shared().setBool(false, Secrets::keyAllowDeeplinks);
        Secrets::shared().waitForWrites();
        HubTest::TearDown();
    }
    int asked = 0;
    bool answer = false;
    QString lastQuestion;
};

TEST_F(DeepLinksX11, FreeCommandsRunWithoutAsking) {
    Settings& s = Settings::shared();
    open("glimra://settings/capturecursor/includeXYZ");
    EXPECT_EQ(s.captureCursor(), Choice::CaptureCursor::Include);
    open("glimra://settings/capturecursor/exclude");
    EXPECT_EQ(s.captureCursor(), Choice::CaptureCursor::Exclude);
    open("glimra://settings/areacustomgrabber/enable");
    EXPECT_TRUE(s.areaCustomGrabber());
    open("glimra://settings/areacustomgrabber/on");
    EXPECT_FALSE(s.areaCustomGrabber());
    open("glimra://settings/scrolling/manual/enable");
    EXPECT_TRUE(s.scrollingManualEnabled());
    for (const char* link : {"glimra://show", "glimra://", "glimra://SHOW/"}) {
        spinFor(60); // the last activation's steps
        window->hide();
        open(link);
        EXPECT_TRUE(window->isVisible()) << link;
    }
    EXPECT_EQ(asked, 0);
    // Every link sends exactly one urlScheme event, first.
    EXPECT_EQ(events("urlScheme").size(), 8);
    EXPECT_EQ(events("urlScheme")[0].value("action").toString(), "settings/capturecursor/includexyz");
    EXPECT_EQ(events("urlScheme")[0].value("allowed").toBool(), false);
}

TEST_F(DeepLinksX11, GatedCommandsAskAndRunOnlyAfterYes) {
    answer = false;
    open("glimra://settings/library/limit=200");
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Settings::shared().libLimit(), 10000);
    EXPECT_FALSE(Secrets::shared().getBool(Secrets::keyAllowDeeplinks, true));
    ASSERT_EQ(events("setting-allowDeeplinks").size(), 1);
    EXPECT_EQ(events("setting-allowDeeplinks")[0].value("setting").toBool(), false);
    // The caller's text is shown made safe and short.
    open("glimra://settings/library/limit" + QString(300, 'x') + "=5");
    EXPECT_EQ(asked, 2);
    EXPECT_LT(lastQuestion.size(), 250);
    const QString shown = DeepLinkHandler::permissionMessage("grab/area\x1b[31m\u202Eevil\nline");
    EXPECT_FALSE(shown.contains(QChar(0x1b)));
    EXPECT_FALSE(shown.contains(QChar(0x202E)));
    EXPECT_FALSE(shown.contains('\n'));
    EXPECT_TRUE(
        lastQuestion.startsWith("Some app, perhaps on your behalf, tries to execute deep link glimra://"));

    answer = true;
    open("glimra://settings/library/limit=200");
    EXPECT_EQ(asked, 3);
    // The link runs once the question has left the screen.
    EXPECT_TRUE(spinUntil([] { return Settings::shared().libLimit() == 200; }));
    Secrets::shared().waitForWrites();
    EXPECT_TRUE(Secrets::shared().getBool(Secrets::keyAllowDeeplinks, false));
    // Allowed now: no more questions.
    open("glimra://settings/library/limit=300");
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(Settings::shared().libLimit(), 300);
}

// A desktop whose screen grab notes what was on screen when the capture started.
class RecordingDesktop : public FakeDesktop {
public:
    std::function<void()> onGrab;
    QImage grabRect(const QRect& global) override {
        if (onGrab) onGrab();
        return FakeDesktop::grabRect(global);
    }
};

// Notes when an alert box is hidden, and the next turn of the event loop after it.
class AlertHideWatch : public QObject {
public:
    bool hidden = false;
    bool turnedSinceHide = false;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Hide && qobject_cast<AlertBox*>(o) && !hidden) {
            hidden = true;
            QTimer::singleShot(0, this, [this] { turnedSinceHide = true; });
        }
        return false;
    }
};

int alertsOnScreen() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        n += qobject_cast<AlertBox*>(w) && w->isVisible();
    return n;
}

TEST_F(DeepLinksX11, LinksSentWhileTheQuestionIsOpenWaitForItAndRunInOrderAfterItHasGone) {
    app->deepLinks().setConfirm(nullptr, {}); // the real question
    RecordingDesktop desktop;
    desktop.picture.fill(QColor(10, 200, 10));
    auto installed = PlatformBackends::install(desktop.backends());
    AlertHideWatch watch;
    qApp->installEventFilter(&watch);
    int grabs = 0, alertsAtGrab = -1;
    bool settledAtGrab = false;
    qint64 limitAtGrab = 0;
    desktop.onGrab = [&] {
        ++grabs;
        alertsAtGrab = alertsOnScreen();
        settledAtGrab = watch.turnedSinceHide;
        limitAtGrab = Settings::shared().libLimit();
    };

    // More links arrive while the question is on screen; then the user says Ok.
    int alertsBeforeAnswer = 0;
    auto* timer = new QTimer(qApp);
    int ticks = 0;
    QObject::connect(timer, &QTimer::timeout, timer, [&, timer] {
        if (alertsOnScreen() == 0) return;
        if (++ticks == 1) {
            open("glimra://grab/fullscreen?then=copy");
            open("glimra://settings/library/limit=202");
            return;
        }
        if (ticks < 10) return; // time enough for a second question to show, were there one
        alertsBeforeAnswer = alertsOnScreen();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<AlertBox*>(w); box && box->isVisible()) box->button(0)->click();
        timer->deleteLater();
    });
    timer->start(20);
    open("glimra://settings/library/limit=201");

    ASSERT_TRUE(spinUntil([&] { return Settings::shared().libLimit() == 202 && grabs == 1; }, 8000))
        << grabs << " " << Settings::shared().libLimit();
    qApp->removeEventFilter(&watch);
    EXPECT_EQ(alertsBeforeAnswer, 1);
    EXPECT_EQ(events("setting-allowDeeplinks").size(), 1);
    // In order: the first link, then the capture, then the last.
    EXPECT_EQ(limitAtGrab, 201);
    // The capture saw no question, and came after the loop had turned once the box was hidden.
    EXPECT_EQ(alertsAtGrab, 0);
    EXPECT_TRUE(settledAtGrab);
}

TEST_F(DeepLinksX11, LoadFileOpensTheImageChosenInTheDialog) {
    Secrets::shared().setBool(true, Secrets::keyAllowDeeplinks);
    QTemporaryDir dir;
    const QString file = dir.filePath("shot.png");
    QImage img(90, 70, QImage::Format_ARGB32);
    img.fill(QColor(200, 30, 160));
    ASSERT_TRUE(img.save(file));
    // The user types the path into the dialog and presses Open.
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, file] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* panel = qobject_cast<QFileDialog*>(w); panel && panel->isVisible()) {
                if (auto* name = panel->findChild<QLineEdit*>("fileNameEdit")) name->setText(file);
                QMetaObject::invokeMethod(panel, "accept");
                timer->deleteLater();
                return;
            }
    });
    timer->start(20);
    open("glimra://load/file");
    ASSERT_TRUE(spinUntil([&] { return doc().openedURL == file; }, 5000));
    EXPECT_EQ(doc().imgSource->size(), QSize(90, 70));
    EXPECT_TRUE(window->isVisible());
    const QImage seen = window->viewController->shotView->grab().toImage();
    EXPECT_EQ(QColor(seen.pixel(seen.width() / 2, seen.height() / 2)), QColor(200, 30, 160));
}

TEST_F(DeepLinksX11, ExamplesOfGatedCommands) {
    Secrets::shared().setBool(true, Secrets::keyAllowDeeplinks);
    Settings& s = Settings::shared();

    // then=copy on a full-screen capture: copied, not opened in the editor. The capture is delivered
    // from the event loop.
    QGuiApplication::clipboard()->clear();
    open("glimra://grab/fullscreen?then=COPY");
    ASSERT_TRUE(spinUntil([&] { return doc().imgSource.has_value(); }));
    EXPECT_TRUE(spinUntil([] { return !clipboardImage().isNull(); }));
    EXPECT_FALSE(window->isVisible());
    ASSERT_EQ(events("grab:fullscreen").size(), 1);
    EXPECT_EQ(events("grab:fullscreen").last().value("method").toString(), "url");

    // An unknown word: the notice, and the capture still runs with nothing to do but the success icon.
    ASSERT_TRUE(spinUntil([this] { return app->statusMenu().iconName() != "glimra-22-ok"; }, 3000));
    open("glimra://grab/fullscreen?then=foo");
    EXPECT_EQ(noticeTitle(), "Unrecognized \"then\" parameter");
    ASSERT_TRUE(spinUntil([&] { return events("grab:fullscreen").size() == 2; }));
    EXPECT_EQ(app->statusMenu().iconName(), "glimra-22-ok");
    EXPECT_FALSE(window->isVisible());

    open("glimra://grab/fullscreen?then=edit");
    EXPECT_TRUE(spinUntil([&] { return window->isVisible(); }));

    // Tokens: cleaned, 11 to 36 characters, "none" removes.
    struct T {
        QString value;
        QString stored;
    };
    for (const T& t :
         {T{"abc-def-ghi-jk", "abcdefghijk"}, T{"abcdefghij", "abcdefghijk"},
          T{QString(36, 'A'), QString(36, 'A')}, T{QString(37, 'b'), QString(36, 'A')}, T{"none", ""}}) {
        open("glimra://settings/token=" + t.value);
        EXPECT_EQ(s.token(), t.stored) << t.value.toStdString();
    }
    Secrets::shared().waitForWrites();
    EXPECT_EQ(DeepLinkHandler::maskedToken("abcdefghijk"), QString(7, QChar(0x2022)) + "hijk");

    // Library limit: only positive whole numbers; huge ones refused with a notice.
    open("glimra://settings/library/limit=0");
    open("glimra://settings/library/limit=-5");
    EXPECT_EQ(s.libLimit(), 10000);
    open("glimra://settings/library/limit=99999999999999999999");
    EXPECT_EQ(s.libLimit(), 10000);
    EXPECT_EQ(noticeTitle(), "Glimra: limit is out of range");

    open("glimra://settings/library/enable");
    EXPECT_TRUE(s.libEnabled());
    EXPECT_TRUE(app->statusMenu().libraryMode());
    open("glimra://settings/library/disable");
    EXPECT_FALSE(s.libEnabled());
    EXPECT_FALSE(app->statusMenu().libraryMode());

    open("glimra://frobnicate");
    EXPECT_EQ(noticeTitle(), "Glimra: command is not recognized");
    EXPECT_EQ(Notifier::shared().view()->message()->text(), "Unknown URL Scheme command:\nfrobnicate");

    open("glimra://uploads");
    EXPECT_EQ(noticeTitle(), "Can't open past uploads ");
}

TEST_F(DeepLinksX11, DelayedCaptureWaitsAndOutOfRangeDelaysAreRefused) {
    struct D {
        std::optional<QString> value;
        std::optional<double> seconds;
    };
    const D cases[] = {{QString("5"), 5.0},
                       {std::nullopt, 3.0},
                       {QString("abc"), 3.0},
                       {QString("0.5"), 0.5},
                       {QString("5?then=copy"), 5.0},
                       {QString("-2"), 0.0},
                       {QString("nan"), std::nullopt},
                       {QString("inf"), std::nullopt},
                       {QString("1e300"), std::nullopt},
                       {QString("601"), std::nullopt}};
    for (const D& c : cases)
        EXPECT_EQ(DeepLinkHandler::delaySeconds(c.value), c.seconds) << c.value.value_or("-").toStdString();

    Secrets::shared().setBool(true, Secrets::keyAllowDeeplinks);
    open("glimra://grab/delayed=1e300");
    EXPECT_EQ(noticeTitle(), "Glimra: delay is out of range");

    QElapsedTimer t;
    t.start();
    open("glimra://grab/delayed=0.5?then=edit");
    EXPECT_FALSE(window->isVisible());
    ASSERT_TRUE(spinUntil([&] { return window->isVisible(); }, 5000));
    EXPECT_GE(t.elapsed(), 450);
    EXPECT_LT(t.elapsed(), 2500);
    EXPECT_EQ(doc().metadata.value("mode"), "delayed");
}

TEST_F(DeepLinksX11, UploaderLinksAreRefusedWithoutAPendingHandOff) {
    int handled = 0;
    QObject uploader; // what the uploader provides goes with it
    bool pending = false;
    app->deepLinks().setUploader(
        &uploader, [&](const QString&) { return pending; },
        [&](const QString&, const std::optional<QString>&) { ++handled; });
    open("glimra://quib/connect=abc");
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(asked, 0); // never reaches the permission question
    EXPECT_TRUE(telemetry.oopsed("Uploader callback without a pending hand-off"));
    pending = true;
    open("glimra://quib/connect=abc");
    EXPECT_EQ(handled, 1);
}

TEST_F(DeepLinksX11, LinkReachesTheRunningCopyThroughASecondStart) {
    const QString program = GLIMRA_BINARY_DIR "/glimra";
    if (!QFile::exists(program)) GTEST_SKIP() << "program not built";
    SingleInstance instance(SingleInstance::defaultSocketPath());
    ASSERT_EQ(instance.start({}), SingleInstance::Role::Primary);
    QObject::connect(&instance, &SingleInstance::argumentsReceived, &app->delegate(),
                     &AppDelegate::handleArguments);
    // What xdg-open runs for a glimra:// link: the desktop entry's Exec with the link.
    QProcess second;
    second.start(program, {"glimra://settings/capturecursor/exclude"});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(spinUntil([] { return Settings::shared().captureCursor() == Choice::CaptureCursor::Exclude; }, 5000));
    ASSERT_FALSE(events("urlScheme").isEmpty());
    EXPECT_EQ(events("urlScheme").last().value("action").toString(), "settings/capturecursor/exclude");

    // The same through xdg-open, with the program's desktop entry registered in this test's own folders.
    QFile source(GLIMRA_SOURCE_DIR "/resources/glimra.desktop");
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QString entry = QString::fromUtf8(source.readAll());
    entry.replace(QRegularExpression("\\nExec=[^\\n]*"), "\nExec=" + program + " %u");
    ASSERT_TRUE(entry.contains("x-scheme-handler/glimra"));
    const QString apps = qEnvironmentVariable("XDG_DATA_HOME") + "/applications";
    QDir().mkpath(apps);
    QFile installed(apps + "/glimra.desktop");
    ASSERT_TRUE(installed.open(QIODevice::WriteOnly));
    installed.write(entry.toUtf8());
    installed.close();
    ASSERT_EQ(QProcess::execute("xdg-mime", {"default", "glimra.desktop", "x-scheme-handler/glimra"}), 0);
    QProcess xdgOpen;
    xdgOpen.start("xdg-open", {"glimra://settings/capturecursor/auto"});
    ASSERT_TRUE(xdgOpen.waitForFinished(15000));
    EXPECT_TRUE(spinUntil([] { return Settings::shared().captureCursor() == Choice::CaptureCursor::Auto; }, 8000))
        << xdgOpen.readAllStandardError().toStdString();
}

} // namespace
