// The capture tool driver's pieces: the tool's command line and file name, its output parser and the
// rectangle attribute it puts on the file (CaptureSession runs it), and the own selector's result.
#include "capture/Capturer.h"

#include "capture/RegionSelector.h"
#include "capture/WindowBackground.h"
#include "core/Settings.h"
#include "core/Str.h"
#include "core/Telemetry.h"
#include "platform/PropertyList.h"
#include "platform/Xattr.h"
#include "ui/Notifier.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <cmath>

namespace {

QPointF centreOf(const QRectF& r) {
    return {r.x() + r.width() / 2, r.y() + r.height() / 2};
}

} // namespace

QString Capturer::toolPath() {
    // A variable that is set but empty counts as unset.
    const QString fromEnv = qEnvironmentVariable("GLIMRA_SCREENCAPTURE");
    if (!fromEnv.isEmpty()) return fromEnv;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/glimra-screencapture");
}

QString Capturer::tempFileName(qint64 msSinceEpoch) {
    // 36 ms after fileNameEpochMs the difference is 36, which is 10 in base 36, so the name is
    // SCR-10.png.
    return QStringLiteral("SCR-") + Str::base36(msSinceEpoch - fileNameEpochMs) + QStringLiteral(".png");
}

QString Capturer::claimTempFile(const QString& folder, qint64 msSinceEpoch) {
    const QDir dir(folder);
    for (qint64 ms = msSinceEpoch; ms < msSinceEpoch + 10000; ++ms) {
        const QString path = dir.filePath(tempFileName(ms));
        QFile file(path);
        // NewOnly makes the open fail when the file exists, so checking and creating are one step
        // and two processes can't both claim a name. The empty file stays behind as the claim when
        // QFile closes.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return path;
        // Not taken but not creatable either: the tool meets the same folder and says why.
        if (!QFileInfo::exists(path)) return path;
    }
    return dir.filePath(tempFileName(msSinceEpoch));
}

// With a repeat area, mode and windowOnly have no effect. Of the modes only trimmed changes the
// command line; the other backgrounds are not passed to the tool.
QStringList Capturer::toolArguments(WindowBackgroundMode mode, bool windowOnly,
                                    const std::optional<QRectF>& repeat, const QString& path) {
    QStringList args{QStringLiteral("-x")};
    if (repeat) {
        // Fractions are cut towards zero: (10.9, 20.2, 300, 200) becomes -R10,20,300,200, and -0.5
        // becomes 0.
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

// Each chunk is judged by itself, first for a rectangle, then for a picked window. The order
// matters when one chunk holds both: the window's id is looked up last, so its names replace those
// found at the rectangle's centre.
void Capturer::parseCaptureOutput(const QByteArray& chunk, OutputState& state, LastCapture& record) {
    if (chunk.isEmpty()) {
        if (!state.dontRememberArea) record.area.reset();
        state.ended = true;
        return;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(chunk);
    // A chunk that isn't valid UTF-8 is dropped whole, leaving state and record as they were.
    if (decoder.hasError()) return;

    static const QRegularExpression areaPattern(QStringLiteral(R"(\(([0-9\-\. ]+\,){3}[0-9\-\. ]+\))"),
                                                QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch area = areaPattern.match(text);
    if (!area.hasMatch()) {
        // A chunk without a rectangle also clears the remembered area, so how the output is cut
        // into chunks affects what is remembered.
        if (!state.dontRememberArea) record.area.reset();
    } else {
        QString inner = area.captured(0);
        inner.remove('(').remove(')');
        const QStringList parts = inner.split(',');
        QList<double> numbers;
        for (const QString& part : parts) {
            bool ok = false;
            const double v = part.trimmed().toDouble(&ok);
            // The pattern also lets through text such as 1-2, which is no number. Stopping here
            // leaves fewer than four values, and the rectangle is then ignored without clearing
            // the remembered area.
            if (!ok) break;
            numbers << v;
        }
        if (numbers.size() == 4) {
            const QRectF rect(numbers[0], numbers[1], numbers[2], numbers[3]);
            state.area = rect;
            if (!state.dontRememberArea) record.area = rect;
            // For (10, 20, 300, 200) the window looked up is the one at (160, 120).
            if (!state.windowPicked) noteWindow(record, centreOf(rect));
            if (state.asyncMode) {
                const QImage image = WindowServer::grabRect(rect.toRect());
                // The grab uses whole coordinates while the callback gets the exact rectangle. A
                // null grab never reaches the callback, so cancel keeps its value.
                if (!image.isNull()) state.cancel = state.asyncMode(image, rect);
            }
        }
    }
    static const QRegularExpression windowPattern(QStringLiteral("capture window.+0x([0-9a-f]+)"));
    const QRegularExpressionMatch picked = windowPattern.match(text);
    if (picked.hasMatch()) {
        bool ok = false;
        // The digits are hexadecimal, so 0x1a gives id 26; a value beyond 32 bits fails the
        // conversion and is ignored.
        const quint32 id = picked.captured(1).toUInt(&ok, 16);
        if (ok) {
            noteWindow(record, id);
            // Set even if the id isn't in the window list; later rectangles then leave the names
            // alone.
            state.windowPicked = true;
        }
    }
}

void Capturer::captureSelectedArea(LastCapture& record, bool dontRememberArea, const QRectF& rect,
                                   const std::function<bool(const QImage&, const QRectF&)>& completion) {
    // One short side is enough: 200 x 4 only closes the selector, while 5 x 5 is captured.
    if (rect.width() < 5 || rect.height() < 5) {
        closeRegionSelector();
        return;
    }
    const QImage image = croppedFrozenImage();
    // Without an image the selector stays open and the record is untouched.
    if (image.isNull()) return;
    closeRegionSelector();
    // noteWindow() leaves the names alone when no window is at the centre, so without clearing
    // them an earlier capture's names would stay.
    record.app.clear();
    record.window.clear();
    if (!dontRememberArea) record.area = rect;
    noteWindow(record, centreOf(rect));
    record.backdropApplied = false;
    if (completion) completion(image, rect);
}

std::optional<QRectF> getXattrRect(const QString& path) {
    const QString function = QStringLiteral("getXattrRect(url:)");
    // A missing file gives a zero rectangle and no report, which callers must tell apart from
    // nullopt, the result for an attribute that can't be used. The numbers (1) to (3) in the
    // reports say whether reading, parsing or the content check failed.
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
