/*
 * Computes two independent contrast measures from 8-bit channels. The ratio linearises channels
 * through a table, weights them into a luminance and compares the lighter with the darker, so
 * order does not matter. The other takes separate screen luminances for text and background, and
 * swapping them changes sign and size.
 */
#include "analysis/Contrast.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The linear value of each 8-bit channel value, worked out once: scans call this for every pixel.
const std::array<double, 256>& linearTable() {
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t{};
        for (int v = 0; v < 256; ++v) {
            const double c = v / 255.0;
            t[v] = c >= 0.04045 ? std::pow((c + 0.055) / 1.055, 2.4) : c / 12.92;
        }
        return t;
    }();
    return table;
}

double linear(int v) {
    // The clamp keeps an out-of-range channel from indexing outside the table.
    return linearTable()[std::clamp(v, 0, 255)];
}

double roundTo(double v, double scale) {
    return std::round(v * scale) / scale; // std::round is half away from zero
}

double softClamp(double y) {
    // Lifts near-black values smoothly: 0 becomes about 0.0045, while values above 0.022 pass
    // unchanged.
    return y > 0.022 ? y : y + std::pow(0.022 - y, 1.414);
}

} // namespace

double Contrast::relativeLuminance(int r, int g, int b) {
    const double y = 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
    return std::max(std::min(y, 1.0), 0.0);
}

double Contrast::ratio(double l1, double l2) {
    const double v = (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05);
    // Callers get the rounded value, so 4.46 compares as 4.5.
    return v >= 1.5 ? roundTo(v, 10) : roundTo(v, 100);
}

double Contrast::contrastRatio(const QColor& a, const QColor& b) {
    if (!a.isValid() || !b.isValid()) return 0;
    const QColor x = a.toRgb(), y = b.toRgb();
    const auto lum = [](const QColor& c) { return relativeLuminance(c.red(), c.green(), c.blue()); };
    return ratio(lum(x), lum(y));
}

double Contrast::screenLuminance(int r, int g, int b) {
    return 0.2126729 * std::pow(r / 255.0, 2.4) + 0.7151522 * std::pow(g / 255.0, 2.4) +
           0.072175 * std::pow(b / 255.0, 2.4);
}

double Contrast::apca(double textY, double backgroundY) {
    const double yt = softClamp(textY), yb = softClamp(backgroundY);
    if (std::abs(yb - yt) < 0.0005) return 0;
    double s;
    // Each polarity has its own exponents. Black on white gives about 106.0, white on black about
    // -107.9.
    if (yt < yb) {
        s = (std::pow(yb, 0.56) - std::pow(yt, 0.57)) * 1.14;
        // Weak contrast drops to 0 before the offset applies, so the smallest positive result is
        // about 7.3.
        s = s < 0.1 ? 0 : s - 0.027;
    } else {
        s = (std::pow(yb, 0.65) - std::pow(yt, 0.62)) * 1.14;
        s = s > -0.1 ? 0 : s + 0.027;
    }
    return std::round(s * 1000) / 10;
}
