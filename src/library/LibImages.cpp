/*
 * Draws the library window's icons with QPainter and registers the finished pixmaps by name. Each
 * drawing function paints in the logical coordinates of a square, and a shared helper supplies the
 * transparent pixmap and a painter set up for it. The side of that square is chosen at
 * registration, so a function's coordinates and the size given there must be changed together.
 * Registration has to run before other code asks ImageResource for one of these names.
 */
#include "library/LibImages.h"

#include "ui/ImageResource.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace {

// The pixmap has size * 2 pixels a side and a ratio of 2, so draw works in coordinates from 0 to
// size: 148 gives 296 pixels. The ratio must be set before the painter opens, as the painter takes
// its scale from it then.
QPixmap drawn(int size, const std::function<void(QPainter&)>& draw) {
    QPixmap pm(size * 2, size * 2);
    pm.setDevicePixelRatio(2);
    // A new pixmap's content is undefined until it is filled.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return pm;
}

// The grey of all the icons here but the three dots, which are given their own colour.
const QColor ink(150, 156, 164);

void folder(QPainter& p) {
    p.setPen(QPen(ink, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path;
    path.moveTo(20, 40);
    path.lineTo(60, 40);
    path.lineTo(70, 52);
    path.lineTo(128, 52);
    path.lineTo(128, 116);
    path.lineTo(20, 116);
    path.closeSubpath();
    p.drawPath(path);
    p.drawLine(QPointF(20, 64), QPointF(128, 64));
}

void images(QPainter& p) {
    p.setPen(QPen(ink, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The picture behind shows only where the front one leaves room.
    p.drawPolyline(QPolygonF({QPointF(40, 42), QPointF(40, 28), QPointF(128, 28), QPointF(128, 96), QPointF(116, 96)}));
    p.drawRoundedRect(QRectF(20, 50, 88, 68), 8, 8);
    QPainterPath hills;
    hills.moveTo(26, 110);
    hills.lineTo(52, 82);
    hills.lineTo(70, 98);
    hills.lineTo(82, 88);
    hills.lineTo(102, 110);
    p.drawPath(hills);
    p.drawEllipse(QPointF(84, 68), 6, 6);
}

void pinned(QPainter& p) {
    p.setPen(QPen(ink, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawRoundedRect(QRectF(28, 36, 92, 80), 8, 8);
    p.drawLine(QPointF(74, 16), QPointF(74, 46));
    // Set only now, so the frame above stays hollow and just the pin's head is filled.
    p.setBrush(ink);
    p.drawEllipse(QPointF(74, 18), 8, 8);
}

void notFound(QPainter& p) {
    p.setPen(QPen(ink, 6, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(QPointF(64, 64), 32, 32);
    // The handle starts about 34 from the ring's centre, (24, 24) away from (64, 64), and so joins
    // the ring's stroke, which covers 29 to 35.
    p.drawLine(QPointF(88, 88), QPointF(122, 122));
    p.drawLine(QPointF(52, 52), QPointF(76, 76));
    p.drawLine(QPointF(76, 52), QPointF(52, 76));
}

void more(QPainter& p, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // The centres fall at x 8, 14 and 20, which is symmetric in a square of 28.
    for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(8 + 6 * i, 14), 2, 2);
}

void lens(QPainter& p) {
    p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(QPointF(8.5, 8.5), 5, 5);
    p.drawLine(QPointF(12.2, 12.2), QPointF(17, 17));
}

void sizeToggle(QPainter& p) {
    p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(11, 9), QPointF(16, 4));
    p.drawPolyline(QPolygonF({QPointF(12, 4), QPointF(16, 4), QPointF(16, 8)}));
    p.drawLine(QPointF(9, 11), QPointF(4, 16));
    p.drawPolyline(QPolygonF({QPointF(4, 12), QPointF(4, 16), QPointF(8, 16)}));
}

void gear(QPainter& p) {
    p.setPen(QPen(ink, 2.4, Qt::SolidLine, Qt::RoundCap));
    // Eight teeth, 45 degrees apart. The origin moves to the centre, so a tooth is a line from 5.5
    // to 7.5 outward; without save and restore the shifts and turns would add up from tooth to
    // tooth.
    for (int i = 0; i < 8; ++i) {
        p.save();
        p.translate(10, 10);
        p.rotate(45 * i);
        p.drawLine(QPointF(0, 5.5), QPointF(0, 7.5));
        p.restore();
    }
    p.setPen(QPen(ink, 1.6));
    p.drawEllipse(QPointF(10, 10), 4.6, 4.6);
    p.drawEllipse(QPointF(10, 10), 1.6, 1.6);
}

} // namespace

void LibImages::registerAll() {
    static bool done = false;
    // Call this on the GUI thread, where pixmaps belong; the flag is a plain bool.
    if (done) return;
    done = true;
    ImageResource::registerImage("lib-148-folder", drawn(148, folder));
    ImageResource::registerImage("lib-148-images", drawn(148, images));
    ImageResource::registerImage("lib-148-pinned", drawn(148, pinned));
    ImageResource::registerImage("lib-148-notfound", drawn(148, notFound));
    ImageResource::registerImage("lib-tool-28-more",
                                 drawn(28, [](QPainter& p) { more(p, QColor(170, 172, 176)); }));
    ImageResource::registerImage("lib-tool-28-more-hl", drawn(28, [](QPainter& p) { more(p, Qt::white); }));
    ImageResource::registerImage("20-searchbar-lens", drawn(20, lens));
    ImageResource::registerImage("lib-20-size", drawn(20, sizeToggle));
    ImageResource::registerImage("lib-20-settings", drawn(20, gear));
}
