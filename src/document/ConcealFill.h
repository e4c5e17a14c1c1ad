#pragma once
// The two fills of a redaction and the random mosaic grid of its pixelation.
//
// The fills read the screenshot only through PixelMagic's lookups (the working image as a crop of the
// captured pixels) and paint only into the redaction's bitmap. Rectangles are in image pixels of the
// working image (origin bottom left, y up); the bitmap's (0, 0) is the bottom-left corner of the
// redaction's area, one bitmap pixel per image pixel, and `offset` is where the rectangle's bottom-left
// corner lands in it. Both fills paint opaque and leave every other bitmap pixel as it was.
#include "analysis/PixelMagic.h"
#include "core/Rect.h"

#include <QImage>
#include <QPointF>
#include <QRandomGenerator>

#include <vector>

class ConcealFill {
public:
    // The captured screenshot and where the working image lies in it (origin top left).
    struct Source {
        PixelMagic::PixelView pixels;
        Rect crop;
    };

    // The pixelation's cell size for a rectangle whose shorter side is `shorter`, at a size index and a
    // device-pixel ratio: round(1.35^size x min(round(shorter / 6), 5 x dpr)).
    static double cellSize(double shorter, int size, double dpr);
    // Cells that tile the rectangle exactly, sides between max(2, cellSize) and three times that (a side
    // of at most twice it stays whole), in the order the mosaic paints them.
    static std::vector<Rect> cellGrid(const Rect& rect, double cellSize,
                                      QRandomGenerator& random = *QRandomGenerator::system());

    // Each cell painted with the average colour under it, or, when the cells are coarse for the rectangle,
    // under a neighbour picked at random (the cell stays in its own place).
    static void pixelate(QImage& bitmap, const Source& source, const Rect& rect, QPointF offset, int size,
                         double dpr, QRandomGenerator& random = *QRandomGenerator::system());

    enum class Direction { Columns, Rows };
    // Columns when the left and right edges differ more than the bottom and top ones (by the edge
    // measures and their noise); rows otherwise, ties included.
    static Direction eraseDirection(const Source& source, const Rect& rect);
    // The rectangle repainted strip by strip with a gradient between its own outermost pixels, along the
    // quieter axis.
    static void eraseFill(QImage& bitmap, const Source& source, const Rect& rect, QPointF offset);

    // A text box found in the area (area pixels, origin at its bottom left) grown by 2 pixels on every side
    // on whole pixels: the rectangle to fill in image pixels, and where it lands in the bitmap.
    struct Placement {
        Rect rect;
        QPointF offset;
    };
    static Placement textBoxFill(const Rect& box, const Rect& area);

    // A bitmap of the area's size whose pixels are all transparent.
    static QImage emptyBitmap(const Rect& area);
};
