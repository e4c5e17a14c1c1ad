#pragma once
// sRGB to OKLCH (CSS Color 4 definitions, double precision), for the OKLCH colour notation.
#include <array>

class OKLCH {
public:
    using Triple = std::array<double, 3>;
    static double srgbToLinear(double c);
    static Triple multiply(const std::array<double, 9>& m, const Triple& v);
    // XYZ → OKLab.
    static Triple linearToLMS(const Triple& xyz);
    static Triple oklabToOklch(const Triple& lab);
    // Three 8-bit values → (L, C, h°).
    static Triple fromSRGB(int r, int g, int b);
};
