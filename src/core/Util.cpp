/*
 * Prepares loosely typed values for JSON under two opposite policies, and redraws images at other
 * sizes. jsonSafe replaces what JSON cannot hold and so has an answer for every input, while
 * encodeAny passes its container through writable and refuses it when a part does not fit. Both
 * paths go through nested lists and maps with VariantTree::map and a callback for the leaves.
 * Nothing is kept between calls.
 */
#include "core/Util.h"

#include "core/Telemetry.h"
#include "core/Trace.h"
#include "platform/VariantTree.h"

#include <QColorSpace>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QPainter>

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

bool isIntegral(int id) {
    switch (id) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isList(int id) {
    return id == QMetaType::QVariantList || id == QMetaType::QStringList;
}
bool isMap(int id) {
    return id == QMetaType::QVariantMap || id == QMetaType::QVariantHash;
}
bool isJson(int id) {
    return id == QMetaType::QJsonValue || id == QMetaType::QJsonArray || id == QMetaType::QJsonObject;
}

QVariant null() {
    return QVariant::fromValue(nullptr);
}

// What the JSON writer takes, with floats written by their shortest decimal form (0.1f as 0.1).
std::optional<QVariant> writable(const QVariant& v) {
    const int id = v.metaType().id();
    if (id == QMetaType::Double) {
        if (!std::isfinite(v.toDouble())) return std::nullopt;
        return v;
    }
    if (id == QMetaType::Float) {
        const float f = v.toFloat();
        if (!std::isfinite(f)) return std::nullopt;
        // Widening 0.1f directly would give 0.10000000149011612; going through the text "0.1"
        // gives the double 0.1. to_chars writes no terminating zero, so the length has to come
        // from the end pointer.
        char text[32];
        const auto end = std::to_chars(text, text + sizeof text, f).ptr; // shortest form of the float itself
        return QVariant(QByteArray(text, int(end - text)).toDouble());
    }
    if (isIntegral(id) || id == QMetaType::QString) return v;
    if (id == QMetaType::Nullptr) return v;
    // toVariant unwraps the JSON type into plain variants, so the second pass meets lists, maps
    // and scalars and the recursion ends.
    if (isJson(id)) return writable(v.value<QJsonValue>().toVariant());
    if (isList(id) || isMap(id)) return VariantTree::map(v, writable);
    return std::nullopt;
}

} // namespace

QVariant Util::jsonSafe(const QVariant& value) {
    const int id = value.metaType().id();
    if (id == QMetaType::Double) return std::isfinite(value.toDouble()) ? value : null();
    if (id == QMetaType::Float) return std::isfinite(value.toFloat()) ? value : null();
    if (isIntegral(id)) return value;
    if (id == QMetaType::QString) return value;
    if (!value.isValid() || id == QMetaType::Nullptr) return null();
    if (isJson(id)) return jsonSafe(value.value<QJsonValue>().toVariant());
    if (isList(id) || isMap(id))
        return *VariantTree::map(value, [](const QVariant& leaf) { return std::optional(jsonSafe(leaf)); });
    if (id == QMetaType::QByteArray)
        return QString::number(value.toByteArray().size()) + QStringLiteral(" bytes");
    // Dates and URLs, for example, leave here as text. A value whose text is empty goes on to the
    // debug description instead.
    if (value.canConvert<QString>()) {
        const QString s = value.toString();
        if (!s.isEmpty()) return s;
    }
    QString description;
    QDebug(&description).nospace().noquote() << value;
    return description;
}

std::optional<QString> Util::encodeAny(const QVariant& value) {
    const int id = value.metaType().id();
    // A bare QJsonValue does not count as a container, even when it holds an array, although
    // writable accepts one nested inside a list or map.
    const bool container =
        isList(id) || isMap(id) || id == QMetaType::QJsonArray || id == QMetaType::QJsonObject;
    const auto w = container ? writable(value) : std::nullopt;
    if (!w) {
        if (tracing()) std::fputs("Not JSON-compatible\n", stdout);
        std::fflush(stdout);
        return std::nullopt;
    }
    const QJsonValue json = QJsonValue::fromVariant(*w);
    QByteArray bytes;
    if (json.isArray())
        bytes = QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact);
    else if (json.isObject())
        bytes = QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact);
    // An empty list still serializes as [] and an empty map as {}, so no bytes at all means that
    // neither branch above ran.
    if (bytes.isEmpty()) {
        Telemetry::shared().oops(QStringLiteral("encodeAny(_:)"),
                                 QStringLiteral("Failed to serialize object"));
        return std::nullopt;
    }
    return QString::fromUtf8(bytes);
}

std::optional<QImage> Util::rescale(const QImage& image, double width, double height, bool smooth) {
    if (image.isNull() || !std::isfinite(width) || !std::isfinite(height)) return std::nullopt;
    // Tested before the casts, because converting a double above int's range is undefined. The
    // casts truncate: 99.9 becomes 99, and 0.9 becomes 0 and is refused below.
    if (width >= 1e6 || height >= 1e6) return std::nullopt;
    const int w = int(width);
    const int h = int(height);
    if (w <= 0 || h <= 0) return std::nullopt;

    // Same pixel layout as the source where a painter can draw into it; palette and one-bit images get
    // the 32-bit layout with or without alpha.
    QImage::Format format = image.format();
    switch (format) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
        format = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
        break;
    default:
        break;
    }
    QImage out(w, h, format);
    if (out.isNull()) return std::nullopt;
    // A new QImage has uninitialised pixels, and drawing blends over them, so a translucent source
    // would otherwise mix with garbage.
    out.fill(Qt::transparent);
    if (image.colorSpace().isValid()) out.setColorSpace(image.colorSpace());
    QPainter painter;
    if (!painter.begin(&out)) return std::nullopt;
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    painter.drawImage(QRectF(0, 0, w, h), image, QRectF(image.rect()));
    // Painting has to finish before the image is moved into the return value.
    painter.end();
    return out;
}
