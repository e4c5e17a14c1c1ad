// Step counters placed through the real canvas view: each click of the armed tool places the next number,
// Delete frees the highest, typed digits renumber; checked in the shown canvas, the compiled image and the
// undo history.
#include "editor/EditorWindowFixture.h"

#include "core/Settings.h"
#include "document/ObjCounter.h"
#include "export/Exporter.h"

namespace {

class CounterCanvasTest : public EditorWindowTest {
protected:
    void SetUp() override {
        EditorWindowTest::SetUp();
        defaultColor_ = Settings::shared().getString("defaultColor", "#FF0C01");
        Settings::shared().setString("#FF0C01", "defaultColor");
        Settings::shared().setString("2", "Glimra.ObjCounter: size");
        Settings::shared().setString("0", "Glimra.ObjCounter: counterStyle");
        Settings::shared().setString("-2.356194490192345", "Glimra.ObjCounter: counterAngle");
        QImage white(400, 300, QImage::Format_ARGB32_Premultiplied);
        white.fill(Qt::white);
        ASSERT_TRUE(loadScreenshot(*win, white));
        QApplication::processEvents();
    }
    void TearDown() override {
        Settings::shared().setString(defaultColor_, "defaultColor");
        EditorWindowTest::TearDown();
    }
    ObjCounter* counter(int i) { return dynamic_cast<ObjCounter*>(objects().objects.at(size_t(i)).get()); }
    QImage compiled() { return *Exporter::compileImage(doc, false); }
    static QColor pixel(const QImage& img, int x, int y) { return img.pixelColor(x, img.height() - 1 - y); }
    static bool isRed(const QColor& c) { return c.red() > 220 && c.green() < 60 && c.blue() < 60; }
    static bool isLight(const QColor& c) { return c.red() > 200 && c.green() > 200 && c.blue() > 200; }
    // Whether the number's white strokes show inside the circle round a centre.
    static bool numberShows(const QImage& img, QPointF centre) {
        int light = 0;
        for (int dx = -6; dx <= 6; ++dx)
            for (int dy = -8; dy <= 8; ++dy)
                light += isLight(pixel(img, int(centre.x()) + dx, int(centre.y()) + dy));
        return light > 5;
    }
    QString defaultColor_;
};

} // namespace

TEST_F(CounterCanvasTest, EachClickPlacesTheNextNumberAsAFilledCircleWithItsNumber) {
    win->selectTool("Counter (C)");
    ASSERT_EQ(objects().createOnClick, "ObjCounter");
    for (QPointF at : {QPointF(80, 150), QPointF(200, 150), QPointF(320, 150)})
        click(at);
    ASSERT_EQ(objects().objects.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(counter(i), nullptr) << "the real counter, not a stand-in";
        EXPECT_EQ(counter(i)->count, i + 1);
        EXPECT_EQ(counter(i)->ltext->string(), QString::number(i + 1));
    }
    const QImage img = compiled();
    for (int i = 0; i < 3; ++i) {
        const QPointF c(counter(i)->rect.x1, counter(i)->rect.y1);
        EXPECT_EQ(c, QPointF(80 + 120 * i, 150));                         // a circle is centred on its click
        EXPECT_TRUE(isRed(pixel(img, int(c.x()) + 14, int(c.y())))) << i; // inside the 18 px radius
        EXPECT_TRUE(isRed(pixel(img, int(c.x()), int(c.y()) - 14))) << i;
        EXPECT_EQ(pixel(img, int(c.x()) + 22, int(c.y())), QColor(Qt::white)) << i; // beyond it
        EXPECT_TRUE(numberShows(img, c)) << i;
    }
    // The canvas shows what the export compiles.
    session().painter.repaint(false);
    const QImage frame = view->grab().toImage();
    for (QPointF p : {QPointF(94, 150), QPointF(80, 172), QPointF(200, 136)}) {
        const QPointF w = at(p) * frame.devicePixelRatio();
        EXPECT_EQ(frame.pixelColor(int(w.x()), int(w.y())), pixel(img, int(p.x()), int(p.y()))) << p.x();
    }
}

