/*
 * Renders small layer trees to images and compares pixels with results worked out by hand. A
 * drawing test hangs boxes, images or masks under a root, calls renderToImage and reads pixels
 * counted from the bottom-left, the same way frames are given. Where the root has no colour, alpha
 * 0 tells that nothing was drawn. Other tests cover the tree's own rules, one superlayer and no
 * cycles, and the generation counters by which a change in a layer shows in the layers above it.
 */
#include "render/Layer.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// Pixel at (x, y) counted from the image's bottom-left, as the layer tree sees it.
QColor at(const QImage& img, int x, int y) {
    // Row 0 of a QImage is its top one, so in an image 40 high y 0 reads row 39.
    return img.pixelColor(x, img.height() - 1 - y);
}

// The root has no colour of its own, so pixels that no sublayer reaches stay transparent.
LayerPtr canvas(qreal w, qreal h) {
    auto root = Layer::create();
    root->setFrame(QRectF(0, 0, w, h));
    return root;
}

LayerPtr box(const QRectF& frame, const QColor& color) {
    auto l = Layer::create();
    l->setFrame(frame);
    l->setBackgroundColor(color);
    return l;
}

QImage solid(int w, int h, const QColor& c) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(c);
    return img;
}

// Each channel, alpha included, may be off by tol, which leaves room for the rounding of 8-bit
// blending.
bool near(const QColor& a, const QColor& b, int tol = 2) {
    return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol &&
           std::abs(a.blue() - b.blue()) <= tol && std::abs(a.alpha() - b.alpha()) <= tol;
}

} // namespace

TEST(Layer, FramesAreYUpAndRelativeToTheSuperlayer) {
    auto root = canvas(40, 40);
    // A transparent parent leaves only the child to be seen. The offsets add up: x 10 + 2 = 12 and
    // y 20 + 3 = 23.
    auto parent = box(QRectF(10, 20, 20, 10), Qt::transparent);
    auto child = box(QRectF(2, 3, 4, 5), Qt::red);
    parent->addSublayer(child);
    root->addSublayer(parent);
    const QImage img = root->renderToImage(QSizeF(40, 40), 1);
    ASSERT_EQ(img.format(), QImage::Format_ARGB32_Premultiplied);
    // The child covers x 12...15, y 23...27 counted upwards from the bottom edge.
    EXPECT_EQ(at(img, 12, 23), QColor(Qt::red));
    EXPECT_EQ(at(img, 15, 27), QColor(Qt::red));
    EXPECT_EQ(at(img, 11, 23).alpha(), 0);
    EXPECT_EQ(at(img, 12, 22).alpha(), 0);
    EXPECT_EQ(at(img, 16, 27).alpha(), 0);
    EXPECT_EQ(at(img, 15, 28).alpha(), 0);
    // A null target means the space at the top of the tree, so the child's origin comes out with
    // both offsets added.
    EXPECT_EQ(child->convertPoint(QPointF(0, 0), nullptr), QPointF(12, 23));
}

TEST(Layer, TransformTurnsAboutTheAnchorAndDevicePixelRatioScales) {
    auto root = canvas(20, 20);
    auto bar = box(QRectF(5, 8, 10, 4), Qt::blue);
    QTransform quarter;
    quarter.rotate(90);
    bar->setTransform(quarter); // about the centre (10, 10): now 4 wide, 10 high
    root->addSublayer(bar);
    // The frame read back is the box around the turned layer, not the one that was set: 10 by 4
    // has become 4 by 10.
    EXPECT_NEAR(bar->frame().width(), 4, 1e-9);
    EXPECT_NEAR(bar->frame().height(), 10, 1e-9);
    const QImage img = root->renderToImage(QSizeF(20, 20), 2);
    EXPECT_EQ(img.size(), QSize(40, 40));
    EXPECT_EQ(img.devicePixelRatio(), 2);
    // The turned bar spans x 8 to 12 and y 5 to 15 in points, which at 2 pixels a point is columns
    // 16 to 23 and rows 20 / 2 = 10 to 29.
    EXPECT_EQ(at(img, 20, 11).alpha(), 255); // (10, 5.5) in points
    EXPECT_EQ(at(img, 20, 28).alpha(), 255);
    EXPECT_EQ(at(img, 12, 20).alpha(), 0); // where the unturned bar was
}

