#pragma once
// The callout of a text box: the outline of the pointer tail that joins the box to the point it refers
// to, and the rule that turns a dragged tip into the pointer's side, position and length. Lengths are
// image pixels (origin bottom left, y up); dpr is the canvas device-pixel ratio.
#include "core/Rect.h"

#include <QPainterPath>
#include <QPointF>
#include <QString>

class OTHelper {
public:
    struct Pointer {
        QString side; // "t", "b", "l" or "r"
        double perc = 0.5;
        double dist = 0;
        friend bool operator==(const Pointer&, const Pointer&) = default;
    };

    // The tail only (it closes through a point 3 × dpr inside the box, which the caller draws itself):
    // side, tip position along it as a fraction of its length, tip distance from it, font size fs in
    // points. Empty for a box narrower than 15 pixels (or without height).
    static QPainterPath bubblePath(const QString& side, bool sharpTip, const Rect& box, double perc,
                                   double dist, double fs, double dpr);
    // The rounded tail from base start p0 over tip t to base end p1; direction -1 or 1, hw the tip's
    // half-width.
    static QPainterPath tailPath(bool sharpTip, QPointF p0, QPointF t, QPointF p1, int direction, double hw,
                                 double dpr);
    // A point dragged to p: the side it lies beyond and where; a point inside the box removes the pointer.
    static Pointer pointerFromDrag(const Rect& box, QPointF p);
};
