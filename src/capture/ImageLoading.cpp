/*
 * Reads image files and converts images to premultiplied ARGB32; callers learn of a failure by a
 * null image.
 */
#include "capture/ImageLoading.h"

#include "core/Telemetry.h"
#include "platform/ImageFileLoader.h"

QImage loadCGImage(const QString& path) {
    const ImageFileLoader::Result read = ImageFileLoader::read(path);
    // Only lack of memory is reported; any other failure reaches the caller just through the
    // returned image.
    if (read.failure == ImageFileLoader::Failure::NoMemory)
        Telemetry::shared().oops(QStringLiteral("imgNS2CG(nsi:)"), read.error);
    return read.image;
}

QImage imgNS2CG(const QImage& nsi) {
    if (nsi.isNull()) return {};
    if (nsi.format() == QImage::Format_ARGB32_Premultiplied) return nsi;
    QImage out = nsi.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        Telemetry::shared().oops(QStringLiteral("imgNS2CG(nsi:)"), QStringLiteral("Can't create context"));
    return out;
}
