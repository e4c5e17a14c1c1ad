// The magnifier drawn through the real canvas view on a screenshot of distinct pixels: a drag makes a
// square source and its lens at the default offset and factor; the lens shows the screenshot's own pixels
// (not the annotations over them) as factor x factor blocks, on the canvas and in the export alike; the
// lens moves alone and its handle sets the factor; the picture one export enlarged is not shown or
// exported again once the source, the factor, the shape or the screenshot changed.
#include "editor/EditorWindowFixture.h"

#include "core/Settings.h"
#include "document/ObjMagnifier.h"
#include "editor/OptionsBar.h"
#include "export/Exporter.h"
#include "ui/CtrlHelper.h"
#include "ui/CtrlTooltippedSegments.h"

#include "support/SpinUntil.h"

#include <cmath>

namespace {

// Neighbouring pixels all differ, so a block shifted by one pixel shows.
QColor shotColor(int x, int y) {
    return QColor((x * 37 + y * 11) % 256, (x * 5 + y * 53) % 256, (x * 91 + y * 17 + 40) % 256);
}

class MagnifierCanvasTest : public EditorWindowTest {
protected:
    void SetUp() override {
        EditorWindowTest::SetUp();
        Settings::shared().setString("2", "Glimra.ObjMagnifier: size");
        shot = QImage(400, 300, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                shot.setPixelColor(x, y, shotColor(x, y));
        ASSERT_TRUE(loadScreenshot(*win, shot));
        QApplication::processEvents();
    }
    ObjMagnifier* mag(int i = 0) {
        return dynamic_cast<ObjMagnifier*>(objects().objects.at(size_t(i)).get());
    }
    QImage compiled() { return *Exporter::compileImage(doc, false); }
    // Image coordinates are y-up; the screenshot's rows count from the top.
    QColor shotAt(double x, double y) const { return shot.pixelColor(int(x), shot.height() - 1 - int(y)); }
    static QColor pixel(const QImage& img, double x, double y) {
        return img.pixelColor(int(x), img.height() - 1 - int(y));
    }
    QColor shownAt(QPointF image) {
        session().painter.repaint(false);
        clock.advance(1); // past any implicit animation of the layers
        const QImage frame = view->grab().toImage();
        const QPointF w = at(image) * frame.devicePixelRatio();
        return frame.pixelColor(int(w.x()), int(w.y()));
    }
    // Every exported lens pixel well inside the lens outline against the source pixel it enlarges.
    int lensMismatches(const QImage& img, const ObjMagnifier& m) const {
        const Rect L = m.lensRect, S = m.rect.normalized();
        const double cx = L.x1 + L.width / 2, cy = L.y1 + L.height / 2, inner = L.width / 2 - 8;
        int bad = 0;
        for (int y = int(L.y1); y < int(L.y1 + L.height); ++y)
            for (int x = int(L.x1); x < int(L.x1 + L.width); ++x) {
                if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) > inner) continue;
                const int f = int(m.factor);
                const QColor want = shotAt(S.x1 + (x - L.x1) / f, S.y1 + (y - L.y1) / f);
                if (pixel(img, x, y) != want) ++bad;
            }
        return bad;
    }
    // The block a lens pixel should show.
    QColor blockAt(const ObjMagnifier& m, int x, int y) const {
        const Rect L = m.lensRect, S = m.rect.normalized();
        const int f = int(m.factor);
        return shotAt(S.x1 + (x - L.x1) / f, S.y1 + (y - L.y1) / f);
    }
    void draw(QPointF from, QPointF to) {
        if (objects().createOnClick != "ObjMagnifier") win->selectTool("Magnifier (M)");
        ASSERT_EQ(objects().createOnClick, "ObjMagnifier");
        drag(from, to);
        ASSERT_NE(mag(int(objects().objects.size()) - 1), nullptr) << "the real magnifier, not a stand-in";
    }
    QImage shot;
};

} // namespace

TEST_F(MagnifierCanvasTest, ADragMakesASquareSourceWhoseLensShowsTheScreenshotPixelExact) {
    // An annotation over the source area must not show in the lens.
    objects().addObject("ObjRectangle", Rect(65, 205, 20, 20));
    draw({60, 200}, {90, 220});
    ObjMagnifier* m = mag(1);
    EXPECT_EQ(m->rect, Rect(60, 200, 30, 30));
    EXPECT_EQ(m->factor, 3);
    // Centre (75, 215) moved by 2.2 widths right and 1.4 heights down, 90 pixels square.
    EXPECT_EQ(m->lensRect, Rect(96, 128, 90, 90));
    EXPECT_EQ(m->boundingRect(), Rect(60, 128, 126, 102));

    const QImage img = compiled();
    ASSERT_EQ(img.size(), QSize(400, 300));
    EXPECT_EQ(lensMismatches(img, *m), 0);
    // Outside the lens the screenshot is untouched.
    EXPECT_EQ(pixel(img, 300, 40), shotAt(300, 40));
    // The canvas shows the same blocks as the export (sampled at block centres).
    for (const QPointF p : {QPointF(142.5, 174.5), QPointF(130.5, 159.5), QPointF(154.5, 186.5)})
        EXPECT_EQ(shownAt(p), pixel(img, p.x(), p.y())) << p.x() << "," << p.y();

    const QString text = m->dump();
    auto* copy = dynamic_cast<ObjMagnifier*>(objects().makeObject("ObjMagnifier"));
    ASSERT_TRUE(copy->load(text));
    EXPECT_EQ(copy->dump(), text);
    EXPECT_EQ(copy->lensRect, m->lensRect);
}

