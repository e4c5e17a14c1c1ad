// The capture tool driver: command lines, file names, the output parser, the capture rectangle
// attribute, and the capture session run against stand-in tools (shell scripts) for its outcomes, its
// refusal of a second trigger and its end of the tool.
#include "capture/CaptureSession.h"
#include "capture/Capturer.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "platform/PropertyList.h"
#include "platform/Xattr.h"
#include "ui/NotificationView.h"
#include "ui/Notifier.h"

#include "support/Processes.h"
#include "support/SpinUntil.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <cstring>
#include <gtest/gtest.h>

namespace {

QStringList oopsMessages() {
    QStringList out;
    for (const QVariant& e : Telemetry::shared().queueSnapshot()) {
        const QVariantMap m = e.toMap();
        for (auto it = m.begin(); it != m.end(); ++it)
            if (it.value().toString().startsWith("getXattrRect() failed")) out << it.value().toString();
    }
    return out;
}

bool oopsed(const QString& message) {
    for (const QVariant& e : Telemetry::shared().queueSnapshot())
        if (e.toMap().value("message").toString() == message) return true;
    return false;
}

// Points GLIMRA_SCREENCAPTURE at a shell script for the fixture's lifetime.
class StandInTool {
public:
    explicit StandInTool(const QByteArray& body) {
        path_ = dir_.filePath("fake-tool");
        QFile script(path_);
        script.open(QIODevice::WriteOnly);
        script.write("#!/bin/sh\n" + body);
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        previous_ = qgetenv("GLIMRA_SCREENCAPTURE");
        qputenv("GLIMRA_SCREENCAPTURE", QFile::encodeName(path_));
    }
    ~StandInTool() { qputenv("GLIMRA_SCREENCAPTURE", previous_); }
    QString dir(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    QString path_;
    QByteArray previous_;
};

// Failed captures report: an event in between keeps telemetry's flood guard (five reports in a row) from
// swallowing the reports the next test looks for.
class CaptureSessionRun : public testing::Test {
protected:
    void SetUp() override { Telemetry::shared().event("test", {}); }
    void TearDown() override { Telemetry::shared().event("test", {}); }
    LastCapture record;
};

// Starts the capture and turns the event loop until its outcome arrives.
std::optional<CaptureOutcome> runCapture(CaptureSession& session, const CaptureRequest& request,
                                         int timeoutMs = 10000) {
    std::optional<CaptureOutcome> got;
    int outcomes = 0;
    QObject context;
    QObject::connect(&session, &CaptureSession::finished, &context, [&](const CaptureOutcome& o) {
        got = o;
        ++outcomes;
    });
    if (!session.start(request)) return std::nullopt;
    EXPECT_FALSE(got) << "the outcome came from inside start()";
    spinUntil([&] { return got.has_value(); }, timeoutMs);
    EXPECT_TRUE(WaitFor::xEventsHandled()); // a second outcome would be posted behind the first
    EXPECT_LE(outcomes, 1) << "exactly one outcome";
    return got;
}

} // namespace

TEST(CaptureToolDriver, CommandLines) {
    const QString path = "/run/x/SCR-1.png";
    using M = WindowBackgroundMode;
    struct Case {
        M mode;
        bool windowOnly;
        std::optional<QRectF> repeat;
        QStringList expected;
    };
    const Case cases[] = {
        {M::trimmed, false, {}, {"-x", "-i", "-o", path}},
        {M::solid, false, {}, {"-x", "-i", path}},
        {M::transparent, true, {}, {"-x", "-w", path}},
        {M::trimmed, true, {}, {"-x", "-w", "-o", path}},
        {M::trimmed, false, QRectF(10.7, 20.2, 300.9, 400.5), {"-x", "-R10,20,300,400", path}},
        {M::solid, false, QRectF(-5.5, 0, 640, 480), {"-x", "-R-5,0,640,480", path}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Capturer::toolArguments(c.mode, c.windowOnly, c.repeat, path), c.expected);
}

// The standby tool's request line carries any path whole: spaces, newlines, percent signs, non-ASCII.
TEST(CaptureToolDriver, StandbyRequestLinesKeepEveryArgumentWhole) {
    const QList<QStringList> lists = {
        {"-x", "-i", "/run/x/SCR-1.png"},
        {"-x", "-R-5,0,640,480", "/tmp/a b/c%20d.png"},
        {"-x", "-w", "-o", "/tmp/line\nbreak/ünïcode ✓.png"},
    };
    for (const QStringList& args : lists) {
        const QByteArray line = Capturer::standbyRequest(args);
        EXPECT_TRUE(line.endsWith('\n'));
        EXPECT_EQ(line.count('\n'), 1) << line.toStdString();
        EXPECT_EQ(Capturer::parseStandbyRequest(line), std::optional<QStringList>(args)) << line.toStdString();
    }
    for (const QByteArray& bad : {QByteArray(), QByteArray("\n"), QByteArray("-x  -i\n"), QByteArray("-x\n-i\n")})
        EXPECT_FALSE(Capturer::parseStandbyRequest(bad)) << bad.toStdString();
}

TEST(CaptureToolDriver, FileNamesCountFromTheEpochInBase36) {
    EXPECT_EQ(Capturer::tempFileName(1576800000035LL), "SCR-z.png");
    EXPECT_EQ(Capturer::tempFileName(1576800001296LL), "SCR-100.png");
}

TEST(CaptureToolDriver, OutputChunksSetAndForgetTheArea) {
    Capturer::OutputState state;
    LastCapture record;
    Capturer::parseCaptureOutput("captured area (100, 200, 300, 400)\n", state, record);
    EXPECT_EQ(record.area, QRectF(100, 200, 300, 400));

    Capturer::parseCaptureOutput("bad (1.2.3, 4, 5, 6)\n", state, record);
    EXPECT_EQ(record.area, QRectF(100, 200, 300, 400));

    Capturer::parseCaptureOutput("nothing here\n", state, record);
    EXPECT_FALSE(record.area);

    record.area = QRectF(1, 2, 3, 4);
    Capturer::parseCaptureOutput("\xff\xfe not text (5, 6, 7, 8)", state, record);
    EXPECT_EQ(record.area, QRectF(1, 2, 3, 4));

    Capturer::parseCaptureOutput({}, state, record);
    EXPECT_TRUE(state.ended);
    EXPECT_FALSE(record.area);
}

TEST(CaptureToolDriver, DontRememberAreaNeverTouchesIt) {
    Capturer::OutputState state;
    LastCapture record;
    state.dontRememberArea = true;
    record.area = QRectF(1, 2, 3, 4);
    Capturer::parseCaptureOutput("(100, 200, 300, 400)", state, record);
    Capturer::parseCaptureOutput("no rectangle", state, record);
    Capturer::parseCaptureOutput({}, state, record);
    EXPECT_EQ(record.area, QRectF(1, 2, 3, 4));
}

TEST(CaptureToolDriver, EarlyDeliveryCanClaimTheResult) {
    Capturer::OutputState state;
    LastCapture record;
    state.dontRememberArea = true;
    int calls = 0;
    state.asyncMode = [&](const QImage&, const QRectF& rect) {
        ++calls;
        EXPECT_EQ(rect, QRectF(0, 0, 10, 10));
        return true;
    };
    Capturer::parseCaptureOutput("(0, 0, 10, 10)", state, record);
    // The image comes from the window server; without one nothing is delivered.
    const bool server = WindowServer::available();
    EXPECT_EQ(calls, server ? 1 : 0);
    EXPECT_EQ(state.cancel, server);
}

// A stand-in for the capture tool: copies a prepared PNG to the path it is given, sets no attribute (as a
// file system without user attributes leaves the file), and prints $GLIMRA_FAKE_OUT1, then a moment later,
// as a chunk of its own, $GLIMRA_FAKE_OUT2.
TEST_F(CaptureSessionRun, AreaFromTheOutputWhenTheFileKeepsNoAttribute) {
    StandInTool fake("for last; do :; done\ncp \"$GLIMRA_FAKE_PNG\" \"$last\"\n"
                     // The pause only parts the two writes, so that they reach the program as two reads.
                     "printf '%s' \"$GLIMRA_FAKE_OUT1\"\nsleep 0.3\nprintf '%s' \"$GLIMRA_FAKE_OUT2\"\n");
    // A window image with a transparent margin above and below it.
    QImage shot(40, 30, QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::transparent);
    QPainter(&shot).fillRect(QRect(0, 5, 40, 20), Qt::red);
    ASSERT_TRUE(shot.save(fake.dir("shot.png")));
    qputenv("GLIMRA_FAKE_PNG", QFile::encodeName(fake.dir("shot.png")));
    Settings::shared().setString("#00ff00", "windowSolidColor");

    struct Case {
        const char* first;
        const char* second;
        WindowBackgroundMode mode;
    };
    const Case cases[] = {
        {"captured area (10, 20, 40, 30)\n", "", WindowBackgroundMode::transparent},
        {"captured area (10, 20, ", "40, 30)\n", WindowBackgroundMode::transparent}, // one line, two chunks
        {"captured area (10, 20, 40, 30)\n", "", WindowBackgroundMode::solid},
    };
    CaptureSession session{record};
    for (const Case& c : cases) {
        qputenv("GLIMRA_FAKE_OUT1", c.first);
        qputenv("GLIMRA_FAKE_OUT2", c.second);
        record.area.reset();
        const auto outcome = runCapture(session, {CaptureKind::area, c.mode});
        ASSERT_TRUE(outcome) << c.first;
        ASSERT_EQ(outcome->kind, CaptureOutcome::Kind::captured) << outcome->reason.toStdString();
        const Screenshot& s = outcome->screenshot;
        EXPECT_EQ(s.image.size(), QSize(40, 30));
        EXPECT_EQ(record.area, QRectF(10, 20, 40, 30)) << c.first;
        EXPECT_EQ(s.area, QRectF(10, 20, 40, 30));
        EXPECT_TRUE(s.taken.isValid());
        EXPECT_EQ(session.state(), CaptureSession::State::idle);
        // The margin is filled on the worker in solid mode and marked as a backdrop.
        const bool solid = c.mode == WindowBackgroundMode::solid;
        EXPECT_EQ(s.backdropApplied, solid);
        EXPECT_EQ(s.image.pixel(20, 1), solid ? qRgb(0, 255, 0) : 0u) << int(c.mode);
    }
}

// Repeat Area captures again what the latest area capture of any session given the same record selected;
// a session with a record of its own has nothing to repeat and lets the user select.
TEST_F(CaptureSessionRun, SessionsGivenOneRecordRepeatEachOthersArea) {
    StandInTool fake("for last; do :; done\nprintf '%s\\n' \"$*\" >> \"$GLIMRA_FAKE_ARGS\"\n"
                     "cp \"$GLIMRA_FAKE_PNG\" \"$last\"\nprintf 'captured area (10, 20, 40, 30)\\n'\n");
    QImage shot(40, 30, QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::red);
    ASSERT_TRUE(shot.save(fake.dir("shot.png")));
    qputenv("GLIMRA_FAKE_PNG", QFile::encodeName(fake.dir("shot.png")));
    qputenv("GLIMRA_FAKE_ARGS", QFile::encodeName(fake.dir("args")));
    const auto argumentsOfRun = [&](int run) {
        QFile f(fake.dir("args"));
        if (!f.open(QIODevice::ReadOnly)) return QString();
        const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
        return run < lines.size() ? lines[run] : QString();
    };

    CaptureSession area{record};
    CaptureSession repeat{record};
    LastCapture elsewhere;
    CaptureSession ownRecord{elsewhere};
    const auto captured = [](const std::optional<CaptureOutcome>& o) {
        return o && o->kind == CaptureOutcome::Kind::captured;
    };
    ASSERT_TRUE(captured(runCapture(area, {CaptureKind::area, WindowBackgroundMode::transparent})));
    EXPECT_TRUE(argumentsOfRun(0).startsWith("-x -i ")) << argumentsOfRun(0).toStdString();
    ASSERT_EQ(record.area, QRectF(10, 20, 40, 30));

    const auto again = runCapture(repeat, {CaptureKind::repeatArea, WindowBackgroundMode::transparent});
    ASSERT_TRUE(captured(again));
    EXPECT_TRUE(argumentsOfRun(1).startsWith("-x -R10,20,40,30 ")) << argumentsOfRun(1).toStdString();
    EXPECT_EQ(again->screenshot.area, QRectF(10, 20, 40, 30));

    ASSERT_TRUE(
        captured(runCapture(ownRecord, {CaptureKind::repeatArea, WindowBackgroundMode::transparent})));
    EXPECT_TRUE(argumentsOfRun(2).startsWith("-x -i "))
        << "a record of its own had an area to repeat: " << argumentsOfRun(2).toStdString();
    EXPECT_EQ(elsewhere.area, QRectF(10, 20, 40, 30));
    for (const char* name : {"GLIMRA_FAKE_PNG", "GLIMRA_FAKE_ARGS"})
        qunsetenv(name);
}

// What the tool's end means: a missing tool, a silent status 1 (Escape), the tool's own error line, a
// status 0 without a file or with an empty one. Every failure is shown to the user as a notice, whatever
// the setting for result notices; a cancel says nothing.
TEST_F(CaptureSessionRun, EndsFailedWithAReasonOrCancelled) {
    using K = CaptureOutcome::Kind;
    struct Case {
        const char* name;
        std::optional<QByteArray> script; // none: the tool's path names no file
        K kind;
        const char* reasonPart;
    };
    const Case cases[] = {
        {"missing", std::nullopt, K::failed, "/no/such/glimra-screencapture"},
        {"escape", QByteArray("exit 1\n"), K::cancelled, ""},
        {"no display", QByteArray("echo 'glimra-screencapture: no X display' >&2\nexit 3\n"), K::failed,
         "no X display"},
        {"write error", QByteArray("echo 'glimra-screencapture: can\'\\''t write /x.png' >&2\nexit 1\n"),
         K::failed, "write /x.png"},
        {"no file", QByteArray("exit 0\n"), K::failed, "could not be read"},
        {"empty file", QByteArray("for last; do :; done\n: > \"$last\"\nexit 0\n"), K::failed,
         "could not be read"},
    };
    Settings::shared().setString("none", "notificationType");
    CaptureSession session{record};
    for (const Case& c : cases) {
        Notifier::shared().hideNow();
        std::optional<StandInTool> fake;
        if (c.script)
            fake.emplace(*c.script);
        else
            qputenv("GLIMRA_SCREENCAPTURE", "/no/such/glimra-screencapture");
        const auto outcome = runCapture(session, {CaptureKind::area, WindowBackgroundMode::transparent});
        ASSERT_TRUE(outcome) << c.name;
        EXPECT_EQ(outcome->kind, c.kind) << c.name << ": " << outcome->reason.toStdString();
        EXPECT_TRUE(outcome->reason.contains(c.reasonPart))
            << c.name << ": " << outcome->reason.toStdString();
        EXPECT_TRUE(outcome->screenshot.isNull());
        EXPECT_TRUE(session.isIdle());
        if (c.kind == K::failed) {
            EXPECT_NE(Notifier::shared().state(), "hidden") << c.name;
            ASSERT_TRUE(Notifier::shared().view()) << c.name;
            EXPECT_EQ(Notifier::shared().view()->header()->text(), "Area capture failed") << c.name;
            EXPECT_TRUE(Notifier::shared().view()->message()->text().contains(c.reasonPart)) << c.name;
        } else {
            EXPECT_EQ(Notifier::shared().state(), "hidden") << c.name;
        }
        if (!c.script) qunsetenv("GLIMRA_SCREENCAPTURE");
    }
    Notifier::shared().hideNow();
    Settings::shared().setString("custom", "notificationType");
}

// The tool starts as itself, with its environment set on the process: a folder named "a=b" on its path
// is a folder, not an assignment for env(1).
TEST_F(CaptureSessionRun, ToolInAFolderWithAnEqualsSignRunsWithItsEnvironment) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("a=b"));
    const QString tool = dir.filePath("a=b/glimra-screencapture");
    QImage shot(24, 16, QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::blue);
    ASSERT_TRUE(shot.save(dir.filePath("shot.png")));
    {
        QFile script(tool);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n[ \"$OS_ACTIVITY_DT_MODE\" = YES ] || exit 9\nfor last; do :; done\ncp '" +
                     QFile::encodeName(dir.filePath("shot.png")) + "' \"$last\"\n");
    }
    QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("GLIMRA_SCREENCAPTURE", QFile::encodeName(tool));
    CaptureSession session{record};
    const auto outcome = runCapture(session, {CaptureKind::area, WindowBackgroundMode::transparent});
    qunsetenv("GLIMRA_SCREENCAPTURE");
    ASSERT_TRUE(outcome);
    ASSERT_EQ(outcome->kind, CaptureOutcome::Kind::captured) << outcome->reason.toStdString();
    EXPECT_EQ(outcome->screenshot.image.size(), QSize(24, 16));
    EXPECT_EQ(outcome->screenshot.image.pixel(3, 3), qRgb(0, 0, 255));
}

