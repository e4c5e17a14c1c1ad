// Cutting a subject out of generated images: the uniform-border removal on its own, and the whole
// cut-out (foreground mask, then the uniform removal) as the editor runs it.
#include "analysis/BackgroundRemoval.h"

#include "support/SpinUntil.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QThread>

namespace {

QImage canvas(int w, int h, const QColor& c) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(c);
    return img;
}

// A white page with a red frame around a white box, and a red disc: the white inside the frame is
// enclosed, the white around everything touches the border.
QImage framedSubject() {
    QImage img = canvas(120, 90, Qt::white);
    QPainter p(&img);
    p.fillRect(20, 20, 40, 40, Qt::red);
    p.fillRect(30, 30, 20, 20, Qt::white);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 0, 0));
    p.drawEllipse(QPointF(90, 45), 15, 15);
    return img;
}

// A red disc on a left-to-right gradient from blue to green: no border colour dominates.
QImage subjectOnGradient(int w = 160, int h = 120) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    QLinearGradient g(0, 0, w, 0);
    g.setColorAt(0, QColor(30, 60, 200));
    g.setColorAt(1, QColor(40, 190, 90));
    p.fillRect(img.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 30, 30));
    p.drawEllipse(QPointF(w / 2.0, h / 2.0), h / 4.0, h / 4.0);
    return img;
}

