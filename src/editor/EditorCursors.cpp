/*
 * Draws the editor's pointer shapes in memory and pairs each with a hot spot to make a cursor.
 * Arrow-like shapes are built as an outline that one shared ending paints, while the lens and the
 * crosshair paint themselves and return early. The loader runs the drawing over a fixed table of
 * names. No state is kept between calls, but a GUI application must exist first, because pixmaps
 * and cursors need one.
 */
#include "editor/EditorCursors.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTransform>

namespace {

// A black shape with a white rim, readable on any background.
void strokeShape(QPainter& p, const QPainterPath& path) {
    // The wide white stroke goes first and the narrow black one covers its middle, which leaves a
    // rim of (3.0 - 1.4) / 2 = 0.8 pixels outside the black.
    p.setPen(QPen(Qt::white, 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setPen(QPen(Qt::black, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::black);
    p.drawPath(path);
}

// A double arrow through the centre c along the x axis, rotated by degrees.
QPainterPath doubleArrow(QPointF c, double half, double degrees) {
    QPainterPath path;
    // With half = 11 the shaft runs from -6.5 to 6.5 and is 2.4 thick, and each head is 9 wide at
    // its base.
    const double head = 4.5;
    path.moveTo(-half, 0);
    path.lineTo(-half + head, -head);
    path.lineTo(-half + head, -1.2);
    path.lineTo(half - head, -1.2);
    path.lineTo(half - head, -head);
    path.lineTo(half, 0);
    path.lineTo(half - head, head);
    path.lineTo(half - head, 1.2);
    path.lineTo(-half + head, 1.2);
    path.lineTo(-half + head, head);
    path.closeSubpath();
    // QTransform applies the last call first: the arrow turns about its own middle and then moves
    // to c. In the other order c itself would swing round the origin. As y runs down, 45 degrees
    // points from top left to bottom right.
    QTransform t;
    t.translate(c.x(), c.y());
    t.rotate(degrees);
    return t.map(path);
}

QImage canvas(int side) {
    QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it must be cleared before painting.
    img.fill(Qt::transparent);
    return img;
}

} // namespace

QImage EditorCursors::image(const QString& name) {
    // Pointer shapes: the hot spot is the centre of a 26-pixel square (13, 13), the arrow tip (2, 2) and
    // the pen's centre (15, 15).
    const QPointF c(13, 13);
    QImage img;
    QPainterPath path;
    if (name == "cursor-move") {
        img = canvas(26);
        // united() makes one outline of the two arrows. With both simply added to a path, the
        // odd-even fill would leave a hole where they cross.
        path = doubleArrow(c, 11, 0).united(doubleArrow(c, 11, 90));
    } else if (name == "cursor-l-resize") {
        img = canvas(26);
        path = doubleArrow(c, 11, 0);
    } else if (name == "cursor-t-resize") {
        img = canvas(26);
        path = doubleArrow(c, 11, 90);
    } else if (name == "cursor-tl-resize") {
        img = canvas(26);
        path = doubleArrow(c, 11, 45);
    } else if (name == "cursor-bl-resize") {
        img = canvas(26);
        path = doubleArrow(c, 11, -45);
    } else if (name == "cursor-point") {
        img = canvas(24);
        path.moveTo(2, 2);
        path.lineTo(2, 19);
        path.lineTo(6.5, 15);
        path.lineTo(9.5, 21.5);
        path.lineTo(12.5, 20);
        path.lineTo(9.5, 13.5);
        path.lineTo(15.5, 13.5);
        path.closeSubpath();
    } else if (name == "cursor-zoom") {
        img = canvas(26);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath lens;
        lens.addEllipse(c, 7, 7);
        QPainterPath handle;
        handle.moveTo(c + QPointF(5, 5));
        handle.lineTo(c + QPointF(11, 11));
        // White pass first, then black. The handle is 1.5 wider than the ring in both, so the rim
        // is 1.4 pixels for each: (5.0 - 2.2) / 2 and (6.5 - 3.7) / 2.
        for (double w : {5.0, 2.2}) {
            p.setPen(QPen(w > 3 ? Qt::white : Qt::black, w, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            p.drawPath(lens);
            p.setPen(QPen(w > 3 ? Qt::white : Qt::black, w + 1.5, Qt::SolidLine, Qt::RoundCap));
            p.drawPath(handle);
        }
        return img;
    } else if (name == "cursor-pen") {
        img = canvas(30);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF pc(15, 15);
        for (double w : {3.5, 1.5}) {
            p.setPen(QPen(w > 2 ? Qt::white : Qt::black, w));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(pc, 4, 4);
            p.drawLine(pc + QPointF(-13, 0), pc + QPointF(-7, 0));
            p.drawLine(pc + QPointF(7, 0), pc + QPointF(13, 0));
            p.drawLine(pc + QPointF(0, -13), pc + QPointF(0, -7));
            p.drawLine(pc + QPointF(0, 7), pc + QPointF(0, 13));
        }
        return img;
    } else {
        return {};
    }
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    strokeShape(p, path);
    return img;
}

QMap<QString, QCursor> EditorCursors::load() {
    struct Row {
        const char* name;
        const char* image;
        // One number serves x and y, since each hot spot lies on the image's diagonal.
        int hotSpot;
    };
    static const Row rows[] = {
        {"move", "cursor-move", 13},           {"l-resize", "cursor-l-resize", 13},
        {"t-resize", "cursor-t-resize", 13},   {"tl-resize", "cursor-tl-resize", 13},
        {"bl-resize", "cursor-bl-resize", 13}, {"point", "cursor-point", 2},
        {"zoom", "cursor-zoom", 13},           {"pen", "cursor-pen", 15},
    };
    QMap<QString, QCursor> cursors;
    for (const Row& row : rows)
        cursors.insert(row.name, QCursor(QPixmap::fromImage(image(row.image)), row.hotSpot, row.hotSpot));
    return cursors;
}
