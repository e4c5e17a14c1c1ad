/*
 * Runs a pen stroke through the FreehandHelper steps in a fixed order. finishRaw() comes first,
 * since it guarantees a non-empty stroke two samples and yields the box that outline() takes as
 * rawRect. centreLine() is the short route for drawing; outline() starts again from the raw
 * samples and adds fitting, rescaling, resampling and widths.
 */
#include "document/StrokePipeline.h"

#include <algorithm>
#include <cmath>

// No samples give a default Rect; a click at (5, 5) gives a box of width 1 and height 0.
Rect StrokePipeline::finishRaw(Points& raw) {
    if (raw.empty()) return {};
    if (raw.size() == 1) {
        Point next = raw.front();
        next.x += 1;
        raw.push_back(next);
    }
    double minX = raw[0].x, maxX = raw[0].x, minY = raw[0].y, maxY = raw[0].y;
    for (const Point& p : raw) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

Points StrokePipeline::centreLine(const Points& raw, const StrokeStyle& style) {
    Points pts = raw;
    if (style.correction.startsWith('h'))
        pts = FreehandHelper::straightenStart(std::move(pts), style.resolution);
    pts = FreehandHelper::computeSpeeds(std::move(pts));
    pts = FreehandHelper::smoothPositions(std::move(pts), 0.4, style.resolution);
    // Dividing by the resolution keeps the spacing constant on screen: 10 screen points are 5
    // image pixels at resolution 2.
    pts = FreehandHelper::decimate(pts, 10 / style.resolution);
    return FreehandHelper::computeControlPoints(std::move(pts));
}

StrokeOutline StrokePipeline::outline(const Points& raw, const Rect& rawRect, Rect rect,
                                      const StrokeStyle& style) {
    using F = FreehandHelper;
    // A flat rect would squash the stroke to nothing on that axis when rescaled; rect is a copy,
    // so the caller's stays flat.
    if (rect.width == 0) rect.width = 1;
    if (rect.height == 0) rect.height = 1;
    StrokeOutline out;
    out.rawPoints = F::computeSpeeds(raw);
    Points pts = out.rawPoints;
    const QString& c = style.correction;
    if (c.startsWith('h')) pts = F::straightenStart(std::move(pts), style.resolution);
    // Each repeat halves the distance to a full pull: "c" gives 0.5, "cc" 0.75, "ccc" 0.875.
    const double pull = 1 - std::pow(2.0, -double(c.size()));
    if (c.startsWith('c')) pts = F::ovalFit(pts, pull).first;
    if (c.startsWith('s')) pts = F::shapeFit(pts, pull).first;
    // Rescaling precedes smoothing and thinning, so those act at the annotation's current size.
    pts = F::rescalePoints(std::move(pts), rawRect.x1, rawRect.y1, rawRect.width, rawRect.height, rect.width,
                           rect.height);
    // Three passes of falling strength: 0.5, 0.4 and 0.3 for a smoothing of 0.5.
    for (double k : {1.0, 0.8, 0.6})
        pts = F::smoothPositions(std::move(pts), k * style.smoothing, style.resolution);
    pts = F::decimate(pts, 10 / style.resolution);
    pts = F::computeControlPoints(std::move(pts));
    pts = F::smoothWeights(F::smoothWeights(std::move(pts), 0.65), 0.65);
    pts = F::sampleCurve(std::move(pts), 2 * style.dpr);
    pts = F::smoothWeights(F::smoothWeights(std::move(pts), 0.65), 0.65);
    pts = F::spreadWeights(std::move(pts), 0, 1, 0.3);
    pts = F::smoothPositions(std::move(pts), 0.6 * style.smoothing, style.resolution);
    pts = F::smoothPositions(std::move(pts), 0.2 * style.smoothing, style.resolution);
    const double width = style.dpr * style.baseWidth;
    out.segmentizedPoints = F::applyWidths(std::move(pts), width, style.variability);
    out.shape = F::outlinePath(out.segmentizedPoints, style.capStyle, width);
    out.path = F::chainPath(out.shape, rawRect);
    out.path.closeSubpath();
    return out;
}

QString StrokePipeline::detectShape(const Points& raw) {
    const double o = FreehandHelper::ovalFit(raw, 0.5).second;
    const double s = FreehandHelper::shapeFit(raw, 0.5).second;
    // A shape must score above 1 and beat the other: 1.4 against 1.2 gives "c".
    if (o > 1 && s < o) return "c";
    if (s > 1 && o < s) return "s";
    return {};
}
