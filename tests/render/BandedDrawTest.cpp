#include "render/BandedDraw.h"

#include "RenderFixtures.h"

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
    QImage image = gradientPicture(w, h);
    QPainter p(&image);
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
    // The bands paint straight into the window's buffer.
    PictureView view;
    const Repainted r = repaintTwoQuarters(view, QSize(1000, 700), [&] { view.pictureOn = true; });
    EXPECT_EQ(r.outside, 0);
    EXPECT_GT(r.inside, 500 * 350 * 9 / 10);
}
