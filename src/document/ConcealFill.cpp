/*
 * Hides a rectangle of a screenshot in one of two ways: pixelate covers it with a random mosaic of
 * average colours, and eraseFill repaints it with gradients between its edge pixels. pixelate gets
 * its cell size from cellSize and its tiles from cellGrid; eraseFill first asks eraseDirection
 * which way the strips run. Coordinates have y up while QImage rows run down, so both flip y when
 * they paint. No state is kept between calls: the caller brings the bitmap, which emptyBitmap can
 * make, and for a text box textBoxFill supplies the rectangle and offset.
 */
#include "document/ConcealFill.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Halves go away from zero on both sides: 2.5 becomes 3 and -2.5 becomes -3.
double roundAway(double v) {
    return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
}

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// Sum of the channel differences, from 0 for equal colours to 765 between black and white.
int dist(const Rgb& p, const Rgb& q) {
    return std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
}

// The screenshot pixel P(x, y) of the working image, black outside it.
Rgb pixel(const ConcealFill::Source& s, double x, double y) {
    const QColor c = PixelMagic::pixelColor(s.pixels, s.crop, x, y).second;
    return {c.red(), c.green(), c.blue()};
}

// A y-up bitmap rectangle as the QImage's rows (top down).
QRect bitmapRows(const QImage& bitmap, double x, double y, double w, double h) {
    // In a bitmap 100 high, a rectangle at y 10 with height 20 starts at row 100 - 10 - 20 = 70.
    return QRect(int(std::lround(x)), int(std::lround(bitmap.height() - y - h)), int(std::lround(w)),
                 int(std::lround(h)));
}

QRgb mix(const Rgb& a, const Rgb& b, double t) {
    const auto at = [t](int u, int v) { return int(std::clamp(roundAway(u + (v - u) * t), 0.0, 255.0)); };
    return qRgb(at(a.r, b.r), at(a.g, b.g), at(a.b, b.b));
}

} // namespace

double ConcealFill::cellSize(double shorter, int size, double dpr) {
    // For a shorter side of 60 at ratio 2 both limits are 10; size 2 then gives 1.8225 * 10,
    // rounded to 18.
    const double c0 = std::min(roundAway(shorter / 6), 5 * dpr);
    return roundAway(std::pow(1.35, size) * c0);
}

std::vector<Rect> ConcealFill::cellGrid(const Rect& rect, double cellSize, QRandomGenerator& random) {
    const double f = std::max(2.0, cellSize), g = 3 * f;
    const double w = rect.width, h = rect.height;
    // The rectangle is first cut into coarse tiles at most 2 * g wide and high before rounding:
    // width 300 with f = 10 gives 5 tiles of 60.
    const int nx = int(std::ceil(w / (2 * g))), ny = int(std::ceil(h / (2 * g)));
    std::vector<Rect> out;
    if (nx <= 0 || ny <= 0) return out;
    const double x0 = std::min(rect.x1, rect.x1 + w), y0 = std::min(rect.y1, rect.y1 + h);
    std::vector<Rect> stack;
    for (int i = 0; i < nx; ++i) {
        // A tile's right border and the next tile's left border come from the same expression, so
        // rounding leaves neither gap nor overlap.
        const double xa = roundAway(x0 + i * w / nx), xb = roundAway(x0 + (i + 1) * w / nx);
        for (int j = 0; j < ny; ++j) {
            const double ya = roundAway(y0 + j * h / ny), yb = roundAway(y0 + (j + 1) * h / ny);
            stack.emplace_back(xa, ya, xb - xa, yb - ya);
        }
    }
    const auto piece = [&](double side) {
        if (side <= 2 * f) return side;
        // With whole numbers the cut leaves at least f on the far side, so no sliver arises: side
        // 60 with f = 10 gives a piece of 10 to 30.
        return std::min(roundAway(random.generateDouble() * (side - 2 * f)) + f, g);
    };
    while (!stack.empty()) {
        const Rect c = stack.back();
        stack.pop_back();
        // Width and height are drawn in separate statements to fix their order, so an equally
        // seeded generator repeats the same grid.
        const double A = piece(c.width);
        const double B = piece(c.height);
        out.emplace_back(c.x1, c.y1, A, B);
        // The cell takes the bottom-left corner; what remains to its right, above it and
        // diagonally goes back on the stack to be cut again. Together these parts cover the tile
        // exactly.
        if (A != c.width) stack.emplace_back(c.x1 + A, c.y1, c.width - A, B);
        if (B != c.height) {
            stack.emplace_back(c.x1, c.y1 + B, A, c.height - B);
            if (A != c.width) stack.emplace_back(c.x1 + A, c.y1 + B, c.width - A, c.height - B);
        }
    }
    return out;
}

