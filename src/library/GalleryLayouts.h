#pragma once
// Tile sizes of the library gallery. Each layout turns the records' pixel sizes and the usable width W of the
// grid (points) into one tile size and one cover size per record (the image scaled to cover its tile: the
// thumbnail size wanted), the tiles per row (the keyboard's Up/Down step) and the line spacing. Rows of
// several tiles follow the images' aspect ratios, with widths snapped to sixths of the row. One pass over
// the records, no image access: cheap enough for the main thread with the whole library.
#include "core/SettingChoices.h"
#include "library/LibObject.h"

#include <QList>
#include <QSizeF>

enum class GalleryLayout {
    List,      // one text row per record
    Squares,   // square tiles of about 80 points
    Rows,      // two tiles per row
    LargeRows, // one tile per row, as wide as the grid
    Columns,   // three tiles per row
};

// The layout that the layout and popover-size settings choose.
GalleryLayout galleryLayoutFor(Choice::LibLayout layout, Choice::LibPopoveerSize popoverSize);

struct GalleryGeometry {
    QList<QSizeF> sizes;     // tile size of each record, points
    QList<QSizeF> uncropped; // each record's image scaled to cover its tile, points
    int itemsPerRow = 2;
    double lineSpacing = 12;
};

namespace GalleryLayouts {

// Gap between two tiles of a row, points.
inline constexpr double kGap = 12;

GalleryGeometry layout(GalleryLayout which, const QList<LibObject>& records, double width);

GalleryGeometry rows(const QList<LibObject>& records, double width);
GalleryGeometry columns(const QList<LibObject>& records, int count, double width);
GalleryGeometry squares(const QList<LibObject>& records, double width, double side);
GalleryGeometry largeRows(const QList<LibObject>& records, double width);
GalleryGeometry list(const QList<LibObject>& records, double width);

// The size of a w × h pixel image scaled to cover a tile, whole points.
QSizeF coverSize(const QSizeF& tile, qint64 w, qint64 h);

} // namespace GalleryLayouts