// The real tool where no X display can be had: its own status and message, never Qt's abort; and a -R
// rectangle that X coordinates cannot hold is refused as a usage error before anything is read.
TEST(CaptureTool, RefusesBadRectanglesAndAMissingDisplayWithItsOwnStatus) {
    const char* range = "outside the range of screen coordinates";
    struct Case {
        const char* name;
        QString rect; // empty: an area selection
        QString display;
        int status;
        QString says;
    };
    const Case cases[] = {
        {"x at the lowest int", "-R-2147483648,0,10,10", {}, 2, range},
        {"y at the lowest int", "-R0,-2147483648,10,10", {}, 2, range},
        {"x below X's range", "-R-40000,0,10,10", {}, 2, range},
        {"far edge past X's range", "-R32767,0,2,2", {}, 2, range},
        {"width past X's range", "-R0,0,2147483647,10", {}, 2, range},
        {"at the highest int", "-R2147483647,2147483647,1,1", {}, 2, range},
        {"not an int", "-R0,0,10,99999999999", {}, 2, "usage:"},
        {"DISPLAY unset", "-R0,0,10,10", {}, 3, "no X display: DISPLAY is not set"},
        {"display not there", {}, ":64999", 3, "no X display: can't open \":64999\""},
    };
    QTemporaryDir dir;
    const QString file = dir.filePath("shot.png");
    for (const Case& c : cases) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "QT_QPA_PLATFORM", "WAYLAND_DISPLAY"})
            env.remove(name);
        if (!c.display.isEmpty()) env.insert("DISPLAY", c.display);
        QProcess tool;
        tool.setProcessEnvironment(env);
        tool.start(GLIMRA_BINARY_DIR "/glimra-screencapture",
                   {"-x", c.rect.isEmpty() ? QStringLiteral("-i") : c.rect, file});
        ASSERT_TRUE(tool.waitForFinished(10000)) << c.name;
        EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit) << c.name;
        EXPECT_EQ(tool.exitCode(), c.status) << c.name;
        const QString said = QString::fromLocal8Bit(tool.readAllStandardError());
        EXPECT_TRUE(said.startsWith("glimra-screencapture: ") || said.startsWith("usage:")) << c.name;
        EXPECT_TRUE(said.contains(c.says)) << c.name << ": " << said.toStdString();
        EXPECT_FALSE(QFileInfo::exists(file)) << c.name;
    }
}

