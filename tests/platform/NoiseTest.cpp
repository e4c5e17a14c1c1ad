#include "platform/Noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// The largest step between neighbours along a row, and the step from the last column back to the first.
std::pair<double, double> rowSteps(const std::vector<float>& v, int w, int h) {
    double inside = 0, wrap = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 1; x < w; ++x)
            inside = std::max(inside, double(std::abs(v[size_t(y * w + x)] - v[size_t(y * w + x - 1)])));
        wrap = std::max(wrap, double(std::abs(v[size_t(y * w)] - v[size_t(y * w + w - 1)])));
    }
    return {inside, wrap};
}

} // namespace

TEST(Noise, MapsTileWithoutASeamAndFollowTheSeed) {
    struct Case {
        double frequency;
        int octaves;
        double persistence, lacunarity;
        int size;
    };
    // The mesh fields and the grain of the backdrop.
    const Case cases[] = {{1.0 / 40, 1, 0.01, 1, 80},
                          {1.3 / 80, 1, 0.01, 1, 80},
                          {1.25, 1, 0.1, 1, 64},
                          {1.4285714285714286, 2, 0.2, 0.175, 64}};
    for (const Case& c : cases) {
        Noise::Params p{c.frequency, c.octaves, c.persistence, c.lacunarity, 1234};
        const std::vector<float> v = Noise::map(p, c.size, c.size);
        ASSERT_EQ(v.size(), size_t(c.size * c.size));
        const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
        EXPECT_GT(*hi - *lo, 0.2f) << c.frequency;
        EXPECT_LE(*hi, 1.5f);
        EXPECT_GE(*lo, -1.5f);
        // Across the seam the map changes no more than between any two neighbours.
        const auto [inside, wrap] = rowSteps(v, c.size, c.size);
        EXPECT_LE(wrap, inside * 1.01 + 1e-6) << c.frequency;
        std::vector<float> columns(v.size());
        for (int y = 0; y < c.size; ++y)
            for (int x = 0; x < c.size; ++x)
                columns[size_t(x * c.size + y)] = v[size_t(y * c.size + x)];
        const auto [insideV, wrapV] = rowSteps(columns, c.size, c.size);
        EXPECT_LE(wrapV, insideV * 1.01 + 1e-6) << c.frequency;

        EXPECT_EQ(Noise::map(p, c.size, c.size), v);
        p.seed = 1235;
        EXPECT_NE(Noise::map(p, c.size, c.size), v);
    }
}
