#pragma once
// Rectangle in image or canvas coordinates: origin at the bottom left, y up. Width and height may be
// negative; nothing normalises a rect behind the caller's back.
#include <QJsonObject>
#include <QRectF>

#include <algorithm>
#include <optional>

struct Rect {
    double x1 = 0;
    double y1 = 0;
    double width = 0;
    double height = 0;

    Rect() = default;
    Rect(double x, double y, double w, double h) : x1(x), y1(y), width(w), height(h) {}

    double minX() const { return std::min(x1, x1 + width); }
    double maxX() const { return std::max(x1, x1 + width); }
    double minY() const { return std::min(y1, y1 + height); }
    double maxY() const { return std::max(y1, y1 + height); }
    // The same area with non-negative sizes.
    Rect normalized() const { return Rect(minX(), minY(), maxX() - minX(), maxY() - minY()); }

    // Replaces this rect by its overlap with the other; sizes end non-negative (0 when apart).
    void intersect(const Rect& other);

    QJsonObject toJson() const;
    // Fails when a key is missing or is not a number.
    static std::optional<Rect> fromJson(const QJsonValue& value);

    bool operator==(const Rect& o) const = default;
};
