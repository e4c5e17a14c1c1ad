// The standby capture tool asked only once it has readied itself: its first capture after the wait, an area
// dragged on its overlay, gives the screen's pixels (the desktop grab then goes through the buffer readied
// ahead, not one made for the request). With this process's grab buffer readied, the tool uses that one
// and makes none of its own, and moves to the next one when a full-screen grab takes it as its screenshot.
#include "capture/CaptureSession.h"
#include "capture/Capturer.h"
#include "platform/WindowServer.h"
#include "support/ScreenFixtures.h"
#include "support/SpinUntil.h"
#include "support/WaitFor.h"
#include "ui/Notifier.h"

#include <QFile>
#include <QGuiApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

using namespace ScreenFixtures;

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Whether the process maps the System V segment (its maps name it by id in the inode column).
bool mapsSegment(qint64 pid, int shmid) {
    const QList<QByteArray> lines = readAll(QStringLiteral("/proc/%1/maps").arg(pid)).split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() >= 6 && f[5].startsWith("/SYSV") && f[4].toLongLong() == shmid) return true;
    }
    return false;
}

// key shmid perms size cpid lpid nattch ... rss swap
QList<QList<QByteArray>> segments() {
    QList<QList<QByteArray>> out;
    const QList<QByteArray> lines = readAll("/proc/sysvipc/shm").split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].simplified().split(' ');
        if (f.size() >= 15) out << f;
    }
    return out;
}

qint64 residentBytes(int shmid) {
    for (const QList<QByteArray>& f : segments())
        if (f[1].toInt() == shmid) return f[14].toLongLong();
    return 0;
}

// The resident size of the largest segment the process maps that the X server has attached too, in bytes:
// its own or the one it shares.
qint64 readiedSegmentBytes(qint64 pid) {
    qint64 bytes = 0;
    for (const QList<QByteArray>& f : segments())
        if (f[6].toInt() >= 2 && mapsSegment(pid, f[1].toInt())) bytes = std::max(bytes, f[14].toLongLong());
    return bytes;
}

int segmentsMadeBy(qint64 creator) {
    int n = 0;
    for (const QList<QByteArray>& f : segments())
        if (f[4].toLongLong() == creator) ++n;
    return n;
}

qint64 desktopBytes() {
    QRect all;
    for (const ScreenInfo& s : WindowServer::screens())
        all = all.united(s.frame);
    return qint64(all.width()) * all.height() * 4;
}

// An area dragged over the window on the tool's overlay comes back as the screen's pixels, from that tool.
void expectAreaCaptureThrough(CaptureSession& session, qint64 tool, const QRect& client) {
    const QPoint from = client.topLeft() + QPoint(50, 40), to = client.topLeft() + QPoint(350, 240);
    xdotoolWhenOverlayShows(drag(from, to));
    std::optional<CaptureOutcome> got;
    QObject context;
    QObject::connect(&session, &CaptureSession::finished, &context,
                     [&](const CaptureOutcome& o) { got = o; });
    ASSERT_TRUE(session.start({CaptureKind::area, WindowBackgroundMode::transparent}));
    EXPECT_EQ(session.toolPid(), tool) << "the capture started a tool of its own";
    ASSERT_TRUE(spinUntil([&] { return got.has_value(); }, 20000)) << "no outcome";
    ASSERT_EQ(got->kind, CaptureOutcome::Kind::captured) << got->reason.toStdString();
    const QRect expected(from, to - QPoint(1, 1));
    EXPECT_EQ(got->screenshot.image, WindowServer::grabRect(expected))
        << "the area did not come back as the screen's pixels";
}

class StandbyToolX11 : public testing::Test {
protected:
    void SetUp() override {
        if (!WindowServer::available()) GTEST_SKIP() << "no X server";
        qputenv("GLIMRA_SCREENCAPTURE", GLIMRA_BINARY_DIR "/glimra-screencapture");
        Notifier::shared().hideNow();
        EXPECT_TRUE(WaitFor::xEventsHandled());
    }
};