TEST_F(CaptureSessionRun, SecondTriggerIsRefusedWhileTheToolRuns) {
    StandInTool fake("echo started >> \"$GLIMRA_FAKE_STARTS\"\nexec sleep 30\n");
    qputenv("GLIMRA_FAKE_STARTS", QFile::encodeName(fake.dir("starts")));
    CaptureSession session{record};
    int outcomes = 0;
    QObject::connect(&session, &CaptureSession::finished, [&](const CaptureOutcome&) { ++outcomes; });
    ASSERT_TRUE(session.start({CaptureKind::area, WindowBackgroundMode::transparent}));
    ASSERT_TRUE(spinUntil([&] { return session.state() == CaptureSession::State::selecting; }));
    for (CaptureKind kind : {CaptureKind::area, CaptureKind::fullscreen, CaptureKind::repeatArea})
        EXPECT_FALSE(session.start({kind, WindowBackgroundMode::transparent}));
    EXPECT_TRUE(oopsed("A capture is already running"));
    // The one tool has started; a second one, had a refused trigger started it, would have said so by a
    // short look later.
    ASSERT_TRUE(WaitFor::condition([&] { return QFileInfo(fake.dir("starts")).size() > 0; }, "the tool to start"));
    spinFor(200);
    QFile starts(fake.dir("starts"));
    ASSERT_TRUE(starts.open(QIODevice::ReadOnly));
    EXPECT_EQ(starts.readAll().count("started"), 1);
    EXPECT_EQ(session.state(), CaptureSession::State::selecting);
    EXPECT_EQ(outcomes, 0);

    const qint64 pid = session.toolPid();
    session.cancel();
    EXPECT_EQ(outcomes, 1);
    EXPECT_TRUE(session.isIdle());
    EXPECT_TRUE(spinUntil([pid] { return processEnded(pid); }, 3000));
}

