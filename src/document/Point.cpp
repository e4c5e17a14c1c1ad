/*
 * Turns a stroke sample into a JSON object and back, with each control point as an array of two
 * numbers. Reading fills a local sample and returns it after the last check, so a bad record gives
 * nothing rather than a half-filled sample.
 */
#include "document/Point.h"

#include <QJsonArray>

namespace {

QJsonArray pair(QPointF p) {
    return QJsonArray{p.x(), p.y()};
}

std::optional<QPointF> readPair(const QJsonValue& v) {
    if (!v.isArray()) return std::nullopt;
    const QJsonArray a = v.toArray();
    if (a.size() != 2 || !a[0].isDouble() || !a[1].isDouble()) return std::nullopt;
    return QPointF(a[0].toDouble(), a[1].toDouble());
}

} // namespace

QJsonObject Point::toJson() const {
    return QJsonObject{{"x", x},         {"y", y},      {"weight", weight}, {"speed", speed},
                       {"width", width}, {"len", len},  {"cumLen", cumLen}, {"keep", keep},
                       {"a", pair(a)},   {"b", pair(b)}};
}

std::optional<Point> Point::fromJson(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    Point p;
    const std::pair<const char*, double*> numbers[] = {
        {"x", &p.x},         {"y", &p.y},     {"weight", &p.weight}, {"speed", &p.speed},
        {"width", &p.width}, {"len", &p.len}, {"cumLen", &p.cumLen}};
    // One loop gives the seven numbers the same type test.
    for (const auto& [key, field] : numbers) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isDouble()) return std::nullopt;
        *field = v.toDouble();
    }
    if (!o.value("keep").isBool()) return std::nullopt;
    p.keep = o.value("keep").toBool();
    const auto a = readPair(o.value("a"));
    const auto b = readPair(o.value("b"));
    if (!a || !b) return std::nullopt;
    p.a = *a;
    p.b = *b;
    return p;
}
