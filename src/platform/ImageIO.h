#pragma once
// Image encoding for files and the clipboard: PNG with its resolution chunk (pHYs), JPEG with its JFIF
// resolution and an optional EXIF user comment. One entry point, encode(); pixels are encoded once.
//
// PNG is written here on zlib directly: rows are filtered and deflated in horizontal bands on several
// threads, and the bands are joined into one zlib stream (each band primed with the previous band's last
// 32 KiB, so the file stays one ordinary stream and loses little against a single-threaded deflate).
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
        // PNG only: zlib level 0...9 and the row filter.
        int pngLevel = defaultPngLevel;
        PngFilter pngFilter = defaultPngFilter;
        // PNG only: zlib's run-length strategy (faster, larger) instead of its default matching.
        bool pngRunLength = false;
        // PNG only: worker threads for the bands; 0 picks by the machine.
        int threads = 0;
    };

    // Chosen by bench/ExportBench.cpp for a 4K screenshot: fast enough for a save under 150 ms.
    static constexpr int defaultPngLevel = 3;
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
