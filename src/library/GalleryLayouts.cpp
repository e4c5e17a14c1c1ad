/*
 * Computes tile and cover sizes for the gallery from the records' pixel sizes and the grid width.
 * galleryLayoutFor() turns the settings into a layout, and layout() passes it to the function that
 * builds the geometry. Each builder appends to sizes and uncropped in record order, so one index
 * serves the records and both lists. The builders keep no state between calls, so a new width
 * means a full new computation.
 */
#include "library/GalleryLayouts.h"

#include <algorithm>
#include <cmath>

namespace {

double nearest(double x) {
    return std::round(x); // halves away from zero
}

double clampTo(double x, double lo, double hi) {
    // The lower bound is applied last and wins if the bounds ever cross.
    return std::max(std::min(x, hi), lo);
}

// A record without a pixel size is laid out as a square image, so no size becomes infinite.
double pixelWidth(const LibObject& r) {
    return r.width > 0 && r.height > 0 ? double(r.width) : 1.0;
}
double pixelHeight(const LibObject& r) {
    return r.width > 0 && r.height > 0 ? double(r.height) : 1.0;
}

QSizeF cover(const QSizeF& tile, const LibObject& r) {
    return GalleryLayouts::coverSize(tile, qint64(pixelWidth(r)), qint64(pixelHeight(r)));
}

} // namespace

GalleryLayout galleryLayoutFor(Choice::LibLayout layout, Choice::LibPopoveerSize popoverSize) {
    // The Medium popover counts as the wide one and gets one more tile per row: Large goes from
    // one to two, Medium from two to three.
    const bool wide = popoverSize == Choice::LibPopoveerSize::Medium;
    switch (layout) {
    case Choice::LibLayout::Square80: return GalleryLayout::Squares;
    case Choice::LibLayout::List: return GalleryLayout::List;
    case Choice::LibLayout::Large: return wide ? GalleryLayout::Rows : GalleryLayout::LargeRows;
    case Choice::LibLayout::Medium: break;
    }
    return wide ? GalleryLayout::Columns : GalleryLayout::Rows;
}

