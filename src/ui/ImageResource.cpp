/*
 * Looks up pixmaps by name in three stages: images registered at run time, then compiled-in
 * resources, then a few drawn by code. named() walks the stages and returns the first hit.
 * Registered pixmaps stay in a shared table for the life of the program, while drawn ones are
 * painted anew on each call. The table has no lock, so keep its use on the GUI thread.
 */
#include "ui/ImageResource.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace ImageResource {

namespace {

// A new pixmap starts with undefined contents, so it must be cleared before shapes are painted on
// it.
QPixmap canvas(int w, int h) {
    QPixmap pm(w, h);
    pm.fill(Qt::transparent);
    return pm;
}

QPixmap drawn(const QString& name) {
    if (name == QLatin1String("20-more")) {
        QPixmap pm = canvas(20, 20);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        // The centres fall at x = 4, 10 and 16, symmetric about the middle of the canvas.
        for (int i = 0; i < 3; ++i)
            p.drawEllipse(QPointF(4 + 6 * i, 10), 1.6, 1.6);
        return pm;
    }
    if (name == QLatin1String("16-menu-more")) {
        QPixmap pm = canvas(16, 16);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        for (double x : {3.5, 8.0, 12.5})
            p.drawEllipse(QPointF(x, 8), 1.4, 1.4);
        return pm;
    }
    if (name == QLatin1String("20-more-overlay")) {
        QPixmap pm = canvas(20, 20);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        // The dot spans 11.5 to 18.5 both ways, in the lower right; the rest stays transparent.
        p.drawEllipse(QPointF(15, 15), 3.5, 3.5);
        return pm;
    }
    if (name == QLatin1String("24-notification-logo")) {
        QPixmap pm = canvas(24, 24);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, 0, 24);
        g.setColorAt(0, QColor(0x4A, 0x9B, 0xF5));
        g.setColorAt(1, QColor(0x23, 0x5F, 0xD8));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(QRectF(1, 1, 22, 22), 5.5, 5.5);
        p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(6, 9), QPointF(6, 6));
        p.drawLine(QPointF(6, 6), QPointF(9, 6));
        p.drawLine(QPointF(18, 15), QPointF(18, 18));
        p.drawLine(QPointF(18, 18), QPointF(15, 18));
        return pm;
    }
    if (name == QLatin1String("24-notification-warning")) {
        QPixmap pm = canvas(24, 24);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath tri;
        tri.moveTo(12, 2);
        tri.lineTo(23, 21.5);
        tri.lineTo(1, 21.5);
        tri.closeSubpath();
        p.fillPath(tri, QColor(0xF5, 0xB1, 0x1E));
        p.setPen(QPen(Qt::black, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(12, 8.5), QPointF(12, 14));
        // With a round cap, a point comes out as a disc as wide as the pen, here 2.2.
        p.drawPoint(QPointF(12, 18));
        return pm;
    }
    return QPixmap();
}

} // namespace

QHash<QString, QPixmap>& registered() {
    static QHash<QString, QPixmap> images;
    return images;
}

void registerImage(const QString& name, const QPixmap& image) {
    registered().insert(name, image);
}

QPixmap named(const QString& name) {
    // A registered image wins even when it is null, so a null one hides any resource of that name.
    if (auto it = registered().constFind(name); it != registered().cend()) return *it;
    // The last pattern suits names that bring their own extension.
    for (const QString& path :
         {QStringLiteral(":/images/%1.png").arg(name), QStringLiteral(":/%1.png").arg(name),
          QStringLiteral(":/images/%1").arg(name)}) {
        if (QFile::exists(path)) {
            QPixmap pm(path);
            // A file that exists but cannot be decoded gives a null pixmap, and the search goes
            // on.
            if (!pm.isNull()) return pm;
        }
    }
    return drawn(name);
}

} // namespace ImageResource
