/*
 * Measures the transparent or shadowed margin around a window image from its alpha values, and
 * uses it to crop the margin away or to put the window centred vertically over a wallpaper or a
 * colour. The measuring runs on a premultiplied 32-bit copy, converted only when the image has
 * another format. Margins are sampled along the middle row and one column, not over the whole
 * border. When a background cannot be made, the caller gets the image back unchanged.
 */
#include "capture/WindowBackground.h"

#include "capture/Wallpaper.h"
#include "core/Telemetry.h"

#include <QPainter>

#include <cmath>

namespace {

// The first is the longest walk in pixels, the second the alpha a pixel must exceed to count as
// window; fainter pixels count as shadow.
constexpr int searchLimit = 300;
constexpr int opaqueAlpha = 150;

// The image in the window-image layout, or null (with the report of the calling operation).
QImage pixelData(const QImage& img, const char* function) {
    if (img.isNull()) {
        Telemetry::shared().oops(QString::fromLatin1(function), QStringLiteral("Can't get pixelData"));
        return {};
    }
    QImage data = img.format() == QImage::Format_ARGB32_Premultiplied
                      ? img
                      : img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (data.isNull() || !data.constBits()) {
        Telemetry::shared().oops(QString::fromLatin1(function), QStringLiteral("Can't get pixel pointer"));
        return {};
    }
    return data;
}

// Needs the format pixelData returns, where the fourth byte of a pixel is alpha on little-endian
// machines. Coordinates are not checked here.
int alphaAt(const QImage& data, int x, int y) {
    return data.constScanLine(y)[x * 4 + 3];
}

// Looks at two pixels only, the middle of the top and of the bottom row. An alpha of 254 in either
// is enough, a stricter test than the one for margins.
bool edgeTransparent(const QImage& data) {
    const int x = data.width() / 2;
    if (alphaAt(data, x, 0) != 255) return true;
    return alphaAt(data, x, data.height() - 1) != 255;
}

// Pixels passed before the first opaque one, walking from (x, y) by (dx, dy); 0 when none of the first
// 300 is opaque or the walk leaves the image.
int transparentRun(const QImage& data, int x, int y, int dx, int dy) {
    for (int i = 0; i < searchLimit; ++i, x += dx, y += dy) {
        if (x < 0 || y < 0 || x >= data.width() || y >= data.height()) return 0;
        if (alphaAt(data, x, y) > opaqueAlpha) return i;
    }
    return 0;
}

// One pixel less than each run is kept as margin: a first opaque pixel at x 40 gives a left
// padding of 39. A run of 0 stays 0.
ShadowPaddings paddingsOf(const QImage& data) {
    const int w = data.width(), h = data.height();
    const int midRow = h / 2;
    const int left = std::max(0, transparentRun(data, 0, midRow, 1, 0) - 1);
    const int right = std::max(0, transparentRun(data, w - 1, midRow, -1, 0) - 1);
    // The column runs through the middle of the window, not of the image, so left and right must
    // be known first. Width 200 with paddings 20 and 40 gives column 90.
    const int midColumn = left + (w - left - right) / 2;
    const int top = std::max(0, transparentRun(data, midColumn, 0, 0, 1) - 1);
    const int bottom = std::max(0, transparentRun(data, midColumn, h - 1, 0, -1) - 1);
    return {top, right, bottom, left};
}

// The window drawn over a prepared background, moved down so that the window itself sits in the middle.
QImage drawOver(QImage background, const QImage& window, const ShadowPaddings& p) {
    // With 20 rows of margin above and 50 below, the shift is 15 and both become 35; the 15 rows
    // pushed off the canvas are margin. A larger top margin moves the window up.
    const int shift = (p.bottom - p.top) / 2;
    QPainter painter(&background);
    painter.drawImage(0, shift, window);
    painter.end();
    return background;
}

} // namespace

bool isEdgeTransparent(const QImage& img) {
    const QImage data = pixelData(img, "isEdgeTransparent(img:)");
    return data.isNull() ? false : edgeTransparent(data);
}

ShadowPaddings shadowPaddings(const QImage& img) {
    const QImage data = pixelData(img, "shadowPaddings(img:)");
    return data.isNull() ? ShadowPaddings{} : paddingsOf(data);
}

QImage cropShadows(const QImage& img) {
    const ShadowPaddings p = shadowPaddings(img);
    // A null image has zero size and zero paddings, so it returns here.
    if (p.left + p.right >= img.width() || p.top + p.bottom >= img.height()) return img;
    const QImage crop =
        img.copy(p.left, p.top, img.width() - p.left - p.right, img.height() - p.top - p.bottom);
    return crop.isNull() ? img : crop;
}

QImage addWallpaper(const QImage& img) {
    const QImage data = pixelData(img, "addWallpaper(img:)");
    if (data.isNull()) return img;
    // Tested before the wallpaper is fetched, so an image with opaque edges never costs a read of
    // the desktop picture.
    if (!edgeTransparent(data)) return img;
    return addWallpaper(img, getWallpaper(0));
}

QImage addWallpaper(const QImage& img, const QImage& wallpaper) {
    const QImage data = pixelData(img, "addWallpaper(img:)");
    if (data.isNull()) return img;
    if (!edgeTransparent(data)) return img;
    if (wallpaper.isNull()) return img;

    const auto half = [](double v) { return int(std::round(v)); }; // halves away from zero
    // Centres the crop: a wallpaper 1920 wide and an image 800 wide give 560. A wallpaper only 600
    // wide gives -100, the intersection keeps its 600 columns, and they are stretched to 800
    // below.
    const int dx = half((wallpaper.width() - img.width()) / 2.0);
    const int dy = half((wallpaper.height() - img.height()) / 2.0);
    // A crop reaching past the picture keeps the part inside it, drawn over the whole canvas.
    const QRect cropRect = QRect(dx, dy, img.width(), img.height()).intersected(wallpaper.rect());
    const QImage crop = wallpaper.copy(cropRect);
    if (cropRect.isEmpty() || crop.isNull()) {
        Telemetry::shared().oops(QStringLiteral("addWallpaper(img:)"),
                                 QStringLiteral("Wallpaper cropping failed"));
        return img;
    }
    QImage canvas(img.size(), QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull()) {
        Telemetry::shared().oops(QStringLiteral("addWallpaper(img:)"),
                                 QStringLiteral("Can't create context"));
        return img;
    }
    // A new QImage holds uninitialised pixels, which would show through wherever the wallpaper is
    // translucent.
    canvas.fill(Qt::transparent);
    {
        // The block ends this painter before drawOver paints on the canvas with its own.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(canvas.rect(), crop);
    }
    return drawOver(canvas, data, paddingsOf(data));
}

// There is no edge test here: an image without transparency has zero paddings and simply covers
// the colour.
QImage addColor(const QImage& img, const QColor& clr) {
    if (img.isNull()) {
        Telemetry::shared().oops(QStringLiteral("addColor(img:clr:)"),
                                 QStringLiteral("No image to add color to"));
        return {};
    }
    QImage canvas(img.size(), QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull()) {
        Telemetry::shared().oops(QStringLiteral("addColor(img:clr:)"),
                                 QStringLiteral("Can't create context"));
        return img;
    }
    canvas.fill(clr);
    return drawOver(canvas, img, shadowPaddings(img));
}
