#include "AnalysisFixtures.h"

#include <gtest/gtest.h>

namespace {

Rect fill(const Shot& shot, const Rect& crop, double x, double y) {
    return PixelMagic::floodFillSelect(shot.view(), crop, x, y);
}

// A strip of w × h whose columns step from grey 100 by (dr, dg, db) per column.
QImage steps(int w, int h, int dr, int dg, int db) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y)
            img.setPixelColor(x, y, QColor(20 + dr * x, 20 + dg * x, 20 + db * x));
    return img;
}

} // namespace

TEST(FloodFill, SelectsTheBoxOfTheRegionAroundThePoint) {
    // 30 × 30 white with a 10 × 10 black square at columns 5-14, rows 8-17 from the top (y up: 12-21).
    QImage box = filled(30, 30, Qt::white);
    QPainter(&box).fillRect(5, 8, 10, 10, Qt::black);
    // A one-pixel black diagonal: corners do not connect.
    QImage diagonal = filled(20, 20, Qt::white);
    for (int i = 0; i < 20; ++i)
        diagonal.setPixelColor(i, i, Qt::black);
    // An L of black: reached round the corner through the rows below.
    QImage ell = filled(20, 20, Qt::white);
    QPainter(&ell).fillRect(2, 2, 2, 16, Qt::black);
    QPainter(&ell).fillRect(2, 16, 16, 2, Qt::black);
    struct Case {
        const char* name;
        QImage image;
        double x, y;
        Rect want;
    };
    const Case cases[] = {
        {"inside the box", box, 9, 15, Rect(5, 12, 10, 10)},
        {"on the white around it", box, 1, 1, Rect(0, 0, 30, 30)},
        {"fractions truncate", box, 14.9, 21.9, Rect(5, 12, 10, 10)},
        {"diagonal", diagonal, 7, 12, Rect(7, 12, 1, 1)},
        {"round a corner", ell, 3, 17, Rect(2, 2, 16, 16)},
        {"step 9 followed", steps(40, 5, 3, 3, 3), 20, 2, Rect(0, 0, 40, 5)},
        {"step 10 stops", steps(40, 5, 4, 3, 3), 20, 2, Rect(20, 0, 1, 5)},
    };
    for (const Case& c : cases) {
        const Shot shot(c.image);
        EXPECT_EQ(fill(shot, shot.whole(), c.x, c.y), c.want) << c.name;
    }
}

TEST(FloodFill, StaysInsideTheCrop) {
    // All one colour; the crop keeps columns 5-14 and rows 3-10 from the top.
    const Shot shot(filled(20, 20, QColor(30, 90, 160)));
    const Rect crop(5, 3, 10, 8);
    EXPECT_EQ(fill(shot, crop, 4, 4), Rect(0, 0, 10, 8));
    // Outside the crop nothing joins: the 1 × 1 box at the point.
    for (auto [x, y] : {std::pair{-3.0, 2.0}, {10.0, 2.0}, {2.0, 8.0}, {12.5, 9.5}}) {
        EXPECT_EQ(fill(shot, crop, x, y), Rect(long(x), long(y), 1, 1)) << x << "," << y;
        const QVariantMap e = lastEvent("floodfill-select");
        EXPECT_EQ(e.value("aborted"), "false");
        EXPECT_EQ(e.value("width").toInt(), 1);
        EXPECT_EQ(e.value("height").toInt(), 1);
    }
}

TEST(FloodFill, AbandonsRegionsPastTheAreaLimit) {
    const Shot big(filled(2100, 2100, Qt::white));
    EXPECT_EQ(fill(big, big.whole(), 700.5, 800), Rect(700.5, 800, 0, 0));
    QVariantMap e = lastEvent("floodfill-select");
    EXPECT_EQ(e.value("aborted"), "true");
    EXPECT_EQ(e.value("width").toInt(), 0);
    EXPECT_FALSE(e.value("timer").toString().isEmpty());

    // 1899 × 1899 = 3,606,201 stays under the limit.
    const Shot under(filled(1900, 1900, Qt::white));
    EXPECT_EQ(fill(under, under.whole(), 10, 10), Rect(0, 0, 1900, 1900));
    e = lastEvent("floodfill-select");
    EXPECT_EQ(e.value("aborted"), "false");
    EXPECT_EQ(e.value("width").toInt(), 1900);
    EXPECT_EQ(e.value("height").toInt(), 1900);
}

TEST(FloodFill, ReadsNothingWithoutFittingPixels) {
    const Shot shot(filled(20, 20, Qt::white));
    const qsizetype before = Telemetry::shared().queueSnapshot().size();
    // No pixels yet, and a crop left from a bigger screenshot: no box, no event.
    EXPECT_EQ(
        PixelMagic::floodFillSelect(PixelMagic::PixelView::of(shot.image, nullptr, 0), shot.whole(), 3, 4),
        Rect(3, 4, 0, 0));
    EXPECT_EQ(fill(shot, Rect(10, 0, 20, 20), 3, 4), Rect(3, 4, 0, 0));
    EXPECT_EQ(fill(shot, Rect(0, 0, 20, 21), 3, 4), Rect(3, 4, 0, 0));
    EXPECT_EQ(Telemetry::shared().queueSnapshot().size(), before);
}
