#include "document/Backdrop.h"

#include <QRandomGenerator>

#include <cmath>

Backdrop::Config::Config() : seed(QRandomGenerator::global()->bounded(qint64(32000000))) {}

QJsonObject Backdrop::Config::toJson() const {
    QJsonObject o{{"name", name},
                  {"mode", mode},
                  {"colors", colors},
                  {"stops", stops},
                  {"gradStart", gradStart},
                  {"gradEnd", gradEnd},
                  {"gradType", gradType},
                  {"noise", noise},
                  {"padding", padding},
                  {"inset", inset},
                  {"innerRadius", innerRadius},
                  {"outerRadius", outerRadius},
                  {"ratio", ratio},
                  {"minWidth", minWidth},
                  {"seed", seed},
                  {"shadowIntensity", shadowIntensity},
                  {"isOn", isOn},
                  {"filepath", filepath},
                  {"blur", blur}};
    if (meshType) o.insert("meshType", *meshType);
    return o;
}

namespace {

bool isIntegral(const QJsonValue& v) {
    if (!v.isDouble()) return false;
    const double d = v.toDouble();
    return std::isfinite(d) && d == std::floor(d);
}

// Sets the fields the object holds with the right kind; reports whether every required key was there.
bool apply(Backdrop::Config& c, const QJsonObject& o) {
    bool complete = true;
    const auto text = [&](const char* key, QString& field) {
        if (o.value(key).isString())
            field = o.value(key).toString();
        else
            complete = false;
    };
    const auto number = [&](const char* key, double& field) {
        if (o.value(key).isDouble())
            field = o.value(key).toDouble();
        else
            complete = false;
    };
    const auto integer = [&](const char* key, qint64& field) {
        if (isIntegral(o.value(key)))
            field = qint64(o.value(key).toDouble());
        else
            complete = false;
    };
    text("name", c.name);
    text("mode", c.mode);
    text("colors", c.colors);
    text("stops", c.stops);
    text("gradStart", c.gradStart);
    text("gradEnd", c.gradEnd);
    text("gradType", c.gradType);
    number("noise", c.noise);
    number("padding", c.padding);
    number("inset", c.inset);
    number("innerRadius", c.innerRadius);
    number("outerRadius", c.outerRadius);
    number("ratio", c.ratio);
    number("minWidth", c.minWidth);
    integer("seed", c.seed);
    number("shadowIntensity", c.shadowIntensity);
    integer("isOn", c.isOn);
    text("filepath", c.filepath);
    number("blur", c.blur);
    return complete;
}

} // namespace

std::optional<Backdrop::Config> Backdrop::Config::fromJson(const QJsonObject& o) {
    Config c;
    if (!apply(c, o)) return std::nullopt;
    if (o.contains("meshType")) {
        if (!o.value("meshType").isString()) return std::nullopt;
        c.meshType = o.value("meshType").toString();
    }
    return c;
}

void Backdrop::applyPreset(const QJsonObject& preset) {
    const bool wasOn = c.isOn == 1;
    apply(c, preset);
    if (preset.value("meshType").isString())
        c.meshType = preset.value("meshType").toString();
    else
        c.meshType.reset();
    if (!wasOn) {
        c.inset = -1;
        c.ratio = 0;
        c.minWidth = 0;
    }
}
