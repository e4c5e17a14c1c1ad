#pragma once
// An editor canvas for the export tests: a screenshot drawn with QPainter on the canvas layer stack at
// zoom 1 and pixel ratio 1, with the test annotation kind registered.
#include "document/TestShape.h"

#include "app/AppLogic.h"
#include "document/Backdrop.h"
#include "core/Telemetry.h"
#include "document/ObjectHandlers.h"
#include "editor/Framer.h"
#include "editor/Painter.h"
#include "render/LayerHost.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <gtest/gtest.h>

namespace exportfixture {

// Opaque panels and text, so that every pixel shows on the canvas as it is.
inline QImage screenshot(int w = 160, int h = 100) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(240, 240, 235));
    QPainter p(&img);
    p.fillRect(0, 0, w, 14, QColor(50, 54, 60));
    p.fillRect(w / 2, h / 3, w / 3, h / 2, QColor(20, 120, 200));
    p.setPen(Qt::black);
    p.drawText(QRect(4, 20, w - 8, h - 24), Qt::AlignLeft, "Export 123\nsecond line");
    return img;
}

inline QImage decode(const QByteArray& data) {
    QBuffer b;
    b.setData(data);
    b.open(QIODevice::ReadOnly);
    return QImageReader(&b).read();
}

inline QList<QVariantMap> events(const QString& type) {
    QList<QVariantMap> out;
    for (const QVariant& e : Telemetry::shared().queueSnapshot())
        if (e.toMap().value("type").toString() == type) out << e.toMap();
    return out;
}

inline bool samePixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return false;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int row = 0; row < x.height(); ++row)
        if (memcmp(x.constScanLine(row), y.constScanLine(row), size_t(x.width()) * 4) != 0) return false;
    return true;
}

class Canvas : public ::testing::Test {
protected:
    void SetUp() override {
        registerTestShapes();
        // Each test runs in its own process under ctest; this keeps a whole-binary run honest too.
        ObjectHandlers::shared().removeAllObjects();
        Backdrop& b = Backdrop::shared();
        b.c.isOn = 0;
        b.padBT = b.padBB = b.padBL = b.padBR = 0;
        host.setSize(QSizeF(300, 200));
        Painter::shared().parent = host.rootLayer();
        Framer& f = Framer::shared();
        f.dpr.set(1);
        f.area = Rect(0, 0, 300, 200);
    }
    // Loads the screenshot with its bottom-left corner at canvas pixel (bx, by).
    void load(const QImage& img, double bx = 20, double by = 30) {
        Framer& f = Framer::shared();
        f.source = f.crop = f.original = Rect(0, 0, img.width(), img.height());
        f.zoom.set(1);
        f.bx.set(bx);
        f.by.set(by);
        AppLogic::shared().imgPrecompiled = img;
        AppLogic::shared().imgSource = img;
        Painter::shared().setScreenshot(img);
    }
    TestShape* shape(const QString& kind, const Rect& r, const QColor& c) {
        TestShape* s = addShape(kind, r);
        s->color = c;
        s->state = "";
        Painter::shared().repaint(false);
        return s;
    }
    // The annotated fixture most tests use: three shapes, one reaching past the right edge.
    void annotate() {
        shape("ObjRectangle", Rect(10, 10, 40, 30), QColor(255, 0, 0));
        shape("ObjOval", Rect(30, 20, 50, 50), QColor(0, 200, 0, 128));
        shape("ObjArrow", Rect(140, 60, 40, 20), QColor(250, 200, 0, 200));
    }
    // The canvas as the editor paints it, cut to where the screenshot lies.
    QImage canvasUnderScreenshot(const QSize& size, double bx = 20, double by = 30) {
        const QImage frame = host.renderToImage(1);
        return frame.copy(int(bx), frame.height() - int(by) - size.height(), size.width(), size.height());
    }

    LayerHost host;
};

} // namespace exportfixture
