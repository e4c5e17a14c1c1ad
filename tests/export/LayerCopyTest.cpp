/*
 * Checks a deep copy of a layer tree by its pixels: one tree of gradient, shape, text and mask
 * layers is copied, and the copy's image from another thread is compared with the original's. The
 * original is rendered first and changed afterwards, so the order of these steps carries the test.
 * A second test adds an unlisted subclass and expects no copy at all.
 */
#include "render/LayerCopy.h"
#include "render/GradientLayer.h"
#include "render/ShapeLayer.h"
#include "render/TextLayer.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <future>

namespace {

// Every layer kind with the properties that change pixels: shadow, opacity, mask, border, radius.
LayerPtr tree() {
    auto root = Layer::create();
    root->setFrame(QRectF(0, 0, 200, 120));
    root->setBackgroundColor(QColor(230, 230, 230));

    auto grad = GradientLayer::create();
    grad->setFrame(QRectF(10, 10, 80, 60));
    grad->setColors({Qt::red, Qt::blue});
    grad->setType(GradientLayer::Type::Radial);
    grad->setCornerRadius(8);
    grad->setMasksToBounds(true);
    root->addSublayer(grad);

    auto shape = ShapeLayer::create();
    shape->setFrame(QRectF(100, 20, 80, 80));
    QPainterPath p;
    p.addEllipse(QRectF(0, 0, 80, 80));
    shape->setPath(p);
    shape->setFillColor(QColor(0, 160, 0));
    shape->setStrokeColor(Qt::black);
    shape->setLineWidth(3);
    shape->setLineDashPattern({6, 3});
    shape->setShadowOpacity(0.5);
    shape->setOpacity(0.8);
    root->addSublayer(shape);

    auto text = TextLayer::create();
    text->setFrame(QRectF(10, 75, 180, 40));
    text->setString("Copy 42");
    text->setFontSize(20);
    text->setForegroundColor(Qt::black);
    text->setZPosition(5);
    auto mask = Layer::create();
    // Covers 60 of the text layer's 180 points, so a copy that lost the mask would show more of
    // the layer.
    mask->setFrame(QRectF(0, 0, 60, 40));
    mask->setBackgroundColor(Qt::black);
    text->setMask(mask);
    text->setBorderWidth(1);
    root->addSublayer(text);
    return root;
}

} // namespace

TEST(LayerCopy, RendersLikeTheOriginalEvenOnAnotherThread) {
    const LayerPtr original = tree();
    const LayerPtr copy = LayerCopy::deepCopy(*original);
    ASSERT_TRUE(copy);
    const QImage expected = original->renderToImage(QSizeF(200, 120), 1);
    // The copy belongs to the worker alone; the original may change meanwhile.
    auto rendered = std::async(std::launch::async, [copy] { return copy->renderToImage(QSizeF(200, 120), 1); });
    // The first sublayer is the gradient. A copy that still shared it could render without it,
    // depending on which thread got there first.
    original->sublayers().front()->setHidden(true);
    EXPECT_EQ(rendered.get(), expected);
}

TEST(LayerCopy, RefusesLayerKindsItDoesNotKnow) {
    // Adds nothing to Layer, so only its type can be the ground for refusal, even one level below
    // the root.
    class Custom : public Layer {};
    auto root = Layer::create();
    root->addSublayer(std::make_shared<Custom>());
    EXPECT_FALSE(LayerCopy::deepCopy(*root));
}
