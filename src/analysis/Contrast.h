#pragma once
// The two contrast measures the program shows: the WCAG 2.0 ratio (1 to 21) between two colours and the
// APCA lightness contrast Lc (0.0.98G-4g) between a text and a background screen luminance. Pure
// functions, any thread.
#include <QColor>

class Contrast {
public:
    // Relative luminance of 8-bit sRGB values, 0 to 1.
    static double relativeLuminance(int r, int g, int b);
    // (lighter + 0.05) / (darker + 0.05) of two luminances, rounded as the ratio is shown: two decimals
    // below 1.5, one from there up.
    static double ratio(double l1, double l2);
    // The rounded ratio of two colours (their sRGB components, order free); 0 for an invalid colour.
    static double contrastRatio(const QColor& a, const QColor& b);
    // APCA screen luminance of 8-bit values: the plain 2.4 power, no linear segment.
    static double screenLuminance(int r, int g, int b);
    // Lc with one decimal: positive for dark text on a light background, negative the other way round.
    static double apca(double textY, double backgroundY);
};