TEST(Layer, BorderIsDrawnInsideTheFrameOverTheSublayers) {
    auto root = canvas(40, 40);
    auto l = box(QRectF(10, 10, 20, 20), Qt::white);
    l->setBorderWidth(2);
    l->setBorderColor(Qt::red);
    l->addSublayer(box(QRectF(0, 0, 20, 20), Qt::green)); // covers the whole layer
    root->addSublayer(l);
    const QImage img = root->renderToImage(QSizeF(40, 40), 1);
    // The frame covers 10...29, so a border 2 wide inside it takes 10, 11, 28 and 29 on both axes.
    // Green there would mean that the sublayer was drawn over the border.
    for (int x : {10, 11, 28, 29})
        EXPECT_EQ(at(img, x, 20), QColor(Qt::red)) << x;
    for (int y : {10, 11, 28, 29})
        EXPECT_EQ(at(img, 20, y), QColor(Qt::red)) << y;
    EXPECT_EQ(at(img, 12, 20), QColor(Qt::green));
    EXPECT_EQ(at(img, 27, 27), QColor(Qt::green));
    // A border centred on the frame's edge would spill one pixel out, to 9 and 30.
    EXPECT_EQ(at(img, 9, 20).alpha(), 0);
    EXPECT_EQ(at(img, 30, 20).alpha(), 0);
    EXPECT_EQ(at(img, 20, 30).alpha(), 0);
}

TEST(Layer, ZPositionOrdersSiblingsAndEqualZKeepsInsertionOrder) {
    // The three boxes cover each other whole, so the colour in the middle names the one drawn
    // last.
    struct Case {
        qreal za, zb, zc;
        QColor top;
    };
    // In the second case red and blue share z 1 and blue was added later, so it is on top. In the
    // last, red and green share -1, above blue's -2, and green came after red.
    const Case cases[] = {{0, 0, 0, Qt::blue},
                          {1, 0, 1, Qt::blue},
                          {1, 0, 0.5, Qt::red},
                          {0, 2, 1, Qt::green},
                          {-1, -1, -2, Qt::green}};
    for (const auto& c : cases) {
        auto root = canvas(10, 10);
        auto a = box(QRectF(0, 0, 10, 10), Qt::red);
        auto b = box(QRectF(0, 0, 10, 10), Qt::green);
        auto d = box(QRectF(0, 0, 10, 10), Qt::blue);
        root->addSublayer(a);
        root->addSublayer(b);
        root->addSublayer(d);
        // The z values are set after the boxes are in the tree, so the order must follow a later
        // change and not only the value at insertion.
        a->setZPosition(c.za);
        b->setZPosition(c.zb);
        d->setZPosition(c.zc);
        EXPECT_EQ(at(root->renderToImage(QSizeF(10, 10), 1), 5, 5), c.top)
            << c.za << " " << c.zb << " " << c.zc;
    }
}

TEST(Layer, HiddenLayersAndTheirSublayersAreNotDrawn) {
    auto root = canvas(10, 10);
    auto l = box(QRectF(0, 0, 10, 10), Qt::red);
    l->addSublayer(box(QRectF(0, 0, 5, 5), Qt::green));
    root->addSublayer(l);
    // Only the parent is marked hidden. The green sublayer would show at (2, 2) if it were still
    // drawn, and the parent's red at (8, 8).
    l->setHidden(true);
    const QImage img = root->renderToImage(QSizeF(10, 10), 1);
    EXPECT_EQ(at(img, 2, 2).alpha(), 0);
    EXPECT_EQ(at(img, 8, 8).alpha(), 0);
}

TEST(Layer, GroupOpacityDoesNotDarkenTheOverlapOfItsSublayers) {
    auto root = canvas(30, 10);
    root->setBackgroundColor(Qt::white);
    auto group = Layer::create();
    group->setFrame(QRectF(0, 0, 30, 10));
    group->addSublayer(box(QRectF(0, 0, 20, 10), Qt::black));
    group->addSublayer(box(QRectF(10, 0, 20, 10), Qt::black));
    // Half of black over white is about 128. Were the opacity applied to each sublayer in turn,
    // the overlap at x 10...19 would be halved twice, to about 64.
    group->setOpacity(0.5);
    root->addSublayer(group);
    const QImage img = root->renderToImage(QSizeF(30, 10), 1);
    const QColor single = at(img, 5, 5), overlap = at(img, 15, 5);
    EXPECT_NEAR(single.red(), 128, 2);
    EXPECT_TRUE(near(single, overlap, 1))
        << single.name().toStdString() << " vs " << overlap.name().toStdString();
}

