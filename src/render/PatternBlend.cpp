#include "render/PatternBlend.h"

#include "render/Bands.h"
#include "render/RasterTarget.h"

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

inline int div255(int x) {
    return (x + (x >> 8) + 0x80) >> 8;
}

// The overlay of source channel s (alpha sa) over destination channel d (alpha da), premultiplied, as Qt
// blends it.
inline int overlayChannel(int d, int s, int da, int sa) {
    const int rest = s * (255 - da) + d * (255 - sa);
    return 2 * d < da ? div255(2 * s * d + rest) : div255(sa * da - 2 * (da - d) * (sa - s) + rest);
}

// d mixed towards v at the constant alpha ca.
inline int mix(int v, int d, int ca) {
    return div255(v * ca + d * (255 - ca));
}

QRgb blendPixel(QRgb d, QRgb p, int ca) {
    const int da = qAlpha(d), sa = qAlpha(p);
    return qRgba(mix(overlayChannel(qRed(d), qRed(p), da, sa), qRed(d), ca),
                 mix(overlayChannel(qGreen(d), qGreen(p), da, sa), qGreen(d), ca),
                 mix(overlayChannel(qBlue(d), qBlue(p), da, sa), qBlue(d), ca),
                 mix(da + sa - div255(da * sa), da, ca));
}

// A grain of opaque greys over an opaque picture, the common case, is one channel function of two bytes:
// looked up in a table of 256 × 256 outcomes, made once per opacity.
struct GreyTable {
    int ca = -1;
    std::array<quint8, 256 * 256> out;

    void prepare(int alpha) {
        if (ca == alpha) return;
        ca = alpha;
        for (int g = 0; g < 256; ++g)
            for (int d = 0; d < 256; ++d)
                out[size_t(g * 256 + d)] = quint8(mix(overlayChannel(d, g, 255, 255), d, alpha));
    }
};

bool opaqueGrey(const QImage& tile) {
    for (int y = 0; y < tile.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(tile.constScanLine(y));
        for (int x = 0; x < tile.width(); ++x) {
            const QRgb p = row[x];
            if (qAlpha(p) != 255 || qRed(p) != qGreen(p) || qGreen(p) != qBlue(p)) return false;
        }
    }
    return true;
}

struct Sampling {
    const QImage* tile;
    std::vector<int> columns; // the tile column of each device column of the band
    double rowScale, rowOffset;
    int ca;
    const GreyTable* grey; // when the tile is opaque greys
};

void blendRows(uchar* bits, qsizetype stride, const QRect r, int x0, const Sampling& s, int y0, int y1) {
    const int th = s.tile->height();
    const int left = r.left(), right = r.right();
    for (int y = y0; y < y1; ++y) {
        int ty = int((qint64((s.rowScale * (y + 0.5) + s.rowOffset) * 65536) >> 16) % th);
        if (ty < 0) ty += th;
        const QRgb* __restrict src = reinterpret_cast<const QRgb*>(s.tile->constScanLine(ty));
        QRgb* __restrict row = reinterpret_cast<QRgb*>(bits + y * stride);
        const int* __restrict col = s.columns.data() + (left - x0);
        if (!s.grey) {
            for (int x = left; x <= right; ++x, ++col)
                row[x] = blendPixel(row[x], src[*col], s.ca);
            continue;
        }
        const quint8* __restrict table = s.grey->out.data();
        for (int x = left; x <= right; ++x, ++col) {
            const QRgb d = row[x], p = src[*col];
            if (qAlpha(d) != 255) {
                row[x] = blendPixel(d, p, s.ca);
                continue;
            }
            const quint8* t = table + (p & 0xff) * 256;
            row[x] = 0xff000000u | QRgb(t[qRed(d)]) << 16 | QRgb(t[qGreen(d)]) << 8 | QRgb(t[qBlue(d)]);
        }
    }
}

} // namespace

bool PatternBlend::overlay(QPainter& painter, const QImage& tile, const QTransform& patternToLogical,
                           const QRectF& area, const QRectF& deviceClip) {
    QImage* const target = RasterTarget::of(painter);
    if (!target || tile.isNull() || tile.format() != QImage::Format_ARGB32_Premultiplied) return false;
    QImage& image = *target;
    const QTransform toDevice = painter.deviceTransform();
    const QTransform toPattern = (patternToLogical * toDevice).inverted();
    const auto aligned = [](const QTransform& t) {
        return t.type() <= QTransform::TxScale && std::abs(t.m12()) < 1e-9 && std::abs(t.m21()) < 1e-9;
    };
    if (!aligned(toDevice) || !aligned(toPattern)) return false;
    const int ca = std::clamp(int(std::lround(painter.opacity() * 255)), 0, 255);
    if (ca == 0) return true;

    // Pixels whose centres lie in the area and the clip.
    const QRectF want = toDevice.mapRect(area) & deviceClip;
    const QRect pixels =
        QRect(QPoint(int(std::ceil(want.left() - 0.5)), int(std::ceil(want.top() - 0.5))),
              QPoint(int(std::ceil(want.right() - 0.5)) - 1, int(std::ceil(want.bottom() - 0.5)) - 1)) &
        image.rect();
    if (pixels.isEmpty()) return true;
    const QRegion region = RasterTarget::paintable(painter, pixels);
    if (region.isEmpty()) return true;

    // The last tile and opacity seen: a backdrop draws the same grain frame after frame.
    static thread_local qint64 greyKey = 0;
    static thread_local bool greyTile = false;
    static thread_local GreyTable table;
    if (greyKey != tile.cacheKey()) {
        greyKey = tile.cacheKey();
        greyTile = opaqueGrey(tile);
    }
    if (greyTile) table.prepare(ca);
    Sampling s{&tile, {}, toPattern.m22(), toPattern.dy(), ca, greyTile ? &table : nullptr};
    // Texels are picked as Qt's own fill picks them, in 16.16 fixed point stepped along the row, so the
    // grain looks the same whichever draws it.
    const QRect band = region.boundingRect();
    const int tw = tile.width();
    s.columns.resize(size_t(band.width()));
    qint64 fx = qint64((toPattern.m11() * (band.left() + 0.5) + toPattern.dx()) * 65536);
    const qint64 fdx = qint64(toPattern.m11() * 65536);
    for (int x = 0; x < band.width(); ++x, fx += fdx) {
        const int px = int((fx >> 16) % tw);
        s.columns[size_t(x)] = px < 0 ? px + tw : px;
    }
    // Large fills go in row bands on a few threads.
    const qint64 count = qint64(band.width()) * band.height();
    const int threads = int(std::clamp<qint64>(count / 200000, 1, 4));
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    for (const QRect& r : region)
        inBands(r.height(), r.height() < 4 * threads ? 1 : threads, [&](int from, int to) {
            blendRows(bits, stride, r, band.left(), s, r.top() + from, r.top() + to);
        });
    return true;
}
