/*
 * Renders a gradient as the only sublayer of a root of the same size and checks the colours of
 * single pixels against its start and end points, stops and type. Rows are counted from the
 * bottom, so a point's unit coordinates times the size give the pixel to read.
 */
#include "render/GradientLayer.h"

#include <gtest/gtest.h>

namespace {

QColor at(const QImage& img, int x, int y) {
    return img.pixelColor(x, img.height() - 1 - y);
}

QImage draw(const std::shared_ptr<GradientLayer>& g, int w, int h) {
    auto root = Layer::create();
    root->setFrame(QRectF(0, 0, w, h));
    g->setFrame(QRectF(0, 0, w, h));
    root->addSublayer(g);
    return root->renderToImage(QSizeF(w, h), 1);
}

} // namespace

TEST(GradientLayer, AxialRunsFromStartPointAtTheBottomToEndPoint) {
    auto g = GradientLayer::create();
    g->setColors({Qt::red, Qt::blue});
    QImage img = draw(g, 10, 100);
    EXPECT_GT(at(img, 5, 0).red(), 240);
    EXPECT_GT(at(img, 5, 99).blue(), 240);
    EXPECT_NEAR(at(img, 5, 50).red(), 127, 8);

    // Stops: all red until 0.8.
    g->setLocations({0.8, 1.0});
    img = draw(g, 10, 100);
    EXPECT_EQ(at(img, 5, 70), QColor(Qt::red));

    // With the stops cleared the colours run over the whole axis again, now from left to right.
    g->setLocations({});
    g->setStartPoint(QPointF(0, 0.5));
    g->setEndPoint(QPointF(1, 0.5));
    img = draw(g, 100, 10);
    EXPECT_GT(at(img, 0, 5).red(), 240);
    EXPECT_GT(at(img, 99, 5).blue(), 240);
}

TEST(GradientLayer, RadialIsCentredOnStartPointWithRadiiToEndPoint) {
    auto g = GradientLayer::create();
    g->setType(GradientLayer::Type::Radial);
    g->setColors({Qt::white, Qt::black});
    g->setStartPoint(QPointF(0.5, 0.5));
    g->setEndPoint(QPointF(1, 1));
    const QImage img = draw(g, 100, 50);
    EXPECT_GT(at(img, 50, 25).red(), 240);
    // Half way out along either axis of the ellipse is half way through the colours.
    EXPECT_NEAR(at(img, 75, 25).red(), 127, 10);
    // The radii are half the frame, 50 across and 25 up, so row 37 is about 12 of 25 out.
    EXPECT_NEAR(at(img, 50, 37).red(), 127, 12);
    EXPECT_LT(at(img, 1, 1).red(), 10);
}
