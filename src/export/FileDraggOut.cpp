#include "export/FileDraggOut.h"

#include "core/Telemetry.h"
#include "core/TimingProbes.h"
#include "core/Trace.h"
#include "export/ExportHost.h"
#include "ui/CtrlDragOut.h"

#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

// One drag at a time: the drag's own event loop still delivers the moves that asked for it.
bool gDragging = false;

// A name that stays one path component inside the folder, whatever a caller hands over.
QString oneComponent(QString name) {
    static const QRegularExpression separators(QStringLiteral("[/\\\\\\x{0}]+"));
    name.replace(separators, QStringLiteral("-"));
    static const QRegularExpression leadingDots(QStringLiteral("^[.\\s]+"));
    name.remove(leadingDots);
    return name.trimmed().isEmpty() ? Exporter::fallbackName : name;
}

// The drag's picture: a page with a folded corner, 44 × 44 points.
QPixmap dragPixmap(double dpr) {
    QPixmap pm(QSize(44, 44) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath page;
    page.moveTo(9, 3);
    page.lineTo(28, 3);
    page.lineTo(36, 11);
    page.lineTo(36, 41);
    page.lineTo(9, 41);
    page.closeSubpath();
    p.setPen(QPen(QColor(0, 0, 0, 140), 1.5));
    p.setBrush(Qt::white);
    p.drawPath(page);
    p.drawPolyline(QPolygonF({QPointF(28, 3), QPointF(28, 11), QPointF(36, 11)}));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(64, 140, 230));
    p.drawRect(QRectF(13, 18, 19, 14));
    return pm;
}

} // namespace

SaveResult FileDraggOut::writeTempFile(const QImage& image, const QString& name,
                                       const Exporter::EncodeTraits& traits) {
    if (image.isNull()) return SaveResult::failed(QStringLiteral("No image to save"));
    Exporter::cleanTempFolder();
    const std::optional<QString> folder = Exporter::tempFolder();
    if (!folder) {
        if (tracing()) std::printf("OOPS: Can't create temp folder (%s)\n",
                    qPrintable(QDir(Exporter::tempFolderParent()).filePath(Exporter::tempFolderName)));
        return SaveResult::failed(QStringLiteral("Can't create temp folder"));
    }
    SaveResult saved = Exporter::saveImgToFolder(image, oneComponent(name), *folder, false, traits);
    if (saved && QFileInfo(*saved.path).absolutePath() != QDir(*folder).absolutePath()) {
        // Never leave a file outside the private folder.
        QFile::remove(*saved.path);
        return SaveResult::failed(QStringLiteral("Not in the temp folder"));
    }
    return saved;
}

QMimeData* FileDraggOut::mimeData(const QString& file, const QImage& image) {
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(file)});
    if (!image.isNull()) data->setImageData(image);
    return data;
}

bool FileDraggOut::initiate(QWidget* view, QPoint, Document& doc, ExportHost& host) {
    if (!view || gDragging) return false;
    std::optional<QImage> image;
    std::optional<QString> name;
    if (auto* handle = qobject_cast<CtrlDragOut*>(view)) {
        if (handle->holdImage()) image = *handle->holdImage();
        if (handle->holdName()) name = *handle->holdName();
    }
    if (!image) image = Exporter::compileImage(doc, false);
    if (!image || image->isNull()) {
        Telemetry::shared().oops("initiate(view:event:)", "No image to save");
        return false;
    }
    if (!name) name = Exporter::fileName(doc);

    timerStart(timerName);
    const SaveResult saved = writeTempFile(*image, *name, Exporter::encodeTraits(doc));
    if (!saved) return false;

    // Parented to the application, not the view: the view's window may close while the drag goes on (the
    // thumbnail closes when the application hides). The platform deletes the drag, never this code: a
    // receiver in another program asks for the data after the drop, once exec() has returned, and gets
    // nothing from a deleted drag.
    auto* drag = new QDrag(qApp);
    drag->setMimeData(mimeData(*saved.path, *image));
    drag->setPixmap(dragPixmap(view->devicePixelRatioF()));
    // The picture's bottom-left corner at the pointer.
    drag->setHotSpot(QPoint(0, 44));

    Telemetry::shared().event("dragout",
                              Exporter::imageTelemetryProperties(doc, {{"timer", timerText(timerName)}}));
    // The application hides while the drag goes on, once the drag holds the pointer.
    QTimer::singleShot(0, view, [&host] { host.hideApp(); });
    gDragging = true;
    drag->exec(Qt::CopyAction, Qt::CopyAction);
    gDragging = false;
    return true;
}
