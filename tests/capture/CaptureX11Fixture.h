#pragma once
// What the capture tests against the real X server share: the fixture (its suite is CaptureX11 in every
// file) and the capture tool run by hand.
#include "capture/CaptureSession.h"
#include "capture/Capturer.h"
#include "core/Settings.h"
#include "platform/WindowServer.h"
#include "support/Processes.h"
#include "support/ScreenFixtures.h"
#include "support/SpinUntil.h"
#include "support/WaitFor.h"
#include "ui/Notifier.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace capturex11 {

using namespace ScreenFixtures;

inline void xdotool(const QStringList& args) {
    QProcess::execute("xdotool", args);
}

inline QColor at(const QImage& img, QPoint p) {
    return QColor(img.pixel(p));
}

// The running children of a process named like the capture tool (the kernel keeps 15 characters).
inline QList<qint64> toolChildrenOf(qint64 parent) {
    QList<qint64> out;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number) continue;
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = stat.readAll();
        const qsizetype open = text.indexOf('('), close = text.lastIndexOf(')');
        if (open < 0 || close < open) continue;
        const QList<QByteArray> rest = text.mid(close + 2).split(' ');
        if (text.mid(open + 1, close - open - 1) == "glimra-screenca" && rest.size() > 1 &&
            rest[1].toLongLong() == parent && rest[0] != "Z")
            out << pid;
    }
    return out;
}

// The window's frame as the window list has it.
inline std::optional<QRect> frameOf(const QWidget& w) {
    for (const WindowInfo& info : WindowServer::windowList())
        if (info.number == quint32(w.winId())) return info.bounds;
    return std::nullopt;
}

// A standby tool is up on the display and waits: it has made its grab's segment ahead, the last step
// before it turns its event loop.
inline testing::AssertionResult standsBy(qint64 pid, int timeoutMs = 10000) {
    return WaitFor::condition([pid] { return processEnded(pid) || sharedSegments(QString::number(pid)) > 0; },
                              QStringLiteral("the standby tool %1 to make its grab ahead").arg(pid), timeoutMs)
           << (processEnded(pid) ? " (it ended instead)" : "");
}

// Runs the capture tool and gives its exit status (-1 when it did not end normally) and its error text.
inline std::pair<int, QString> runTool(const QStringList& args) {
    QProcess tool;
    tool.start(GLIMRA_BINARY_DIR "/glimra-screencapture", args);
    if (!tool.waitForFinished(15000)) {
        tool.kill();
        tool.waitForFinished();
        return {-1, "did not end"};
    }
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
            QString::fromLocal8Bit(tool.readAllStandardError())};
}

class CaptureX11 : public testing::Test {
protected:
    void SetUp() override {
        if (!WindowServer::available()) GTEST_SKIP() << "no X server";
        qputenv("GLIMRA_SCREENCAPTURE", GLIMRA_BINARY_DIR "/glimra-screencapture");
        // A notice an earlier capture left on screen would be in this one's pixels.
        Notifier::shared().hideNow();
        EXPECT_TRUE(WaitFor::xEventsHandled());
    }
    // Runs one capture through the session and turns the event loop until its outcome.
    CaptureOutcome capture(CaptureKind kind, WindowBackgroundMode mode) {
        std::optional<CaptureOutcome> got;
        QObject context;
        QObject::connect(&session, &CaptureSession::finished, &context,
                         [&](const CaptureOutcome& o) { got = o; });
        if (!session.start({kind, mode})) return CaptureOutcome::failed("refused", {});
        if (!spinUntil([&] { return got.has_value(); }, 20000))
            return CaptureOutcome::failed("no outcome within 20 s", {});
        return *got;
    }
    QImage captured(CaptureKind kind, WindowBackgroundMode mode) {
        const CaptureOutcome outcome = capture(kind, mode);
        EXPECT_NE(outcome.kind, CaptureOutcome::Kind::failed) << outcome.reason.toStdString();
        return outcome.screenshot.image;
    }
    LastCapture record;
    CaptureSession session{record};
};

} // namespace capturex11