// A tool that ignores SIGTERM is killed after the grace; the session's end does not wait for it.
TEST_F(CaptureSessionRun, DestroyingTheSessionEndsTheTool) {
    struct Case {
        const char* name;
        QByteArray script;
    };
    const Case cases[] = {
        {"plain", ": > \"$GLIMRA_FAKE_READY\"\nexec sleep 30\n"},
        {"deaf to SIGTERM", "trap '' TERM\n: > \"$GLIMRA_FAKE_READY\"\nwhile :; do sleep 0.1; done\n"},
    };
    for (const Case& c : cases) {
        StandInTool fake(c.script);
        qputenv("GLIMRA_FAKE_READY", QFile::encodeName(fake.dir("ready")));
        auto session = std::make_unique<CaptureSession>(record);
        ASSERT_TRUE(session->start({CaptureKind::area, WindowBackgroundMode::transparent}));
        ASSERT_TRUE(spinUntil([&] { return session->state() == CaptureSession::State::selecting; }));
        const qint64 pid = session->toolPid();
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(WaitFor::condition([&] { return QFileInfo::exists(fake.dir("ready")); },
                                       "the script to set its trap"))
            << c.name;
        session.reset();
        EXPECT_TRUE(spinUntil([pid] { return processEnded(pid); }, 3000)) << c.name;
        if (!processEnded(pid)) ::kill(pid_t(pid), SIGKILL);
        // And reaped: no zombie is left behind.
        EXPECT_TRUE(
            spinUntil([pid] { return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)); }, 3000))
            << c.name;
    }
}

