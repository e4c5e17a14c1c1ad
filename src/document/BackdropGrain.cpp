// The two tiled grain textures of the backdrop, made once per run from the record's seed: the overlay
// grain over the background and the grainy mask that dithers the shadows.
#include "document/Backdrop.h"

#include "platform/Noise.h"

#include <algorithm>
#include <functional>

namespace {

constexpr int kTile = 256;

// A tiling 256 × 256 noise map, each value turned into a pixel by `pixel` from its place between the
// smallest and the largest value (rows are y).
QImage noiseTile(const Noise::Params& params, const std::function<QRgb(float)>& pixel) {
    const std::vector<float> values = Noise::map(params, kTile, kTile);
    float lo = 1e9f, hi = -1e9f;
    for (float v : values) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    if (!(hi > lo)) hi = lo + 1;
    QImage tile(kTile, kTile, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < kTile; ++y) {
        auto* row = reinterpret_cast<QRgb*>(tile.scanLine(y));
        for (int x = 0; x < kTile; ++x) row[x] = pixel((values[size_t(y * kTile + x)] - lo) / (hi - lo));
    }
    return tile;
}

} // namespace

QImage Backdrop::grainTile(qint32 seed) {
    return noiseTile({1.4285714285714286, 2, 0.2, 0.175, seed}, [](float t) {
        const int g = int(t * 255);
        return qRgba(g, g, g, 255);
    });
}

QImage Backdrop::shadowGrainTile(qint32 seed) {
    // White at 200/255 to full coverage.
    return noiseTile({1.25, 1, 0.1, 1.0, seed}, [](float t) {
        const int l = int(t * 55 + 200);
        return qRgba(l, l, l, l);
    });
}
