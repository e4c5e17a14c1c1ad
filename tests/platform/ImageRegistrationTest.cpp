// Phase correlation between frames of a textured picture moved by known distances.
#include "platform/ImageRegistration.h"

#include <QPainter>
#include <gtest/gtest.h>

#include "support/DrawnImages.h"

namespace {

struct Move {
    int dx; // content to the right
    int dy; // content upward
};

} // namespace

TEST(ImageRegistration, MeasuresHowFarTheContentMoved) {
    const QImage big = blockTexture(400, 500, 11);
    const QRect at(80, 120, 240, 200);
    const QImage reference = big.copy(at);
    for (const Move m : {Move{0, 37}, Move{0, -20}, Move{11, 0}, Move{-7, 5}, Move{0, 0}}) {
        // Content that moved up by dy and right by dx is what lay dy lower and dx further left.
        const QImage moving = big.copy(at.translated(-m.dx, m.dy));
        const auto t = ImageRegistration::translation(reference, moving);
        ASSERT_TRUE(t) << m.dx << "," << m.dy;
        EXPECT_NEAR(t->dx, m.dx, 0.5) << m.dx << "," << m.dy;
        EXPECT_NEAR(t->dy, m.dy, 0.5) << m.dx << "," << m.dy;
        EXPECT_GT(t->confidence, 0.3);
    }
}

TEST(ImageRegistration, UnrelatedFramesGiveALowConfidence) {
    const QImage a = blockTexture(200, 160, 11);
    QImage b(200, 160, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&b);
    QRandomGenerator gen(99);
    for (int y = 0; y < 160; y += 5)
        for (int x = 0; x < 200; x += 5) p.fillRect(x, y, 5, 5, QColor::fromRgb(gen.generate() | 0xff000000u));
    p.end();
    const auto t = ImageRegistration::translation(a, b);
    ASSERT_TRUE(t);
    EXPECT_LT(t->confidence, 0.2);
}

TEST(ImageRegistration, RefusesFramesItCannotCompare) {
    const QImage a = blockTexture(64, 64, 11);
    EXPECT_FALSE(ImageRegistration::translation(a, a.copy(0, 0, 64, 63)));
    EXPECT_FALSE(ImageRegistration::translation(QImage(), QImage()));
    EXPECT_FALSE(ImageRegistration::translation(a.copy(0, 0, 7, 64), a.copy(0, 0, 7, 64)));
}