TEST_F(StandbyToolX11, ServesTheFirstAreaCaptureAfterReadyingItsGrabBuffer) {
    auto w = showQuadrants(QRect(200, 150, 400, 300));
    LastCapture record;
    CaptureSession session(record);
    session.keepToolReady(true);
    ASSERT_TRUE(spinUntil([&] { return session.standbyPid() > 0; }, 5000)) << "no standby tool";
    const qint64 tool = session.standbyPid();
    // Ready once the server has written the whole buffer (its pages are then resident in the segment).
    const qint64 desktop = desktopBytes();
    ASSERT_TRUE(spinUntil([&] { return readiedSegmentBytes(tool) >= desktop; }, 10000))
        << "the standby tool readied no grab buffer for the desktop (" << readiedSegmentBytes(tool) << " of "
        << desktop << " bytes)";

    expectAreaCaptureThrough(session, tool, w->globalRect());
}

TEST_F(StandbyToolX11, GrabsIntoTheProgramsBufferInsteadOfMakingItsOwn) {
    auto w = showQuadrants(QRect(240, 170, 400, 300));
    WindowServer::prepareGrabs();
    const int shared = WindowServer::shareGrabSegment();
    ASSERT_GE(shared, 0) << "this process readied no grab buffer";
    const qint64 desktop = desktopBytes();
    ASSERT_TRUE(spinUntil([&] { return residentBytes(shared) >= desktop; }, 10000))
        << "the readied buffer never got its pages";

    LastCapture record;
    CaptureSession session(record);
    session.keepToolReady(true);
    ASSERT_TRUE(spinUntil([&] { return session.standbyPid() > 0; }, 5000)) << "no standby tool";
    const qint64 tool = session.standbyPid();
    ASSERT_TRUE(spinUntil([&] { return mapsSegment(tool, shared); }, 10000))
        << "the standby tool did not attach this process's grab buffer";
    EXPECT_EQ(segmentsMadeBy(tool), 0) << "the standby tool made a grab buffer of its own";

    expectAreaCaptureThrough(session, tool, w->globalRect());
}

// A full-screen grab with no buffer to reuse makes the shared buffer itself its screenshot. The waiting
// tool, which would write its next grab into it, is replaced by one given the next buffer; the screenshot
// keeps its pixels through that tool's capture.
TEST_F(StandbyToolX11, AFullScreenGrabTakesTheSharedBufferAndTheToolMovesToTheNext) {
    auto w = showQuadrants(QRect(240, 170, 400, 300));
    LastCapture record;
    CaptureSession session(record);
    WindowServer::prepareGrabs();
    session.keepToolReady(true);
    ASSERT_TRUE(spinUntil([&] { return session.standbyPid() > 0; }, 5000)) << "no standby tool";
    const qint64 tool = session.standbyPid();
    const int first = WindowServer::shareGrabSegment();
    ASSERT_TRUE(spinUntil([&] { return mapsSegment(tool, first); }, 10000)) << "the tool shares no buffer";

    std::optional<CaptureOutcome> got;
    QObject context;
    QObject::connect(&session, &CaptureSession::finished, &context,
                     [&](const CaptureOutcome& o) { got = o; });
    ASSERT_TRUE(session.start({CaptureKind::fullscreen, WindowBackgroundMode::transparent}));
    ASSERT_TRUE(spinUntil([&] { return got.has_value(); }, 10000)) << "no outcome";
    ASSERT_EQ(got->kind, CaptureOutcome::Kind::captured) << got->reason.toStdString();
    const QImage screenshot = got->screenshot.image;
    const QImage asTaken = screenshot.copy();
    ASSERT_EQ(QColor(screenshot.pixel(w->quadrantCentre(0))), red);

    ASSERT_TRUE(spinUntil([&] { return session.standbyPid() > 0 && session.standbyPid() != tool; }, 10000))
        << "the tool given the taken buffer still waits";
    const qint64 next = session.standbyPid();
    const int second = WindowServer::shareGrabSegment();
    EXPECT_NE(second, first);
    ASSERT_TRUE(spinUntil([&] { return mapsSegment(next, second); }, 10000))
        << "the new tool shares no buffer";
    EXPECT_EQ(segmentsMadeBy(next), 0) << "the new tool made a grab buffer of its own";

    // Another screen under the next capture.
    w.reset();
    auto moved = showQuadrants(QRect(420, 260, 400, 300));
    got.reset();
    expectAreaCaptureThrough(session, next, moved->globalRect());
    EXPECT_TRUE(screenshot == asTaken) << "a later capture wrote into the full-screen screenshot";
}

} // namespace
