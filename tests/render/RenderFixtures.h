#pragma once
// Pictures and views the render tests share.
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

// A diagonal gradient through blue, red and yellow: every pixel differs from its neighbours a little.
inline QImage gradientPicture(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(30, 60, 220));
    g.setColorAt(0.5, QColor(250, 30, 70));
    g.setColorAt(1, QColor(240, 250, 40));
    p.fillRect(image.rect(), g);
    return image;
}

// What a view's own drawing changed in its window when Qt repaints only part of it: drawings that write
// into the window's buffer themselves must keep to the region Qt repaints, or they draw over what other
// widgets showed there.
struct Repainted {
    int inside = 0, outside = 0; // pixels changed in the repainted quarters, and elsewhere
};

// Shows the view, which paints one plain colour until switchOn() is called, then repaints its top-left and
// bottom-right quarters and compares the window's pixels before and after.
template <class SwitchOn> Repainted repaintTwoQuarters(QWidget& view, QSize size, SwitchOn switchOn) {
    Repainted out;
    view.resize(size);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view)) {
        ADD_FAILURE() << "the view never showed";
        return out;
    }
    const auto shown = [&] {
        return view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    const QImage before = shown();
    switchOn();
    const int w = size.width() / 2, h = size.height() / 2;
    view.repaint(QRegion(0, 0, w, h) + QRegion(w, h, size.width() - w, size.height() - h));
    const QImage after = shown();
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const bool changed = after.pixel(x, y) != before.pixel(x, y);
            ((x < w) == (y < h) ? out.inside : out.outside) += changed;
        }
    return out;
}
