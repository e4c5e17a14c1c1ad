#pragma once
// The sizes of a pin window, in points: its first size, the zoom ladder of the wheel and keys, the
// snapping and limits of a user resize, and the zoom readout. Pure arithmetic, so the worked ladders can
// be checked as tables. "natural" is the pinned image's size in points at 100 %; "screen" the size of
// the pin window's screen, none when the window has no screen.
#include <QSizeF>

#include <optional>

namespace PinGeometry {

// Neither side of a pin is ever smaller.
inline constexpr double minSide = 44;
// The screen assumed where a window has none.
inline constexpr double noScreenWidth = 1920;
inline constexpr double noScreenHeight = 1000;

// The first size: 100 %, or 50 % when the image is not well inside 0.75 of the screen each way; at least
// 44 points a side.
QSizeF initialSize(QSizeF natural, std::optional<QSizeF> screen);

// One zoom step from zoom percent in or out: the next rung of the ladder, or none when the step is
// refused (out at a displayed width of 100 points or less, in at twice the screen's width, or, so a
// tall image cannot grow a window of a hundred thousand points, at twice the screen's height).
std::optional<int> zoomStep(int zoom, QSizeF natural, bool in, std::optional<QSizeF> screen);
// A raw zoom rounded to the ladder: multiples of 25 above 90, of 5 below, halves away from zero.
int roundZoom(double z);

// A size the user drags the window to, snapped to 50, 100 and 200 % near them and kept within the
// limits (at most twice the screen's width, at least 44 points a side).
QSizeF snapResize(QSizeF proposed, QSizeF natural, std::optional<QSizeF> screen);

// The percentage a window size shows: the larger of its two ratios to the natural size.
double zoomPercent(QSizeF frame, QSizeF natural);

// Any frame a pin takes, shrunk (keeping its proportions) so neither side passes twice the screen's
// size that way nor the window system's limit: the fixed sizes of the context menu and the first size
// of a very long image stay within a window the system can allocate.
QSizeF bounded(QSizeF size, std::optional<QSizeF> screen);

} // namespace PinGeometry
