// The capture tool's life beside the program: it ends with the session, with the program that started it
// and on the program's SIGTERM, and the standby tool waits without covering the screen.
#include "platform/TerminationSignals.h"
#include "support/Processes.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include "CaptureX11Fixture.h"

#include <algorithm>
#include <csignal>
#include <functional>
#include <unistd.h>

using namespace capturex11;

// The session's end, and the application's, end the tool and its overlay at once.
TEST_F(CaptureX11, DestroyedSessionEndsTheTool) {
    auto w = showQuadrants(QRect(200, 150, 400, 300));
    auto own = std::make_unique<CaptureSession>(record);
    ASSERT_TRUE(own->start({CaptureKind::area, WindowBackgroundMode::transparent}));
    ASSERT_TRUE(WaitFor::condition(overlayShows, "the tool's overlay to show", 8000));
    const qint64 pid = own->toolPid();
    ASSERT_GT(pid, 0);
    own.reset();
    const bool ended = spinUntil([pid] { return processEnded(pid); }, 3000);
    if (!ended) ::kill(pid_t(pid), SIGKILL);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(WaitFor::condition([] { return !overlayShows(); }, "the overlay to go", 3000));
}

TEST_F(CaptureX11, SigtermDuringACaptureQuitsWithoutWaitingForTheUser) {
    auto w = showQuadrants(QRect(200, 150, 400, 300));
    TerminationSignals::quitApplicationOnSignal();
    std::optional<CaptureOutcome> got;
    QObject context;
    QObject::connect(&session, &CaptureSession::finished, &context,
                     [&](const CaptureOutcome& o) { got = o; });
    ASSERT_TRUE(session.start({CaptureKind::area, WindowBackgroundMode::transparent}));
    const qint64 pid = session.toolPid();
    ASSERT_GT(pid, 0);
    // SIGTERM once the tool waits for the user, as a logout sends it.
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!overlayShows()) return;
        poll.stop();
        ::kill(::getpid(), SIGTERM);
    });
    poll.start();
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    giveUp.start(15000);
    EXPECT_EQ(QCoreApplication::exec(), 0) << "the application waited for the capture";
    giveUp.stop();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->kind, CaptureOutcome::Kind::cancelled);
    const bool ended = spinUntil([pid] { return processEnded(pid); }, 3000);
    if (!ended) ::kill(pid_t(pid), SIGKILL);
    EXPECT_TRUE(ended) << "the tool outlived the application's quit";
    EXPECT_TRUE(WaitFor::condition([] { return !overlayShows(); }, "the overlay to go", 3000));
}

TEST_F(CaptureX11, ToolEndsWithTheProgramThatStartedIt) {
    auto w = showQuadrants(QRect(200, 150, 400, 300));
    QTemporaryDir dir;
    // A parent that starts the tool, tells its pid, and ends when its own input ends.
    QProcess parent;
    parent.start("sh", {"-c", "\"$0\" -x -i \"$1\" & echo $!; read line",
                        qEnvironmentVariable("GLIMRA_SCREENCAPTURE"), dir.filePath("a.png")});
    ASSERT_TRUE(parent.waitForStarted());
    ASSERT_TRUE(spinUntil([&] { return parent.canReadLine(); }, 5000));
    const qint64 pid = parent.readLine().trimmed().toLongLong();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFor::condition(overlayShows, "the tool's overlay to show", 8000));

    parent.closeWriteChannel();
    ASSERT_TRUE(parent.waitForFinished(5000));
    const bool ended = spinUntil([pid] { return processEnded(pid); }, 5000);
    if (!ended) ::kill(pid_t(pid), SIGKILL);
    EXPECT_TRUE(ended) << "the tool and its overlay outlived the program that started it";
    EXPECT_TRUE(WaitFor::condition([] { return !overlayShows(); }, "the overlay to go", 3000));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("a.png")));
}

