#include "render/BandedDraw.h"
#include "render/Layer.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A picture with detail everywhere, so that a row or column sampled from the wrong place shows.
QImage picture(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(30, 60, 220));
    g.setColorAt(0.5, QColor(250, 30, 70));
    g.setColorAt(1, QColor(240, 250, 40));
    p.fillRect(image.rect(), g);
    for (int x = 0; x < w; x += 7)
        p.fillRect(x, 0, 2, h, QColor(0, 0, 0, 90));
    for (int y = 0; y < h; y += 5)
        p.fillRect(0, y, w, 1, QColor(255, 255, 255, 120));
    return image;
}

int differing(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

} // namespace

TEST(BandedDraw, DrawsALargeImageExactlyAsQtsOwnDrawDoes) {
    // Every band's pixels must be the ones one draw gives: a seam at a band's edge, a row sampled twice or
    // an edge antialiased differently would all show.
    struct Case {
        QRectF target;
        bool smooth, antialiased;
        qreal opacity;
        QRectF clip; // empty: none
    };
    const QImage source = picture(1600, 1000);
    const Case cases[] = {
        {QRectF(10.3, 7.6, 1180.4, 737.9), true, false, 1, {}}, // shrunk, fractional edges
        {QRectF(10.3, 7.6, 1180.4, 737.9), true, true, 1, {}},  // with antialiased edges
        {QRectF(-40, -30, 2000, 1250), true, false, 1, {}},     // enlarged past the image's edges
        {QRectF(0, 0, 1200, 800), false, false, 0.6, {}},       // nearest, see-through
        {QRectF(5, 5, 1190, 790), true, false, 1, QRectF(100.5, 60.25, 1050, 700.5)}, // a fractional clip
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.width());
        QImage qt(1200, 800, QImage::Format_RGB32);
        qt.fill(QColor(20, 120, 40));
        QImage ours = qt.copy();
        for (QImage* target : {&qt, &ours}) {
            QPainter p(target);
            p.setRenderHint(QPainter::SmoothPixmapTransform, c.smooth);
            p.setRenderHint(QPainter::Antialiasing, c.antialiased);
            p.setOpacity(c.opacity);
            if (!c.clip.isEmpty()) p.setClipRect(c.clip);
            if (target == &ours)
                ASSERT_TRUE(BandedDraw::drawImage(p, c.target, source));
            else
                p.drawImage(c.target, source);
        }
        EXPECT_EQ(differing(qt, ours), 0);
    }

    // Small draws stay with Qt; so do images the threads could not share without a conversion each.
    QImage small(200, 100, QImage::Format_RGB32), large(1200, 800, QImage::Format_RGB32);
    QPainter ps(&small), pl(&large);
    EXPECT_FALSE(BandedDraw::drawImage(ps, QRectF(0, 0, 200, 100), source));
    EXPECT_FALSE(
        BandedDraw::drawImage(pl, QRectF(0, 0, 1200, 800), source.convertToFormat(QImage::Format_RGB888)));
}

namespace {

// A view that paints a large screenshot straight onto itself, as the editor's canvas does.
class PictureView : public QWidget {
public:
    QImage source = picture(1600, 1000);
    bool pictureOn = false;

    PictureView() { setAttribute(Qt::WA_OpaquePaintEvent); }
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        p.fillRect(event->rect(), QColor(200, 40, 40));
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (pictureOn && !BandedDraw::drawImage(p, QRectF(rect()), source))
            p.drawImage(QRectF(rect()), source);
    }
};

} // namespace

TEST(BandedDraw, PaintsAWindowOnlyWhereItsUpdateAsksFor) {
    // The bands paint straight into the window's buffer: they must keep to the region Qt repaints, or
    // they draw over what other widgets showed there.
    PictureView view;
    view.resize(1000, 700);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QImage before =
        view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(before.pixel(750, 350), QColor(200, 40, 40).rgb());

    view.pictureOn = true;
    // Two rectangles: the left half's top and the right half's bottom.
    view.repaint(QRegion(0, 0, 500, 350) + QRegion(500, 350, 500, 350));
    const QImage after =
        view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    int inside = 0, outside = 0;
    for (int y = 0; y < 700; ++y)
        for (int x = 0; x < 1000; ++x) {
            const bool asked = (x < 500) == (y < 350);
            const bool changed = after.pixel(x, y) != before.pixel(x, y);
            if (asked)
                inside += changed;
            else
                outside += changed;
        }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside, 500 * 350 * 9 / 10);
}
