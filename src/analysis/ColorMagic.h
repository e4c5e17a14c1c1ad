#pragma once
// Dominant colours of an image or of a list of colour texts (the library's colour lists and filter
// swatches), the image redraws they start from, and the library's colour-text reader and writer.
// Pure functions apart from the "Color get" timing probe; any thread.
#include <QColor>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <unordered_map>

class ColorMagic {
public:
    // Distinct 8-bit colours (red in bits 0-7, green 8-15, blue 16-23) and how often each was seen.
    using Counts = std::unordered_map<quint32, qint64>;

    // One colour of the clustering (components 0 to 1) and its weight.
    struct ColorFrequency {
        double r = 0, g = 0, b = 0;
        double frequency = 0;
        QColor color() const { return QColor::fromRgbF(float(r), float(g), float(b), 1.0f); }
        // For debug output only.
        QString text() const;
    };

    // Most frequent first: the image redrawn at a fifth, its opaque, not near-black, near-white or grey
    // pixels counted and clustered; at most `clusters`, each seen more than areaThreshold times. Empty
    // when the redraw fails or nothing colourful is left.
    static QList<QColor> dominantColors(const QImage& image, int clusters, int areaThreshold);
    // The same over colour texts: every colourful text counts, however rare.
    static QList<QColor> dominantColors(const QStringList& hexColors, int clusters);
    // The clustering both end in: colours seen more than area / 10000 times, the 500 most frequent, merged
    // into the first cluster within 0.2 (sum of component differences); the first `clusters` clusters,
    // most frequent first, above areaThreshold.
    static QList<QColor> dominantColorFrequencies(const Counts& counts, int clusters, qint64 area,
                                                  int areaThreshold);
    // Highest frequency first; equal ones keep their order.
    static void sortByFrequency(QList<ColorFrequency>& list);

    // The image redrawn at round(size × factor) (halves away from zero), or at the given size, as 8-bit
    // premultiplied RGBA in its own colour space with smooth filtering; nothing for an empty size.
    static std::optional<QImage> scaleImage(const QImage& image, double factor);
    static std::optional<QImage> resizeImage(const QImage& image, int width, int height);

    // The library's reader of colour texts: the cleaning of PixelMagic::colorFromHex, then exactly six
    // characters of 0-9 and A-F; anything else is opaque black.
    static QColor hexToCGColor(const QString& text, double alpha);

    static quint32 pack(int r, int g, int b) {
        return quint32(r & 255) | quint32(g & 255) << 8 | quint32(b & 255) << 16;
    }
};

// The library's writer of colour texts: "#RRGGBB" as PixelMagic::hexString prints it; "#000000" for an
// invalid colour.
QString cg2hex(const QColor& color);
