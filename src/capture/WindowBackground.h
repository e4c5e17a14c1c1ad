#pragma once
// The image operations behind the window background modes. Window images are Format_ARGB32_Premultiplied
// (alpha in the fourth byte of every pixel), first row at the top.
#include <QColor>
#include <QImage>

struct ShadowPaddings {
    int top = 0, right = 0, bottom = 0, left = 0;
    bool operator==(const ShadowPaddings&) const = default;
};

// True when the middle pixel of the top or of the bottom row is not fully opaque.
bool isEdgeTransparent(const QImage& img);
// The widths of the transparent margin, found along the middle row and column (at most 300 pixels each way).
ShadowPaddings shadowPaddings(const QImage& img);
QImage cropShadows(const QImage& img);
// The window over the matching centre crop of the first screen's desktop picture.
QImage addWallpaper(const QImage& img);
// The same over a desktop picture fetched beforehand (the window server is read on the GUI thread only),
// so that this one runs on any thread.
QImage addWallpaper(const QImage& img, const QImage& wallpaper);
// The window over a solid colour. A null image gives a null image.
QImage addColor(const QImage& img, const QColor& clr);
