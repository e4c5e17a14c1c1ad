/*
 * Cuts a subject out in two stages: the platform's mask is tried first, and the border-colour
 * removal runs only when that yields nothing. The asynchronous entry wraps the synchronous one,
 * doing the work on a background queue and posting the result to the main thread. The colour
 * removal counts the border's colours, checks the winner's share, then flood-fills inwards from
 * the border pixels that have it. No state is kept between calls.
 */
#include "analysis/BackgroundRemoval.h"

#include "analysis/AnalysisLog.h"
#include "platform/Dispatch.h"
#include "platform/ForegroundMask.h"

#include <QColorSpace>

#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// The pixels as sRGB bytes red, green, blue, alpha (premultiplied), rows from the top.
QImage srgbRgba(const QImage& image) {
    // Four bytes per pixel in a fixed order let the callers address a pixel as 4 * x. An image
    // without a valid colour space keeps its values as they are.
    QImage buf = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (buf.colorSpace().isValid() && buf.colorSpace() != QColorSpace(QColorSpace::SRgb))
        buf.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
    return buf;
}

// Packs all four bytes into one number, so a single comparison tests colour and alpha exactly: red
// 255 at full alpha gives 0xFF0000FF.
quint32 keyAt(const QImage& buf, int x, int y) {
    const uchar* p = buf.constScanLine(y) + 4 * x;
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
}

} // namespace

void BackgroundRemoval::cutOut(const QImage& image, std::function<void(Result)> onReady) {
    // The image is captured by value, so the caller may change or drop its own while the worker
    // runs.
    Dispatch::background(
        [image, onReady = std::move(onReady)] {
            Result r = cutOutNow(image);
            Dispatch::main([onReady, r = std::move(r)] { onReady(r); });
        },
        Dispatch::Priority::UserInitiated);
}

BackgroundRemoval::Result BackgroundRemoval::cutOutNow(const QImage& image) {
    if (std::optional<QImage> masked = applyForegroundMask(image))
        return {std::move(*masked), Method::ForegroundMask};
    QImage uniform = removeUniformBackground(image, uniformThreshold);
    // An untouched image comes back as a shared copy with the same cache key; a different key
    // therefore means that the removal produced new pixels.
    const bool changed = uniform.cacheKey() != image.cacheKey();
    return {std::move(uniform), changed ? Method::UniformBorder : Method::Nothing};
}

std::optional<QImage> BackgroundRemoval::applyForegroundMask(const QImage& image) {
    const std::optional<QImage> mask = ForegroundMask::mask(image);
    if (!mask) {
        qCInfo(lcAnalysis) << "No foreground mask for a" << image.size() << "image";
        return std::nullopt;
    }
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < out.height(); ++y) {
        // The mask is read as one byte per pixel at the image's own coordinates, so it must cover
        // the image's full size. Zero clears a pixel; any other value keeps it whole, without
        // partial alpha.
        const uchar* m = mask->constScanLine(y);
        auto* p = reinterpret_cast<quint32*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if (m[x] == 0) p[x] = 0;
    }
    return out;
}

QImage BackgroundRemoval::removeUniformBackground(const QImage& image, double threshold) {
    const int w = image.width(), h = image.height();
    // The border share below is over 2w + 2(h − 2) pixels, none for a single pixel.
    const qsizetype borderSize = 2 * qsizetype(w) + 2 * (qsizetype(h) - 2);
    if (image.isNull() || borderSize <= 0) return image;
    QImage buf = srgbRgba(image);
    if (buf.isNull()) return image;

    // Border colours in the order they are met; the first of equal counts wins.
    std::unordered_map<quint32, size_t> slot;
    std::vector<std::pair<quint32, qsizetype>> counts;
    const auto count = [&](int x, int y) {
        const quint32 k = keyAt(buf, x, y);
        // The map gives each colour its index in counts, which keeps the order of first meeting
        // that the map itself lacks.
        const auto [it, added] = slot.try_emplace(k, counts.size());
        if (added) counts.emplace_back(k, 0);
        ++counts[it->second].second;
    };
    for (int x = 0; x < w; ++x)
        count(x, 0);
    // In a one-row image the top row is also the bottom one; the guard keeps it from being counted
    // twice.
    if (h >= 2)
        for (int x = 0; x < w; ++x)
            count(x, h - 1);
    // The side columns leave out the first and last row, so corners count once. A 10×10 image
    // gives 20 + 16 = 36 border pixels.
    for (int y = 1; y <= h - 2; ++y) {
        count(0, y);
        if (w >= 2) count(w - 1, y);
    }
    if (counts.empty()) return image;
    std::pair<quint32, qsizetype> best = counts.front();
    for (const auto& c : counts)
        if (c.second > best.second) best = c;
    // With 36 border pixels and a threshold of 0.6, a colour on 22 of them (0.61) passes and one
    // on 21 (0.58) does not.
    if (double(best.second) / double(borderSize) < threshold) return image;
    const quint32 key = best.first;

    // An explicit stack instead of recursion keeps large areas from exhausting the call stack.
    std::vector<std::pair<int, int>> stack;
    const auto seed = [&](int x, int y) {
        if (keyAt(buf, x, y) == key) stack.emplace_back(x, y);
    };
    for (int x = 0; x < w; ++x) {
        seed(x, 0);
        if (h >= 2) seed(x, h - 1);
    }
    for (int y = 1; y <= h - 2; ++y) {
        seed(0, y);
        if (w >= 2) seed(w - 1, y);
    }
    std::vector<bool> visited(size_t(w) * size_t(h), false);
    const auto seen = [&](int x, int y) { return visited[size_t(y) * size_t(w) + size_t(x)]; };
    while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        // A pixel can be pushed by several neighbours before it is popped, so later copies are
        // dropped here. When the key is itself fully transparent, clearing changes nothing, and
        // only the visited marks end the fill.
        if (seen(x, y)) continue;
        visited[size_t(y) * size_t(w) + size_t(x)] = true;
        std::memset(buf.scanLine(y) + 4 * x, 0, 4);
        const std::pair<int, int> next[] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        for (const auto& [nx, ny] : next)
            if (nx >= 0 && nx < w && ny >= 0 && ny < h && !seen(nx, ny) && keyAt(buf, nx, ny) == key)
                stack.emplace_back(nx, ny);
    }
    QImage out = buf.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return out.isNull() ? image : out;
}