// One object (false) and an offset table of one 8-byte entry; the trailer's object count and top object
// as given. A count near 2^61 makes count times entry size wrap past 2^64.
TEST(PropertyList, BinaryTrailerMustStayInsideTheBytes) {
    const auto plist = [](quint64 objects, quint64 top) {
        QByteArray b("bplist00");
        b += char(0x08);
        for (int i = 7; i >= 0; --i)
            b += char(i == 0 ? 8 : 0);
        QByteArray trailer(32, '\0');
        trailer[6] = 8;
        trailer[7] = 1;
        for (int i = 0; i < 8; ++i) {
            trailer[8 + i] = char((objects >> (8 * (7 - i))) & 0xff);
            trailer[16 + i] = char((top >> (8 * (7 - i))) & 0xff);
        }
        trailer[31] = 9;
        return b + trailer;
    };
    const std::optional<QVariant> sane = PropertyList::parse(plist(1, 0));
    ASSERT_TRUE(sane);
    EXPECT_EQ(*sane, QVariant(false));
    EXPECT_FALSE(PropertyList::parse(plist((quint64(1) << 61) + 1, quint64(1) << 40)));
}

TEST(CaptureRectAttribute, ReadsXmlAndBinaryPropertyLists) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.png");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();

    EXPECT_EQ(getXattrRect(dir.filePath("missing.png")), QRectF(0, 0, 0, 0));
    EXPECT_FALSE(getXattrRect(path));
    EXPECT_TRUE(oopsMessages().contains("getXattrRect() failed (1)"));

    QString error;
    if (!Xattr::set(path, Capturer::rectAttribute, PropertyList::toXml(QVariantList{1.5, 2, 300, 400, 9}),
                    &error))
        GTEST_SKIP() << "this file system refuses user attributes: " << error.toStdString();
    EXPECT_EQ(getXattrRect(path), QRectF(1.5, 2, 300, 400));

    // Binary form: bplist00, array of three reals and one integer.
    QByteArray b("bplist00");
    const qsizetype arrayAt = b.size();
    b += char(0xA4);
    b += char(1);
    b += char(2);
    b += char(3);
    b += char(4);
    QList<qsizetype> offsets{arrayAt};
    const double reals[] = {10, 20, 30};
    for (double r : reals) {
        offsets << b.size();
        b += char(0x23);
        quint64 bits;
        std::memcpy(&bits, &r, 8);
        for (int i = 7; i >= 0; --i)
            b += char((bits >> (8 * i)) & 0xff);
    }
    offsets << b.size();
    b += char(0x11);
    b += char(0x01);
    b += char(0x90); // 400
    const qsizetype table = b.size();
    for (qsizetype o : offsets)
        b += char(o);
    QByteArray trailer(32, '\0');
    trailer[6] = 1;
    trailer[7] = 1;
    trailer[15] = char(offsets.size());
    trailer[23] = 0;
    trailer[31] = char(table);
    b += trailer;
    ASSERT_TRUE(Xattr::set(path, Capturer::rectAttribute, b));
    EXPECT_EQ(getXattrRect(path), QRectF(10, 20, 30, 400));

    ASSERT_TRUE(Xattr::set(path, Capturer::rectAttribute, PropertyList::toXml(QVariantList{1, 2, 3})));
    EXPECT_FALSE(getXattrRect(path));
    EXPECT_TRUE(oopsMessages().contains("getXattrRect() failed (3)"));

    ASSERT_TRUE(Xattr::set(path, Capturer::rectAttribute, "not a property list"));
    EXPECT_FALSE(getXattrRect(path));
    EXPECT_TRUE(oopsMessages().contains("getXattrRect() failed (2)"));
}
