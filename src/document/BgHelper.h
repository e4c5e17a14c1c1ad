#pragma once
// The backdrop's stateless image and colour functions: colour maps, the small noise textures of the mesh
// background, blur and redraw, and the colours derived from a colour list. Pure; any thread.
//
// Images made here are Format_RGBA8888_Premultiplied (bytes red, green, blue, alpha; rows from the top);
// inputs of other formats are converted first.
#include <QColor>
#include <QImage>
#include <QList>

#include <array>
#include <optional>

class BgHelper {
public:
    // 256 entries, entry k for the position k / 255, each red | green << 8 | blue << 16 | 255 << 24 (so its
    // bytes in memory are red, green, blue, 255). All 0 when the stops cannot be matched to the colours.
    using ColorMap = std::array<quint32, 256>;

    // Fewer stops than colours get 0 in front and then 1 at the end as needed; a count that still differs
    // gives the all-0 map. A segment of zero length takes its upper colour; positions past the last stop
    // continue its line, clamped to a byte.
    static ColorMap gradientMap(const QList<QColor>& colors, const QList<double>& stops);

    // Two noise fields: one picks colours from the map, the other displaces them sideways; blurred and
    // cropped by the blur margin (68 × 68 for size 80). Absent when a field cannot be made.
    static std::optional<QImage> noiseTexture(int size, const QList<QColor>& colors,
                                              const QList<double>& stops, qint64 seed);
    // The map laid out from top to bottom, displaced by one noise field; blurred and cropped likewise.
    static std::optional<QImage> noiseGradient(int size, const QList<QColor>& colors,
                                               const QList<double>& stops, qint64 seed);

    // A template's red channel r gives each pixel the displacement maxShift × r / 255 − maxShift / 2
    // (both terms truncated). shiftPixels moves the image's pixels sideways (the source column clamped
    // into the image); the image unchanged when the sizes differ or a bitmap cannot be had.
    static QImage shiftPixels(const QImage& img, const QImage& tpl, int maxShift);
    // An image of the template's size whose row i shows map entry ((i + shift) × 255) / height, clamped.
    static std::optional<QImage> shiftGradient(const ColorMap& cmap, const QImage& tpl, int maxShift);

    // Gaussian blur (radius = standard deviation) with the edges extended, cropped by 2 × radius on every
    // side; absent when nothing is left.
    static std::optional<QImage> blurCrop(const QImage& image, double radius);
    // The blur laid over the image itself, at the image's size.
    static std::optional<QImage> blurredBackground(const QImage& image, double radius);
    // The image redrawn at width × height (truncated); absent for an empty image or size.
    static std::optional<QImage> resize(const QImage& image, double width, double height);

    // The colour in the middle of the list's gradient (map entry 128); the one colour itself; grey 0.5
    // for none.
    static QColor middleColor(const QList<QColor>& colors, const QList<double>& stops);
    // The first colour of lowest HSB brightness; black when none is below brightness 1.
    static QColor darkestColor(const QList<QColor>& colors);
    // OKLab lightness L, a, b and chroma C of an sRGB colour; all 0 for an invalid colour.
    static std::array<double, 4> oklab(const QColor& color);
};
