#include "capture/ImageLoading.h"

#include "core/Telemetry.h"

#include <QFileInfo>
#include <QImageReader>

QImage loadCGImage(const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).isFile()) return {};
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull() || image.format() == QImage::Format_ARGB32_Premultiplied) return image;
    // In place where the layouts allow (an opaque file reads as RGB32): no second image-sized buffer.
    image = std::move(image).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        Telemetry::shared().oops(QStringLiteral("imgNS2CG(nsi:)"), QStringLiteral("Can't create context"));
    return image;
}

QImage imgNS2CG(const QImage& nsi) {
    if (nsi.isNull()) return {};
    if (nsi.format() == QImage::Format_ARGB32_Premultiplied) return nsi;
    QImage out = nsi.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        Telemetry::shared().oops(QStringLiteral("imgNS2CG(nsi:)"), QStringLiteral("Can't create context"));
    return out;
}
