// Tile sizes of the gallery's layouts, on worked widths and images.
#include "library/GalleryLayouts.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Case {
    const char* name;
    GalleryLayout layout;
    double width;
    QList<QSize> images;
    QList<QSizeF> sizes;
    int itemsPerRow;
    double lineSpacing;
};

} // namespace

TEST(GalleryLayouts, GiveTheWorkedTileSizes) {
    const QList<Case> cases = {
        // avail 388, unit 65; two 2:1 images: k = nearest(194 / 65) = 3.
        {"pair of equal images", GalleryLayout::Rows, 400, {{1000, 500}, {1000, 500}}, {{193, 97}, {195, 97}}, 2, 12},
        // A tall image (ratio clamped to 3) beside a wide one (0.33): the wide one takes five sixths.
        {"tall beside wide", GalleryLayout::Rows, 400, {{100, 1000}, {1000, 100}}, {{63, 189}, {325, 189}}, 2, 12},
        // The odd one out stands alone, at most 180 high, with its exact aspect ratio.
        {"lone last tile", GalleryLayout::Rows, 400, {{1000, 500}, {1000, 500}, {800, 600}},
         {{193, 97}, {195, 97}, {240, 180}}, 2, 12},
        // Three in a justified row over avail 376 (unit 21), then a trailing row of max(unit, 376 / 3).
        {"columns with a trailing tile", GalleryLayout::Columns, 400,
         {{1000, 500}, {1000, 500}, {1000, 500}, {1000, 500}},
         {{126, 63}, {126, 63}, {124, 63}, {125.333333, 63}}, 3, 12},
        // cols = nearest(300 / 92) = 3, tile = (300 − 24) / 3 = 92.
        {"squares", GalleryLayout::Squares, 300, {{1000, 500}}, {{92, 92}}, 3, 12},
        {"squares narrower than one", GalleryLayout::Squares, 40, {{1000, 500}}, {{40, 40}}, 1, 12},
        // Full width; a very tall image is limited to 1.2 × W.
        {"large rows", GalleryLayout::LargeRows, 300, {{1000, 500}, {100, 1000}}, {{300, 150}, {300, 360}}, 1, 12},
        {"list", GalleryLayout::List, 356, {{1000, 500}, {20, 3000}}, {{356, 24}, {356, 24}}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<LibObject> rs;
        int i = 0;
        for (const QSize& s : c.images)
            rs << LibObject{QUrl::fromLocalFile(QString("/shots/%1.png").arg(i++)), s.width(), s.height(), Qt::gray};
        const GalleryGeometry g = GalleryLayouts::layout(c.layout, rs, c.width);
        ASSERT_EQ(g.sizes.size(), c.sizes.size());
        ASSERT_EQ(g.uncropped.size(), c.sizes.size());
        for (qsizetype k = 0; k < c.sizes.size(); ++k) {
            EXPECT_NEAR(g.sizes[k].width(), c.sizes[k].width(), 1e-4) << "tile " << k;
            EXPECT_NEAR(g.sizes[k].height(), c.sizes[k].height(), 1e-4) << "tile " << k;
        }
        EXPECT_EQ(g.itemsPerRow, c.itemsPerRow);
        EXPECT_EQ(g.lineSpacing, c.lineSpacing);
    }
}

TEST(GalleryLayouts, AskForTheImageScaledToCoverItsTile) {
    // A 2:1 image in a 92 × 92 square covers it at 184 × 92; an image without a size gets its tile.
    const GalleryGeometry g =
        GalleryLayouts::squares({LibObject{QUrl(), 1000, 500, Qt::gray}, LibObject{QUrl(), 0, 0, Qt::gray}}, 300, 80);
    EXPECT_EQ(g.uncropped[0], QSizeF(184, 92));
    EXPECT_EQ(g.uncropped[1], QSizeF(92, 92));
    for (GalleryLayout layout : {GalleryLayout::Rows, GalleryLayout::Columns, GalleryLayout::LargeRows}) {
        const GalleryGeometry z = GalleryLayouts::layout(layout, {LibObject{QUrl(), 0, 0, Qt::gray}}, 300);
        ASSERT_EQ(z.sizes.size(), 1);
        EXPECT_TRUE(std::isfinite(z.sizes[0].width()) && std::isfinite(z.sizes[0].height()));
        EXPECT_GT(z.sizes[0].width(), 0);
    }
}

TEST(GalleryLayouts, FollowTheLayoutAndPopoverSizeSettings) {
    using L = Choice::LibLayout;
    using P = Choice::LibPopoveerSize;
    EXPECT_EQ(galleryLayoutFor(L::Square80, P::Medium), GalleryLayout::Squares);
    EXPECT_EQ(galleryLayoutFor(L::List, P::Small), GalleryLayout::List);
    EXPECT_EQ(galleryLayoutFor(L::Large, P::Medium), GalleryLayout::Rows);
    EXPECT_EQ(galleryLayoutFor(L::Large, P::Small), GalleryLayout::LargeRows);
    EXPECT_EQ(galleryLayoutFor(L::Medium, P::Medium), GalleryLayout::Columns);
    EXPECT_EQ(galleryLayoutFor(L::Medium, P::Small), GalleryLayout::Rows);
}
