#pragma once
// A busy 4K "screenshot" for the editor benchmarks: a gradient under 400 coloured boxes, the same pixels
// every run.
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>

inline QImage busyScreenshot4K() {
    QImage img(3840, 2160, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    QLinearGradient g(0, 0, img.width(), img.height());
    g.setColorAt(0, QColor(30, 60, 120));
    g.setColorAt(1, QColor(220, 200, 160));
    p.fillRect(img.rect(), g);
    QRandomGenerator rng(7);
    for (int i = 0; i < 400; ++i)
        p.fillRect(rng.bounded(img.width()), rng.bounded(img.height()), 20 + rng.bounded(400), 10 + rng.bounded(200),
                   QColor::fromRgb(rng.generate() | 0xff000000));
    return img;
}
