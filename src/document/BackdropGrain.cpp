// The two tiled grain textures of the backdrop, made once per run from the record's seed: the overlay
// grain over the background and the grainy mask that dithers the shadows.
#include "document/Backdrop.h"

#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numeric>

namespace {

constexpr int kTile = 256;

// Gradient noise over an integer lattice, shuffled by the seed.
class Perlin {
public:
    explicit Perlin(qint32 seed) {
        std::array<int, 256> p;
        std::iota(p.begin(), p.end(), 0);
        QRandomGenerator rng{quint32(seed)};
        for (int i = 255; i > 0; --i) std::swap(p[size_t(i)], p[size_t(rng.bounded(i + 1))]);
        for (int i = 0; i < 512; ++i) perm_[size_t(i)] = p[size_t(i & 255)];
    }
    double at(double x, double y) const {
        const int xi = int(std::floor(x)) & 255, yi = int(std::floor(y)) & 255;
        const double xf = x - std::floor(x), yf = y - std::floor(y);
        const double u = fade(xf), v = fade(yf);
        const int aa = perm_[size_t(perm_[size_t(xi)] + yi)], ab = perm_[size_t(perm_[size_t(xi)] + yi + 1)];
        const int ba = perm_[size_t(perm_[size_t(xi + 1)] + yi)], bb = perm_[size_t(perm_[size_t(xi + 1)] + yi + 1)];
        const double x1 = lerp(grad(aa, xf, yf), grad(ba, xf - 1, yf), u);
        const double x2 = lerp(grad(ab, xf, yf - 1), grad(bb, xf - 1, yf - 1), u);
        return lerp(x1, x2, v);
    }
    // Octaves summed, each at lacunarity times the frequency and persistence times the amplitude.
    double fractal(double x, double y, double frequency, int octaves, double persistence, double lacunarity) const {
        double sum = 0, amplitude = 1, f = frequency;
        for (int o = 0; o < octaves; ++o) {
            sum += at(x * f + o * 31.7, y * f + o * 17.3) * amplitude;
            amplitude *= persistence;
            f *= lacunarity;
        }
        return sum;
    }

private:
    static double fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }
    static double lerp(double a, double b, double t) { return a + t * (b - a); }
    static double grad(int h, double x, double y) {
        switch (h & 3) {
        case 0: return x + y;
        case 1: return -x + y;
        case 2: return x - y;
        default: return -x - y;
        }
    }
    std::array<int, 512> perm_{};
};

// A seamless 256 × 256 map of the noise (the four shifted copies blended so that the edges meet), each
// value turned into a pixel by `pixel` from its place between the smallest and largest value.
QImage noiseTile(qint32 seed, double frequency, int octaves, double persistence, double lacunarity,
                 const std::function<QRgb(float)>& pixel) {
    const Perlin noise(seed);
    std::vector<float> values(size_t(kTile * kTile));
    float lo = 1e9f, hi = -1e9f;
    const double W = kTile;
    for (int y = 0; y < kTile; ++y)
        for (int x = 0; x < kTile; ++x) {
            const auto f = [&](double px, double py) {
                return noise.fractal(px, py, frequency, octaves, persistence, lacunarity);
            };
            const double v = (f(x, y) * (W - x) * (W - y) + f(x - W, y) * x * (W - y) + f(x, y - W) * (W - x) * y +
                              f(x - W, y - W) * x * y) /
                             (W * W);
            const float fv = float(v);
            values[size_t(y * kTile + x)] = fv;
            lo = std::min(lo, fv);
            hi = std::max(hi, fv);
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
    return noiseTile(seed, 1.4285714285714286, 2, 0.2, 0.175, [](float t) {
        const int g = int(t * 255);
        return qRgba(g, g, g, 255);
    });
}

QImage Backdrop::shadowGrainTile(qint32 seed) {
    // White at 200/255 to full coverage.
    return noiseTile(seed, 1.25, 1, 0.1, 1.0, [](float t) {
        const int l = int(t * 55 + 200);
        return qRgba(l, l, l, l);
    });
}
