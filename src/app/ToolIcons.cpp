/*
 * Draws line icons in code and hands them out in two ways. registerAll and registerLibraryTools
 * paint pixmaps with their colours fixed and register them by name with ImageResource, while
 * menuIcon returns a QIcon whose engine draws the shape again when it is asked to paint. The menu
 * and the library tools take their shapes from the same table, menuGlyphs, so a change to a shared
 * entry shows in both. The caller prepares scale, pen and an empty brush, and the glyph function
 * then draws on a 16×16 grid for that table or a 20×20 grid for the editor's tools.
 */
#include "app/ToolIcons.h"

#include "platform/Appearance.h"
#include "ui/ImageResource.h"

#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>
#include <utility>

namespace {

// 20×20 points at twice the pixels, black on transparent: the buttons tint them.
QPixmap glyph(const std::function<void(QPainter&)>& draw) {
    // 40 pixels at a ratio of 2 make 20 points, so glyphs draw in points: (10, 10) is the centre
    // and the 1.5 pen covers 3 pixels. Each glyph gets a fresh painter, so a pen or brush it
    // changes does not reach the next one.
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

// The size is in the painter's units, not in typographic points, so it does not depend on the
// screen's DPI: 15 inside glyph() comes out as 30 device pixels. The text takes the pen's colour,
// and the font stays set on the painter afterwards.
void text(QPainter& p, const QRectF& r, const QString& s, int px, bool bold = true) {
    QFont f = p.font();
    f.setPixelSize(px);
    f.setBold(bold);
    p.setFont(f);
    p.drawText(r, Qt::AlignCenter, s);
}

// --- Status menu icons: 16×16 points, lines of 1.3 points in the pen's colour ---------------------------

using MenuGlyph = void (*)(QPainter&);

// y grows downwards, so the sign of dy gives the direction. Tip (8, 11.5) with dy 3 puts the wings
// at (5, 8.5) and (11, 8.5), above the tip: the arrow points down. Tip (8, 5) with dy -2.5 puts
// them at y 7.5, below the tip, and it points up.
void arrowHead(QPainter& p, QPointF tip, double dy) {
    p.drawPolyline(QPolygonF({tip + QPointF(-3, -dy), tip, tip + QPointF(3, -dy)}));
}

// The four corner brackets of a capture frame from `lo` to `hi`, each arm `arm` long.
void cornerBrackets(QPainter& p, double lo, double hi, double arm) {
    for (const auto& c : {QPointF(lo, lo), QPointF(hi, lo), QPointF(hi, hi), QPointF(lo, hi)}) {
        // The arms run towards the centre of the 16-point grid, so lo must lie below 8 and hi
        // above it. With 2, 14 and 3.5, the corner (14, 2) gets sx -1 and sy 1 and is drawn (14,
        // 5.5), (14, 2), (10.5, 2).
        const double sx = c.x() < 8 ? 1 : -1, sy = c.y() < 8 ? 1 : -1;
        p.drawPolyline(QPolygonF({c + QPointF(0, arm * sy), c, c + QPointF(arm * sx, 0)}));
    }
}

const QHash<QString, MenuGlyph>& menuGlyphs() {
    // Built on the first call and kept from then on. The lambdas must capture nothing, or they
    // would not convert to the plain function pointer MenuGlyph. Entries take their colour from
    // the pen they are given, never a fixed one, because the same entry is drawn in dark, light,
    // grey and white ink.
    static const QHash<QString, MenuGlyph> glyphs = {
        {"16-menu-update",
         [](QPainter& p) {
             p.drawEllipse(QPointF(8, 8), 6.3, 6.3);
             p.drawLine(QPointF(8, 4.5), QPointF(8, 11.5));
             arrowHead(p, QPointF(8, 11.5), 3);
         }},
        {"16-menu-glimra",
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(1.5, 3.5, 13, 9), 2, 2);
             // The brush is set after the frame is drawn, so the frame stays hollow and only the
             // dot is filled.
             p.setBrush(p.pen().color());
             p.drawEllipse(QPointF(8, 8), 2, 2);
         }},
        {"16-menu-screen",
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(1.5, 2.5, 13, 8.5), 1.2, 1.2);
             p.drawLine(QPointF(8, 11), QPointF(8, 13.5));
             p.drawLine(QPointF(5, 13.8), QPointF(11, 13.8));
         }},
        {"16-menu-area",
         [](QPainter& p) {
             cornerBrackets(p, 2, 14, 3.5);
             p.drawLine(QPointF(8, 6), QPointF(8, 10));
             p.drawLine(QPointF(6, 8), QPointF(10, 8));
         }},
        {"16-menu-scrolling",
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(3, 1.5, 10, 13), 1.5, 1.5);
             p.drawLine(QPointF(8, 4.5), QPointF(8, 11));
             arrowHead(p, QPointF(8, 11), 2.5);
         }},
        {"16-menu-scrolling-up",
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(3, 1.5, 10, 13), 1.5, 1.5);
             p.drawLine(QPointF(8, 5), QPointF(8, 11.5));
             arrowHead(p, QPointF(8, 5), -2.5);
         }},
        {"16-menu-ocr",
         [](QPainter& p) {
             cornerBrackets(p, 1.5, 14.5, 3);
             p.drawLine(QPointF(5, 5), QPointF(11, 5));
             p.drawLine(QPointF(8, 5), QPointF(8, 11.5));
         }},
        {"16-menu-more",
         [](QPainter& p) {
             // The colour has to be read before the next line: setting the NoPen style replaces
             // the pen with a black one, and the dots would then be black in any ink.
             p.setBrush(p.pen().color());
             p.setPen(Qt::NoPen);
             for (double x : {3.5, 8.0, 12.5})
                 p.drawEllipse(QPointF(x, 8), 1.4, 1.4);
         }},
        {"16-menu-window",
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 1.5, 1.5);
             p.drawLine(QPointF(1.5, 5.5), QPointF(14.5, 5.5));
             // With the round-capped pen a point comes out as a round dot as wide as the line, 1.3
             // points.
             p.drawPoint(QPointF(3.5, 4));
             p.drawPoint(QPointF(5.5, 4));
         }},
        {"16-menu-timer",
         [](QPainter& p) {
             p.drawEllipse(QPointF(8, 9), 5.5, 5.5);
             p.drawLine(QPointF(6.5, 1.5), QPointF(9.5, 1.5));
             p.drawPolyline(QPolygonF({QPointF(8, 5.5), QPointF(8, 9), QPointF(10.5, 10.5)}));
         }},
        {"16-menu-file",
         [](QPainter& p) {
             p.drawPolygon(QPolygonF(
                 {QPointF(3, 1.5), QPointF(9.5, 1.5), QPointF(13, 5), QPointF(13, 14.5), QPointF(3, 14.5)}));
             p.drawPolyline(QPolygonF({QPointF(9.5, 1.5), QPointF(9.5, 5), QPointF(13, 5)}));
         }},
        {"16-menu-clipboard",
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(2.5, 3, 11, 11.5), 1.5, 1.5);
             p.drawRoundedRect(QRectF(5.5, 1.5, 5, 3), 1, 1);
             p.drawLine(QPointF(5, 8), QPointF(11, 8));
             p.drawLine(QPointF(5, 11), QPointF(9, 11));
         }},
    };
    return glyphs;
}

