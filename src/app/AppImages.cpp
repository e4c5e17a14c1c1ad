/*
 * Paints the requested picture anew on each call and keeps no copy.
 */
#include "app/AppImages.h"

#include <QFont>
#include <QPainter>

namespace {

QImage logo() {
    QImage img(360, 120, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont font("DejaVu Sans");
    // A pixel size rather than a point size keeps the text in proportion to the 360x120 canvas
    // whatever the DPI.
    font.setPixelSize(64);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(img.rect(), Qt::AlignCenter, "Glimra");
    return img;
}

} // namespace

QImage AppImages::image(const QString& name) {
    if (name == "glimra-logo") return logo();
    return {};
}
