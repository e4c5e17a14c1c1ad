#include "render/BandedDraw.h"

#include "render/Bands.h"
#include "render/RasterTarget.h"

#include <QImage>
#include <QPainter>
#include <QRegion>

#include <algorithm>

namespace {

bool drawable(QImage::Format format) {
    return format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_RGB32;
}

// Below this many pixels a band's thread costs more than it saves.
constexpr qint64 pixelsPerThread = 300000;
constexpr int mostThreads = 4;

} // namespace

bool BandedDraw::drawImage(QPainter& painter, const QRectF& area, const QImage& source) {
    QImage* const target = RasterTarget::of(painter);
    // Other source formats would be converted whole by each thread.
    if (!target || source.isNull() || !drawable(source.format())) return false;
    QImage& image = *target;
    const QTransform toDevice = painter.deviceTransform();
    if (toDevice.type() > QTransform::TxTranslate) return false;
    const QRectF rect = toDevice.mapRect(area);
    const QRect pixels = rect.toAlignedRect() & image.rect();
    if (pixels.isEmpty()) return true;
    const QRegion region = RasterTarget::paintable(painter, pixels);
    if (region.isEmpty()) return true;

    const QRect bounds = region.boundingRect();
    const qint64 count = qint64(bounds.width()) * bounds.height();
    const int threads = int(std::clamp<qint64>(count / pixelsPerThread, 1, mostThreads));
    if (threads < 2 || bounds.height() < 4 * threads) return false;

    // Each band paints through a painter of its own, on an image over the same pixels, clipped to its
    // rows: every pixel is worked out as in one draw.
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const QImage::Format format = image.format();
    const QPainter::RenderHints hints = painter.renderHints();
    const QPainter::CompositionMode mode = painter.compositionMode();
    const qreal opacity = painter.opacity();
    inBands(bounds.height(), threads, [&](int from, int to) {
        const int top = bounds.top() + from, rows = to - from;
        QImage whole(bits, image.width(), image.height(), stride, format);
        QPainter p(&whole);
        p.setRenderHints(hints);
        p.setCompositionMode(mode);
        p.setOpacity(opacity);
        p.setClipRegion(region & QRect(0, top, image.width(), rows));
        p.drawImage(rect, source);
    });
    return true;
}
