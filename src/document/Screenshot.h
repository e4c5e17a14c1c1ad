#pragma once
// One captured or loaded image and what is known of where it came from. Capture hands it to the document.
#include <QDateTime>
#include <QImage>
#include <QRectF>
#include <QString>

#include <optional>

struct Screenshot {
    QImage image;     // Format_ARGB32_Premultiplied
    double scale = 1; // pixels per point of the screen it came from
    QString app;      // the application and window under the capture, when known
    QString window;
    std::optional<QRectF> area; // the captured rectangle, global points, y down
    bool backdropApplied = false;
    QDateTime taken;

    bool isNull() const { return image.isNull(); }
};