TEST(Layer, ShadowFallsAtItsOffsetBelowTheLayer) {
    auto root = canvas(40, 40);
    auto l = box(QRectF(10, 20, 10, 10), Qt::blue);
    l->setShadowColor(Qt::red);
    l->setShadowOpacity(1);
    l->setShadowRadius(0);
    // The layer covers x 10...19, y 20...29, so its shadow falls on x 16...25, y 12...21. The two
    // share a small corner, where (18, 21) shows which is on top.
    l->setShadowOffset(QPointF(6, -8)); // right and down
    root->addSublayer(l);
    const QImage img = root->renderToImage(QSizeF(40, 40), 1);
    EXPECT_EQ(at(img, 15, 25), QColor(Qt::blue));
    EXPECT_EQ(at(img, 23, 15), QColor(Qt::red));  // only the shadow reaches here
    EXPECT_EQ(at(img, 18, 21), QColor(Qt::blue)); // the layer covers its own shadow
    EXPECT_EQ(at(img, 7, 25).alpha(), 0);
    EXPECT_EQ(at(img, 15, 33).alpha(), 0);

    // Blurred, the shadow fades out around the same place; moved by whole pixels, it moves along.
    l->setShadowRadius(4);
    // The sharp shadow would now cover x 19...28, so x 26 lies inside it and x 32 is reached by
    // the blur alone.
    l->setPosition(l->position() + QPointF(3, 0));
    const QImage blurred = root->renderToImage(QSizeF(40, 40), 1);
    const int inside = at(blurred, 26, 15).alpha(), edge = at(blurred, 32, 15).alpha();
    EXPECT_GT(inside, 150);
    EXPECT_GT(edge, 0);
    EXPECT_LT(edge, inside);
    l->setPosition(l->position() + QPointF(5, 0));
    const QImage moved = root->renderToImage(QSizeF(40, 40), 1);
    // The same pixel must turn up unchanged 5 columns further on: a shift by whole pixels may not
    // resample the blur.
    EXPECT_EQ(at(moved, 31, 15), at(blurred, 26, 15));
}

TEST(Layer, RoundedCornersWithMasksToBoundsClipAnImage) {
    auto root = canvas(40, 40);
    auto l = Layer::create();
    l->setFrame(QRectF(0, 0, 40, 40));
    // The small image is stretched over the whole frame, so it reaches the corners unless
    // something clips it.
    l->setContents(solid(8, 8, Qt::blue));
    l->setCornerRadius(12);
    root->addSublayer(l);
    // Without masksToBounds the radius rounds only the background and border.
    EXPECT_EQ(at(root->renderToImage(QSizeF(40, 40), 1), 0, 0), QColor(Qt::blue));
    l->setMasksToBounds(true);
    const QImage img = root->renderToImage(QSizeF(40, 40), 1);
    // Pixel (2, 2) is in the frame but outside the curve: its centre is 9.5 × √2, about 13.4, from
    // the corner circle's centre (12, 12), and the radius is 12.
    for (auto [x, y] : {std::pair{0, 0}, {39, 0}, {0, 39}, {39, 39}, {2, 2}})
        EXPECT_EQ(at(img, x, y).alpha(), 0) << x << "," << y;
    for (auto [x, y] : {std::pair{20, 20}, {0, 20}, {20, 0}, {39, 20}, {12, 12}})
        EXPECT_EQ(at(img, x, y), QColor(Qt::blue)) << x << "," << y;
    // Antialiased edge on the curve.
    const int edge = at(img, 3, 3).alpha();
    // The centre of pixel (3, 3) is 8.5 × √2, about 12.02, from (12, 12), so the curve runs
    // through the pixel and covers it in part.
    EXPECT_GT(edge, 0);
    EXPECT_LT(edge, 255);
}

