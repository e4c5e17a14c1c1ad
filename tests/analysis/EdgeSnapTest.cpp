#include "AnalysisFixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Snapper = std::function<Rect(const PixelMagic::PixelView&, const Rect&, const Rect&)>;

// 100 × 60 white page with a dark box over columns 30-69 and rows 15-44 (the same rows y up).
QImage boxOnWhite() {
    QImage img = filled(100, 60, Qt::white);
    QPainter(&img).fillRect(30, 15, 40, 30, QColor(40, 40, 60));
    return img;
}

// A red 20 × 20 box on a fully transparent 60 × 40 picture (columns 20-39, rows 10-29 from the top).
QImage boxOnTransparent() {
    QImage img = filled(60, 40, Qt::transparent);
    QPainter(&img).fillRect(20, 10, 20, 20, Qt::red);
    return img;
}

// One row of grey levels, three rows high.
QImage greys(const std::vector<int>& levels) {
    QImage img(int(levels.size()), 3, QImage::Format_ARGB32_Premultiplied);
    for (int x = 0; x < int(levels.size()); ++x)
        for (int y = 0; y < 3; ++y)
            img.setPixelColor(x, y, QColor(levels[x], levels[x], levels[x]));
    return img;
}

std::vector<int> run(std::initializer_list<std::pair<int, int>> parts) {
    std::vector<int> out;
    for (auto [level, count] : parts)
        out.insert(out.end(), count, level);
    return out;
}

} // namespace