// Draws its glyph at whatever size and scale the menu asks, in the look in force at that moment.
class MenuIconEngine : public QIconEngine {
public:
    explicit MenuIconEngine(MenuGlyph glyph) : glyph_(glyph) {}
    // QIcon clones its engine when a shared icon is changed. The only state is a pointer to a
    // function, so the copy needs nothing from the original.
    QIconEngine* clone() const override { return new MenuIconEngine(glyph_); }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1);
    }
    // The base class would hand back an unfilled pixmap: start from transparent. size is in device
    // pixels already.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        QImage img(size, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            // The painter must finish before the image is moved into the pixmap. It also has to
            // paint while the ratio is still 1: for a 32×32 image at scale 2 the glyph fills all
            // 32 pixels, and the ratio set afterwards makes that 16 points. With the ratio set
            // first, the painter would double the drawing again and most of it would fall outside.
            QPainter p(&img);
            paint(&p, img.rect(), mode, state);
        }
        img.setDevicePixelRatio(scale);
        return QPixmap::fromImage(std::move(img));
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        // The look is asked for at each paint and not kept, which is what lets an existing icon
        // change colour. Only the Disabled mode alters the ink; the other modes and the on or off
        // state draw the same.
        QColor ink = Appearance::isDark(nullptr) ? QColor(235, 235, 235) : QColor(38, 38, 40);
        if (mode == QIcon::Disabled) ink.setAlphaF(0.35f);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(rect.topLeft());
        painter->scale(rect.width() / 16.0, rect.height() / 16.0);
        painter->setPen(QPen(ink, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(QBrush(ink, Qt::NoBrush));
        glyph_(*painter);
        painter->restore();
    }

private:
    MenuGlyph glyph_;
};