TEST(Layer, MaskAlphaClipsTheLayerAndItsSublayers) {
    auto root = canvas(40, 20);
    auto l = box(QRectF(0, 0, 40, 20), Qt::red);
    l->addSublayer(box(QRectF(0, 0, 40, 10), Qt::green));
    auto mask = Layer::create();
    mask->setFrame(QRectF(0, 0, 40, 20));
    QImage m(4, 1, QImage::Format_ARGB32_Premultiplied);
    // Only the alpha of these pixels matters: the mask's black appears nowhere in the result.
    m.setPixelColor(0, 0, QColor(0, 0, 0, 255));
    m.setPixelColor(1, 0, QColor(0, 0, 0, 128));
    m.setPixelColor(2, 0, QColor(0, 0, 0, 0));
    m.setPixelColor(3, 0, QColor(0, 0, 0, 255));
    mask->setContents(m);
    // Each mask pixel becomes a band 10 wide: opaque at x 0...9, half at 10...19, clear at 20...29
    // and opaque at 30...39. A linear filter would blend the alphas where the bands meet.
    mask->setMagnificationFilter(Layer::Filter::Nearest);
    l->setMask(mask);
    root->addSublayer(l);
    const QImage img = root->renderToImage(QSizeF(40, 20), 1);
    EXPECT_EQ(at(img, 5, 15), QColor(Qt::red));
    EXPECT_EQ(at(img, 5, 5), QColor(Qt::green));
    EXPECT_NEAR(at(img, 15, 15).alpha(), 128, 2);
    EXPECT_EQ(at(img, 25, 5).alpha(), 0);
    EXPECT_EQ(at(img, 35, 5), QColor(Qt::green));

    // An opaque rectangle mask takes the clip path, with the same result at its edges.
    auto rect = box(QRectF(10, 0, 20, 20), Qt::black);
    // The new mask takes the place of the first, so the bands are gone and x 10...29 shows in
    // full, the sublayer with it.
    l->setMask(rect);
    const QImage clipped = root->renderToImage(QSizeF(40, 20), 1);
    EXPECT_EQ(at(clipped, 9, 15).alpha(), 0);
    EXPECT_EQ(at(clipped, 10, 15), QColor(Qt::red));
    EXPECT_EQ(at(clipped, 29, 5), QColor(Qt::green));
    EXPECT_EQ(at(clipped, 30, 5).alpha(), 0);
}

TEST(Layer, NearestMagnificationKeepsCrispPixelBlocksAndLinearBlends) {
    QImage checker(2, 2, QImage::Format_RGB32);
    checker.setPixelColor(0, 0, Qt::black);
    checker.setPixelColor(1, 0, Qt::white);
    checker.setPixelColor(0, 1, Qt::white);
    checker.setPixelColor(1, 1, Qt::black);
    auto root = canvas(6, 6);
    auto l = Layer::create();
    l->setFrame(QRectF(0, 0, 6, 6));
    l->setContents(checker);
    root->addSublayer(l);

    l->setMagnificationFilter(Layer::Filter::Nearest);
    const QImage crisp = root->renderToImage(QSizeF(6, 6), 1);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            // The image's top-left pixel shows at the top-left: 3 × 3 blocks, upright.
            const bool black = (x / 3 + y / 3) % 2 == 0;
            EXPECT_EQ(crisp.pixelColor(x, y), black ? QColor(Qt::black) : QColor(Qt::white)) << x << "," << y;
        }

    l->setMagnificationFilter(Layer::Filter::Linear);
    const QImage smooth = root->renderToImage(QSizeF(6, 6), 1);
    // The centre of column 2 falls at 2.5 / 3 = 0.83 in the image, between the pixel centres at
    // 0.5 and 1.5, so it mixes black with about a third of white.
    const int mid = smooth.pixelColor(2, 0).red();
    EXPECT_GT(mid, 10);
    EXPECT_LT(mid, 245);
}

TEST(Layer, ContentsGravityAndScalePlaceTheImage) {
    auto root = canvas(40, 20);
    auto l = Layer::create();
    l->setFrame(QRectF(0, 0, 40, 20));
    l->setContents(solid(20, 20, Qt::red));
    l->setContentsGravity(Layer::Gravity::ResizeAspect);
    root->addSublayer(l);
    QImage img = root->renderToImage(QSizeF(40, 20), 1);
    // Fitted without distortion, the square image is 20 wide and centred in 40, so it spans x
    // 10...29.
    EXPECT_EQ(at(img, 9, 10).alpha(), 0);
    EXPECT_EQ(at(img, 10, 10), QColor(Qt::red));
    EXPECT_EQ(at(img, 30, 10).alpha(), 0);

    l->setContentsGravity(Layer::Gravity::Center);
    l->setContentsScale(2); // 20 pixels are 10 points
    img = root->renderToImage(QSizeF(40, 20), 1);
    // Ten points centred in a frame of 40 by 20 span x 15...24 and y 5...14.
    EXPECT_EQ(at(img, 14, 10).alpha(), 0);
    EXPECT_EQ(at(img, 15, 5), QColor(Qt::red));
    EXPECT_EQ(at(img, 24, 14), QColor(Qt::red));
    EXPECT_EQ(at(img, 25, 10).alpha(), 0);
}

