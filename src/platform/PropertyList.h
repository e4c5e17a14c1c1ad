#pragma once
// Property-list bytes, as the capture and saved-image attributes carry them: XML to write; XML or binary
// ("bplist00") to read. Arrays become QVariantList, dictionaries QVariantMap, numbers qint64 or double.
#include <QByteArray>
#include <QVariant>

#include <optional>

class PropertyList {
public:
    static QByteArray toXml(const QVariant& value);
    static std::optional<QVariant> parse(const QByteArray& bytes);
};
