#pragma once
// A window of another process that takes drops (glimra-droptarget): what a drop hands it crosses the X
// server as it does for a file manager or a chat window. start() shows it and waits until it is placed;
// dropped() waits for the drop's report: the formats offered, the uri-list, the text and the PNG bytes.
#include "support/SpinUntil.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <optional>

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
    QByteArray read(const QString& name) const {
        QFile f(QDir(out_.path()).filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir out_;
    QProcess process_;
    QRect rect_;
};
