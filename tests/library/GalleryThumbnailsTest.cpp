// Gallery tiles and their thumbnails, on real files: decoded at the size the tile wants, taken from the
// cache when big enough, and never shown on a tile that has moved on to another file.
#include "GalleryFixture.h"

#include "support/WaitFor.h"

#include <QScrollBar>

using namespace gallerytest;

namespace {

QColor centreOf(QWidget* w) {
    const QImage look = w->grab().toImage();
    return look.pixelColor(look.width() / 2, look.height() / 2);
}

bool sameColour(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2;
}

} // namespace

TEST(GalleryThumbnails, ARecycledTileNeverShowsAnotherFilesPicture) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QList<LibObject> records = writeShots(dir, 60);
    GalleryWindow w;
    w.gallery->setGalleryLayout(GalleryLayout::Rows);
    w.window->show();
    ASSERT_TRUE(WaitFor::xEventsHandled());
    // The last files are in the cache already, so their tiles show them at once.
    for (int i = 30; i < 60; ++i) {
        QImage img(400, 300, QImage::Format_RGB32);
        img.fill(colourOf(i));
        w.thumbnails.insert(records[i].url.toLocalFile(), img);
    }
    w.gallery->setRecords(records);
    const QList<int> first = w.grid()->visibleItems();
    ASSERT_FALSE(first.isEmpty());
    ASSERT_LT(first.last(), 30);
    // Before the first decodes come back, the tiles scroll on to the cached files.
    w.grid()->verticalScrollBar()->setValue(w.grid()->verticalScrollBar()->maximum());
    const QList<int> last = w.grid()->visibleItems();
    ASSERT_GE(last.first(), 30);
    ASSERT_TRUE(WaitFor::backgroundWorkDone());
    for (GalleryItemView* tile : w.grid()->visibleTiles()) {
        SCOPED_TRACE(tile->item());
        ASSERT_FALSE(tile->thumbnail().isNull());
        EXPECT_TRUE(sameColour(tile->thumbnail().pixelColor(1, 1), colourOf(tile->item())));
        EXPECT_TRUE(sameColour(centreOf(tile), colourOf(tile->item())));
    }
    // Scrolled back, the first files show their own pictures, decoded in the meantime or anew.
    w.grid()->verticalScrollBar()->setValue(0);
    ASSERT_TRUE(WaitFor::backgroundWorkDone());
    for (GalleryItemView* tile : w.grid()->visibleTiles()) {
        SCOPED_TRACE(tile->item());
        EXPECT_TRUE(sameColour(centreOf(tile), colourOf(tile->item())));
    }
}

TEST(GalleryThumbnails, ReusesACachedThumbnailOfAtLeastSixtyPercentOfTheWantedSize) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const LibObject shot = writeShots(dir, 1, QSize(1600, 1200)).first();
    const QString path = shot.url.toLocalFile();
    struct Case {
        QSize cached;
        bool reused;
    };
    // The tile wants 400 × 300 pixels: 300 × 200 is 0.75 and 0.67 of it, 300 × 150 only 0.5 in height.
    for (const Case& c : {Case{{300, 200}, true}, Case{{300, 150}, false}, Case{{240, 180}, false}}) {
        SCOPED_TRACE(c.cached.height());
        ThumbnailCache cache;
        QImage small(c.cached, QImage::Format_RGB32);
        small.fill(Qt::black);
        cache.insert(path, small);
        GalleryItemView tile;
        tile.resize(200, 150);
        tile.setThumbnailCache(&cache);
        tile.setUrl(shot.url, shot.baseColor, 400, 300, "image");
        if (c.reused) {
            EXPECT_FALSE(tile.thumbnailPending());
            EXPECT_EQ(tile.thumbnail().size(), c.cached);
            continue;
        }
        EXPECT_TRUE(tile.thumbnail().isNull()); // its base colour meanwhile
        EXPECT_TRUE(sameColour(centreOf(&tile), shot.baseColor));
        ASSERT_TRUE(WaitFor::backgroundWorkDone());
        // Decoded at the wanted size, not the full image, and cached for the next tile.
        EXPECT_EQ(tile.thumbnail().size(), QSize(400, 300));
        EXPECT_TRUE(sameColour(tile.thumbnail().pixelColor(5, 5), colourOf(0)));
        ASSERT_TRUE(cache.object(path));
        EXPECT_EQ(cache.object(path)->size(), QSize(400, 300));
    }
}

TEST(GalleryThumbnails, VeryLongOrTallShotsShowWholeOnTheirBaseColour) {
    GalleryItemView tile;
    tile.resize(160, 120);
    const QColor base(20, 200, 40);
    for (const auto& [size, whole] : {std::pair{QSize(600, 100), true}, std::pair{QSize(400, 100), false},
                                      std::pair{QSize(100, 600), true}}) {
        QImage img(size, QImage::Format_RGB32);
        img.fill(Qt::red);
        tile.setThumbnail(img, base);
        EXPECT_EQ(tile.showsWhole(), whole) << size.width() << "x" << size.height();
        // Whole: the picture is a band across the middle, the base colour above it; filling: all picture.
        const QImage look = tile.grab().toImage();
        const QColor nearTop = size.width() > size.height() ? look.pixelColor(80, 10) : look.pixelColor(10, 60);
        EXPECT_TRUE(sameColour(nearTop, whole ? base : QColor(Qt::red)));
        EXPECT_TRUE(sameColour(look.pixelColor(80, 60), Qt::red));
    }
}

TEST(GalleryThumbnails, ListRowsShowTheFileIconAndNameWithoutAThumbnail) {
    ThumbnailCache cache;
    GalleryItemView tile;
    tile.setThumbnailCache(&cache);
    tile.resize(340, 24);
    for (const auto& [name, icon] : {std::pair{"Shot.PNG", "20-lib-file-png"}, std::pair{"shot.jpeg", "20-lib-file-jpeg"},
                                     std::pair{"shot.jpg", "20-lib-file-jpeg"}}) {
        tile.setUrl(QUrl::fromLocalFile(QString("/nowhere/") + name), Qt::gray, 340, 24, "text");
        EXPECT_EQ(tile.iconName(), icon);
        EXPECT_FALSE(tile.thumbnailPending());
        EXPECT_TRUE(tile.thumbnail().isNull());
    }
}

TEST(GalleryThumbnails, TheSelectionTintIsStrongerOnTheFocusedTileAndInTheDark) {
    GalleryItemView tile;
    QPalette dark = tile.palette();
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    tile.setPalette(dark);
    tile.setSelected(true);
    tile.setFocusedTile(true);
    EXPECT_DOUBLE_EQ(tile.tintAlpha(), 0.4375);
    tile.setFocusedTile(false);
    EXPECT_DOUBLE_EQ(tile.tintAlpha(), 0.2625);
    tile.setSelected(false);
    EXPECT_DOUBLE_EQ(tile.tintAlpha(), 0);
}
