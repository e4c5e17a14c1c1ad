#include "render/PatternBlend.h"
#include "render/Layer.h"
#include "render/LayerHost.h"

#include "RenderFixtures.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

QImage grain() {
    QImage tile(256, 256, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const int g = (x * 7 + y * 13 + x * y) & 255;
            tile.setPixel(x, y, qRgba(g, g, g, 255));
        }
    return tile;
}

// With a band that is not opaque.
QImage picture(int w, int h) {
    QImage image = gradientPicture(w, h);
    QPainter p(&image);
    p.fillRect(0, h * 4 / 5, w, h / 5, QColor(100, 200, 50, 128));
    return image;
}

int worstChannel(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
}

} // namespace

TEST(PatternBlend, LaysTheGrainOverAPictureAsQtsOwnOverlayDoes) {
    // Qt's overlay fill is the reference. At other scales than 1 a texel on the edge between two may be
    // picked on the other side, so a few pixels show the neighbouring grain.
    struct Case {
        double scale, opacity, sameShare;
    };
    for (const Case c : {Case{1, 0.14, 1}, Case{1, 1, 1}, Case{0.77, 0.14, 0.98}, Case{1.5, 1, 0.6}}) {
        const QImage base = picture(700, 500), tile = grain();
        QImage qt = base.copy(), ours = base.copy();
        const QTransform patternToLogical(1, 0, 0, -1, 3, 450);
        const QRectF area(0, 0, 700 / c.scale, 500 / c.scale);
        for (QImage* target : {&qt, &ours}) {
            QPainter p(target);
            p.setOpacity(c.opacity);
            p.scale(c.scale, c.scale);
            p.setCompositionMode(QPainter::CompositionMode_Overlay);
            if (target == &ours) {
                ASSERT_TRUE(PatternBlend::overlay(p, tile, patternToLogical, area, QRectF(0, 0, 700, 500)));
            } else {
                QBrush brush(tile);
                brush.setTransform(patternToLogical);
                p.fillRect(area, brush);
            }
        }
        int same = 0, worst = 0;
        for (int y = 0; y < 500; ++y)
            for (int x = 0; x < 700; ++x) {
                const int d = worstChannel(qt.pixel(x, y), ours.pixel(x, y));
                same += d <= 1;
                worst = std::max(worst, d);
            }
        EXPECT_GE(same, int(c.sameShare * 700 * 500)) << c.scale << " " << c.opacity;
        if (c.scale == 1) {
            EXPECT_LE(worst, 1) << c.opacity;
        }
    }
}

namespace {

// A view as the editor has one: a layer tree painted straight onto the widget, here one grain layer in
// the overlay blend over a plain colour.
class GrainView : public QWidget {
public:
    LayerHost host;
    bool grainOn = false;
    LayerPtr layer = Layer::create();

    GrainView() {
        setAttribute(Qt::WA_OpaquePaintEvent);
        host.setSize(QSizeF(200, 100));
        layer->setFrame(QRectF(0, 0, 200, 100));
        layer->setBackgroundPattern(grain());
        layer->setCompositingFilter(Layer::BlendMode::Overlay);
        host.rootLayer()->addSublayer(layer);
    }
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        p.fillRect(event->rect(), QColor(200, 40, 40));
        if (grainOn) host.render(p, event->rect());
    }
};

} // namespace

TEST(PatternBlend, PaintsAWindowOnlyWhereItsUpdateAsksFor) {
    // Painting a widget, the grain goes straight into the window's buffer.
    GrainView view;
    const Repainted r = repaintTwoQuarters(view, QSize(200, 100), [&] { view.grainOn = true; });
    EXPECT_EQ(r.outside, 0);
    EXPECT_GT(r.inside, 100 * 50);
}