void ConcealFill::pixelate(QImage& bitmap, const Source& source, const Rect& rect, QPointF offset, int size,
                           double dpr, QRandomGenerator& random) {
    const double m = std::min(rect.width, rect.height);
    const double c = cellSize(m, size, dpr);
    const std::vector<Rect> cells = cellGrid(rect, c, random);
    if (cells.empty()) return;
    const bool substitute = c > m / 7;
    QPainter p(&bitmap);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    for (const Rect& cell : cells) {
        // Drawn even when no neighbour is wanted, so the sequence of random numbers does not
        // depend on substitute. Values 0 to 3 mean the neighbour above, right, below and left; 4
        // keeps the cell's own colour.
        const int d = int(random.bounded(5));
        const Rect* sample = &cell;
        if (substitute && d < 4) {
            const double xl = cell.x1, xr = cell.x1 + cell.width, yb = cell.y1, yt = cell.y1 + cell.height;
            const double xm = xl + cell.width / 2, ym = yb + cell.height / 2;
            const QPointF probes[4] = {{xm, yt + 1}, {xr + 1, ym}, {xm, yb - 1}, {xl - 1, ym}};
            const QPointF q = probes[d];
            // The comparisons are strict, so a probe on a border between cells, or outside the
            // rectangle, finds nothing and the cell keeps its own colour. The search visits all
            // cells for each cell, so its cost grows with the square of their number.
            for (const Rect& other : cells)
                if (q.x() > other.x1 && q.x() < other.x1 + other.width && q.y() > other.y1 &&
                    q.y() < other.y1 + other.height)
                    sample = &other;
        }
        const QColor colour = PixelMagic::avgColorFast(source.pixels, source.crop, *sample, "average").second;
        p.fillRect(bitmapRows(bitmap, cell.x1 - rect.x1 + offset.x(), cell.y1 - rect.y1 + offset.y(),
                              cell.width, cell.height),
                   colour);
    }
}

ConcealFill::Direction ConcealFill::eraseDirection(const Source& s, const Rect& rect) {
    const long xL = long(rect.minX()), xR = long(rect.maxX()), yB = long(rect.minY()), yT = long(rect.maxY());
    const double w = xR - xL, h = yT - yB;
    // Also keeps the divisions by w and h below from dividing by zero.
    if (w <= 0 || h <= 0) return Direction::Rows;
    double LR = 0, Hn = 0, TB = 0, Vn = 0;
    for (long j = yB + 1; j <= yT; ++j)
        LR += dist(pixel(s, xL, j), pixel(s, xR - 1, j));
    for (long i = xL; i <= xR - 2; ++i)
        Hn += dist(pixel(s, i, yB + 1), pixel(s, i + 1, yB + 1)) + dist(pixel(s, i, yT), pixel(s, i + 1, yT));
    for (long i = xL; i <= xR - 1; ++i)
        TB += dist(pixel(s, i, yB + 1), pixel(s, i, yT));
    for (long j = yB + 1; j <= yT - 1; ++j)
        Vn += dist(pixel(s, xL, j), pixel(s, xL, j + 1)) + dist(pixel(s, xR - 1, j), pixel(s, xR - 1, j + 1));
    // Differences across the rectangle and pixel-to-pixel noise along its edges, scaled by its
    // sides. In a 10 × 10 square with a black left and a white right half, LR / h is 765 and the
    // noise term 76.5, while rows is 0: columns win, and the jump between the halves survives the
    // fill.
    const double columns = 0.5 * Hn / w + LR / h;
    const double rows = 0.5 * (TB + Vn) / h + TB / w;
    return columns > rows ? Direction::Columns : Direction::Rows;
}