TEST_F(MagnifierCanvasTest, TheLensMovesAloneAndItsHandleSetsAWholeFactorAroundItsCentre) {
    draw({60, 200}, {90, 220});
    ObjMagnifier* m = mag();
    ASSERT_EQ(m->lensRect, Rect(96, 128, 90, 90));
    win->selectTool("Crop/Select (V)");
    click({75, 215});
    ASSERT_EQ(objects().active, 0);

    // A drag on the lens body moves only the lens.
    drag({141, 173}, {161, 163});
    EXPECT_EQ(m->rect, Rect(60, 200, 30, 30));
    EXPECT_EQ(m->lensRect, Rect(116, 118, 90, 90));
    EXPECT_EQ(lensMismatches(compiled(), *m), 0);

    // The handle in the middle of the lens's right edge: 2.5 source widths right of the centre gives 5.
    click({75, 215});
    const QPointF centre(161, 163);
    drag({206, 163}, {centre.x() + 75, 163});
    EXPECT_EQ(m->factor, 5);
    EXPECT_EQ(m->lensRect, Rect(86, 88, 150, 150));
    EXPECT_EQ(lensMismatches(compiled(), *m), 0);
    // Left of the centre: the smallest factor.
    click({75, 215});
    drag({236, 163}, {centre.x() - 40, 163});
    EXPECT_EQ(m->factor, 2);
    EXPECT_EQ(m->lensRect, Rect(131, 133, 60, 60));
}

TEST_F(MagnifierCanvasTest, AfterAnExportTheLensFollowsEachChangeOfSourceFactorShapeAndScreenshot) {
    draw({60, 200}, {90, 220});
    ObjMagnifier* m = mag();
    const QImage first = compiled();
    ASSERT_EQ(lensMismatches(first, *m), 0);
    EXPECT_EQ(compiled(), first) << "a second export with nothing changed";

    // One pixel to the right with the arrow key: every block shows its neighbour's pixel if the old
    // picture stayed.
    win->selectTool("Crop/Select (V)");
    click({75, 215});
    ASSERT_EQ(objects().active, 0);
    key(Qt::Key_Right);
    ASSERT_EQ(m->rect, Rect(61, 200, 30, 30));
    EXPECT_EQ(lensMismatches(compiled(), *m), 0);

    click({76, 215});
    const Rect L = m->lensRect;
    const double cy = L.y1 + L.height / 2;
    drag({L.x1 + L.width, cy}, {L.x1 + L.width / 2 + 60, cy});
    ASSERT_EQ(m->factor, 4);
    EXPECT_EQ(lensMismatches(compiled(), *m), 0);

    // The rectangle shape from the options bar: its corners, outside the oval of the last export, show
    // blocks on the canvas and in the export.
    click({76, 215});
    OptionsBar* bar = win->viewController->optionsBar;
    ASSERT_TRUE(spinUntil(
        [&] { return win->viewController->svEditor->isVisible() && bar->scShape->isVisible(); }, 2000));
    QTest::mouseClick(bar->scShape, Qt::LeftButton, Qt::NoModifier, bar->scShape->rectForSegment(0).center());
    ASSERT_EQ(m->shape, "rect");
    const Rect R = m->lensRect;
    const QList<QPoint> corners{{int(R.x1 + 10), int(R.y1 + 10)},
                                {int(R.x1 + R.width - 11), int(R.y1 + 10)},
                                {int(R.x1 + 10), int(R.y1 + R.height - 11)},
                                {int(R.x1 + R.width - 11), int(R.y1 + R.height - 11)}};
    for (const QPoint c : corners)
        EXPECT_EQ(shownAt(QPointF(c) + QPointF(0.5, 0.5)), blockAt(*m, c.x(), c.y()))
            << c.x() << "," << c.y();
    const QImage rect = compiled();
    EXPECT_EQ(lensMismatches(rect, *m), 0);
    for (const QPoint c : corners)
        EXPECT_EQ(pixel(rect, c.x(), c.y()), blockAt(*m, c.x(), c.y())) << c.x() << "," << c.y();

    // A screenshot replaced under the object (its pixels inverted) is enlarged anew.
    shot.invertPixels();
    doc.imgSource = shot;
    doc.imgPrecompiled = shot;
    EXPECT_EQ(lensMismatches(compiled(), *m), 0);
}