TEST(EdgeSnap, MovesEachSideToTheContent) {
    const Shot box(boxOnWhite());
    const Shot clear(boxOnTransparent());
    struct Case {
        const char* name;
        const Shot& shot;
        Rect crop;
        Snapper snap;
        Rect selection, want;
    };
    const Rect page(0, 0, 100, 60);
    const Case cases[] = {
        // Loose around the box: every side sits on white margin and walks in to the box.
        {"left over a margin", box, page, PixelMagic::snapMinX, Rect(10, 5, 75, 50), Rect(30, 5, 55, 50)},
        {"right over a margin", box, page, PixelMagic::snapMaxX, Rect(10, 5, 75, 50), Rect(10, 5, 60, 50)},
        {"bottom over a margin", box, page, PixelMagic::snapMinY, Rect(10, 5, 75, 50), Rect(10, 15, 75, 40)},
        {"top over a margin", box, page, PixelMagic::snapMaxY, Rect(10, 5, 75, 50), Rect(10, 5, 75, 40)},
        {"drawn backwards", box, page, PixelMagic::snapMinX, Rect(85, 55, -75, -50), Rect(30, 5, 55, 50)},
        {"all four", box, page, PixelMagic::smartAdjust, Rect(10, 5, 75, 50), Rect(30, 15, 40, 30)},
        {"transparent margin", clear, Rect(0, 0, 60, 40), PixelMagic::smartAdjust, Rect(5, 3, 50, 33),
         Rect(20, 10, 20, 20)},
        // The crop drops the first 20 columns: the box starts at the crop's column 10.
        {"inside a crop", box, Rect(20, 0, 80, 60), PixelMagic::smartAdjust, Rect(2, 5, 70, 50),
         Rect(10, 15, 40, 30)},
        // Cutting through the box: the scout finds its border outside (30) and its far border inside (70);
        // the inner one is taken unless it is at least three times as far.
        {"cut, outer is 3x nearer", box, page, PixelMagic::snapMinX, Rect(40, 5, 45, 50),
         Rect(30, 5, 55, 50)},
        {"cut, inner is nearer", box, page, PixelMagic::snapMinX, Rect(62, 5, 23, 50), Rect(70, 5, 15, 50)},
        {"cut on the right", box, page, PixelMagic::snapMaxX, Rect(5, 5, 55, 50), Rect(5, 5, 65, 50)},
        {"cut at the top, inner", box, page, PixelMagic::snapMaxY, Rect(10, 5, 75, 30), Rect(10, 5, 75, 10)},
        {"cut at the top, outer", box, page, PixelMagic::snapMaxY, Rect(10, 5, 75, 37), Rect(10, 5, 75, 40)},
        // All white: the side check reaches the other side, and the scout finds the page border.
        {"uniform throughout", box, page, PixelMagic::snapMinX, Rect(2, 2, 20, 50), Rect(0, 2, 22, 50)},
        // One row high: no side check; the scout still finds the box.
        {"one row", box, page, PixelMagic::snapMinX, Rect(10, 30, 50, 1), Rect(30, 30, 30, 1)},
        // One column wide: only a candidate outside can apply.
        {"thin, out to the box", box, page, PixelMagic::snapMinX, Rect(75, 5, 1, 50), Rect(70, 5, 6, 50)},
        {"thin, nothing outside", box, page, PixelMagic::snapMinX, Rect(50, 5, 1, 50), Rect(50, 5, 1, 50)},
        {"thin, out to the border", box, page, PixelMagic::snapMaxX, Rect(95, 5, 1, 50), Rect(95, 5, 5, 50)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.snap(c.shot.view(), c.crop, c.selection), c.want) << c.name;
}

TEST(EdgeSnap, ScoutsPassOverSoftEdges) {
    struct Case {
        const char* name;
        std::vector<int> levels;
        double sx;
        std::pair<long, long> want;
    };
    const Case cases[] = {
        {"flat to both borders", run({{90, 40}}), 20, {0, 40}},
        {"gentle gradient",
         [] {
             std::vector<int> g;
             for (int i = 0; i < 40; ++i)
                 g.push_back(30 + 5 * i);
             return g;
         }(),
         20,
         {0, 40}},
        {"hard edges", run({{255, 10}, {0, 20}, {255, 10}}), 15, {10, 30}},
        // Soft shadow: a step of 35 a channel before the large one is passed over.
        {"shadow passed over", run({{255, 10}, {220, 1}, {0, 19}}), 2, {0, 11}},
        // A second step smaller than twice the first: the scout stops at the first.
        {"two similar steps", run({{255, 10}, {200, 1}, {150, 19}}), 2, {0, 10}},
    };
    for (const Case& c : cases) {
        const Shot shot(greys(c.levels));
        EXPECT_EQ(PixelMagic::scout(shot.view(), shot.whole(), c.sx, 1, false, 0), c.want) << c.name;
    }
    // Persistence passes over edges; a column scout answers in y-up coordinates, the lower first.
    const Shot stripes(greys(run({{255, 10}, {0, 10}, {255, 10}, {0, 10}})));
    EXPECT_EQ(PixelMagic::scout(stripes.view(), stripes.whole(), 2, 1, false, 1), std::make_pair(0L, 20L));
    const Shot box(boxOnWhite());
    EXPECT_EQ(PixelMagic::scout(box.view(), box.whole(), 50, 30, true, 0), std::make_pair(15L, 45L));
    EXPECT_EQ(PixelMagic::scout(box.view(), box.whole(), 10, 30, true, 0), std::make_pair(0L, 60L));
    // Off the picture: the start coordinate, or the last pixel.
    EXPECT_EQ(PixelMagic::scout(box.view(), box.whole(), -4, 30, false, 0), std::make_pair(0L, 0L));
    EXPECT_EQ(PixelMagic::scout(box.view(), box.whole(), 140, 30, false, 0), std::make_pair(99L, 99L));
    EXPECT_EQ(PixelMagic::scout(box.view(), box.whole(), 50, 70, true, 0), std::make_pair(59L, 59L));
}

TEST(EdgeSnap, UniformSideCheck) {
    const Shot box(boxOnWhite());
    const Rect page(0, 0, 100, 60), sel(10, 5, 75, 50);
    auto check = [&](long start, long stop, int inc, bool vertical, long from, long to) {
        return PixelMagic::checkHomogeneitySide(box.view(), page, sel, start, stop, inc, vertical, from, to);
    };
    EXPECT_EQ(check(10, 85, 1, true, 5, 55), std::make_pair(30L, false));
    EXPECT_EQ(check(84, 10, -1, true, 5, 55),
              std::make_pair(70L, false));             // one right of the last dark column
    EXPECT_TRUE(check(40, 85, 1, true, 5, 55).second); // the side crosses the box
    EXPECT_TRUE(check(2, 22, 1, true, 5, 55).second);  // white up to the other side
    EXPECT_TRUE(check(-3, 22, 1, true, 5, 55).second); // a side off the picture
    EXPECT_TRUE(
        PixelMagic::checkHomogeneitySide(box.view(), page, Rect(10, 5, 75, 1.9), 10, 85, 1, true, 5, 6)
            .second);
}

TEST(EdgeSnap, LeavesTheSelectionWhenTheCropNoLongerFits) {
    // A crop and selection from a 100 × 60 screenshot over a 40 × 30 one that replaced it.
    const Shot small(filled(40, 30, Qt::white));
    const Rect staleCrop(0, 0, 100, 60), sel(10, 5, 75, 50);
    for (const Snapper& snap :
         {Snapper(PixelMagic::snapMinX), Snapper(PixelMagic::snapMaxX), Snapper(PixelMagic::snapMinY),
          Snapper(PixelMagic::snapMaxY), Snapper(PixelMagic::smartAdjust)})
        EXPECT_EQ(snap(small.view(), staleCrop, sel), sel);
    EXPECT_TRUE(
        PixelMagic::checkHomogeneitySide(small.view(), staleCrop, sel, 10, 85, 1, true, 5, 55).second);
}
