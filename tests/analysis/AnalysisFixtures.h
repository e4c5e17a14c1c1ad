#pragma once
// Screenshots for the analysis tests: drawn with QPainter, held as the editor holds them (its own copy of
// the bits, rows from the top), and read through the same view the editor hands over.
#include "analysis/PixelMagic.h"
#include "core/Telemetry.h"

#include <QImage>
#include <QPainter>
#include <QVariantMap>

#include <ostream>

inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << "Rect(" << r.x1 << ", " << r.y1 << ", " << r.width << ", " << r.height << ")";
}

struct Shot {
    explicit Shot(const QImage& img) : image(img.convertToFormat(QImage::Format_ARGB32_Premultiplied)) {}
    PixelMagic::PixelView view() const {
        return PixelMagic::PixelView::of(image, image.constBits(), image.bytesPerLine());
    }
    Rect whole() const { return Rect(0, 0, image.width(), image.height()); }
    QImage image;
};

inline QImage filled(int w, int h, const QColor& c) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(c);
    return img;
}

// The last telemetry event of that type, or nothing.
inline QVariantMap lastEvent(const QString& type) {
    const QVariantList queue = Telemetry::shared().queueSnapshot();
    for (auto it = queue.crbegin(); it != queue.crend(); ++it)
        if (it->toMap().value("type") == type) return it->toMap();
    return {};
}
