/*
 * Checks where a backdrop set to "wallpaper" gets its picture: from the image the desktop hands
 * over, or from the file it names when that image is null. A fake desktop supplies both, and a spy
 * on saveRequested tells when each load has finished, before the test reads the picture.
 */
#include "app/HubFixture.h"
#include "document/BackdropBackground.h"
#include "support/FakeDesktop.h"

#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

QImage solid(int w, int h, const QColor& color) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(color);
    return img;
}

class BackdropWallpaper : public hubtest::HubTest {};

} // namespace

TEST_F(BackdropWallpaper, TheImageKindShowsTheDesktopsPictureOrElseItsPictureFile) {
    FakeDesktop desktop;
    desktop.wallpaper = solid(400, 300, QColor(0, 200, 0));
    const PlatformBackends::Installed installed = PlatformBackends::install(desktop.backends());
    BackdropBackground& background = doc().backdrop.background;
    QSignalSpy saves(&background, &BackdropBackground::saveRequested);

    background.setImage("wallpaper");
    ASSERT_TRUE(spinUntil([&] { return saves.count() == 1; })) << "no desktop picture";
    ASSERT_TRUE(background.backdropImage);
    EXPECT_EQ(background.backdropImage->size(), QSize(400, 300));
    EXPECT_EQ(background.backdropImage->pixelColor(10, 10), QColor(0, 200, 0));

    // A desktop that paints its own background names the picture's file instead.
    QTemporaryDir dir;
    desktop.wallpaper = QImage();
    desktop.wallpaperFile = dir.filePath("desk.png");
    ASSERT_TRUE(solid(30, 20, QColor(0, 0, 255)).save(desktop.wallpaperFile));
    background.setImage("wallpaper");
    // The spy counts on from the first load, so the second one brings it to 2.
    ASSERT_TRUE(spinUntil([&] { return saves.count() == 2; }, 10000)) << "the picture file never showed";
    EXPECT_EQ(background.backdropImage->size(), QSize(30, 20));
    // A picture of one plain blue gives the same colour for both entries.
    EXPECT_EQ(doc().backdrop.c.colors, "#0000FF,#0000FF");
}
