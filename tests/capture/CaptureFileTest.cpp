#include "capture/CaptureSession.h"
#include "capture/Capturer.h"
#include "core/TempFolder.h"
#include "support/SpinUntil.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray pngOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every process of the user writes its captures into one folder under names from the clock. A capture
// takes a name no one holds and leaves the files of the others alone.
TEST(CaptureFile, ACaptureTakesANameNoOtherProcessHolds) {
    const std::optional<QString> folder = TempFolder::path();
    ASSERT_TRUE(folder);
    QTemporaryDir dir;
    const QString tool = dir.filePath("glimra-screencapture");
    QImage ours(24, 16, QImage::Format_ARGB32_Premultiplied);
    ours.fill(Qt::blue);
    ASSERT_TRUE(ours.save(dir.filePath("shot.png")));
    {
        // The tool refuses a file that already holds something: that file is someone else's.
        QFile script(tool);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nfor last; do :; done\n[ -s \"$last\" ] && exit 7\ncp '" +
                     QFile::encodeName(dir.filePath("shot.png")) + "' \"$last\"\n");
    }
    QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // Another copy's captures, under the names of the next seconds.
    QImage other(40, 30, QImage::Format_ARGB32_Premultiplied);
    other.fill(Qt::transparent);
    const QByteArray theirs = pngOf(other);
    QStringList taken;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (qint64 ms = now; ms < now + 5000; ++ms) {
        const QString path = QDir(*folder).filePath(Capturer::tempFileName(ms));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) continue;
        f.write(theirs);
        taken << path;
    }

    qputenv("GLIMRA_SCREENCAPTURE", QFile::encodeName(tool));
    LastCapture record;
    CaptureSession session{record};
    std::optional<CaptureOutcome> got;
    QObject::connect(&session, &CaptureSession::finished, [&](const CaptureOutcome& o) { got = o; });
    ASSERT_TRUE(session.start({CaptureKind::area, WindowBackgroundMode::transparent}));
    const bool ended = spinUntil([&] { return got.has_value(); }, 10000);
    qunsetenv("GLIMRA_SCREENCAPTURE");
    ASSERT_TRUE(ended) << "the capture did not end within 10 s";
    EXPECT_EQ(got->kind, CaptureOutcome::Kind::captured) << got->reason.toStdString();
    EXPECT_EQ(got->screenshot.image.size(), QSize(24, 16));
    int changed = 0;
    for (const QString& path : taken) {
        if (contents(path) != theirs) ++changed;
        QFile::remove(path);
    }
    EXPECT_EQ(changed, 0) << "the capture wrote over another process's file";

    // Two captures in one millisecond get a file each.
    QTemporaryDir mine;
    const QString first = Capturer::claimTempFile(mine.path(), now);
    const QString second = Capturer::claimTempFile(mine.path(), now);
    EXPECT_NE(first, second);
    EXPECT_TRUE(QFile::exists(first) && QFile::exists(second));
}

} // namespace
