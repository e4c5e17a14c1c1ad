/*
 * Converts colours between gamma-encoded sRGB and OKLCH. The forward path removes the gamma, goes
 * through XYZ and LMS to OKLab and ends in polar form; the way back runs the inverse steps in
 * reverse order. The functions share nothing but the constant matrices, so a result depends on the
 * arguments alone. Values outside 0-1 pass through the intermediate steps, and clipping waits
 * until toSRGBValues().
 */
#include "analysis/OKLCH.h"

#include <algorithm>
#include <cmath>

namespace {
// The matrices are stored row by row, the order multiply() reads. Each has its inverse here too,
// so changing one without the other breaks the round trip.
constexpr std::array<double, 9> kLinearSRGBToXYZ = {
    0.41239079926595934, 0.357584339383878,   0.1804807884018343,  0.21263900587151027, 0.715168678767756,
    0.07219231536073371, 0.01933081871559182, 0.11919477979462598, 0.9505321522496607};
constexpr std::array<double, 9> kXYZToLinearSRGB = {
    3.2409699419045226,  -1.537383177570094,  -0.4986107602930034,  -0.9692436362808796, 1.8759675015077202,
    0.04155505740717559, 0.05563007969699366, -0.20397695888897652, 1.0569715142428786};
constexpr std::array<double, 9> kXYZToLMS = {0.8190224379967030, 0.3619062600528904, -0.1288737815209879,
                                             0.0329836539323885, 0.9292868615863434, 0.0361446663506424,
                                             0.0481771893596242, 0.2642395317527308, 0.6335478284694309};
constexpr std::array<double, 9> kLMSToOKLab = {0.2104542683093140, 0.7936177747023054,  -0.0040720430116193,
                                               1.9779985324311684, -2.4285922420485799, 0.4505937096174110,
                                               0.0259040424655478, 0.7827717124575296,  -0.8086757549230774};
constexpr std::array<double, 9> kOKLabToLMS = {1.0, 0.3963377773761749,  0.2158037573099136,
                                               1.0, -0.1055613458156586, -0.0638541728258133,
                                               1.0, -0.0894841775298119, -1.2914855480194092};
constexpr std::array<double, 9> kLMSToXYZ = {1.2268798758459243,  -0.5578149944602171, 0.2813910456659647,
                                             -0.0405757452148008, 1.1122868032803170,  -0.0717110580655164,
                                             -0.0763729366746601, -0.4214933324022432, 1.5869240198367816};
} // namespace

double OKLCH::srgbToLinear(double c) {
    // The curve is applied to the magnitude and the sign put back, because pow() of a negative
    // base with a fractional exponent is not a number.
    const double a = std::fabs(c);
    if (a <= 0.04045) return c / 12.92;
    return std::copysign(std::pow((a + 0.055) / 1.055, 2.4), c);
}

double OKLCH::linearToSRGB(double c) {
    const double a = std::fabs(c);
    if (a > 0.0031308) return std::copysign(1.055 * std::pow(a, 1 / 2.4) - 0.055, c);
    return 12.92 * c;
}

OKLCH::Triple OKLCH::srgbToLinear(const Triple& rgb) {
    return {srgbToLinear(rgb[0]), srgbToLinear(rgb[1]), srgbToLinear(rgb[2])};
}

OKLCH::Triple OKLCH::linearToSRGB(const Triple& linear) {
    return {linearToSRGB(linear[0]), linearToSRGB(linear[1]), linearToSRGB(linear[2])};
}

OKLCH::Triple OKLCH::multiply(const std::array<double, 9>& m, const Triple& v) {
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

OKLCH::Triple OKLCH::linearToLMS(const Triple& xyz) {
    Triple lms = multiply(kXYZToLMS, xyz);
    // cbrt() accepts negative values, which colours outside the sRGB gamut can produce here, and
    // keeps their sign.
    for (double& v : lms)
        v = std::cbrt(v);
    return multiply(kLMSToOKLab, lms);
}

OKLCH::Triple OKLCH::oklabToLinear(const Triple& lab) {
    Triple lms = multiply(kOKLabToLMS, lab);
    for (double& v : lms)
        v = v * v * v;
    return multiply(kLMSToXYZ, lms);
}

OKLCH::Triple OKLCH::oklabToOklch(const Triple& lab) {
    const double a = lab[1], b = lab[2];
    const double c = std::sqrt(a * a + b * b);
    double h = 0;
    // Near grey, a and b are little more than rounding noise and their angle means nothing, so the
    // hue stays 0. Otherwise atan2() gives -180 to 180, and adding 360 before fmod() brings it to
    // 0-360: -90 becomes 270.
    if (!(std::fabs(a) < 0.0002 && std::fabs(b) < 0.0002))
        h = std::fmod(std::atan2(b, a) * 180 / M_PI + 360, 360);
    return {lab[0], c, h};
}

OKLCH::Triple OKLCH::oklchToOklab(const Triple& lch) {
    // Without this test the cosine and sine of such a hue would make a and b not a number too, and
    // with them all three sRGB components.
    if (std::isnan(lch[2])) return {lch[0], 0, 0};
    const double h = lch[2] * M_PI / 180;
    return {lch[0], lch[1] * std::cos(h), lch[1] * std::sin(h)};
}

OKLCH::Triple OKLCH::fromSRGB(const Triple& rgb) {
    return oklabToOklch(linearToLMS(multiply(kLinearSRGBToXYZ, srgbToLinear(rgb))));
}

OKLCH::Triple OKLCH::fromSRGB(int r, int g, int b) {
    return fromSRGB(Triple{r / 255.0, g / 255.0, b / 255.0});
}

OKLCH::Triple OKLCH::toSRGBValues(const Triple& lch) {
    Triple rgb = linearToSRGB(multiply(kXYZToLinearSRGB, oklabToLinear(oklchToOklab(lch))));
    // The test has to come before the clamp: comparisons with a value that is not a number are
    // false, so min and max would hand it through.
    for (double& v : rgb)
        v = std::isnan(v) ? 1.0 : std::max(std::min(v, 1.0), 0.0);
    return rgb;
}

QColor OKLCH::toSRGB(const Triple& lch) {
    const Triple rgb = toSRGBValues(lch);
    return QColor::fromRgbF(float(rgb[0]), float(rgb[1]), float(rgb[2]), 1.0f);
}

QColor OKLCH::shifted(const QColor& color, double lightness, double chroma) {
    if (!color.isValid()) return color;
    const QColor c =
        color.spec() == QColor::Rgb || color.spec() == QColor::ExtendedRgb ? color : color.toRgb();
    // Alpha is not carried along: toSRGB() makes the result opaque whatever the input had.
    Triple lch = fromSRGB(Triple{c.redF(), c.greenF(), c.blueF()});
    lch[0] += lightness;
    lch[1] += chroma;
    return toSRGB(lch);
}
