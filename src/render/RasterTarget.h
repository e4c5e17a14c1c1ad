#pragma once
// The raster image a painter draws on, for our own loops and threads to write into directly.
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>

namespace RasterTarget {

// The painter's image when it paints with the raster engine on an unshared 32-bit image, else null (a
// shared image would be copied by the first write, away from what the painter draws on).
inline QImage* of(QPainter& painter) {
    QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster) return nullptr;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image) return nullptr;
    auto* image = static_cast<QImage*>(device);
    const bool format =
        image->format() == QImage::Format_ARGB32_Premultiplied || image->format() == QImage::Format_RGB32;
    return format && image->isDetached() ? image : nullptr;
}

// Of these device pixels, those the painter may change: within its system clip (a window's update region)
// and its own clip.
inline QRegion paintable(QPainter& painter, const QRect& pixels) {
    QRegion region(pixels);
    const QRegion system = painter.paintEngine()->systemClip();
    if (!system.isEmpty()) region &= system;
    if (painter.hasClipping()) region &= painter.deviceTransform().map(painter.clipRegion());
    return region;
}

} // namespace RasterTarget
