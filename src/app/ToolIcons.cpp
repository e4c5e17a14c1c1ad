#include "app/ToolIcons.h"

#include "ui/ImageResource.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace {

// 20×20 points at twice the pixels, black on transparent: the buttons tint them.
QPixmap glyph(const std::function<void(QPainter&)>& draw) {
    QPixmap pm(40, 40);
    pm.fill(Qt::transparent);
    pm.setDevicePixelRatio(2);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    draw(p);
    return pm;
}

void text(QPainter& p, const QRectF& r, const QString& s, int px, bool bold = true) {
    QFont f = p.font();
    f.setPixelSize(px);
    f.setBold(bold);
    p.setFont(f);
    p.drawText(r, Qt::AlignCenter, s);
}

} // namespace

namespace ToolIcons {

void registerAll() {
    using ImageResource::registerImage;
    registerImage("20-crop-lite", glyph([](QPainter& p) {
        p.drawPolyline(QPolygonF({QPointF(6, 2), QPointF(6, 14), QPointF(18, 14)}));
        p.drawPolyline(QPolygonF({QPointF(2, 6), QPointF(14, 6), QPointF(14, 18)}));
    }));
    registerImage("20-arrow-sf", glyph([](QPainter& p) {
        p.drawLine(QPointF(4, 16), QPointF(15, 5));
        p.drawPolyline(QPolygonF({QPointF(8, 5), QPointF(15, 5), QPointF(15, 12)}));
    }));
    registerImage("20-text-sf", glyph([](QPainter& p) { text(p, QRectF(0, 0, 20, 20), "T", 15); }));
    registerImage("20-measure-lite-sf", glyph([](QPainter& p) {
        p.drawRect(QRectF(2, 7, 16, 6));
        for (double x : {5.0, 8.0, 11.0, 14.0}) p.drawLine(QPointF(x, 7), QPointF(x, x == 8.0 || x == 14.0 ? 11 : 9.5));
    }));
    registerImage("20-rectangle-sf", glyph([](QPainter& p) { p.drawRoundedRect(QRectF(3, 5, 14, 10), 1.5, 1.5); }));
    registerImage("20-backdrop", glyph([](QPainter& p) {
        p.drawRoundedRect(QRectF(2, 3, 16, 14), 3, 3);
        p.setBrush(Qt::black);
        p.drawRect(QRectF(6, 7, 8, 6));
    }));
    registerImage("20-pen", glyph([](QPainter& p) {
        QPainterPath path(QPointF(3, 14));
        path.cubicTo(QPointF(6, 4), QPointF(9, 18), QPointF(12, 9));
        path.cubicTo(QPointF(14, 4), QPointF(16, 8), QPointF(17, 12));
        p.drawPath(path);
    }));
    registerImage("20-lens-sf", glyph([](QPainter& p) {
        p.drawEllipse(QPointF(8.5, 8.5), 5.5, 5.5);
        p.setPen(QPen(Qt::black, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(12.5, 12.5), QPointF(17, 17));
    }));
    registerImage("20-appendcapture", glyph([](QPainter& p) {
        p.drawRect(QRectF(2.5, 5, 9, 10));
        p.drawLine(QPointF(15.5, 7), QPointF(15.5, 13));
        p.drawLine(QPointF(12.5, 10), QPointF(18.5, 10));
    }));
    registerImage("20-blur-lite-sf", glyph([](QPainter& p) {
        p.setPen(Qt::NoPen);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                p.setBrush(QColor(0, 0, 0, (x + y) % 2 ? 255 : 110));
                p.drawRect(QRectF(3 + x * 3.5, 3 + y * 3.5, 3.5, 3.5));
            }
    }));
    registerImage("20-highlighter", glyph([](QPainter& p) {
        p.setPen(QPen(QColor(0, 0, 0, 150), 5, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(3, 12), QPointF(17, 12));
        p.setPen(QPen(Qt::black, 1.5));
        p.drawLine(QPointF(3, 16.5), QPointF(17, 16.5));
    }));
    registerImage("20-spotlight", glyph([](QPainter& p) {
        p.setBrush(QColor(0, 0, 0, 90));
        QPainterPath path;
        path.addRect(QRectF(2, 3, 16, 14));
        path.addEllipse(QPointF(10, 10), 4.5, 4.5);
        p.drawPath(path);
    }));
    registerImage("20-counter-lite-sf", glyph([](QPainter& p) {
        p.drawEllipse(QPointF(10, 10), 7, 7);
        text(p, QRectF(0, 0, 20, 20), "1", 10);
    }));
    registerImage("20-oval-sf", glyph([](QPainter& p) { p.drawEllipse(QRectF(3, 5, 14, 10)); }));
    registerImage("20-line-sf", glyph([](QPainter& p) { p.drawLine(QPointF(4, 16), QPointF(16, 4)); }));
    registerImage("20-image", glyph([](QPainter& p) {
        p.drawRoundedRect(QRectF(2.5, 4, 15, 12), 1.5, 1.5);
        p.drawPolyline(QPolygonF({QPointF(4, 14), QPointF(8, 9), QPointF(11, 12), QPointF(13, 10), QPointF(16, 14)}));
        p.drawEllipse(QPointF(13, 7.5), 1.2, 1.2);
    }));
    registerImage("20-copy-lite", glyph([](QPainter& p) {
        p.drawRoundedRect(QRectF(6, 6, 10, 11), 1.5, 1.5);
        p.drawPolyline(QPolygonF({QPointF(4, 13), QPointF(4, 3), QPointF(12, 3)}));
    }));
    registerImage("20-save-lite", glyph([](QPainter& p) {
        p.drawLine(QPointF(10, 3), QPointF(10, 12));
        p.drawPolyline(QPolygonF({QPointF(6, 8.5), QPointF(10, 12.5), QPointF(14, 8.5)}));
        p.drawPolyline(QPolygonF({QPointF(3, 13), QPointF(3, 17), QPointF(17, 17), QPointF(17, 13)}));
    }));
    registerImage("20-pin-lite-sf", glyph([](QPainter& p) {
        p.drawEllipse(QPointF(10, 7), 4, 4);
        p.drawLine(QPointF(10, 11), QPointF(10, 18));
    }));
    registerImage("20-upload-lite", glyph([](QPainter& p) {
        p.drawLine(QPointF(10, 4), QPointF(10, 14));
        p.drawPolyline(QPolygonF({QPointF(6, 8), QPointF(10, 4), QPointF(14, 8)}));
        p.drawLine(QPointF(4, 17), QPointF(16, 17));
    }));
}

} // namespace ToolIcons
