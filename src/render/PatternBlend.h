#pragma once
// A tiled pattern laid over a raster image in the overlay blend by our own loop: Qt's generic overlay of a
// transformed pattern costs about 5 ns a pixel, several milliseconds a frame for a backdrop's grain.
#include <QRectF>

class QImage;
class QPainter;
class QTransform;

namespace PatternBlend {

// Fills `area` (the painter's logical coordinates) with `tile` repeated from `patternToLogical`, nearest
// sampled, in the overlay blend at the painter's opacity, within `deviceClip` and the painter's own and
// system clips. Returns false, having drawn nothing, where it cannot (not a raster image, a rotated or
// sheared transform, another pixel format); the caller draws with Qt then.
bool overlay(QPainter& painter, const QImage& tile, const QTransform& patternToLogical, const QRectF& area,
             const QRectF& deviceClip);

} // namespace PatternBlend