// Four colour bands from top to bottom edge: the subject is the whole image.
QImage noBackground() {
    QImage img(120, 80, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    const QColor bands[] = {Qt::red, Qt::darkGreen, Qt::blue, Qt::yellow};
    for (int i = 0; i < 4; ++i)
        p.fillRect(i * 30, 0, 30, 80, bands[i]);
    return img;
}

int alphaAt(const QImage& img, int x, int y) {
    return qAlpha(img.pixel(x, y));
}

bool unchanged(const QImage& out, const QImage& in) {
    return out.convertToFormat(QImage::Format_ARGB32_Premultiplied) ==
           in.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

TEST(UniformBackgroundTest, RemovesTheBorderColourConnectedToTheBorderAndKeepsEnclosedPixels) {
    const QImage out = BackgroundRemoval::removeUniformBackground(framedSubject(), 0.6);
    ASSERT_EQ(out.size(), QSize(120, 90));
    EXPECT_EQ(out.pixel(0, 0), 0u) << "the page becomes fully transparent";
    EXPECT_EQ(out.pixel(119, 89), 0u);
    EXPECT_EQ(out.pixel(70, 45), 0u) << "the page between the subjects is reached from the border";
    EXPECT_EQ(out.pixelColor(40, 40), QColor(Qt::white)) << "white enclosed by the frame stays";
    EXPECT_EQ(out.pixelColor(22, 22), QColor(Qt::red));
    EXPECT_EQ(out.pixelColor(90, 45), QColor(200, 0, 0));
}

TEST(UniformBackgroundTest, ADominantShareBelowTheThresholdLeavesTheImageAlone) {
    // 26 × 26 has 2·26 + 2·24 = 100 border pixels; `others` of them are black, the rest white.
    struct Case {
        int others;
        bool removed;
    } const cases[] = {{41, false}, {40, true}, {0, true}};
    for (const Case& c : cases) {
        QImage img = canvas(26, 26, Qt::white);
        for (int i = 0; i < c.others; ++i) // down the left column, then the right one
            img.setPixel(i < 24 ? 0 : 25, 1 + i % 24, qRgb(0, 0, 0));
        const QImage out = BackgroundRemoval::removeUniformBackground(img, 0.6);
        EXPECT_EQ(out.cacheKey() != img.cacheKey(), c.removed) << c.others << " others";
        EXPECT_EQ(alphaAt(out, 12, 12) == 0, c.removed) << c.others << " others";
    }
}

TEST(UniformBackgroundTest, AColourOneByteAwayFromTheBorderColourStays) {
    QImage img = canvas(30, 30, QColor(255, 255, 255));
    img.setPixel(10, 0, qRgba(254, 255, 255, 255)); // on the border
    img.setPixelColor(15, 15, QColor(255, 255, 255, 254));
    const QImage out = BackgroundRemoval::removeUniformBackground(img, 0.6);
    EXPECT_EQ(alphaAt(out, 0, 0), 0);
    EXPECT_EQ(alphaAt(out, 10, 0), 255);
    EXPECT_EQ(alphaAt(out, 15, 15), 254);
}

TEST(UniformBackgroundTest, ImagesTooSmallForABorderShareComeBackUnchanged) {
    for (const QSize size : {QSize(1, 1), QSize(0, 0)}) {
        const QImage img = canvas(size.width(), size.height(), Qt::white);
        const QImage out = BackgroundRemoval::removeUniformBackground(img, 0.6);
        EXPECT_EQ(out.cacheKey(), img.cacheKey()) << size.width();
    }
    // Two pixels have a border share again.
    EXPECT_EQ(alphaAt(BackgroundRemoval::removeUniformBackground(canvas(2, 1, Qt::white), 0.6), 1, 0), 0);
}

TEST(CutOutTest, SeparatesTheSubjectFromItsBackground) {
    struct Case {
        const char* name;
        QImage image;
        QPoint subject;
        QColor subjectColor;
    } const cases[] = {
        {"uniform", framedSubject(), {90, 45}, QColor(200, 0, 0)},
        {"gradient", subjectOnGradient(), {80, 60}, QColor(230, 30, 30)},
        // Large enough to be segmented at a reduced size: the mask still follows the disc.
        {"large gradient", subjectOnGradient(1000, 700), {500 + 160, 350}, QColor(230, 30, 30)},
    };
    for (const Case& c : cases) {
        const BackgroundRemoval::Result r = BackgroundRemoval::cutOutNow(c.image);
        ASSERT_EQ(r.image.size(), c.image.size()) << c.name;
        EXPECT_NE(r.method, BackgroundRemoval::Method::Nothing) << c.name;
        const int w = c.image.width(), h = c.image.height();
        for (const QPoint corner : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1),
                                    QPoint(5, h / 2), QPoint(w / 2, 4)})
            EXPECT_EQ(alphaAt(r.image, corner.x(), corner.y()), 0)
                << c.name << " at " << corner.x() << "," << corner.y();
        EXPECT_EQ(r.image.pixelColor(c.subject), c.subjectColor) << c.name;
    }
    // The gradient has no dominant border colour: only the mask can have done it.
    EXPECT_EQ(BackgroundRemoval::cutOutNow(subjectOnGradient()).method,
              BackgroundRemoval::Method::ForegroundMask);
}

TEST(CutOutTest, AnImageWithNothingToRemoveComesBackAsItWas) {
    for (const QImage& img : {noBackground(), canvas(1, 1, Qt::green)}) {
        const BackgroundRemoval::Result r = BackgroundRemoval::cutOutNow(img);
        EXPECT_EQ(r.method, BackgroundRemoval::Method::Nothing) << img.width();
        EXPECT_TRUE(unchanged(r.image, img)) << img.width();
    }
}

TEST(CutOutTest, WorksOffTheMainThreadAndAnswersOnItOnce) {
    int calls = 0;
    bool onMain = false;
    BackgroundRemoval::Result got;
    BackgroundRemoval::cutOut(subjectOnGradient(), [&](const BackgroundRemoval::Result& r) {
        ++calls;
        onMain = QThread::currentThread() == qApp->thread();
        got = r;
    });
    EXPECT_EQ(calls, 0) << "returns before the work is done";
    ASSERT_TRUE(spinUntil([&] { return calls > 0; }, 10000));
    spinFor(50);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(onMain);
    EXPECT_EQ(got.method, BackgroundRemoval::Method::ForegroundMask);
    EXPECT_EQ(alphaAt(got.image, 0, 0), 0);
}

} // namespace
