#include "analysis/OKLCH.h"

#include <cmath>

namespace {
constexpr std::array<double, 9> kLinearSRGBToXYZ = {
    0.41239079926595934, 0.357584339383878,   0.1804807884018343,  0.21263900587151027, 0.715168678767756,
    0.07219231536073371, 0.01933081871559182, 0.11919477979462598, 0.9505321522496607};
constexpr std::array<double, 9> kXYZToLMS = {0.8190224379967030, 0.3619062600528904, -0.1288737815209879,
                                             0.0329836539323885, 0.9292868615863434, 0.0361446663506424,
                                             0.0481771893596242, 0.2642395317527308, 0.6335478284694309};
constexpr std::array<double, 9> kLMSToOKLab = {0.2104542683093140, 0.7936177747023054,  -0.0040720430116193,
                                               1.9779985324311684, -2.4285922420485799, 0.4505937096174110,
                                               0.0259040424655478, 0.7827717124575296,  -0.8086757549230774};
} // namespace

double OKLCH::srgbToLinear(double c) {
    const double a = std::fabs(c);
    if (a <= 0.04045) return c / 12.92;
    return std::copysign(std::pow((a + 0.055) / 1.055, 2.4), c);
}

OKLCH::Triple OKLCH::multiply(const std::array<double, 9>& m, const Triple& v) {
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

OKLCH::Triple OKLCH::linearToLMS(const Triple& xyz) {
    Triple lms = multiply(kXYZToLMS, xyz);
    for (double& v : lms)
        v = std::cbrt(v);
    return multiply(kLMSToOKLab, lms);
}

OKLCH::Triple OKLCH::oklabToOklch(const Triple& lab) {
    const double a = lab[1], b = lab[2];
    const double c = std::sqrt(a * a + b * b);
    double h = 0;
    if (!(std::fabs(a) < 0.0002 && std::fabs(b) < 0.0002))
        h = std::fmod(std::atan2(b, a) * 180 / M_PI + 360, 360);
    return {lab[0], c, h};
}

OKLCH::Triple OKLCH::fromSRGB(int r, int g, int b) {
    const Triple lin = {srgbToLinear(r / 255.0), srgbToLinear(g / 255.0), srgbToLinear(b / 255.0)};
    return oklabToOklch(linearToLMS(multiply(kLinearSRGBToXYZ, lin)));
}
