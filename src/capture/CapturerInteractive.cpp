// The capture tool driver: runs glimra-screencapture into a private temporary file, follows its output
// while the user selects, and reads the result back.
#include "capture/Capturer.h"

#include "analysis/PixelMagic.h"
#include "capture/ImageLoading.h"
#include "capture/RegionSelector.h"
#include "capture/WindowBackground.h"
#include "ui/Notifier.h"
#include "core/Settings.h"
#include "core/Str.h"
#include "core/Telemetry.h"
#include "export/Exporter.h"
#include "platform/PropertyList.h"
#include "platform/Xattr.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>

#include <cmath>

namespace {

const QString interactiveName =
    QStringLiteral("interactive(mode:windowOnly:repeatArea:dontRememberArea:asyncMode:)");

void notice(const QString& title, const QString& message) {
    Notifier::shared().showResult(title, message);
}

QPointF centreOf(const QRectF& r) {
    return {r.x() + r.width() / 2, r.y() + r.height() / 2};
}

} // namespace

QString Capturer::toolPath() {
    const QString fromEnv = qEnvironmentVariable("GLIMRA_SCREENCAPTURE");
    if (!fromEnv.isEmpty()) return fromEnv;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/glimra-screencapture");
}

QString Capturer::tempFileName(qint64 msSinceEpoch) {
    return QStringLiteral("SCR-") + Str::base36(msSinceEpoch - fileNameEpochMs) + QStringLiteral(".png");
}

QStringList Capturer::toolArguments(WindowBackgroundMode mode, bool windowOnly,
                                    const std::optional<QRectF>& repeat, const QString& path) {
    QStringList args{QStringLiteral("OS_ACTIVITY_DT_MODE=YES"), toolPath(), QStringLiteral("-x")};
    if (repeat) {
        const auto whole = [](double v) { return QString::number(qint64(std::trunc(v))); };
        args << QStringLiteral("-R") + whole(repeat->x()) + "," + whole(repeat->y()) + "," +
                    whole(repeat->width()) + "," + whole(repeat->height());
    } else {
        args << (windowOnly ? QStringLiteral("-w") : QStringLiteral("-i"));
        if (mode == WindowBackgroundMode::trimmed) args << QStringLiteral("-o");
    }
    args << path;
    return args;
}

