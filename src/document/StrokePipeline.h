#pragma once
// The order in which the pen and the highlighter apply the stroke geometry, with the constants they pass:
// the raw samples become a centre line while drawing and a filled outline once the stroke ends, and a
// rough ellipse or rectangle is recognised after the fact. Pure functions; the kinds own the state.
#include "document/FreehandHelper.h"

struct StrokeStyle {
    double resolution = 1; // screen points per image pixel (zoom / display scale)
    double dpr = 1;        // display scale
    double baseWidth = 4;  // the kind's line width for its size, before the display scale
    double smoothing = 0.5;
    double variability = 0.3;
    int capStyle = 0;
    // Correction by its first letter: "h" level start, "c" oval, "s" rectangle; a repeat pulls harder.
    // Anything else ("x") is off.
    QString correction;
};

struct StrokeOutline {
    Points rawPoints;         // the raw samples with speeds, weights and lengths filled
    Points segmentizedPoints; // the resampled centre line with widths
    Points shape;             // the closed outline as a Bézier chain
    QPainterPath path;        // `shape` relative to the drawing rectangle's origin, closed
};

class StrokePipeline {
public:
    // The end of drawing: a click-dot gets a second sample one unit along x, so it has a direction.
    // Returns the bounding box of the samples (the drawing rectangle).
    static Rect finishRaw(Points& raw);

    // The centre line drawn while the mouse moves.
    static Points centreLine(const Points& raw, const StrokeStyle& style);

    // The filled outline of the raw samples drawn in `rawRect`, mapped to the annotation's current `rect`.
    static StrokeOutline outline(const Points& raw, const Rect& rawRect, Rect rect, const StrokeStyle& style);

    // "c" for an ellipse, "s" for a rectangle, empty when neither scores above 1 (or both tie). The pen
    // asks once, 0.2 s after the stroke ends, and only while its correction text is empty.
    static QString detectShape(const Points& raw);
};
