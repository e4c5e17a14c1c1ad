/*
 * Works out pin sizes from the natural size and the screen, keeping no state. Zooming goes by
 * percentage and returns a rung, while first sizes, user resizes and the final bound return sizes
 * in points. Each function has its own fallback limits for a missing screen.
 */
#include "export/PinGeometry.h"

#include <algorithm>
#include <cmath>

namespace PinGeometry {

namespace {

// X11 keeps window sizes in 16 bits; stay well inside.
constexpr double windowSystemLimit = 16384;

QSizeF screenOr(std::optional<QSizeF> screen) {
    return screen.value_or(QSizeF(noScreenWidth, noScreenHeight));
}

} // namespace

QSizeF initialSize(QSizeF natural, std::optional<QSizeF> screen) {
    const double limitW = screen ? 0.75 * screen->width() : 960;
    const double limitH = screen ? 0.75 * screen->height() : 576;
    // Both comparisons are strict: on a 1920 x 1080 screen the limits are 1440 x 810, so an image
    // of 1440 x 500 already starts at 720 x 250.
    const double scale = natural.width() < limitW && natural.height() < limitH ? 1.0 : 0.5;
    return {std::max(scale * natural.width(), minSide), std::max(scale * natural.height(), minSide)};
}

int roundZoom(double z) {
    // 93 goes to 100 in steps of 25, and 88 goes to 90 in steps of 5.
    const double step = z > 90 ? 25 : 5;
    return int(std::round(z / step) * step);
}

std::optional<int> zoomStep(int zoom, QSizeF natural, bool in, std::optional<QSizeF> screen) {
    const double shownW = zoom * natural.width() / 100;
    const double shownH = zoom * natural.height() / 100;
    if (!in && shownW <= 100) return std::nullopt;
    if (in) {
        const double maxW = screen ? 2 * screen->width() : 3840;
        const double maxH = 2 * screenOr(screen).height();
        if (shownW >= maxW || shownH >= maxH) return std::nullopt;
    }
    // The factors are about the cube root of 2 and its inverse, so three steps double: 100, 125,
    // 150, 200. One step out from 100 gives 79.4, rounded to 80.
    return roundZoom(zoom * (in ? 1.25993 : 0.7936948878112277));
}

QSizeF snapResize(QSizeF proposed, QSizeF natural, std::optional<QSizeF> screen) {
    // The ratio below divides by the width.
    if (natural.width() == 0) return proposed;
    double w = proposed.width(), h = proposed.height();
    const double r = w / natural.width();
    struct Snap {
        double low, high, to;
    };
    // The ranges do not overlap, so at most one snap applies. Only the width is tested, but both
    // sides snap: at a natural width of 400, a proposed 390 (0.975) becomes 400.
    static constexpr Snap snaps[] = {{0.44, 0.55, 0.5}, {0.95, 1.05, 1.0}, {1.92, 2.08, 2.0}};
    for (const Snap& s : snaps) {
        if (r > s.low && r < s.high) {
            w = s.to * natural.width();
            h = s.to * natural.height();
        }
    }
    double sw = 0;
    if (screen) {
        sw = screen->width();
        w = std::min(w, 2 * sw);
        if (w < minSide) w = minSide;
    } else {
        sw = noScreenWidth;
        w = w >= 3840 ? 3840 : std::max(w, minSide);
    }
    // The height limit is the width limit carried over by the natural proportions.
    h = std::max(std::min(h, 2 * sw * natural.height() / natural.width()), minSide);
    return {w, h};
}

double zoomPercent(QSizeF frame, QSizeF natural) {
    return std::max(frame.width() * 100 / natural.width(), frame.height() * 100 / natural.height());
}

QSizeF bounded(QSizeF size, std::optional<QSizeF> screen) {
    const QSizeF s = screenOr(screen);
    const double maxW = std::min(2 * std::max(s.width(), minSide), windowSystemLimit);
    const double maxH = std::min(2 * std::max(s.height(), minSide), windowSystemLimit);
    // One factor serves both sides: 8000 x 1000 on a 1920 x 1080 screen gives 0.48, hence 3840 x
    // 480.
    const double f = std::min({1.0, maxW / size.width(), maxH / size.height()});
    if (f >= 1) return size;
    return {std::max(size.width() * f, minSide), std::max(size.height() * f, minSide)};
}

} // namespace PinGeometry