void Capturer::parseCaptureOutput(const QByteArray& chunk, OutputState& state) {
    if (chunk.isEmpty()) {
        if (!state.dontRememberArea) lastArea.reset();
        state.ended = true;
        return;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(chunk);
    if (decoder.hasError()) return;

    static const QRegularExpression areaPattern(QStringLiteral(R"(\(([0-9\-\. ]+\,){3}[0-9\-\. ]+\))"),
                                                QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch area = areaPattern.match(text);
    if (!area.hasMatch()) {
        if (!state.dontRememberArea) lastArea.reset();
    } else {
        QString inner = area.captured(0);
        inner.remove('(').remove(')');
        const QStringList parts = inner.split(',');
        QList<double> numbers;
        for (const QString& part : parts) {
            bool ok = false;
            const double v = part.trimmed().toDouble(&ok);
            if (!ok) break;
            numbers << v;
        }
        if (numbers.size() == 4) {
            const QRectF rect(numbers[0], numbers[1], numbers[2], numbers[3]);
            state.area = rect;
            if (!state.dontRememberArea) lastArea = rect;
            if (!state.windowPicked) noteWindow(centreOf(rect));
            if (state.asyncMode) {
                const QImage image = WindowServer::grabRect(rect.toRect());
                if (!image.isNull()) state.cancel = state.asyncMode(image, rect);
            }
        }
    }
    static const QRegularExpression windowPattern(QStringLiteral("capture window.+0x([0-9a-f]+)"));
    const QRegularExpressionMatch picked = windowPattern.match(text);
    if (picked.hasMatch()) {
        bool ok = false;
        const quint32 id = picked.captured(1).toUInt(&ok, 16);
        if (ok) {
            noteWindow(id);
            state.windowPicked = true;
        }
    }
}

QImage Capturer::interactive(WindowBackgroundMode mode, bool windowOnly, bool repeatArea,
                             bool dontRememberArea, const AsyncMode& asyncMode) {
    lastApp.clear();
    lastWindow.clear();

    const std::optional<QString> folder = Exporter::tempFolder();
    if (!folder) {
        Telemetry::shared().oops(interactiveName, QStringLiteral("Can't create temp directory"));
        notice(QStringLiteral("Area capture failed"), QStringLiteral("Failed to create temporary directory"));
        return {};
    }
    const QString path = QDir(*folder).filePath(tempFileName(QDateTime::currentMSecsSinceEpoch()));
    lastTempFile = path;

    std::optional<QRectF> repeat;
    if (repeatArea) {
        if (!lastArea) {
            notice(
                QStringLiteral("No area to repeat"),
                QStringLiteral("Repeat Area Capture takes a screenshot of the previously captured area. You "
                               "need to perform the area capture first."));
        } else {
            repeat = lastArea;
            noteWindow(centreOf(*lastArea));
        }
    }
    const QString tool = toolPath();
    if (!QFileInfo(tool).isExecutable()) {
        Telemetry::shared().oops(interactiveName, QStringLiteral("Capture tool not found"));
        return {};
    }

    OutputState state;
    state.dontRememberArea = dontRememberArea;
    state.asyncMode = asyncMode;

    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QEventLoop loop;
    // Whole lines only: a line the pipe splits in two still shows its rectangle or window.
    QByteArray pending;
    QObject::connect(&process, &QProcess::readyRead, &loop, [&] {
        pending += process.readAll();
        const qsizetype end = pending.lastIndexOf('\n') + 1;
        if (end == 0) return;
        const QByteArray chunk = pending.left(end);
        pending.remove(0, end);
        parseCaptureOutput(chunk, state);
    });
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) loop.quit();
    });
    process.start(QStringLiteral("/usr/bin/env"), toolArguments(mode, windowOnly, repeat, path));
    if (process.state() != QProcess::NotRunning) loop.exec();
    process.waitForFinished(-1);
    // What is left in the pipe comes before the end of the output.
    const QByteArray rest = pending + process.readAll();
    if (!rest.isEmpty()) parseCaptureOutput(rest, state);
    parseCaptureOutput({}, state);

    if (state.cancel) {
        if (QFileInfo::exists(path) && !QFile::remove(path))
            Telemetry::shared().oops(interactiveName, QStringLiteral("Can't delete temp image file (1)"));
        return {};
    }
    if (!QFileInfo::exists(path)) return {};

    if (!dontRememberArea && !lastArea) {
        std::optional<QRectF> rect = getXattrRect(path);
        // File systems without user attributes (tmpfs before Linux 6.6): the rectangle the tool printed.
        if (!rect) rect = state.area;
        if (rect) {
            lastArea = *rect;
            if (!state.windowPicked) noteWindow(centreOf(*rect));
        }
    }
    const QImage image = loadCGImage(path);
    QTimer::singleShot(1000, qApp, [path] {
        if (QFileInfo::exists(path) && !QFile::remove(path))
            Telemetry::shared().oops(interactiveName, QStringLiteral("Can't delete temp image file (2)"));
    });

    switch (mode) {
    case WindowBackgroundMode::transparent:
    case WindowBackgroundMode::trimmed:
        backdropApplied = false;
        return image;
    case WindowBackgroundMode::wallpaper:
        backdropApplied = isEdgeTransparent(image);
        return addWallpaper(image);
    case WindowBackgroundMode::solid: {
        backdropApplied = isEdgeTransparent(image);
        const QString hex =
            Settings::shared().getString(QStringLiteral("windowSolidColor"), QStringLiteral("#404448"));
        return addColor(image, PixelMagic::colorFromHex(hex, 1.0));
    }
    }
    return image;
}

void Capturer::captureSelectedArea(bool dontRememberArea, const QRectF& rect,
                                   const std::function<bool(const QImage&, const QRectF&)>& completion) {
    if (rect.width() < 5 || rect.height() < 5) {
        closeRegionSelector();
        return;
    }
    const QImage image = croppedFrozenImage();
    if (image.isNull()) return;
    closeRegionSelector();
    lastApp.clear();
    lastWindow.clear();
    if (!dontRememberArea) lastArea = rect;
    noteWindow(centreOf(rect));
    backdropApplied = false;
    if (completion) completion(image, rect);
}

std::optional<QRectF> getXattrRect(const QString& path) {
    const QString function = QStringLiteral("getXattrRect(url:)");
    if (!QFileInfo::exists(path)) return QRectF(0, 0, 0, 0);
    const std::optional<QByteArray> bytes = Xattr::get(path, Capturer::rectAttribute);
    if (!bytes) {
        Telemetry::shared().oops(function, QStringLiteral("getXattrRect() failed (1)"));
        return std::nullopt;
    }
    const std::optional<QVariant> plist = PropertyList::parse(*bytes);
    if (!plist) {
        Telemetry::shared().oops(function, QStringLiteral("getXattrRect() failed (2)"));
        return std::nullopt;
    }
    const QVariantList list = plist->toList();
    bool numbers = plist->typeId() == QMetaType::QVariantList && list.size() >= 4;
    for (int i = 0; numbers && i < 4; ++i) {
        const int t = list[i].typeId();
        numbers = t == QMetaType::Double || t == QMetaType::LongLong || t == QMetaType::Int;
    }
    if (!numbers) {
        Telemetry::shared().oops(function, QStringLiteral("getXattrRect() failed (3)"));
        return std::nullopt;
    }
    return QRectF(list[0].toDouble(), list[1].toDouble(), list[2].toDouble(), list[3].toDouble());
}
