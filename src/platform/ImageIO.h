#pragma once
// Image encoding for files and the clipboard: PNG with its resolution chunk (pHYs), JPEG with its JFIF
// resolution and an optional EXIF user comment. One entry point, encode(); pixels are encoded once.
//
// PNG is written here on zlib directly: rows are filtered and deflated in horizontal bands on a few
// pooled threads, each band its own IDAT chunk, and the bands together one zlib stream (platform/PngBand.h).
// By default zlib is set per stretch of rows by what they hold: level 6 for flat colour and text; for
// photographs, where level 6 is slow and gains little, level 1 or run-length coding, whichever a sample
// of the stretch deflates smaller.
#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

class ImageIO {
public:
    enum class Format { Png, Jpeg };
    // How PNG rows are predicted before deflate. Adaptive picks per row the filter with the smallest sum
    // of absolute values (the usual heuristic); the others use one filter for every row.
    enum class PngFilter { None, Sub, Up, Paeth, Adaptive };

    struct Options {
        Format format = Format::Png;
        // Dots per inch written into the file; none: no resolution recorded.
        std::optional<double> dpi;
        // JPEG quality 0...1.
        double quality = 0.92;
        // JPEG only: the EXIF user comment; empty: no EXIF block.
        QString exifUserComment;
        // PNG only: zlib level 0...9 or pngLevelByContent, and the row filter.
        int pngLevel = defaultPngLevel;
        PngFilter pngFilter = defaultPngFilter;
        // PNG only, with a fixed level: zlib's run-length strategy instead of its default matching.
        bool pngRunLength = false;
        // PNG only: threads for the bands, at most maxPngThreads; 0 picks by the machine. The bytes written
        // do not depend on it.
        int threads = 0;
    };

    static constexpr int pngLevelByContent = -1;
    static constexpr int maxPngThreads = 8;
    // Chosen by bench/ExportBench.cpp on a busy photo-heavy 4K screen and a light one.
    static constexpr int defaultPngLevel = pngLevelByContent;
    static constexpr PngFilter defaultPngFilter = PngFilter::Up;

    // The encoded bytes, or none when the image is empty or the encoder fails. Any thread.
    static std::optional<QByteArray> encode(const QImage& image, const Options& options);
    static std::optional<QByteArray> encodePng(const QImage& image, const Options& options);
    // JPEG keeps no alpha: what is transparent is laid on white.
    static std::optional<QByteArray> encodeJpeg(const QImage& image, const Options& options);
    // True when some pixel is not fully opaque.
    static bool hasTransparency(const QImage& image);

    // Reading back, for tests and checks: the pHYs resolution of PNG bytes in pixels per metre (x, y),
    // the JFIF density of JPEG bytes in dots per inch, the EXIF user comment of JPEG bytes.
    static std::optional<std::pair<quint32, quint32>> pngPixelsPerMetre(const QByteArray& png);
    static std::optional<std::pair<int, int>> jpegDensityDpi(const QByteArray& jpeg);
    static std::optional<QString> jpegUserComment(const QByteArray& jpeg);
};
