#pragma once
// Cutting the subject of an image out of its background: the platform's foreground mask, and, where that
// finds nothing, the removal of a uniform border colour. Images in and out are
// Format_ARGB32_Premultiplied; removed pixels are fully transparent.
#include <QImage>

#include <functional>
#include <optional>

class BackgroundRemoval {
public:
    // The share of the border the dominant colour must cover for the uniform removal.
    static constexpr double uniformThreshold = 0.6;

    enum class Method { ForegroundMask, UniformBorder, Nothing };
    struct Result {
        QImage image; // the cut-out, or the input unchanged (Method::Nothing)
        Method method = Method::Nothing;
    };

    // Masks the image to its foreground on a worker, falls back to the uniform removal there when the
    // mask finds nothing, and calls onReady exactly once, on the main thread. Returns at once.
    static void cutOut(const QImage& image, std::function<void(Result)> onReady);
    // The same, synchronously on the caller's thread (the worker's part of cutOut).
    static Result cutOutNow(const QImage& image);

    // The image with everything outside the platform's foreground mask made transparent; none when the
    // mask finds no foreground (or no background). Slow: off the GUI thread.
    static std::optional<QImage> applyForegroundMask(const QImage& image);

    // When one exact colour (no tolerance, alpha included) covers at least threshold of the border,
    // every pixel of that colour connected to the border through its four neighbours becomes
    // transparent; enclosed ones stay. Otherwise, and for images too small to have a border share (1×1),
    // the input itself is returned.
    static QImage removeUniformBackground(const QImage& image, double threshold);
};
