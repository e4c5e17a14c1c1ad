#pragma once
// What the editor benchmarks start from: a desktop-like screenshot (a gradient, a light window with a
// dark title bar) and an editor session over it, its layers rendered by a host of 1600 × 1000 points.
#include "document/Document.h"
#include "editor/EditorSession.h"
#include "render/LayerHost.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace bench {

inline QImage gradientDesktop(int w, int h) {
    QImage i(w, h, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&i);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(30, 60, 120));
    g.setColorAt(1, QColor(220, 200, 160));
    p.fillRect(i.rect(), g);
    p.fillRect(w / 8, h / 8, w / 2, h / 2, QColor(250, 250, 250));
    p.fillRect(w / 8, h / 8, w / 2, 36, QColor(60, 63, 70));
    return i;
}

// The document as an editor session shows it at the display's pixel ratio.
struct Editor {
    LayerHost host;
    Document doc;
    EditorSession session{doc};
    explicit Editor(const QImage& shot, double dpr = 1) {
        host.setSize(QSizeF(1600, 1000));
        doc.setView(&session);
        doc.reset(shot, false);
        session.painter.parent = host.rootLayer();
        session.framer.dpr.set(dpr);
        session.framer.area = Rect(0, 0, 1600 * dpr, 1000 * dpr);
        session.painter.setScreenshot(shot);
        session.painter.repaint(false);
    }
};

} // namespace bench