namespace GalleryLayouts {

QSizeF coverSize(const QSizeF& tile, qint64 w, qint64 h) {
    if (w <= 0 || h <= 0) return {nearest(tile.width()), nearest(tile.height())};
    // The larger scale covers the tile in both directions. A 400 × 200 image on a 100 × 80 tile
    // gives max(0.25, 0.4) = 0.4, so 160 × 80.
    const double s = std::max(tile.width() / double(w), tile.height() / double(h));
    return {nearest(double(w) * s), nearest(double(h) * s)};
}

GalleryGeometry layout(GalleryLayout which, const QList<LibObject>& records, double width) {
    switch (which) {
    case GalleryLayout::List: return list(records, width);
    case GalleryLayout::Squares: return squares(records, width, 80);
    case GalleryLayout::Rows: return rows(records, width);
    case GalleryLayout::LargeRows: return largeRows(records, width);
    case GalleryLayout::Columns: return columns(records, 3, width);
    }
    return rows(records, width);
}

GalleryGeometry rows(const QList<LibObject>& records, double width) {
    GalleryGeometry g;
    g.itemsPerRow = 2;
    g.lineSpacing = kGap;
    g.sizes.reserve(records.size());
    g.uncropped.reserve(records.size());
    const double avail = width - kGap;
    // At least 1, so the division by unit below stays defined in a very narrow grid.
    const double unit = std::max(1.0, nearest(avail / 6));
    qsizetype i = 0;
    for (; i + 1 < records.size(); i += 2) {
        const LibObject& a = records[i];
        const LibObject& b = records[i + 1];
        const double ca = clampTo(pixelHeight(a) / pixelWidth(a), 0.33, 3);
        const double cb = clampTo(pixelHeight(b) / pixelWidth(b), 0.33, 3);
        // Equal heights mean ca × widthA = cb × widthB, which gives widthB = avail / (cb / ca +
        // 1), then snapped to units. With width 372, avail is 360 and unit 60; ratios 0.5 and 1
        // give 120, so k = 2, widthB = 120, widthA = 240 and a row height of 120. The limits 1 to
        // 5 leave room for both tiles.
        const double k = clampTo(nearest(nearest(avail / (cb / ca + 1)) / unit), 1, 5);
        const double widthB = k * unit;
        const double widthA = nearest(avail - widthB);
        const double rowHeight = std::min(nearest(ca * widthA), 340.0);
        const QSizeF tileA(widthA, rowHeight), tileB(widthB, rowHeight);
        g.sizes << tileA << tileB;
        g.uncropped << cover(tileA, a) << cover(tileB, b);
    }
    if (i < records.size()) {
        // The last of an odd count stands alone with its own, unclamped aspect ratio.
        const LibObject& r = records[i];
        const double ratio = pixelHeight(r) / pixelWidth(r);
        const double rowHeight = nearest(std::min(width * ratio, 180.0));
        // The width is derived back from the height, so the tile has the image's own shape and
        // nothing is cropped; that is why uncropped gets the same size. At width 360, a ratio of 2
        // gives a tile of 90 × 180.
        const QSizeF tile(nearest(rowHeight / ratio), rowHeight);
        g.sizes << tile;
        g.uncropped << tile;
    }
    return g;
}

GalleryGeometry columns(const QList<LibObject>& records, int count, double width) {
    GalleryGeometry g;
    const int n = std::max(1, count);
    g.itemsPerRow = n;
    g.lineSpacing = kGap;
    g.sizes.reserve(records.size());
    g.uncropped.reserve(records.size());
    const int units = 6 * n;
    const double avail = width - kGap * (n - 1);
    const double unit = std::max(1.0, nearest(avail / units));
    QList<double> ratios(n, 0.0);

    // Lays out q tiles from ratios[0] onward, width over height here, the inverse of rows(). With
    // a row width of 360, unit 20 and ratios 2, 1, 1, the exact widths are 180, 90, 90; the tiles
    // become 180 and 100, and the last takes the remaining 80.
    const auto layoutRow = [&](qsizetype first, int q, double rowWidth) {
        double sum = 0;
        for (int j = 0; j < q; ++j)
            sum += ratios[j];
        double x = 0;
        for (int j = 0; j < q; ++j) {
            const double tw = rowWidth * ratios[j] / sum;
            const double u = std::min(nearest(tw / unit), double(units - (n - 1)));
            const double tileWidth = j == q - 1 ? std::max(unit, rowWidth - x) : (u >= 1 ? u * unit : unit);
            // The height uses the exact width tw, not the snapped one: tw / ratio is rowWidth /
            // sum for each tile, so the row has one height, 90 in the example.
            const QSizeF tile(tileWidth, nearest(tw / ratios[j]));
            g.sizes << tile;
            g.uncropped << cover(tile, records[first + j]);
            x += tileWidth;
        }
    };

    for (qsizetype i = 0; i < records.size(); ++i) {
        const int col = int(i % n);
        ratios[col] = clampTo(pixelWidth(records[i]) / pixelHeight(records[i]), 0.33, 3);
        if (col == n - 1) layoutRow(i - n + 1, n, avail);
    }
    const int m = int(records.size() % n);
    // A partial last row gets only its share of the width, so its tiles don't grow to fill the
    // grid. Five records in three columns leave two, which share 360 × 2 / 3 = 240. Their ratios
    // are already in the first m slots.
    if (m != 0) layoutRow(records.size() - m, m, avail * m / n);
    return g;
}

GalleryGeometry squares(const QList<LibObject>& records, double width, double side) {
    GalleryGeometry g;
    // The side is a target, not a fixed size: the column count is rounded and the tiles absorb the
    // difference. Width 332 gives 3.6, so 4 columns of 74; width 380 gives 4 columns of 86.
    const int cols = std::max(1, int(nearest(width / (side + kGap))));
    const double tile = (width - (cols - 1) * kGap) / cols;
    g.itemsPerRow = cols;
    g.lineSpacing = kGap;
    const double s = std::max(1.0, std::floor(tile));
    g.sizes.reserve(records.size());
    g.uncropped.reserve(records.size());
    for (const LibObject& r : records) {
        g.sizes << QSizeF(s, s);
        g.uncropped << cover(QSizeF(s, s), r);
    }
    return g;
}

GalleryGeometry largeRows(const QList<LibObject>& records, double width) {
    GalleryGeometry g;
    g.itemsPerRow = 1;
    g.lineSpacing = kGap;
    if (records.isEmpty()) return g;
    const double limit = nearest(1.2 * width);
    g.sizes.reserve(records.size());
    g.uncropped.reserve(records.size());
    for (const LibObject& r : records) {
        // Tall images are cut at 1.2 times the width: at width 300, a 1000 × 2000 image would be
        // 600 high and gets 360, while its cover size stays 300 × 600.
        const QSizeF tile(width, std::min(nearest(width * pixelHeight(r) / pixelWidth(r)), limit));
        g.sizes << tile;
        g.uncropped << cover(tile, r);
    }
    return g;
}

GalleryGeometry list(const QList<LibObject>& records, double width) {
    GalleryGeometry g;
    g.itemsPerRow = 1;
    g.lineSpacing = 0;
    g.sizes = QList<QSizeF>(records.size(), QSizeF(width, 24));
    g.uncropped = g.sizes;
    return g;
}

} // namespace GalleryLayouts
