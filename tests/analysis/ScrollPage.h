#pragma once
// A long page of numbered, striped rows, and the frames a scrolling capture takes of it: every row has
// its own label, so a frame placed a few pixels off no longer equals the page.
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>

#include <cstring>
#include <vector>

inline QImage stripedPage(int width, int height, int rowHeight = 20) {
    QImage page(width, height, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&page);
    QFont font;
    font.setPixelSize(rowHeight * 3 / 5);
    p.setFont(font);
    for (int k = 0; k * rowHeight < height; ++k) {
        const QRect row(0, k * rowHeight, width, rowHeight);
        p.fillRect(row, k % 2 ? QColor(221, 230, 240) : QColor(244, 244, 244));
        p.setPen(QColor(20, 20, 20));
        p.drawText(row.adjusted(width * 3 / 10, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   QStringLiteral("Row %1 of the page").arg(k));
    }
    return page;
}

// Fixed bars over the region: a header `header` rows high and a footer `footer` rows high, each a
// two-tone bar that does not scroll.
inline void paintBars(QImage& frame, int header, int footer) {
    QPainter p(&frame);
    if (header > 0) {
        p.fillRect(0, 0, frame.width(), header, QColor(40, 90, 160));
        p.fillRect(10, header / 3, frame.width() / 2, header / 3, QColor(250, 200, 40));
    }
    if (footer > 0) {
        p.fillRect(0, frame.height() - footer, frame.width(), footer, QColor(120, 30, 60));
        p.fillRect(frame.width() / 3, frame.height() - footer + 2, 20, footer - 4, Qt::white);
    }
}

// What the region shows with its top at page row `top`, under the bars.
inline QImage frameAt(const QImage& page, int top, int height, int header = 0, int footer = 0) {
    QImage frame = page.copy(0, top, page.width(), height);
    paintBars(frame, header, footer);
    return frame;
}

// The frames of a capture that scrolls by `moves` pixel rows a step (0: that step did not move).
// direction -1 starts at the page's top and moves down it; 1 starts `sum(moves)` rows down and moves up.
// `start` receives the page row the result begins at.
inline std::vector<QImage> framesOf(const QImage& page, int height, const std::vector<int>& moves,
                                    int direction, int header = 0, int footer = 0, int* start = nullptr) {
    int total = 0;
    for (int m : moves) total += m;
    int top = direction == -1 ? 0 : total;
    std::vector<QImage> frames{frameAt(page, top, height, header, footer)};
    for (int m : moves) {
        top += direction == -1 ? m : -m;
        frames.push_back(frameAt(page, top, height, header, footer));
    }
    if (start) *start = direction == -1 ? 0 : top;
    return frames;
}

// The tall image a perfect capture gives: the page rows the frames covered, under one header and one
// footer.
inline QImage expectedResult(const QImage& page, int start, int rows, int header = 0, int footer = 0) {
    return frameAt(page, start, rows, header, footer);
}

// Rows where two images differ (sizes must match), for messages that say where a stitch went wrong.
inline int firstDifferentRow(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return -2;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int r = 0; r < x.height(); ++r)
        if (std::memcmp(x.constScanLine(r), y.constScanLine(r), size_t(x.width()) * 4) != 0) return r;
    return -1;
}
