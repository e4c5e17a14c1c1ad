#pragma once
// A window of another process that takes drops (glimra-droptarget): what a drop hands it crosses the X
// server as it does for a file manager or a chat window. start() shows it and waits until it is placed;
// dragHere() drags to it with the real pointer; dropped() waits for the drop's report: the formats
// offered, the uri-list, the text and the PNG bytes.
#include "support/SpinUntil.h"
#include "support/XInput.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <optional>

#include <gtest/gtest.h>

class DropReceiver {
public:
    struct Drop {
        QStringList formats;
        QList<QUrl> urls;
        QByteArray text;
        QByteArray png;
    };

    ~DropReceiver() { stop(); }

    // The window at geometry, filled with colour (frameless: without the window manager's frame); false
    // when it did not come up within the timeout.
    bool start(const QRect& geometry, const QString& colour = QStringLiteral("#2a8c7d"),
               bool frameless = false) {
        stop();
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(GLIMRA_BINARY_DIR "/tests/glimra-droptarget",
                       {out_.path(), QString::number(geometry.x()), QString::number(geometry.y()),
                        QString::number(geometry.width()), QString::number(geometry.height()), colour,
                        frameless ? QStringLiteral("frameless") : QString()});
        if (!process_.waitForStarted(5000)) return false;
        QByteArray line;
        const bool ready = spinUntil(
            [&] {
                line += process_.readAllStandardOutput();
                return line.contains('\n') || process_.state() == QProcess::NotRunning;
            },
            8000);
        said_ = line.mid(line.indexOf('\n') + 1);
        line = line.left(line.indexOf('\n'));
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (!ready || parts.size() != 5 || parts[0] != "ready") return false;
        rect_ = QRect(parts[1].toInt(), parts[2].toInt(), parts[3].toInt(), parts[4].toInt());
        return true;
    }
    void stop() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(3000)) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }
    // The client area, global coordinates.
    QRect rect() const { return rect_; }
    QPoint centre() const { return rect_.center(); }

    // Presses at from and drags to the middle of this window with the real pointer, each step waiting
    // for what the one before caused: the pointer goes in steps, and over the window it keeps nudging
    // until the receiver has heard the drag move there twice (so the source has its answer), then the
    // button goes up. The steps come from a timer: once the drag starts, this process is inside the
    // drag's own loop until the release.
    ::testing::AssertionResult dragHere(QPoint from, int timeoutMs = 20000) {
        const auto move = [](QPoint p) {
            return xinput::run({"mousemove", "--sync", QString::number(p.x()), QString::number(p.y())});
        };
        // (A move with --sync to where the pointer already is would wait for ever.)
        if ((QCursor::pos() != from && !move(from)) || !xinput::run({"mousedown", "1"}))
            return ::testing::AssertionFailure() << "xdotool could not press at the drag's start";
        const QPoint to = centre();
        const int heardBefore = movesHeard();
        int step = 0;
        bool released = false, failed = false;
        QTimer driver;
        driver.setInterval(20);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            constexpr int steps = 8;
            bool ok = true;
            if (step < steps)
                ok = move(from + (to - from) * ++step / steps);
            else if (movesHeard() - heardBefore < 2)
                ok = move(to + QPoint(++step % 2, 0));
            else {
                ok = xinput::run({"mouseup", "1"});
                released = true;
                driver.stop();
            }
            if (!ok) {
                failed = true;
                driver.stop();
            }
        });
        driver.start();
        const bool done = spinUntil([&] { return released || failed; }, timeoutMs);
        driver.stop();
        if (!released) {
            xinput::run({"mouseup", "1"});
            return ::testing::AssertionFailure()
                   << (failed ? "xdotool could not move the pointer" : "the receiver never heard the drag")
                   << (done ? "" : " (timed out)");
        }
        return ::testing::AssertionSuccess();
    }

    // Forgets an earlier drop.
    void clear() {
        for (const QString& f : QDir(out_.path()).entryList(QDir::Files))
            QFile::remove(QDir(out_.path()).filePath(f));
    }
    // The drop's report once it is complete; none when no drop came within the timeout.
    std::optional<Drop> dropped(int timeoutMs = 8000) const {
        const QDir dir(out_.path());
        if (!spinUntil([&] { return dir.exists("formats"); }, timeoutMs)) return std::nullopt;
        Drop drop;
        drop.formats = QString::fromUtf8(read("formats")).split('\n', Qt::SkipEmptyParts);
        for (const QByteArray& line : read("uri-list").split('\n')) {
            const QByteArray url = line.trimmed();
            if (!url.isEmpty() && !url.startsWith('#')) drop.urls << QUrl::fromEncoded(url);
        }
        drop.text = read("text");
        drop.png = read("image.png");
        return drop;
    }

private:
    int movesHeard() {
        said_ += process_.readAllStandardOutput();
        return int(said_.count("move\n"));
    }
    QByteArray read(const QString& name) const {
        QFile f(QDir(out_.path()).filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir out_;
    QByteArray said_; // what the program printed after "ready"
    QProcess process_;
    QRect rect_;
};
