#pragma once
// sRGB ⇄ OKLab ⇄ OKLCH with the CSS Color 4 matrices, in double precision: the OKLCH colour notation
// and the lighter accent of the library's dark appearance.
#include <QColor>

#include <array>

class OKLCH {
public:
    using Triple = std::array<double, 3>;
    // Gamma-encoded sRGB ⇄ linear light, sign kept for values below 0.
    static double srgbToLinear(double c);
    static double linearToSRGB(double c);
    static Triple srgbToLinear(const Triple& rgb);
    static Triple linearToSRGB(const Triple& linear);
    static Triple multiply(const std::array<double, 9>& m, const Triple& v);
    // XYZ → OKLab (matrix, cube roots, matrix).
    static Triple linearToLMS(const Triple& xyz);
    // OKLab → XYZ (matrix, cubes, matrix).
    static Triple oklabToLinear(const Triple& lab);
    static Triple oklabToOklch(const Triple& lab);
    // A hue that is not a number means no hue (a = b = 0).
    static Triple oklchToOklab(const Triple& lch);
    // Three 8-bit values → (L, C, h°).
    static Triple fromSRGB(int r, int g, int b);
    // Unclamped gamma-encoded sRGB components of a colour given as 0-1 sRGB values.
    static Triple fromSRGB(const Triple& rgb);
    // (L, C, h°) → sRGB components clamped to 0-1 (a component that is not a number becomes 1).
    static Triple toSRGBValues(const Triple& lch);
    // The same as an opaque colour; clamping is the only gamut mapping.
    static QColor toSRGB(const Triple& lch);
    // The colour with lightness and chroma moved by the offsets, hue kept; its components are read as
    // sRGB as they stand. An invalid colour comes back unchanged.
    static QColor shifted(const QColor& color, double lightness, double chroma);
};
