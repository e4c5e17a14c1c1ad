// The standby capture tool asked only once it has readied itself: its first capture after the wait, an area
// dragged on its overlay, gives the screen's pixels (the desktop grab then goes through the buffer readied
// ahead, not one made for the request).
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

#include <optional>

namespace {

using namespace ScreenFixtures;

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The resident size of the segments the process made that the X server has attached too, in bytes.
qint64 attachedSegmentBytes(qint64 creator) {
    qint64 bytes = 0;
    const QList<QByteArray> lines = readAll("/proc/sysvipc/shm").split('\n');
    // key shmid perms size cpid lpid nattch ... rss swap
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].simplified().split(' ');
        if (f.size() >= 15 && f[4].toLongLong() == creator && f[6].toInt() >= 2) bytes += f[14].toLongLong();
    }
    return bytes;
}

qint64 desktopBytes() {
    QRect all;
    for (const ScreenInfo& s : WindowServer::screens())
        all = all.united(s.frame);
    return qint64(all.width()) * all.height() * 4;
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
    ASSERT_TRUE(spinUntil([&] { return attachedSegmentBytes(tool) >= desktop; }, 10000))
        << "the standby tool readied no grab buffer for the desktop (" << attachedSegmentBytes(tool) << " of "
        << desktop << " bytes)";

    const QRect client = w->globalRect();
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

} // namespace