TEST(Layer, BackgroundPatternTilesUprightFromTheBottomLeft) {
    QImage tile(4, 4, QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::blue);
    for (int x = 0; x < 4; ++x)
        tile.setPixelColor(x, 0, Qt::red); // top row of the tile
    auto root = canvas(8, 8);
    auto l = Layer::create();
    l->setFrame(QRectF(0, 0, 8, 8));
    l->setBackgroundPattern(tile);
    root->addSublayer(l);
    const QImage img = root->renderToImage(QSizeF(8, 8), 1);
    // Counted upwards, the red top row of a tile is its fourth, so y 3 and y 7 are red. A tile
    // laid upside down would put red at y 0 and y 4.
    for (int y = 0; y < 8; ++y)
        EXPECT_EQ(at(img, 1, y), y % 4 == 3 ? QColor(Qt::red) : QColor(Qt::blue)) << y;
}

TEST(Layer, MultiplyAndScreenBlendOverAFixture) {
    // Fixture: two colour fields drawn with QPainter.
    QImage fixture(20, 10, QImage::Format_RGB32);
    {
        QPainter p(&fixture);
        p.fillRect(0, 0, 10, 10, QColor(200, 100, 50));
        p.fillRect(10, 0, 10, 10, QColor(40, 160, 240));
    }
    const QColor top(128, 64, 200);
    // Works out the blend for each channel, rounded to the nearest whole number. For 200 under
    // 128, multiply gives (25600 + 127) / 255 = 100 and screen gives 200 + 128 - 100 = 228.
    auto expect = [&](Layer::BlendMode mode, const QColor& under) {
        auto f = [&](int a, int b) {
            return mode == Layer::BlendMode::Multiply ? (a * b + 127) / 255 : a + b - (a * b + 127) / 255;
        };
        return QColor(f(under.red(), top.red()), f(under.green(), top.green()), f(under.blue(), top.blue()));
    };
    for (auto mode : {Layer::BlendMode::Multiply, Layer::BlendMode::Screen}) {
        for (bool withSublayer : {false, true}) {
            auto root = canvas(20, 10);
            auto bg = Layer::create();
            bg->setFrame(QRectF(0, 0, 20, 10));
            bg->setContents(fixture);
            root->addSublayer(bg);
            // The colour sits on the layer itself or on a sublayer of a transparent layer, and
            // both must give the same result, as they are compared with the same expected colours.
            auto l = box(QRectF(0, 0, 20, 10), withSublayer ? QColor(Qt::transparent) : top);
            // Blending as a group: the sublayer's colour is blended, not drawn over the blend.
            if (withSublayer) l->addSublayer(box(QRectF(0, 0, 20, 10), top));
            l->setCompositingFilter(mode);
            root->addSublayer(l);
            const QImage img = root->renderToImage(QSizeF(20, 10), 1);
            EXPECT_TRUE(near(at(img, 5, 5), expect(mode, QColor(200, 100, 50))))
                << int(mode) << withSublayer << " " << at(img, 5, 5).name().toStdString();
            EXPECT_TRUE(near(at(img, 15, 5), expect(mode, QColor(40, 160, 240))))
                << int(mode) << withSublayer << " " << at(img, 15, 5).name().toStdString();
        }
    }
    EXPECT_EQ(Layer::blendModeFromName("multiplyBlendMode"), Layer::BlendMode::Multiply);
    EXPECT_EQ(Layer::blendModeFromName("screenBlendMode"), Layer::BlendMode::Screen);
    // An unknown name falls back to normal blending.
    EXPECT_EQ(Layer::blendModeFromName("unknown"), Layer::BlendMode::Normal);
}

