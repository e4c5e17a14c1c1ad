#pragma once
// The long page of the scrolling-capture tests, painted the same way by the page program and by the
// tests that check what was captured: numbered rows of known content, each one different (its own colour,
// its number in seven-segment digits and as a bar code), in alternating stripes. Plain rectangles only,
// so every pixel is the same wherever it is painted.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>

namespace PageContent {

inline constexpr int rowHeight = 23;

inline QColor rowColour(int i) {
    return QColor::fromHsv((i * 47) % 360, 90 + (i % 3) * 40, i % 2 ? 200 : 245);
}

// The seven segments of a digit (a to g) as rectangles in a 10 x 17 cell.
inline void paintDigit(QPainter& p, int x, int y, int digit, const QColor& ink) {
    static const unsigned char segments[10] = {0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f};
    const QRect parts[7] = {{x + 2, y, 6, 2},      {x + 8, y + 2, 2, 6}, {x + 8, y + 9, 2, 6},
                            {x + 2, y + 15, 6, 2}, {x, y + 9, 2, 6},     {x, y + 2, 2, 6},
                            {x + 2, y + 7, 6, 2}};
    for (int s = 0; s < 7; ++s)
        if (segments[digit] & (1 << s)) p.fillRect(parts[s], ink);
}

// Row i in the rectangle (its height is rowHeight).
inline void paintRow(QPainter& p, int i, const QRect& r) {
    p.fillRect(r, rowColour(i));
    p.fillRect(r.x(), r.bottom(), r.width(), 1, QColor(40, 40, 40));
    const QColor ink(20, 20, 30);
    int x = r.x() + 8;
    const QString number = QString::number(i);
    for (const QChar c : number) {
        paintDigit(p, x, r.y() + 3, c.digitValue(), ink);
        x += 14;
    }
    // The bar code: 10 bits of the number, then a block that moves with it, so no two rows look alike.
    for (int b = 0; b < 10; ++b)
        p.fillRect(r.x() + 80 + b * 9, r.y() + 4, 7, 15, (i >> b) & 1 ? ink : QColor(250, 250, 250));
    p.fillRect(r.x() + 180 + (i * 13) % std::max(1, r.width() - 200), r.y() + 6, 12, 11, QColor(200, 30, 30));
}

// The fixed bars above and below the page.
inline void paintBar(QPainter& p, const QRect& r, bool header) {
    p.fillRect(r, header ? QColor(30, 50, 110) : QColor(90, 30, 80));
    for (int x = r.x() + 6; x < r.right() - 20; x += 31)
        p.fillRect(x, r.y() + r.height() / 3, 20, r.height() / 3, QColor(230, 230, 120));
}

// Page rows [0, rows) as one image of the given width.
inline QImage page(int width, int rows) {
    QImage img(width, rows * rowHeight, QImage::Format_RGB32);
    QPainter p(&img);
    for (int i = 0; i < rows; ++i)
        paintRow(p, i, QRect(0, i * rowHeight, width, rowHeight));
    return img;
}

inline QImage bar(int width, int height, bool header) {
    QImage img(width, height, QImage::Format_RGB32);
    QPainter p(&img);
    paintBar(p, QRect(0, 0, width, height), header);
    return img;
}

} // namespace PageContent
