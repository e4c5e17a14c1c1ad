#pragma once
// What the gallery shows of one screenshot: its file, its pixel size and its base colour.
#include <QColor>
#include <QUrl>

struct LibObject {
    QUrl url;
    qint64 width = 0;
    qint64 height = 0;
    QColor baseColor;

    bool operator==(const LibObject&) const = default;
};
