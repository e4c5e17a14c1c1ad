#pragma once
// A large image drawn scaled on several threads: Qt's raster engine draws one on the calling thread, 15 to
// 25 ms for a 4K screenshot fitted into an editor window, most of a capture's way to the screen.
#include <QRectF>

class QImage;
class QPainter;

namespace BandedDraw {

// Draws `source` into `area` (the painter's device pixels, its transform a translation at most) as
// painter.drawImage(area, source) would, with the painter's hints, opacity, composition and clips, in row
// bands on a few threads. Returns false, having drawn nothing, where it cannot or where one thread is as
// quick (not a raster image, a small area, another pixel format); the caller draws with Qt then.
bool drawImage(QPainter& painter, const QRectF& area, const QImage& source);

} // namespace BandedDraw
