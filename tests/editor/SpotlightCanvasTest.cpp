// Spotlights drawn through the real canvas view: the curtain darkens the screenshot outside every
// spotlight and leaves the inside as it was, on the canvas and in the compiled image alike; digits set the
// darkness, a double click the shape.
#include "editor/EditorWindowFixture.h"

#include "core/Settings.h"
#include "document/ObjSpotlight.h"
#include "export/Exporter.h"

namespace {

const QColor kShot(200, 220, 240);

class SpotlightCanvasTest : public EditorWindowTest {
protected:
    void SetUp() override {
        EditorWindowTest::SetUp();
        Settings::shared().setString("rect", "Glimra.ObjSpotlight: shape");
        Settings::shared().setString("0.214", "Glimra.ObjSpotlight: transparency");
        Settings::shared().setString("2", "Glimra.ObjSpotlight: size");
        QImage shot(400, 300, QImage::Format_ARGB32_Premultiplied);
        shot.fill(kShot);
        ASSERT_TRUE(loadScreenshot(*win, shot));
        QApplication::processEvents();
    }
    ObjSpotlight* spot(int i = 0) {
        return dynamic_cast<ObjSpotlight*>(objects().objects.at(size_t(i)).get());
    }
    QImage compiled() { return *Exporter::compileImage(doc, false); }
    static QColor pixel(const QImage& img, QPointF p) {
        return img.pixelColor(int(p.x()), img.height() - 1 - int(p.y()));
    }
    QColor shownAt(QPointF image) {
        session().painter.repaint(false);
        const QImage frame = view->grab().toImage();
        const QPointF w = at(image) * frame.devicePixelRatio();
        return frame.pixelColor(int(w.x()), int(w.y()));
    }
    // The screenshot's colour under a black curtain of the given alpha.
    static QColor darkened(double alpha) {
        const auto dim = [alpha](int v) { return int(std::lround(v * (1 - alpha))); };
        return QColor(dim(kShot.red()), dim(kShot.green()), dim(kShot.blue()));
    }
    static bool near(const QColor& a, const QColor& b, int tolerance = 2) {
        return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
               std::abs(a.blue() - b.blue()) <= tolerance;
    }
    void draw(QPointF from, QPointF to) {
        // Still armed after the last one: choosing it again would put it away.
        if (objects().createOnClick != "ObjSpotlight") win->selectTool("Spotlight (S)");
        ASSERT_EQ(objects().createOnClick, "ObjSpotlight");
        drag(from, to);
        ASSERT_NE(spot(int(objects().objects.size()) - 1), nullptr) << "the real spotlight, not a stand-in";
    }
};

} // namespace

TEST_F(SpotlightCanvasTest, InsideStaysAsItWasOutsideIsDarkenedOnTheCanvasAndInTheExport) {
    draw({100, 100}, {250, 200});
    EXPECT_EQ(spot()->rect, Rect(100, 100, 150, 100));
    EXPECT_EQ(spot()->shape, "rect");
    const QImage img = compiled();
    ASSERT_EQ(img.size(), QSize(400, 300));
    const QPointF inside(175, 150), outside[] = {QPointF(50, 50), QPointF(300, 250), QPointF(175, 230)};
    EXPECT_EQ(pixel(img, inside), kShot);
    EXPECT_EQ(shownAt(inside), kShot);
    for (QPointF p : outside) {
        EXPECT_TRUE(near(pixel(img, p), darkened(0.214))) << p.x() << "," << p.y();
        EXPECT_TRUE(near(shownAt(p), pixel(img, p))) << p.x() << "," << p.y();
    }
    // The outline sits on the edge in the spotlight's colour.
    const QColor ink = spot()->color;
    EXPECT_TRUE(near(pixel(img, {100, 150}), ink, 40));
    EXPECT_TRUE(near(pixel(img, {175, 100}), ink, 40));

    const QString text = spot()->dump();
    auto* copy = dynamic_cast<ObjSpotlight*>(objects().makeObject("ObjSpotlight"));
    ASSERT_TRUE(copy->load(text));
    EXPECT_EQ(copy->dump(), text);
}

TEST_F(SpotlightCanvasTest, DigitsDarkenTheWholeCurtainAndADoubleClickMakesItAnOval) {
    draw({100, 100}, {250, 200});
    draw({280, 40}, {380, 120});
    ASSERT_EQ(objects().objects.size(), 2u);
    key(Qt::Key_7, Qt::NoModifier, "7");
    const QImage half = compiled();
    EXPECT_TRUE(near(pixel(half, {50, 250}), darkened(0.5)));
    EXPECT_EQ(pixel(half, {175, 150}), kShot);
    EXPECT_EQ(pixel(half, {330, 80}), kShot);
    EXPECT_EQ(Settings::shared().getString("Glimra.ObjSpotlight: transparency", ""), "0.5");

    // The box's corner lies inside the rectangle but outside the oval.
    win->selectTool("Crop/Select (V)");
    const QPointF edge(100, 150);
    click(edge);
    ASSERT_EQ(objects().active, 0);
    const QPointF w = at(edge);
    sendAt(QEvent::MouseButtonDblClick, w, Qt::LeftButton, Qt::LeftButton);
    sendAt(QEvent::MouseButtonRelease, w, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(spot()->shape, "oval");
    const QImage oval = compiled();
    EXPECT_TRUE(near(pixel(oval, {106, 106}), darkened(0.5)));
    EXPECT_EQ(pixel(oval, {175, 150}), kShot);
    EXPECT_EQ(Settings::shared().getString("Glimra.ObjSpotlight: shape", ""), "oval");

    // Deleted, its hole closes; the other one's stays open.
    objects().removeObject(0);
    session().painter.repaint(false);
    ASSERT_EQ(objects().objects.size(), 1u);
    const QImage one = compiled();
    EXPECT_TRUE(near(pixel(one, {175, 150}), darkened(0.5)));
    EXPECT_EQ(pixel(one, {330, 80}), kShot);
}
