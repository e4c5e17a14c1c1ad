/*
 * Paints layer trees through a host and checks the pixels and the repaint requests. The host turns
 * the y-up tree over for the painter, scales it by the device pixel ratio and limits it to the
 * exposed part. A change in the tree calls the repaint handler once, and later changes are folded
 * into that request until render runs, which is why the tests render between bursts of changes.
 */
#include "render/LayerHost.h"
#include "render/ShapeLayer.h"
#include "render/Transaction.h"

#include <QPainter>
#include <gtest/gtest.h>

TEST(LayerHost, PaintsTheTreeFlippedOntoAWidgetPainterAtItsPixelRatio) {
    LayerHost host;
    host.setSize(QSizeF(40, 30));
    auto l = Layer::create();
    l->setFrame(QRectF(0, 0, 10, 10)); // bottom-left corner of the view
    l->setBackgroundColor(Qt::red);
    host.rootLayer()->addSublayer(l);

    QImage target(80, 60, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    target.fill(Qt::white);
    {
        QPainter p(&target);
        host.render(p);
    }
    // At 2 pixels a point the square fills columns 0 to 19 and rows 40 to 59 from the top, so
    // column 20 and row 39 are the first outside it.
    EXPECT_EQ(target.pixelColor(1, 59), QColor(Qt::red));
    EXPECT_EQ(target.pixelColor(19, 40), QColor(Qt::red));
    EXPECT_EQ(target.pixelColor(20, 40), QColor(Qt::white));
    EXPECT_EQ(target.pixelColor(1, 39), QColor(Qt::white));
    EXPECT_EQ(host.renderToImage(2).pixelColor(1, 59), QColor(Qt::red));

    // Only the exposed part is painted.
    target.fill(Qt::white);
    {
        QPainter p(&target);
        host.render(p, QRectF(5, 0, 35, 30));
    }
    // The exposed part starts at x 5, which is pixel 10, so pixel 1 of the square stays white.
    EXPECT_EQ(target.pixelColor(1, 59), QColor(Qt::white));
    EXPECT_EQ(target.pixelColor(12, 59), QColor(Qt::red));
}

TEST(LayerHost, AsksForOneRepaintPerBurstOfChanges) {
    LayerHost host;
    host.setSize(QSizeF(10, 10));
    int asked = 0;
    host.setRepaintHandler([&] { ++asked; });
    auto l = Layer::create();
    auto inner = Layer::create();
    l->addSublayer(inner);
    host.rootLayer()->addSublayer(l);
    QImage target(10, 10, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&target);
        host.render(p);
    }
    EXPECT_FALSE(host.needsRepaint());
    inner->setBackgroundColor(Qt::red);
    inner->setHidden(true);
    l->setZPosition(3);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(host.needsRepaint());
    {
        QPainter p(&target);
        host.render(p);
    }
    auto mask = Layer::create();
    l->setMask(mask);
    mask->setBackgroundColor(Qt::black); // changes of a mask count too
    EXPECT_EQ(asked, 2);
    // A layer taken out of the tree no longer reaches the host.
    {
        QPainter p(&target);
        host.render(p);
    }
    // The removal itself still asks once, as what the layer showed has to go.
    l->removeFromSuperlayer();
    EXPECT_EQ(asked, 3);
    {
        QPainter p(&target);
        host.render(p);
    }
    inner->setHidden(false);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(l->host(), nullptr);
}

TEST(LayerHost, KeptDrawingsFollowMovesAndChanges) {
    LayerHost host;
    host.setSize(QSizeF(60, 40));
    auto objects = Layer::create();
    // With the anchor at the origin, the position is where the layer's origin lands and a zoom
    // grows from there.
    objects->setAnchorPoint(QPointF(0, 0));
    objects->setBounds(QRectF(0, 0, 60, 40));
    host.rootLayer()->addSublayer(objects);
    auto shape = ShapeLayer::create();
    shape->setFrame(QRectF(0, 0, 60, 40));
    QPainterPath bar;
    bar.addRect(10, 10, 10, 10);
    shape->setPath(bar);
    shape->setFillColor(Qt::red);
    objects->addSublayer(shape);
    QImage target(60, 40, QImage::Format_ARGB32_Premultiplied);
    auto paint = [&] {
        target.fill(Qt::white);
        QPainter p(&target);
        host.render(p);
    };
    auto at = [&](int x, int y) { return target.pixelColor(x, 39 - y); };
    // Changes would otherwise animate, and the pixels would be read part way through.
    Transaction t;
    t.setDisableActions(true);
    paint();
    paint(); // the scale held still: the drawing is kept from here on
    EXPECT_EQ(at(15, 15), QColor(Qt::red));

    objects->setPosition(QPointF(20, 5)); // a pan by whole points
    paint();
    // The bar moves from x 10...19, y 10...19 to x 30...39, y 15...24.
    EXPECT_EQ(at(15, 15), QColor(Qt::white));
    EXPECT_EQ(at(35, 20), QColor(Qt::red));
    EXPECT_EQ(at(30, 15), QColor(Qt::red));

    shape->setFillColor(Qt::blue);
    paint();
    EXPECT_EQ(at(35, 20), QColor(Qt::blue));

    objects->setTransform(QTransform::fromScale(2, 2)); // a zoom draws anew at the new scale
    paint();
    // The pan is kept, so the bar now starts at x 20 + 2 × 10 = 40 and y 5 + 2 × 10 = 25.
    EXPECT_EQ(at(41, 26), QColor(Qt::blue));
    EXPECT_EQ(at(59, 39), QColor(Qt::blue));
    EXPECT_EQ(at(39, 24), QColor(Qt::white));
}