void ConcealFill::eraseFill(QImage& bitmap, const Source& s, const Rect& rect, QPointF offset) {
    const long xL = long(rect.minX()), xR = long(rect.maxX()), yB = long(rect.minY()), yT = long(rect.maxY());
    const long w = xR - xL, h = yT - yB;
    if (w <= 0 || h <= 0) return;
    const int ox = int(std::lround(offset.x())), oy = int(std::lround(offset.y()));
    const int H = bitmap.height();
    // Each strip runs from its bottom-left corner (first colour) to its top-right corner (second colour):
    // a pixel takes the colour at the projection of its centre onto that diagonal. Painted row by row.
    const bool columns = eraseDirection(s, rect) == Direction::Columns;
    // Edge colours are read once per strip: bottom and top pixel for a column, left and right
    // pixel for a row.
    std::vector<Rgb> first, second;
    if (columns) {
        for (long i = xL; i < xR; ++i)
            first.push_back(pixel(s, i, yB + 1)), second.push_back(pixel(s, i, yT));
    } else {
        for (long k = yB; k < yT; ++k)
            first.push_back(pixel(s, xL, k + 1)), second.push_back(pixel(s, xR - 1, k + 1));
    }
    const double len2 = columns ? 1.0 + double(h) * h : double(w) * w + 1.0;
    // Clips the strip to the bitmap's width, as the offset may be negative: with ox = -2 painting
    // starts at i = 2.
    const long c0 = std::max(0L, -long(ox)), c1 = std::min(w, long(bitmap.width()) - ox);
    for (long k = 0; k < h; ++k) {
        const int row = H - 1 - (int(k) + oy);
        if (row < 0 || row >= H) continue;
        // Pixels are written as 32-bit QRgb, so the bitmap needs a matching format such as the one
        // emptyBitmap uses.
        QRgb* line = reinterpret_cast<QRgb*>(bitmap.scanLine(row)) + ox;
        if (columns) {
            // Projects the pixel centre (0.5, k + 0.5) onto the diagonal (1, h). For h = 10, t
            // runs from 5.5 / 101 = 0.054 to 95.5 / 101 = 0.946.
            const double t = (0.5 + (k + 0.5) * h) / len2;
            for (long i = c0; i < c1; ++i)
                line[i] = mix(first[size_t(i)], second[size_t(i)], t);
        } else {
            for (long i = c0; i < c1; ++i)
                line[i] = mix(first[size_t(k)], second[size_t(k)], ((i + 0.5) * w + 0.5) / len2);
        }
    }
}

ConcealFill::Placement ConcealFill::textBoxFill(const Rect& box, const Rect& area) {
    // Rounds the edges rather than the size. A box at 3.4 with width 10.3 in an area at 100 gives
    // L = 101 and R = 116, with offset 1. A box at the area's edge gets offset -2, which eraseFill
    // clips.
    const double L = roundAway(box.x1 + area.x1) - 2;
    const double B = roundAway(box.y1 + area.y1) - 2;
    const double R = roundAway(box.x1 + box.width + area.x1) + 2;
    const double T = roundAway(box.y1 + box.height + area.y1) + 2;
    return {Rect(L, B, R - L, T - B), QPointF(roundAway(box.x1) - 2, roundAway(box.y1) - 2)};
}

QImage ConcealFill::emptyBitmap(const Rect& area) {
    QImage bitmap(int(std::fabs(area.width)), int(std::fabs(area.height)),
                  QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so it must be cleared. An area less than one pixel
    // wide or high gives a null image, returned as such.
    if (!bitmap.isNull()) bitmap.fill(Qt::transparent);
    return bitmap;
}