TEST(Layer, RasterisedLayerShowsChangesOfItsSublayers) {
    auto root = canvas(20, 20);
    auto l = Layer::create();
    l->setFrame(QRectF(0, 0, 20, 20));
    auto inner = box(QRectF(0, 0, 10, 10), Qt::red);
    l->addSublayer(inner);
    l->setShouldRasterize(true);
    root->addSublayer(l);
    EXPECT_EQ(at(root->renderToImage(QSizeF(20, 20), 1), 5, 5), QColor(Qt::red));
    // The render above may have left a bitmap of the layer behind. A change further down must make
    // it be drawn anew, or red would still show at (5, 5).
    inner->setBackgroundColor(Qt::green);
    inner->setPosition(inner->position() + QPointF(10, 10));
    const QImage img = root->renderToImage(QSizeF(20, 20), 1);
    EXPECT_EQ(at(img, 5, 5).alpha(), 0);
    EXPECT_EQ(at(img, 15, 15), QColor(Qt::green));
    // Zoomed through the superlayer, the bitmap magnifies with the layer's filter: hard edges.
    l->setMagnificationFilter(Layer::Filter::Nearest);
    QTransform zoom;
    zoom.scale(2, 2);
    root->setBounds(QRectF(0, 0, 20, 20));
    auto zoomed = canvas(40, 40);
    l->removeFromSuperlayer();
    auto holder = Layer::create();
    // Anchored at its origin, the holder scales from the bottom-left corner, so the green box at
    // 10...19 lands on 20...39.
    holder->setAnchorPoint(QPointF(0, 0));
    holder->setBounds(QRectF(0, 0, 20, 20));
    holder->setTransform(zoom);
    holder->addSublayer(l);
    zoomed->addSublayer(holder);
    const QImage big = zoomed->renderToImage(QSizeF(40, 40), 1);
    // These are the first pixel inside the magnified box and the nearest one outside it, so a
    // blended edge would fail one check or the other.
    EXPECT_EQ(at(big, 20, 20), QColor(Qt::green));
    EXPECT_EQ(at(big, 19, 19).alpha(), 0);
}

TEST(Layer, TreeOperationsKeepOneSuperlayerAndRefuseCycles) {
    auto a = Layer::create(), b = Layer::create(), c = Layer::create();
    a->addSublayer(b);
    b->addSublayer(c);
    c->addSublayer(a); // would be a cycle
    // The refused call leaves a at the top of the tree, without a superlayer.
    EXPECT_EQ(a->superlayer(), nullptr);
    a->addSublayer(c); // moves c from b to a
    EXPECT_EQ(c->superlayer(), a.get());
    EXPECT_TRUE(b->sublayers().empty());
    // This has to hold before going on, because the lines below index the list.
    ASSERT_EQ(a->sublayers().size(), 2u);
    // Inserting a layer that is already a child moves it among its siblings: the list goes from b,
    // c to c, b and then back, still with two entries.
    a->insertSublayerBelow(c, b.get());
    EXPECT_EQ(a->sublayers()[0], c);
    a->insertSublayerAbove(c, b.get());
    EXPECT_EQ(a->sublayers()[1], c);
    // A layer whose only owner is its superlayer survives removal while it is used.
    std::weak_ptr<Layer> weak = c;
    c.reset();
    // The temporary from lock() owns the layer until the end of the statement, so the layer
    // outlasts its removal from the tree and is gone right after.
    weak.lock()->removeFromSuperlayer();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(a->sublayers().size(), 1u);
}

TEST(Layer, OpaqueSiblingsHideOnlyWhatTheyCoverWhole) {
    struct Case {
        QRectF topFrame;
        qreal topOpacity;
        bool opaqueImage;
        bool redShowsAtLeftEdge;
    };
    const Case cases[] = {
        {QRectF(0, 0, 10, 10), 1.0, true, false},   // covers all: nothing of the bottom shows
        {QRectF(0.5, 0, 9.5, 10), 1.0, true, true}, // the left column is only partly covered
        {QRectF(0, 0, 10, 10), 0.5, true, true},    // see-through
        {QRectF(0, 0, 10, 10), 1.0, false, true},   // an image with alpha may let it through
    };
    for (const auto& c : cases) {
        auto root = canvas(10, 10);
        root->addSublayer(box(QRectF(0, 0, 10, 10), Qt::red));
        auto top = Layer::create();
        top->setFrame(c.topFrame);
        // An RGB32 image has no alpha at all, which makes it opaque whatever its pixels hold. The
        // other image is half see-through everywhere.
        top->setContents(c.opaqueImage ? solid(10, 10, Qt::blue).convertToFormat(QImage::Format_RGB32)
                                       : solid(10, 10, QColor(0, 0, 255, 128)));
        top->setMagnificationFilter(Layer::Filter::Nearest);
        top->setOpacity(c.topOpacity);
        root->addSublayer(top);
        const QImage img = root->renderToImage(QSizeF(10, 10), 1);
        // Red in column 0 means that the bottom layer was drawn there. In the second case the top
        // covers half of that column, so leaving the bottom out would lose the red.
        EXPECT_EQ(at(img, 0, 5).red() > 0, c.redShowsAtLeftEdge) << c.topFrame.x() << " " << c.topOpacity;
        // The red box lies under the whole canvas, so whatever the top lets through, the middle
        // must end up opaque.
        EXPECT_EQ(at(img, 5, 5).alpha(), 255);
    }
}