// The standby tool waits without reading or covering the screen, serves the next capture with the
// pixels a started tool gives, is replaced after it, and ends with the session.
TEST_F(CaptureX11, StandbyToolServesTheNextCaptureAndIsReplacedAfterIt) {
    auto w = showQuadrants(QRect(200, 150, 400, 300));
    auto own = std::make_unique<CaptureSession>(record);
    own->keepToolReady(true);
    ASSERT_TRUE(WaitFor::condition([&] { return own->standbyPid() > 0; }, "a standby tool started"));
    const qint64 first = own->standbyPid();
    ASSERT_TRUE(standsBy(first));
    // Nothing is to come of a waiting tool: a short look once it waits, and once the server has handled
    // what it sent, proves that none did.
    spinFor(200);
    ASSERT_TRUE(WaitFor::xEventsHandled());
    EXPECT_FALSE(overlayShows()) << "the standby tool showed an overlay before it was asked";
    EXPECT_EQ(toolChildrenOf(::getpid()), QList<qint64>{first});

    const QRect area(w->globalRect().topLeft() + QPoint(20, 20), QSize(300, 200));
    record.area = QRectF(area);
    std::optional<CaptureOutcome> got;
    QObject context;
    QObject::connect(own.get(), &CaptureSession::finished, &context, [&](const CaptureOutcome& o) { got = o; });
    ASSERT_TRUE(own->start({CaptureKind::repeatArea, WindowBackgroundMode::transparent}));
    EXPECT_EQ(own->toolPid(), first) << "the capture started a tool of its own";
    EXPECT_EQ(own->standbyPid(), 0);
    ASSERT_TRUE(spinUntil([&] { return got.has_value(); }, 10000));
    ASSERT_EQ(got->kind, CaptureOutcome::Kind::captured) << got->reason.toStdString();
    const QImage img = got->screenshot.image;
    EXPECT_EQ(img.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(img, WindowServer::grabRect(area)) << "the tool's file did not give back the screen's pixels";
    EXPECT_EQ(got->screenshot.area, QRectF(area));

    ASSERT_TRUE(spinUntil([&] { return own->standbyPid() > 0 && own->standbyPid() != first; }, 5000));
    EXPECT_TRUE(spinUntil([first] { return processEnded(first); }, 3000));
    const qint64 second = own->standbyPid();
    EXPECT_EQ(toolChildrenOf(::getpid()), QList<qint64>{second});

    // Switched off, or the session gone: nothing waits any more.
    own.reset();
    const bool ended = spinUntil([second] { return processEnded(second); }, 3000);
    if (!ended) ::kill(pid_t(second), SIGKILL);
    EXPECT_TRUE(ended) << "the standby tool outlived its session";
}

// A waiting standby tool ends when the program that started it ends without a word (a crash: its input
// stays open here), and leaves quietly when its input ends.
TEST_F(CaptureX11, StandbyToolEndsWithTheProgramThatStartedIt) {
    const QString tool = qEnvironmentVariable("GLIMRA_SCREENCAPTURE");
    const auto waitsThenEnds = [](QProcess& starter, const std::function<void()>& end, const char* name) {
        ASSERT_TRUE(starter.waitForStarted()) << name;
        ASSERT_TRUE(WaitFor::condition([&] { return starter.canReadLine(); }, "the tool's pid")) << name;
        const qint64 pid = starter.readLine().trimmed().toLongLong();
        ASSERT_GT(pid, 0) << name;
        ASSERT_TRUE(standsBy(pid)) << name;
        // It waits from here on: a short look proves it did not end by itself.
        spinFor(200);
        EXPECT_FALSE(processEnded(pid)) << name << ": the standby tool did not wait";
        end();
        const bool ended = spinUntil([pid] { return processEnded(pid); }, 5000);
        if (!ended) ::kill(pid_t(pid), SIGKILL);
        EXPECT_TRUE(ended) << name << ": the standby tool kept waiting";
        EXPECT_FALSE(overlayShows()) << name;
    };

    QProcess parent;
    // The sleep only holds the tool's input open and silent.
    parent.start("sh", {"-c", "sleep 20 | \"$0\" --standby & echo $!; read line", tool});
    waitsThenEnds(parent, [&] { parent.closeWriteChannel(); }, "parent ends");
    parent.waitForFinished(3000);

    QProcess feeder;
    feeder.start("sh", {"-c", "exec 3<&0; (read line <&3) | \"$0\" --standby & echo $!; wait", tool});
    waitsThenEnds(feeder, [&] { feeder.closeWriteChannel(); }, "input ends");
    feeder.waitForFinished(3000);
    EXPECT_EQ(feeder.exitStatus(), QProcess::NormalExit);
}

// The program itself, as a logout meets it: SIGTERM while its area capture waits for the user ends the
// program and its capture tool at once, without anyone pressing Escape.
TEST_F(CaptureX11, SigtermToTheProgramEndsItsAreaCapture) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment env = ownHome(home.path());
    env.remove("GLIMRA_SCREENCAPTURE");
    env.remove("QT_QPA_PLATFORM");
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(GLIMRA_BINARY_DIR "/glimra", {});
    ASSERT_TRUE(app.waitForStarted(5000));
    const qint64 appPid = app.processId();

    // A standby tool waits from the launch on, before any capture is asked for, and serves the first.
    ASSERT_TRUE(WaitFor::condition([&] { return !toolChildrenOf(appPid).isEmpty(); }, "a standby tool", 10000));
    const QList<qint64> standby = toolChildrenOf(appPid);
    ASSERT_TRUE(standsBy(standby.first()));
    EXPECT_FALSE(overlayShows());

    // The area hotkey (Ctrl+Shift+2): the program grabs its hotkeys, and has the server's answer, before
    // it starts the standby tool.
    xdotool({"key", "ctrl+shift+2"});
    const bool overlay = WaitFor::condition(overlayShows, "the area capture's overlay", 10000);
    const QList<qint64> tools = toolChildrenOf(appPid);
    if (tools.isEmpty() || !overlay) {
        app.kill();
        app.waitForFinished();
        FAIL() << "the area capture did not start";
    }
    EXPECT_EQ(tools, standby) << "the capture started a tool of its own";

    ::kill(pid_t(appPid), SIGTERM);
    const bool quit = app.waitForFinished(3000);
    if (!quit) app.kill();
    EXPECT_TRUE(quit) << "the program waited for the capture";
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    const bool ended = spinUntil(
        [&] { return std::all_of(tools.begin(), tools.end(), [](qint64 pid) { return processEnded(pid); }); },
        2000);
    if (!ended)
        for (qint64 pid : tools)
            ::kill(pid_t(pid), SIGKILL);
    EXPECT_TRUE(ended) << "a capture tool outlived the program";
    EXPECT_TRUE(WaitFor::condition([] { return !overlayShows(); }, "the overlay to go", 3000));
    app.waitForFinished();
}