TEST_F(CounterCanvasTest, DeleteFreesTheHighestNumberAndTypedDigitsRenumber) {
    win->selectTool("Counter (C)");
    for (QPointF at : {QPointF(80, 150), QPointF(200, 150), QPointF(320, 150)})
        click(at);
    ASSERT_EQ(objects().objects.size(), 3u);
    ASSERT_EQ(objects().active, 2);
    key(Qt::Key_Backspace); // Delete on the chosen third
    ASSERT_EQ(objects().objects.size(), 2u);
    EXPECT_EQ(objects().counterCount, 2);
    win->selectTool("Counter (C)");
    click({320, 80});
    ASSERT_EQ(objects().objects.size(), 3u);
    EXPECT_EQ(counter(2)->count, 3);

    // Typed into the chosen counter: 1 then 2 at once give 12, and the next new one is 13.
    key(Qt::Key_1, Qt::NoModifier, "1");
    key(Qt::Key_2, Qt::NoModifier, "2");
    EXPECT_EQ(counter(2)->count, 12);
    EXPECT_EQ(counter(2)->ltext->string(), "12");
    EXPECT_EQ(objects().counterCount, 12);
    click({200, 80});
    EXPECT_EQ(counter(3)->count, 13);

    // Undo goes back over the placement and each typed digit, the highest number with them.
    doc.undo.undo();
    EXPECT_EQ(objects().objects.size(), 3u);
    EXPECT_EQ(objects().counterCount, 12);
    doc.undo.undo();
    EXPECT_EQ(counter(2)->count, 1); // a typed 1 lowers no highest number
    EXPECT_EQ(objects().counterCount, 3);
    doc.undo.undo();
    EXPECT_EQ(counter(2)->count, 3);
    doc.undo.redo();
    doc.undo.redo();
    EXPECT_EQ(counter(2)->count, 12);
    EXPECT_EQ(objects().counterCount, 12);
}

TEST_F(CounterCanvasTest, ADuplicateShowsTheSameNumberAndTheRecordRoundTrips) {
    Settings::shared().setString("1", "Glimra.ObjCounter: counterStyle");
    win->selectTool("Counter (C)");
    click({200, 150});
    ASSERT_EQ(objects().objects.size(), 1u);
    ObjCounter* first = counter(0);
    EXPECT_EQ(first->style, 1);
    // A pin: its point lies at the click, down and to the left of its circle.
    const QImage img = compiled();
    EXPECT_TRUE(isRed(pixel(img, 203, 153)));
    EXPECT_TRUE(isRed(pixel(img, int(first->rect.x1), int(first->rect.y1) + 12)));
    win->selectTool("Crop/Select (V)");
    click({first->rect.x1, first->rect.y1});
    ASSERT_EQ(objects().active, 0);
    key(Qt::Key_D, Qt::ControlModifier, "d");
    ASSERT_EQ(objects().objects.size(), 2u);
    EXPECT_EQ(counter(1)->count, 1);
    EXPECT_EQ(objects().counterCount, 1);

    const QString text = first->dump();
    auto* copy = dynamic_cast<ObjCounter*>(objects().makeObject("ObjCounter"));
    ASSERT_TRUE(copy->load(text));
    EXPECT_EQ(copy->dump(), text);
}

TEST_F(CounterCanvasTest, TurningAPinByItsHandlePointsTheNextOneTheSameWay) {
    Settings::shared().setString("1", "Glimra.ObjCounter: counterStyle");
    win->selectTool("Counter (C)");
    click({150, 150});
    ASSERT_EQ(objects().objects.size(), 1u);
    win->selectTool("Crop/Select (V)");
    ObjCounter* pin = counter(0);
    const QPointF centre(pin->rect.x1, pin->rect.y1);
    click(centre);
    ASSERT_EQ(pin->state, ObjectState::Selected);
    pin->redraw();
    const double d = framer().dpr.get();
    const QPointF handle = framer().viewToImage(QPointF(pin->knobs[0]->dx * d, pin->knobs[0]->dy * d));
    // Dragged with Shift towards 30 degrees above the right: the pin snaps to 45.
    drag(handle, centre + QPointF(80, 46), Qt::ShiftModifier);
    EXPECT_NEAR(std::atan2(pin->rect.height, pin->rect.width), M_PI / 4, 1e-9);
    EXPECT_EQ(QPointF(pin->rect.x1, pin->rect.y1), centre);
    const QImage img = compiled();
    const QPointF tip = centre + 1.4 * pin->radius() * QPointF(std::cos(M_PI / 4), std::sin(M_PI / 4));
    EXPECT_TRUE(isRed(pixel(img, int(tip.x()), int(tip.y()))));

    win->selectTool("Counter (C)");
    click({300, 100});
    ASSERT_EQ(objects().objects.size(), 2u);
    EXPECT_NEAR(std::atan2(counter(1)->rect.height, counter(1)->rect.width), M_PI / 4, 1e-9);
    EXPECT_EQ(counter(1)->count, 2);
}