TEST(Layer, WhatAnOpaquePictureHidesIsLeftOutAndNothingMore) {
    // The checkerboard beside a screenshot and the canvas colour below it are drawn only where the
    // screenshot does not cover them. The picture must be the one drawn in full: the reference differs in
    // one pixel of the screenshot, whose alpha of 254 makes it not opaque, so nothing is left out there.
    struct Case {
        bool onCanvas; // in a canvas layer with a colour that clips it, or straight over the checkerboard
        QRectF frame;
        qreal opacity;
    };
    const Case cases[] = {
        {true, QRectF(40.3, 30.6, 500.2, 380.7), 1}, // shrunk, with partly covered edge pixels
        {true, QRectF(-60, -40, 760, 560), 1},       // beyond the canvas, which clips it
        {false, QRectF(40.3, 30.6, 500.2, 380.7), 1},
        {false, QRectF(40, 30, 500, 380), 0.5}, // see-through: nothing is hidden
    };
    QImage tile(16, 16, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            tile.setPixel(x, y, (x < 8) == (y < 8) ? qRgb(200, 200, 200) : qRgb(150, 150, 150));
    // The colours change with both x and y, so a picture drawn a little out of place would not
    // match.
    QImage shot(640, 480, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            shot.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 251));
    QImage notOpaque = shot.copy();
    // The image stores premultiplied colours and setPixel writes the value as it is, so it has to
    // be premultiplied first.
    notOpaque.setPixel(320, 240, qPremultiply(qRgba(10, 20, 30, 254)));
    const QRectF canvasFrame(20, 15, 560, 420);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame.x());
        // Both pictures come from trees built alike from scratch, so nothing but the contents can
        // make them differ.
        const auto render = [&](const QImage& contents) {
            auto root = canvas(600, 450);
            auto checkers = Layer::create();
            checkers->setFrame(QRectF(0, 0, 600, 450));
            checkers->setBackgroundPattern(tile);
            root->addSublayer(checkers);
            auto picture = Layer::create();
            picture->setContents(contents);
            picture->setMinificationFilter(Layer::Filter::Linear);
            picture->setMagnificationFilter(Layer::Filter::Linear);
            picture->setOpacity(c.opacity);
            if (c.onCanvas) {
                // In the second case the picture sticks out of this layer by 60 on the left, 40
                // below, 140 on the right and 100 above, and the bounds cut it off.
                auto lcanvas = box(canvasFrame, QColor(90, 90, 90));
                lcanvas->setMasksToBounds(true);
                picture->setFrame(c.frame);
                lcanvas->addSublayer(picture);
                root->addSublayer(lcanvas);
            } else {
                // Without the canvas layer its offset is added here, so the screenshot lands in
                // the same place either way.
                picture->setFrame(c.frame.translated(canvasFrame.topLeft()));
                root->addSublayer(picture);
            }
            return root->renderToImage(QSizeF(600, 450), 1);
        };
        const QImage got = render(shot), expected = render(notOpaque);
        // Where the odd pixel lands (y up), give or take a pixel of the shrinking.
        const QRectF f = c.frame.translated(canvasFrame.topLeft());
        // The odd pixel's centre is at (320.5, 240.5) in the 640 by 480 screenshot. In the first
        // case x is 60.3 + 500.2 × 320.5 / 640, about 310.8. Both the screenshot's rows and the
        // result's rows count downwards while the frame counts upwards, so y is turned over twice
        // and comes to about 214.4.
        const QPointF odd(f.x() + f.width() * 320.5 / 640, 450 - (f.y() + f.height() * (1 - 240.5 / 480)));
        int differing = 0;
        for (int y = 0; y < 450; ++y)
            for (int x = 0; x < 600; ++x)
                if (std::abs(x + 0.5 - odd.x()) > 3 || std::abs(y + 0.5 - odd.y()) > 3)
                    differing += got.pixel(x, y) != expected.pixel(x, y);
        EXPECT_EQ(differing, 0);
    }
}