// A menu glyph on the library's dark capture-tools strip: 28 points (the glyph 16 of them, centred) at
// twice the pixels, grey, or white when highlighted.
QPixmap libraryTool(MenuGlyph glyph, bool highlighted) {
    QPixmap pm(56, 56);
    pm.fill(Qt::transparent);
    pm.setDevicePixelRatio(2);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Centres the glyph: (28 - 16) / 2 = 6 points on each side. The ink is baked into the pixmap,
    // so the normal and highlighted looks need one image each.
    p.translate(6, 6);
    const QColor ink = highlighted ? QColor(255, 255, 255) : QColor(190, 192, 196);
    p.setPen(QPen(ink, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QBrush(ink, Qt::NoBrush));
    glyph(p);
    return pm;
}

} // namespace

namespace ToolIcons {

QIcon menuIcon(const QString& name) {
    const auto it = menuGlyphs().constFind(name);
    // The QIcon takes ownership of the engine, so nothing here deletes it.
    return it == menuGlyphs().cend() ? QIcon() : QIcon(new MenuIconEngine(*it));
}

// Draws and registers at the moment of the call and keeps no flag, unlike registerLibraryTools: a
// second call would do the whole work again.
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
        // Ticks hang from the ruler's top edge at y 7; those at x 8 and 14 are 4 points long, the
        // other two 2.5.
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
        // The handle starts on the rim: at 45 degrees the circle reaches 8.5 + 5.5 × 0.707, about
        // 12.4.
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
                // A checkerboard in two strengths of the same black: cell (0, 0) has an even sum
                // and gets alpha 110, cell (1, 0) gets 255. Four cells of 3.5 points span 3 to 17.
                p.setBrush(QColor(0, 0, 0, (x + y) % 2 ? 255 : 110));
                p.drawRect(QRectF(3 + x * 3.5, 3 + y * 3.5, 3.5, 3.5));
            }
    }));
    registerImage("20-highlighter", glyph([](QPainter& p) {
        // The flat cap ends the wide stroke exactly at x 3 and 17; a round one would add 2.5
        // points at each end.
        p.setPen(QPen(QColor(0, 0, 0, 150), 5, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(3, 12), QPointF(17, 12));
        p.setPen(QPen(Qt::black, 1.5));
        p.drawLine(QPointF(3, 16.5), QPointF(17, 16.5));
    }));
    registerImage("20-spotlight", glyph([](QPainter& p) {
        p.setBrush(QColor(0, 0, 0, 90));
        QPainterPath path;
        path.addRect(QRectF(2, 3, 16, 14));
        // A QPainterPath fills by the odd-even rule unless told otherwise, so the circle inside
        // the rectangle becomes a hole in the grey.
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
        // Only the left and top edges of the rear sheet are drawn, so none of its lines cross the
        // front sheet.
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

void registerLibraryTools() {
    static bool registered = false;
    // exchange sets the flag and returns its old value, so the first call goes on and later ones
    // stop here.
    if (std::exchange(registered, true)) return;
    using ImageResource::registerImage;
    // The library window's capture tools wear the status menu's glyphs.
    const std::pair<const char*, const char*> libraryTools[] = {
        {"lib-tool-28-glimra", "16-menu-glimra"},     {"lib-tool-28-fullscreen", "16-menu-screen"},
        {"lib-tool-28-area", "16-menu-area"},         {"lib-tool-28-repeat", "16-menu-area"},
        {"lib-tool-28-window", "16-menu-window"},     {"lib-tool-28-scrolldown", "16-menu-scrolling"},
        {"lib-tool-28-scrollup", "16-menu-scrolling-up"}, {"lib-tool-28-ocr", "16-menu-ocr"},
        {"lib-tool-28-clipboard", "16-menu-clipboard"},
    };
    for (const auto& [tool, menu] : libraryTools) {
        const MenuGlyph glyph = menuGlyphs().value(QString::fromLatin1(menu));
        // value() gives a null pointer for a name that is not in the table; such a tool is skipped
        // and gets neither image. An entry renamed in menuGlyphs must therefore be renamed in the
        // list above too.
        if (!glyph) continue;
        registerImage(tool, libraryTool(glyph, false));
        registerImage(QString::fromLatin1(tool) + QStringLiteral("-hl"), libraryTool(glyph, true));
    }
}

} // namespace ToolIcons
