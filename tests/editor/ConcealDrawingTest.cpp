// The redaction drawn through the real canvas view: armed from the tool strip, dragged with synthesised Qt
// mouse events, then the canvas rendered offscreen. A move hides the mosaic until the release renders it
// again; a click that changes nothing keeps it.
#include "editor/EditorWindowFixture.h"

#include "document/BuiltKinds.h"
#include "document/ObjConceal.h"

#include <QPainter>

namespace {

QImage checkerboard(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    for (int y = 0; y < h; y += 4)
        for (int x = 0; x < w; x += 4)
            p.fillRect(x, y, 4, 4, ((x + y) / 4) % 2 ? QColor(10, 10, 10) : QColor(245, 245, 245));
    return img;
}

class ConcealDrawingTest : public EditorWindowTest {
protected:
    void SetUp() override {
        EditorWindowTest::SetUp();
        registerBuiltKinds();
        ASSERT_TRUE(loadScreenshot(*win, checkerboard(400, 300)));
        QApplication::processEvents();
    }
    QImage frame() {
        session().painter.repaint(false);
        return view->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    }
    QColor shownAt(const QImage& f, QPointF image) {
        const QPointF w = at(image) * f.devicePixelRatio();
        return f.pixelColor(int(w.x()), int(w.y()));
    }
    // Over a 4-pixel board the canvas alternates black and white; a mosaic over it shows greys.
    int greysAlong(const QImage& f, double y, double x0, double x1) {
        int n = 0;
        for (double x = x0; x < x1; x += 1) {
            const int r = shownAt(f, {x, y}).red();
            n += r > 40 && r < 215;
        }
        return n;
    }
};

} // namespace

TEST_F(ConcealDrawingTest, DraggingWithTheToolPixelatesTheAreaOnly) {
    win->selectTool("Blur/Erase (B)");
    ASSERT_EQ(objects().createOnClick, "ObjConceal");
    drag({100, 80}, {300, 220});
    ASSERT_EQ(objects().objects.size(), 1u);
    auto* o = dynamic_cast<ObjConceal*>(objects().objects.front().get());
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->rect, Rect(100, 80, 200, 140));
    EXPECT_EQ(o->getProperty("concealType"), "pixelate");
    EXPECT_FALSE(o->lbitmap->isHidden());
    const QImage shown = frame();
    EXPECT_GT(greysAlong(shown, 150, 110, 290), 150);
    EXPECT_EQ(greysAlong(shown, 150, 10, 90), 0);
    EXPECT_EQ(greysAlong(shown, 250, 110, 290), 0);

    // A click without a move keeps the mosaic; a move renders anew at the release, and hides it meanwhile.
    const QImage mosaic = o->lbitmap->contents();
    click({200, 150});
    EXPECT_EQ(o->lbitmap->contents(), mosaic);
    const QPointF a = at({200, 150}), b = at({220, 150});
    sendAt(QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
    sendAt(QEvent::MouseMove, b, Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(o->lbitmap->isHidden());
    sendAt(QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(o->rect, Rect(120, 80, 200, 140));
    EXPECT_FALSE(o->lbitmap->isHidden());
    EXPECT_NE(o->lbitmap->contents(), mosaic);

    // The options bar's code reaches it and is recorded for undo.
    objects().setProperty("concealType", "erase");
    EXPECT_EQ(o->getProperty("concealType"), "erase");
    EXPECT_TRUE(json().contains("erase"));
}
