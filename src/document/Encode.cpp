/*
 * Turns a JSON object or array into compact text, after walking the whole tree for numbers JSON
 * cannot hold. One such number at any depth gives a null QString and a telemetry report instead of
 * partial text.
 */
#include "document/Encode.h"

#include "core/Telemetry.h"

#include <QJsonDocument>

#include <cmath>

namespace {

// JSON has no NaN or infinity; the writer would silently turn them into something else.
bool representable(const QJsonValue& v) {
    if (v.isDouble()) return std::isfinite(v.toDouble());
    if (v.isArray()) {
        for (const QJsonValue& e : v.toArray())
            if (!representable(e)) return false;
    }
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            if (!representable(it.value())) return false;
    }
    return true;
}

// root is the same record as doc, passed a second time because the check recurses over QJsonValue.
QString write(const QJsonDocument& doc, const QJsonValue& root) {
    if (!representable(root)) {
        Telemetry::shared().oops("encode(_:)", "Can't encode into JSON");
        return QString();
    }
    return QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
}

} // namespace

QString encode(const QJsonObject& record) {
    return write(QJsonDocument(record), record);
}

QString encode(const QJsonArray& record) {
    return write(QJsonDocument(record), record);
}
