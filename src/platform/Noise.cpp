#include "platform/Noise.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <random>

namespace {

double fade(double t) {
    return t * t * t * (t * (t * 6 - 15) + 10);
}

// Eight gradient directions of equal length, picked by hash.
double grad(int hash, double x, double y) {
    switch (hash & 7) {
    case 0:
        return x + y;
    case 1:
        return x - y;
    case 2:
        return -x + y;
    case 3:
        return -x - y;
    case 4:
        return M_SQRT2 * x;
    case 5:
        return -M_SQRT2 * x;
    case 6:
        return M_SQRT2 * y;
    default:
        return -M_SQRT2 * y;
    }
}

int wrap(int i, int period) {
    const int m = i % period;
    return m < 0 ? m + period : m;
}

} // namespace

void Noise::permutation(qint32 seed, quint8 (&perm)[512]) {
    std::array<int, 256> p;
    std::iota(p.begin(), p.end(), 0);
    std::mt19937 rng{quint32(seed)};
    for (int i = 255; i > 0; --i) {
        const int j = int(rng() % quint32(i + 1));
        std::swap(p[i], p[j]);
    }
    for (int i = 0; i < 512; ++i)
        perm[i] = quint8(p[i & 255]);
}

double Noise::perlin(double x, double y, int period, const quint8 (&perm)[512]) {
    const double fx = std::floor(x), fy = std::floor(y);
    const int xi = int(fx), yi = int(fy);
    const double dx = x - fx, dy = y - fy;
    // The lattice repeats every period cells; hashing the wrapped corner keeps the edges continuous.
    const int x0 = wrap(xi, period) & 255, x1 = wrap(xi + 1, period) & 255;
    const int y0 = wrap(yi, period) & 255, y1 = wrap(yi + 1, period) & 255;
    const int h00 = perm[perm[x0] + y0], h10 = perm[perm[x1] + y0];
    const int h01 = perm[perm[x0] + y1], h11 = perm[perm[x1] + y1];
    const double u = fade(dx), v = fade(dy);
    const double a = grad(h00, dx, dy) + u * (grad(h10, dx - 1, dy) - grad(h00, dx, dy));
    const double b = grad(h01, dx, dy - 1) + u * (grad(h11, dx - 1, dy - 1) - grad(h01, dx, dy - 1));
    return (a + v * (b - a)) / M_SQRT2;
}

std::vector<float> Noise::map(const Params& params, int width, int height) {
    if (width <= 0 || height <= 0) return {};
    std::vector<float> out(size_t(width) * height, 0.0f);
    quint8 perm[512];
    double frequency = params.frequency, amplitude = 1;
    for (int octave = 0; octave < std::max(1, params.octaves); ++octave) {
        // Each octave gets its own lattice so that octaves at similar frequencies do not line up.
        permutation(qint32(quint32(params.seed) + quint32(octave) * 7919u), perm);
        // At least two cells: a lattice of one cell has the same gradient at every corner, and its
        // noise degenerates into stripes.
        const int cellsX = std::clamp(int(std::lround(frequency * width)), 2, 1 << 16);
        const int cellsY = std::clamp(int(std::lround(frequency * height)), 2, 1 << 16);
        const int period = std::max(cellsX, cellsY);
        // Scaled per axis so that each axis spans whole cells of one square lattice period.
        const double sx = double(period) / width, sy = double(period) / height;
        // Samples sit at the middle of their grid cell: at lattice points the noise is always 0.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                out[size_t(y) * width + x] +=
                    float(amplitude * perlin((x + 0.5) * sx, (y + 0.5) * sy, period, perm));
        frequency *= params.lacunarity;
        amplitude *= params.persistence;
    }
    return out;
}
