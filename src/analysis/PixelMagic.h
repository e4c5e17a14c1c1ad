#pragma once
// Colour texts, colour notations and the colour of screenshot pixels.
#include "core/Rect.h"

#include <QColor>
#include <QColorSpace>
#include <QImage>
#include <QString>
#include <QStringList>

#include <utility>

class PixelMagic {
public:
    // A packed RGB triple (red in bits 0-7, green 8-15, blue 16-23) with the same colour as an object.
    using Sample = std::pair<quint32, QColor>;

    // "#RRGGBB" from the colour's red, green and blue.
    static QString hexString(const QColor& color);
    // Lenient: number signs anywhere, lower case and blanks around are accepted; anything else is opaque
    // black.
    static QColor colorFromHex(const QString& text, double alpha);

    // (display text, copy text) in the notation of the setting "colorFormat".
    static std::pair<QString, QString> formatColor(int r, int g, int b);
    // Rows of [id, menu label, display template, copy template, width].
    static const QList<QStringList>& colorFormats();

    // The screenshot's pixels as the readers see them: 32-bit pixels, bytes blue, green, red, alpha, rows
    // from the top. No bits: nothing to read yet. The view does not own the bits; the caller keeps them
    // alive (and unchanged) while it reads.
    struct PixelView {
        const uchar* bits = nullptr;
        qsizetype bytesPerRow = 0;
        int width = 0;
        int height = 0;
        QColorSpace colorSpace; // the screenshot's; invalid reads as sRGB
        // The size and colour space of image over bits copied from it.
        static PixelView of(const QImage& image, const uchar* bits, qsizetype bytesPerRow) {
            return {bits, bytesPerRow, image.width(), image.height(), image.colorSpace()};
        }
    };

    // A pixel value in the colour space space, converted to sRGB.
    static Sample convertColorSpaces(int r, int g, int b, const QColorSpace& space);
    // The pixel under a point of the working image (the crop of the source), y up; black outside.
    static Sample pixelColor(const PixelView& source, const Rect& crop, double x, double y);
    // Average ("average") or darkest ("darkest") colour of a rectangle of the crop, y up.
    static Sample avgColorFast(const PixelView& source, const Rect& crop, const Rect& selection,
                               const QString& mode);

    // The dominant opaque colour of a rectangle of the crop (y up), from about maxSamples grid samples
    // clustered by colour; transparent when more than half the samples are transparent, when the
    // rectangle misses the crop, or when the crop no longer fits the pixels. No colour-space conversion.
    // The caller keeps the view's bits unchanged for the call (they belong to the document's screenshot).
    static QColor detectBG(const PixelView& source, const Rect& crop, const Rect& rect, int maxSamples);

    // Flood-fill selection: the bounding box, in cropped-image pixels (y up), of the region of similar
    // colour around the pixel at (x, y). A pixel joins when its r + g + b difference to the neighbour it is
    // reached through is below 10, so gradual changes are followed. A box past 4,000,000 px², no pixels,
    // or a crop that no longer fits the pixels give a zero-size rectangle at (x, y). Sends
    // "floodfill-select" unless there was nothing to read.
    static Rect floodFillSelect(const PixelView& source, const Rect& crop, double x, double y);

    // Edge snapping of one side of a selection (cropped-image pixels, y up; minY is the bottom): over a
    // uniform margin the side moves in to the first line that differs, otherwise to the nearer colour edge
    // a scout finds through the middle of the side. Out normalised; a crop that no longer fits the pixels
    // leaves the selection as it is.
    static Rect snapMinX(const PixelView& source, const Rect& crop, const Rect& selection);
    static Rect snapMaxX(const PixelView& source, const Rect& crop, const Rect& selection);
    static Rect snapMinY(const PixelView& source, const Rect& crop, const Rect& selection);
    static Rect snapMaxY(const PixelView& source, const Rect& crop, const Rect& selection);
    // All four sides: left, right, bottom, top, each on the result of the one before.
    static Rect smartAdjust(const PixelView& source, const Rect& crop, const Rect& selection);
    // The side line start (a column when vertical, else a row) walked by inc towards stop while each line
    // over ortFrom..ortTo-1 stays uniform with the corner (start, ortFrom): (new side position, not found).
    static std::pair<long, bool> checkHomogeneitySide(const PixelView& source, const Rect& crop,
                                                      const Rect& selection, long start, long stop, int inc,
                                                      bool vertical, long ortFrom, long ortTo);
    // The nearest colour edges either side of (sx, sy) along its row (or its column when vertical), each
    // passing over persistence edges: (lower, higher) in cropped-image coordinates; the crop's border when
    // there is none. An edge is a step in the channel sum above edgeStep.
    static std::pair<long, long> scout(const PixelView& source, const Rect& crop, double sx, double sy,
                                       bool vertical, int persistence, int edgeStep = 25);

    // 0.299 r + 0.587 g + 0.114 b of the sRGB components (0 to 1); 0 for an invalid colour.
    static double luminance(const QColor& c);
    // The fully saturated, opaque colour of the same hue: lowest channel 0, highest 1, the middle one
    // scaled between them. An invalid colour comes back unchanged.
    static QColor saturated(const QColor& c);

    static quint32 pack(int r, int g, int b) {
        return quint32(r & 255) | quint32(g & 255) << 8 | quint32(b & 255) << 16;
    }
};
