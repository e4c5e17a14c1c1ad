#pragma once
// The stroke-geometry functions shared by the pen, the highlighter, the hand-drawn oval, the arrows and
// the magnifier. All are pure: the caller's list is never changed and a new list goes out (only
// simplify() marks samples in place, on the list it was handed). A list shorter than a function's minimum comes back as it
// went in. Degenerate input stays numerically degenerate where that is harmless and is absorbed where a
// later step would divide by it (see rescalePoints and computeControlPoints).
//
// The sampling step is a parameter: callers pass 2 × the display scale (kept in the editor's Framer, which
// this room cannot reach).
#include "core/Rect.h"
#include "document/Point.h"

#include <QPainterPath>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <utility>
#include <vector>

using Points = std::vector<Point>;

class FreehandHelper {
public:
    // Per-sample measures.
    static Points computeLengths(Points pts);
    static Points computeSpeeds(Points pts);
    // Maps positions from a box at `origin` of size oldW × oldH to newW × newH. An axis of zero old extent
    // (a level or upright stroke, a click-dot) is translated by half the change instead of scaled, so the
    // stroke stays centred and finite.
    static Points rescalePoints(Points pts, double originX, double originY, double oldW, double oldH,
                                double newW, double newH);

    // Sampling and smoothing.
    static Points decimate(const Points& pts, double minDistance);
    static Points buildPoints(Points pts, double tolerance);
    static void simplify(Points& pts, int first, int last, double tolerance);
    // Handles whose computation divides by zero (coincident neighbours) are left unset.
    static Points computeControlPoints(Points pts);
    static Points sampleSegment(const Point& p, const Point& q, double step);
    static Points sampleCurve(Points pts, double step);
    static Points straightenStart(Points pts, double scale);
    static Points smoothPositions(Points pts, double factor, double resolution);
    static Points smoothWeights(Points pts, double factor);
    static Points movingAverage(Points pts, int window);

    // Widths and outline.
    static Points spreadWeights(Points pts, double low, double high, double blend);
    static Points applyWidths(Points pts, double baseWidth, double variability);
    static double widthProfile(int type, double x);
    static Points capPoints(const Point& p, bool start, int capStyle);
    static Points outlinePath(const Points& pts, int capStyle, double spacing);
    // An open path of cubic segments; the rect's origin is subtracted from every coordinate.
    static QPainterPath chainPath(const Points& pts, const std::optional<Rect>& relativeTo = std::nullopt);

    // Shape recognition: the corrected samples and a score (above 1: recognised).
    static std::pair<Points, double> ovalFit(const Points& pts, double blend);
    static std::pair<Points, double> shapeFit(const Points& pts, double blend);
    // "length", "maxSpeed", "avgSpeed", "medSpeed" (doubles) and "points" (integer), for telemetry.
    static QVariantMap strokeStats(const Points& pts, double scale);

private:
    // decimate() of count samples from `from`, appended to `out` (the outline thins its sides in place).
    static void appendDecimated(Points& out, const Point* from, size_t count, double minDistance);
};

// Two nodes of a straight cubic segment, control points at a third and two thirds of the way.
Points straightCurvePoints(double x1, double y1, double x2, double y2);