TEST(Layer, RenderDrawsTheLayersOwnSpaceThroughThePaintersTransform) {
    // The layer's own frame is not applied: its space's origin goes where the painter puts it.
    auto objects = Layer::create();
    // Were this frame applied, the sublayer would land far outside the 20 by 20 image.
    objects->setFrame(QRectF(100, 100, 20, 20));
    objects->addSublayer(box(QRectF(-5, -5, 10, 10), Qt::red)); // reaches below the origin
    QImage img(20, 20, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        // The matrix takes (x, y) to (5 + x, 15 - y), so the box's corner (-5, -5) goes to the
        // image's bottom-left corner and (5, 5) to (10, 10).
        p.setTransform(QTransform(1, 0, 0, -1, 5, 20 - 5)); // y-up, origin at (5, 5) from the bottom-left
        objects->render(p);
    }
    EXPECT_EQ(at(img, 0, 0), QColor(Qt::red));
    EXPECT_EQ(at(img, 9, 9), QColor(Qt::red));
    EXPECT_EQ(at(img, 10, 10).alpha(), 0);
    // The last argument says where the origin goes, so this must give the very same image as the
    // painter's transform did.
    EXPECT_EQ(img, objects->renderToImage(QSizeF(20, 20), 1, QPointF(5, 5)));
}

TEST(Layer, ShrunkImagesAverageTheirPixelsAndStayUpright) {
    QImage fine(64, 64, QImage::Format_RGB32);
    // Neighbours alternate between black and white. Picking single pixels would give 0 or 255,
    // while an average comes to about 128.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            fine.setPixelColor(x, y, (x + y) % 2 ? Qt::white : Qt::black);
    // The painter is a temporary and ends with this statement, so it no longer holds the image
    // when the layer gets it.
    QPainter(&fine).fillRect(0, 0, 64, 8, Qt::red); // a band along the top
    auto root = canvas(16, 16);
    auto l = Layer::create();
    l->setFrame(QRectF(0, 0, 16, 16));
    l->setContents(fine);
    root->addSublayer(l);
    const QImage img = root->renderToImage(QSizeF(16, 16), 1);
    EXPECT_GT(img.pixelColor(8, 0).red(), 200);
    EXPECT_LT(img.pixelColor(8, 0).green(), 60);
    // The band's 8 rows shrink to 2, and starting at row 4 keeps clear of any red blended in below
    // them.
    for (int y = 4; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const QColor c = img.pixelColor(x, y);
            EXPECT_NEAR(c.green(), 128, 24) << x << "," << y;
        }
}

TEST(LayerChanges, ASetterMarksAChangeOnlyWhenTheValueIsNew) {
    auto root = canvas(40, 40);
    auto child = box(QRectF(0, 0, 10, 10), Qt::red);
    root->addSublayer(child);
    struct Case {
        const char* name;
        std::function<void()> set;
        bool drawing; // the child's own drawing changes, not only where it shows
    };
    // The cases run in this order on one child and their changes add up, so each sets a value that
    // differs from the one in place.
    const Case cases[] = {
        {"border width", [&] { child->setBorderWidth(2); }, true},
        {"corner radius", [&] { child->setCornerRadius(3); }, true},
        {"shadow offset", [&] { child->setShadowOffset(QPointF(1, -1)); }, true},
        {"contents scale", [&] { child->setContentsScale(2); }, true},
        {"hidden", [&] { child->setHidden(true); }, false},
        {"anchor point", [&] { child->setAnchorPoint(QPointF(0, 0)); }, false},
    };
    for (const Case& c : cases) {
        // The child's counter rises only for its own drawing, the root's for both kinds, since
        // where a child shows is part of the picture above it.
        const quint64 own = child->generation(), above = root->generation();
        c.set();
        EXPECT_EQ(child->generation() > own, c.drawing) << c.name;
        EXPECT_GT(root->generation(), above) << c.name;
        // The same value again is no change at all.
        const quint64 ownAfter = child->generation(), aboveAfter = root->generation();
        c.set();
        EXPECT_EQ(child->generation(), ownAfter) << c.name;
        EXPECT_EQ(root->generation(), aboveAfter) << c.name;
    }
    // A scale that is not positive is refused.
    const quint64 before = root->generation();
    child->setContentsScale(0);
    // The 2 was left by the contents scale case above, and the refused 0 neither replaces it nor
    // counts as a change.
    EXPECT_EQ(child->contentsScale(), 2);
    EXPECT_EQ(root->generation(), before);
}
