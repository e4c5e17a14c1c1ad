// The pen and the highlighter drawn through the real canvas view of an offscreen editor window: armed from
// the tool strip, drawn with synthesised Qt mouse events, then the canvas as shown and the compiled image
// sampled on and off the stroke, and the records read back.
#include "editor/EditorWindowFixture.h"

#include "analysis/PixelMagic.h"
#include "core/Settings.h"
#include "document/BuiltKinds.h"
#include "document/ObjFreehand.h"
#include "document/ObjHighlighter.h"
#include "export/Exporter.h"

#include <QPainter>

#include <cmath>

namespace {

// Far from the red and blue halves of the test image: the green channel differs by 160 from both,
// so a sample that misses the stroke fails clearly.
const QColor kInk(0, 160, 0);

// The largest difference over the three channels, so one wrong channel is not averaged away by two
// good ones.
int channelGap(QColor a, QColor b) {
    return std::max(
        {std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// Runs a real editor window with fixed pen and marker settings. Tests draw through stroke(), then
// compare two pictures of the same content: compiled(), the exported image, and shown(), what the
// view paints.
class FreehandCanvasTest : public EditorWindowTest {
protected:
    void SetUp() override {
        EditorWindowTest::SetUp();
        registerBuiltKinds();       // the real kinds over the fixture's stand-ins
        doc.setTimerSource(&clock); // the fixture's, which outlives the document
        for (const char* k : {"defaultColor", "Glimra.ObjFreehand: size", "Glimra.ObjHighlighter: size",
                              "Glimra.ObjHighlighter: color", "Glimra.ObjHighlighter: capStyle"})
            saved_.append({k, Settings::shared().getString(k, "")});
        Settings::shared().setString(kInk.name(), "defaultColor");
        Settings::shared().setString("5", "Glimra.ObjFreehand: size"); // 12.7 wide
        Settings::shared().setString("2", "Glimra.ObjHighlighter: size");
        Settings::shared().setString("FFF68D", "Glimra.ObjHighlighter: color");
        Settings::shared().setString("3", "Glimra.ObjHighlighter: capStyle");
    }
    void TearDown() override {
        // The saved pairs hold the key first, while setString takes the value first.
        for (const auto& [key, value] : saved_)
            Settings::shared().setString(value, key);
        EditorWindowTest::TearDown();
        // The document stays on the fixture's clock throughout the base teardown and is detached
        // after it.
        doc.setTimerSource(nullptr);
    }
    // The checks on zoom and dpr are a precondition of the tests: at 1 and 1 an image pixel is a
    // canvas pixel, so widths and sample points can be given in image units. Events are processed
    // first so that pending layout is done before the zoom is read.
    void show(const QImage& img) {
        ASSERT_TRUE(loadScreenshot(*win, img));
        QApplication::processEvents();
        ASSERT_DOUBLE_EQ(framer().zoom.get(), 1);
        ASSERT_DOUBLE_EQ(framer().dpr.get(), 1);
    }
    // A press, a move through every point and a release, as the platform delivers them.
    void stroke(const std::vector<QPointF>& pts, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // Qt reports the changed button and the held buttons separately: a press has the left
        // button in both, a move has no changed button, and a release has no held one. With a
        // single point the loop is skipped, which makes a click.
        send(QEvent::MouseButtonPress, pts.front(), Qt::LeftButton, Qt::LeftButton, mods);
        for (size_t i = 1; i < pts.size(); ++i)
            send(QEvent::MouseMove, pts[i], Qt::NoButton, Qt::LeftButton, mods);
        send(QEvent::MouseButtonRelease, pts.back(), Qt::LeftButton, Qt::NoButton, mods);
    }
    static std::vector<QPointF> wave(double x0, double x1, double y, double amp) {
        std::vector<QPointF> out;
        // Points are 4 pixels apart: from 60 to 340 that makes 71 of them, and y stays within amp
        // of the centre line.
        for (double x = x0; x <= x1; x += 4)
            out.emplace_back(x, y + amp * std::sin((x - x0) / 30));
        return out;
    }
    QImage compiled() { return *Exporter::compileImage(doc, false); }
    // Image points are y up, the images top down.
    static QColor pixel(const QImage& img, QPointF p) {
        // Row 0 is the top of the picture, so in an image 300 high y 0 is row 299 and y 150 is row
        // 149.
        return img.pixelColor(int(p.x()), img.height() - 1 - int(p.y()));
    }
    QColor shown(QPointF image) {
        // The canvas is repainted before the grab so that the picture includes the latest change.
        // The grab is in device pixels, hence the scaling by its pixel ratio.
        session().painter.repaint(false);
        const QImage frame = view->grab().toImage();
        const QPointF w = at(image) * frame.devicePixelRatio();
        return frame.pixelColor(int(w.x()), int(w.y()));
    }
    template <class Kind> void expectRoundTrip(Kind* o) {
        const QString text = o->dump();
        // Builds a second object from the class name of the first, so the cast also proves that
        // the name leads back to the same type. Equal text after loading shows that nothing in the
        // record is lost. The copy is the last object in the list and is removed by that index,
        // leaving the original in place.
        auto* copy = dynamic_cast<Kind*>(objects().makeObject(o->className()));
        ASSERT_NE(copy, nullptr);
        ASSERT_TRUE(copy->load(text));
        EXPECT_EQ(copy->dump(), text);
        objects().removeObject(int(objects().objects.size()) - 1);
    }

    QList<std::pair<QString, QString>> saved_;
};

} // namespace

TEST_F(FreehandCanvasTest, APenDragDrawsASmoothStrokeThatTheCopyCarries) {
    show(fixtureImage(400, 300)); // red left half, blue right half
    win->selectTool("Freehand Drawing (D)");
    ASSERT_EQ(objects().createOnClick, "ObjFreehand");
    const std::vector<QPointF> path = wave(60, 340, 150, 40);
    stroke(path);
    ASSERT_EQ(objects().objects.size(), 1u);
    auto* p = dynamic_cast<ObjFreehand*>(objects().objects.front().get());
    ASSERT_NE(p, nullptr) << "the real pen, not a stand-in";
    // The press adds the first point and each move one more; the release at the last position adds
    // none.
    EXPECT_EQ(p->rawPoints.size(), path.size());
    EXPECT_EQ(objects().createOnClick, "ObjFreehand") << "the tool stays armed for the next stroke";

    const QImage img = compiled();
    // Along the smoothed centre line, at the middle of the pixels it crosses.
    const auto& centre = p->segmentizedPoints;
    // Guards the index arithmetic below, which counts 5 in from either end to stay clear of the
    // stroke's tips.
    ASSERT_GT(centre.size(), 40u);
    for (size_t i : {size_t(5), centre.size() / 3, centre.size() / 2, centre.size() - 6}) {
        // The centre of the pixel that holds the point. The tolerance on the ink leaves room for
        // smoothed edges.
        const QPointF on(std::floor(centre[i].x) + 0.5, std::floor(centre[i].y) + 0.5);
        EXPECT_LT(channelGap(pixel(img, on), kInk), 40) << on.x() << "," << on.y();
        EXPECT_LT(channelGap(shown(on), pixel(img, on)), 8) << "the canvas shows what is exported";
    }
    // The wave stays between y 110 and 190 and starts at x 60. Even with half the pen width of
    // 12.7 added, these points are clear of it, so the background must match exactly.
    for (const QPointF& off : {QPointF(100, 230), QPointF(300, 60), QPointF(30, 150)}) {
        EXPECT_EQ(pixel(img, off), off.x() < 200 ? QColor(Qt::red) : QColor(Qt::blue));
        EXPECT_EQ(shown(off), pixel(img, off));
    }
    expectRoundTrip(p);

    // Undo takes the stroke away, redo rebuilds it from the store.
    const QString record = p->dump();
    doc.undo.undo();
    EXPECT_TRUE(objects().objects.empty());
    doc.undo.redo();
    ASSERT_EQ(objects().objects.size(), 1u);
    EXPECT_EQ(objects().objects.front()->dump(), record);
    EXPECT_EQ(compiled(), img);
}

TEST_F(FreehandCanvasTest, ShiftDrawsAStraightLineAndAClickADot) {
    show(fixtureImage(400, 300));
    win->selectTool("Freehand Drawing (D)");
    // Shift holds the points at the y of the press, 100, although the pointer wanders between 96
    // and 110.
    stroke({{50, 100}, {70, 103}, {150, 110}, {250, 96}, {300, 104}}, Qt::ShiftModifier);
    auto* p = dynamic_cast<ObjFreehand*>(objects().objects.back().get());
    for (const Point& s : p->rawPoints)
        EXPECT_EQ(s.y, 100);
    stroke({{200, 220}});
    ASSERT_EQ(objects().objects.size(), 2u);
    auto* dot = dynamic_cast<ObjFreehand*>(objects().objects.back().get());
    // A click is stored as two points, enough for a stroke that can be drawn.
    ASSERT_EQ(dot->rawPoints.size(), 2u);

    const QImage img = compiled();
    for (double x : {60, 150, 240, 290})
        EXPECT_LT(channelGap(pixel(img, {x, 100}), kInk), 40) << x;
    // 110 lies 10 above the line, beyond the half width of 6.35, so it must still show the
    // background.
    EXPECT_NE(pixel(img, {150, 110}), pixel(img, {150, 100})) << "level, not through the pointer's wobble";
    EXPECT_LT(channelGap(pixel(img, {200.5, 220}), kInk), 60) << "the dot";
    EXPECT_EQ(pixel(img, {200, 230}), QColor(Qt::blue));
}

TEST_F(FreehandCanvasTest, ALoopIsPulledTowardAnOvalAFifthOfASecondLater) {
    show(fixtureImage(400, 300));
    win->selectTool("Freehand Drawing (D)");
    std::vector<QPointF> loop;
    // The last index repeats the first angle and closes the loop. The radius swings between 72 and
    // 88 in five bulges.
    for (int i = 0; i <= 60; ++i) {
        const double t = 2 * M_PI * i / 60, r = 80 + 8 * std::sin(5 * t);
        loop.emplace_back(200 + r * std::cos(t), 150 + r * std::sin(t));
    }
    stroke(loop);
    auto* p = dynamic_cast<ObjFreehand*>(objects().objects.front().get());
    // Taken before the clock moves, so this is the stroke as drawn; the correction waits on the
    // fixture's clock.
    const QImage before = compiled();
    EXPECT_EQ(p->getProperty("correction"), "x");
    clock.advance(0.25);
    EXPECT_EQ(p->shapeCorrection, "c");
    EXPECT_EQ(p->getProperty("correction"), "c");
    EXPECT_NE(compiled(), before);
    // Half-way toward the circle of radius 80 (the bulges reach 88 and 72).
    const double bulge = 2 * M_PI / 20; // where sin(5t) = 1
    const QPointF out(200 + 84 * std::cos(bulge), 150 + 84 * std::sin(bulge));
    EXPECT_LT(channelGap(pixel(compiled(), out), kInk), 60);
    // Undo goes back to the uncorrected stroke.
    doc.undo.undo();
    // One undo takes back the correction and leaves the stroke. The object is looked up again
    // because undo may have replaced the one behind p.
    EXPECT_EQ(dynamic_cast<ObjFreehand*>(objects().objects.front().get())->shapeCorrection, "");
}

TEST_F(FreehandCanvasTest, TheMarkerMultipliesOnLightAndScreensOnDarkContent) {
    struct Case {
        const char* name;
        // The background alone decides the blend: white takes the plain colour multiplied at full
        // strength, while dark and mid grey take the saturated colour at reduced opacity.
        QColor background;
        double opacity;
        QPainter::CompositionMode mode;
        bool saturate;
    };
    const Case cases[] = {
        {"white page", Qt::white, 1, QPainter::CompositionMode_Multiply, false},
        {"dark window", QColor(30, 30, 30), 0.33, QPainter::CompositionMode_Screen, true},
        {"mid grey", QColor(128, 128, 128), 0.25, QPainter::CompositionMode_SourceOver, true},
    };
    const QColor base("#FFF68D");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage img(400, 300, QImage::Format_ARGB32_Premultiplied);
        img.fill(c.background);
        // The temporary painter ends with this statement, so the image is finished before it is
        // loaded. The rule covers x 195 to 204, between the two points sampled on the marker.
        QPainter(&img).fillRect(195, 0, 10, 300, Qt::black); // a dark rule across the marker
        show(img);
        win->selectTool("Highlighter (H)");
        ASSERT_EQ(objects().createOnClick, "ObjHighlighter");
        stroke({{60, 150}, {120, 151}, {200, 152}, {280, 150}, {340, 151}});
        ASSERT_EQ(objects().objects.size(), 1u);
        auto* m = dynamic_cast<ObjHighlighter*>(objects().objects.front().get());
        ASSERT_NE(m, nullptr);

        // What the blend gives over the background, painted the plain way.
        QImage want(1, 1, QImage::Format_ARGB32_Premultiplied);
        want.fill(c.background);
        {
            // The inner block ends the painter before the pixel is read. On white the expected
            // result is the base colour itself, (255, 246, 141), since multiplying by white
            // changes nothing.
            QPainter q(&want);
            q.setCompositionMode(c.mode);
            q.setOpacity(c.opacity);
            q.fillRect(0, 0, 1, 1, c.saturate ? PixelMagic::saturated(base) : base);
        }
        const QImage out = compiled();
        for (const QPointF on : {QPointF(100, 150), QPointF(300, 150)}) {
            EXPECT_LT(channelGap(pixel(out, on), want.pixelColor(0, 0)), 6) << on.x();
            EXPECT_LT(channelGap(shown(on), pixel(out, on)), 6) << "the canvas shows what is exported";
        }
        EXPECT_EQ(pixel(out, {100, 190}), c.background) << "off the marker";
        // Multiplying by black gives 0 in each channel, whereas the other two modes would lighten
        // the rule, so the check belongs to this case.
        if (c.mode == QPainter::CompositionMode_Multiply) {
            EXPECT_EQ(pixel(out, {200, 150}), QColor(Qt::black)) << "multiplied, the dark rule stays dark";
        }
        expectRoundTrip(m);
        // The next case expects exactly one object after its stroke.
        objects().removeAllObjects();
    }
}

TEST_F(FreehandCanvasTest, TheArmedMarkerShowsItsTipUnderThePointer) {
    show(fixtureImage(400, 300));
    win->selectTool("Highlighter (H)");
    // No button is held: the tip follows plain pointer movement before anything is drawn.
    send(QEvent::MouseMove, {150, 120}, Qt::NoButton, Qt::NoButton);
    const auto& tip = objects().layers.lplaceholder;
    EXPECT_FALSE(tip->isHidden());
    const QRectF b = tip->path().boundingRect();
    EXPECT_EQ(b.size(), QSizeF(14, 28)); // size 2 at 100 %: 28 tall, half as wide
    const QPointF v = framer().imageToView(QPointF(150, 120));
    EXPECT_NEAR(b.center().x(), v.x(), 1.5);
    EXPECT_NEAR(b.center().y(), v.y(), 1.5);
    win->selectTool("Freehand Drawing (D)");
    send(QEvent::MouseMove, {160, 120}, Qt::NoButton, Qt::NoButton);
    // The same layer is checked again after the switch: moving with the pen armed hides the
    // marker's tip.
    EXPECT_TRUE(tip->isHidden());
}
