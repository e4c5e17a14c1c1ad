#pragma once
// The outlines of the filled arrow styles and the step counter's pins, written as short path texts in a
// 100-unit box and parsed once, with the builders that place them for a start, a direction and a size; the
// stroked chevron arrows; and the circumcentre through which arrows bend.
#include "render/ShapeLayer.h"

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QString>

#include <array>
#include <vector>

class ArrHelper {
public:
    // One command of a template: its letter ('M', 'L', 'C', anything else draws nothing) and its numbers.
    struct Command {
        QChar letter;
        std::vector<double> coords;
    };
    using Template = std::vector<Command>;

    // Template scale by size index; indexes outside the table are clamped to it.
    static constexpr std::array<double, 10> arrowSizeFactors = {0.33, 0.5, 0.7, 0.9, 1.1,
                                                                1.4,  2.0, 2.8, 4.2, 6.4};
    static double sizeFactor(int size);

    static Template parsePath(const QString& text);
    // The parsed arrow styles 0 to 3 and pin styles (counter style − 1); parsed on first use, once.
    static const std::vector<Template>& arrowTemplates();
    static const std::vector<Template>& pinTemplates();

    // A straight filled arrow from start to start + offset: the head keeps its shape at the tip, the shaft
    // stretches. dpr scales the template with the canvas.
    static QPainterPath arrowPath(int size, const Template& tmpl, QPointF start, QPointF offset, double headScale,
                                  double tailScale, double dpr);
    // Only the head part of a template, turned by angle, closed: the head of a bent arrow.
    static QPainterPath headPath(int size, const Template& tmpl, QPointF start, QPointF offset, double angle,
                                 double scale, double dpr);
    static QPainterPath pinPath(const Template& tmpl, QPointF center, QPointF direction, double radius);
    // The centre of the circle through three points; their centroid when they lie on one line.
    static QPointF circumcenter(QPointF a, QPointF b, QPointF c);
    // Sets the layer up as a stroked arrow: type 1 one open chevron at the end, 2 one at each end; bent
    // through middle when bend is not (nearly) 0.
    static void strokedArrow(ShapeLayer& layer, const QColor& color, int type, QPointF start, QPointF offset,
                             double width, QPointF middle, double bend, double dpr, double zoom);
};
