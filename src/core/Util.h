#pragma once
// Values made writable as JSON, JSON text, and redrawing an image at another size. Stateless.
#include <QImage>
#include <QString>
#include <QVariant>

#include <optional>

class Util {
public:
    Util() = delete;

    // A value the JSON writer takes: non-finite numbers become null, lists and dictionaries are cleaned
    // element by element, anything else becomes its description text.
    static QVariant jsonSafe(const QVariant& value);
    // Compact JSON with sorted keys of a list or dictionary; none (after printing "Not JSON-compatible")
    // for anything the writer does not take: another top level, non-finite numbers, other types.
    static std::optional<QString> encodeAny(const QVariant& value);
    // The image redrawn into a bitmap of the given size in whole pixels, in the image's own format and
    // colour space; smooth picks a smoothing filter, otherwise the nearest pixel. None when no bitmap of
    // that size can be made.
    static std::optional<QImage> rescale(const QImage& image, double width, double height, bool smooth);
};
