/*
 * Checks text layers without comparing glyphs, since their exact pixels depend on the font: draw()
 * renders the layer into a transparent image, inkBounds() gives the box around what was painted,
 * and the tests put loose limits on that box. Preferred sizes are asked of the layer directly.
 */
#include "render/TextLayer.h"

#include <gtest/gtest.h>

namespace {

// The ink of an image, in y-up coordinates.
QRect inkBounds(const QImage& img) {
    // top() is the smallest y, here the lowest row of ink, not the highest. An image without ink
    // gives an empty rectangle, hence the isEmpty() checks before limits that it would also meet.
    QRect r;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y).alpha() > 64) r |= QRect(x, img.height() - 1 - y, 1, 1);
    return r;
}

QImage draw(const std::shared_ptr<TextLayer>& t, int w, int h) {
    auto root = Layer::create();
    root->setFrame(QRectF(0, 0, w, h));
    t->setFrame(QRectF(0, 0, w, h));
    root->addSublayer(t);
    return root->renderToImage(QSizeF(w, h), 1);
}

} // namespace

TEST(TextLayer, DrawsFromTheTopOfItsBoundsWithAlignment) {
    auto t = TextLayer::create();
    t->setString("Hello");
    t->setFontSize(16);
    t->setForegroundColor(Qt::black);
    QRect ink = inkBounds(draw(t, 200, 60));
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GT(ink.top(), 35); // near the top edge (y-up)
    EXPECT_LT(ink.left(), 10);
    EXPECT_LT(ink.height(), 20);

    t->setAlignmentMode(TextLayer::Alignment::Right);
    ink = inkBounds(draw(t, 200, 60));
    EXPECT_GT(ink.right(), 185);
    EXPECT_GT(ink.left(), 100);

    t->setAlignmentMode(TextLayer::Alignment::Center);
    ink = inkBounds(draw(t, 200, 60));
    EXPECT_NEAR(ink.center().x(), 100, 6);
}

TEST(TextLayer, WrapsAtWordsOnlyWhenWrappedAndElidesWhenTruncating) {
    auto t = TextLayer::create();
    t->setString("one two three four five six");
    t->setFontSize(14);
    t->setForegroundColor(Qt::black);
    const QRect single = inkBounds(draw(t, 80, 100));
    t->setWrapped(true);
    const QRect wrapped = inkBounds(draw(t, 80, 100));
    EXPECT_GT(wrapped.height(), 2 * single.height());
    EXPECT_LE(wrapped.right(), 80);
    // The layer keeps the 80 wide frame from draw(), and a single line of size 14 would stay below
    // 28.
    EXPECT_GT(t->preferredFrameSize().height(), 2 * 14);

    t->setWrapped(false);
    t->setTruncationMode(TextLayer::Truncation::End);
    const QRect elided = inkBounds(draw(t, 80, 100));
    ASSERT_FALSE(elided.isEmpty());
    EXPECT_LE(elided.height(), single.height()); // still one line
    EXPECT_LT(elided.right(), 80);
}

TEST(TextLayer, PreferredSizeGrowsWithTheTextAndFontSize) {
    auto t = TextLayer::create();
    t->setFontSize(11);
    t->setString("12");
    const QSizeF small = t->preferredFrameSize();
    t->setString("1234");
    const QSizeF wide = t->preferredFrameSize();
    t->setFontSize(22);
    const QSizeF big = t->preferredFrameSize();
    EXPECT_GT(small.width(), 0);
    // Less than double, to leave room for rounding in the font's widths.
    EXPECT_GT(wide.width(), 1.6 * small.width());
    EXPECT_NEAR(big.height(), 2 * wide.height(), 3);
    // Without text there is no size at all, not even the height of one line.
    EXPECT_EQ(TextLayer().preferredFrameSize(), QSizeF(0, 0));
}
