#pragma once
// Colour texts, colour notations and the colour of screenshot pixels.
#include "core/Rect.h"

#include <QColor>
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

    // A pixel value of the loaded screenshot, converted from its colour space to sRGB.
    static Sample convertColorSpaces(int r, int g, int b);
    // The pixel under a point of the working (cropped) image, y up; black outside.
    static Sample pixelColor(double x, double y);
    // Average ("average") or darkest ("darkest") colour of a rectangle of the working image.
    static Sample avgColorFast(const Rect& selection, const QString& mode);

    static quint32 pack(int r, int g, int b) {
        return quint32(r & 255) | quint32(g & 255) << 8 | quint32(b & 255) << 16;
    }
};
