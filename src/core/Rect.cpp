/*
 * Cuts a rectangle to its overlap with another and converts rectangles to and from a JSON object
 * with four numeric keys.
 */
#include "core/Rect.h"

#include <algorithm>

void Rect::intersect(const Rect& other) {
    const double nx = std::max(minX(), other.minX());
    const double ny = std::max(minY(), other.minY());
    const double w = std::min(maxX(), other.maxX()) - nx;
    const double h = std::min(maxY(), other.maxY()) - ny;
    // Stored only now, because minX and maxX above read these fields. Spans 0 to 10 and 20 to 30
    // give x1 20 and width -10, raised to 0.
    x1 = nx;
    y1 = ny;
    width = std::max(0.0, w);
    height = std::max(0.0, h);
}

QJsonObject Rect::toJson() const {
    return QJsonObject{{"x1", x1}, {"y1", y1}, {"width", width}, {"height", height}};
}

std::optional<Rect> Rect::fromJson(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    for (const char* key : {"x1", "y1", "width", "height"})
        if (!o.value(key).isDouble()) return std::nullopt;
    return Rect(o.value("x1").toDouble(), o.value("y1").toDouble(), o.value("width").toDouble(),
                o.value("height").toDouble());
}
