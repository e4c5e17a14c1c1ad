// Lines drawn through the real canvas view: armed from the tool strip, dragged, their caps cycled by
// Command-click and the dotted body by a double click, checked in the shown canvas, the compiled image and
// their records, and rebuilt by duplicate, paste and undo.
#include "editor/EditorWindowFixture.h"

#include "core/Settings.h"
#include "document/ObjLine.h"
#include "export/Exporter.h"

namespace {

const QColor kInk(0, 160, 0);

class LineCanvasTest : public EditorWindowTest {
protected:
    void SetUp() override {
        EditorWindowTest::SetUp();
        defaultColor_ = Settings::shared().getString("defaultColor", "#FF0C01");
        Settings::shared().setString(kInk.name(), "defaultColor");
        Settings::shared().setString("2", "Glimra.ObjLine: size");
        QImage white(400, 300, QImage::Format_ARGB32_Premultiplied);
        white.fill(Qt::white);
        ASSERT_TRUE(loadScreenshot(*win, white));
        QApplication::processEvents();
        ASSERT_DOUBLE_EQ(framer().zoom.get(), 1);
    }
    void TearDown() override {
        Settings::shared().setString(defaultColor_, "defaultColor");
        EditorWindowTest::TearDown();
    }
    ObjLine* line(int i = 0) { return dynamic_cast<ObjLine*>(objects().objects.at(size_t(i)).get()); }
    QImage compiled() { return *Exporter::compileImage(doc, false); }
    // The compiled image at an image point (y up).
    static QColor pixel(const QImage& img, int x, int y) { return img.pixelColor(x, img.height() - 1 - y); }
    static bool inked(const QColor& c) {
        return std::abs(c.red() - kInk.red()) < 60 && std::abs(c.green() - kInk.green()) < 60 &&
               std::abs(c.blue() - kInk.blue()) < 60;
    }
    bool inkedNear(const QImage& img, int x, int y, int r = 1) {
        for (int dx = -r; dx <= r; ++dx)
            for (int dy = -r; dy <= r; ++dy)
                if (inked(pixel(img, x + dx, y + dy))) return true;
        return false;
    }
    // The canvas as the window shows it, at an image point.
    QColor shownAt(QPointF image) {
        session().painter.repaint(false);
        const QImage frame = view->grab().toImage();
        const QPointF w = at(image) * frame.devicePixelRatio();
        return frame.pixelColor(int(w.x()), int(w.y()));
    }
    void commandClick(QPointF image) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
        QApplication::sendEvent(win.get(), &down);
        click(image, Qt::ControlModifier);
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
        QApplication::sendEvent(win.get(), &up);
    }
    void doubleClick(QPointF image) {
        const QPointF w = at(image);
        sendAt(QEvent::MouseButtonPress, w, Qt::LeftButton, Qt::LeftButton);
        sendAt(QEvent::MouseButtonRelease, w, Qt::LeftButton, Qt::NoButton);
        sendAt(QEvent::MouseButtonDblClick, w, Qt::LeftButton, Qt::LeftButton);
        sendAt(QEvent::MouseButtonRelease, w, Qt::LeftButton, Qt::NoButton);
    }
    // Where a handle of the selected line lies, as an image point.
    QPointF handleAt(int i) {
        const Knob& k = *line()->knobs.at(size_t(i));
        const double d = framer().dpr.get();
        return framer().viewToImage(QPointF(k.dx * d, k.dy * d));
    }
    void drawAndSelect(QPointF from, QPointF to) {
        win->selectTool("Line (L)");
        ASSERT_EQ(objects().createOnClick, "ObjLine");
        drag(from, to);
        ASSERT_EQ(objects().objects.size(), 1u);
        ASSERT_NE(line(), nullptr) << "the real line, not a stand-in";
        win->selectTool("Crop/Select (V)");
        click((from + to) / 2);
        ASSERT_EQ(line()->state, ObjectState::Selected);
    }
    QString defaultColor_;
};

} // namespace

TEST_F(LineCanvasTest, ADrawnLineShowsAndCompilesTheSamePixelsOnItAndNothingBesideIt) {
    drawAndSelect({50, 150}, {250, 150});
    EXPECT_EQ(line()->rect, Rect(50, 150, 200, 0));
    const QImage img = compiled();
    for (int x : {60, 150, 240}) {
        EXPECT_TRUE(inked(pixel(img, x, 150))) << x;
        EXPECT_EQ(pixel(img, x, 160), QColor(Qt::white)) << x;
        EXPECT_EQ(shownAt({double(x), 150}), pixel(img, x, 150)) << x;
        EXPECT_EQ(shownAt({double(x), 160}), pixel(img, x, 160)) << x;
    }
    EXPECT_EQ(pixel(img, 40, 150), QColor(Qt::white)); // before the start, beyond the round cap
    EXPECT_EQ(pixel(img, 260, 150), QColor(Qt::white));

    const QString text = line()->dump();
    auto* copy = dynamic_cast<ObjLine*>(objects().makeObject("ObjLine"));
    ASSERT_TRUE(copy->load(text));
    EXPECT_EQ(copy->dump(), text);
}

TEST_F(LineCanvasTest, CommandClickOnAnEndGivesItAnArrowHeadThenABullet) {
    drawAndSelect({50, 150}, {250, 150});
    const QImage plain = compiled();
    EXPECT_FALSE(inkedNear(plain, 244, 155));
    commandClick(handleAt(1));
    EXPECT_EQ(line()->endCap, "arrow");
    EXPECT_EQ(line()->startCap, "none");
    EXPECT_EQ(line()->rect, Rect(50, 150, 200, 0)); // a click, not a drag
    // The head opens 50 degrees off the body, 14.4 long: its wings pass 5 px behind the tip, 6 px out.
    const QImage arrow = compiled();
    EXPECT_TRUE(inkedNear(arrow, 245, 156));
    EXPECT_TRUE(inkedNear(arrow, 245, 144));
    EXPECT_FALSE(inkedNear(arrow, 200, 156));

    commandClick(handleAt(1));
    EXPECT_EQ(line()->endCap, "bullet");
    const QImage bullet = compiled();
    EXPECT_FALSE(inkedNear(bullet, 245, 156));
    EXPECT_TRUE(inked(pixel(bullet, 250, 153))); // a ring of radius 2.5 round the end
    commandClick(handleAt(0));
    EXPECT_EQ(line()->startCap, "arrow");
    click({150, 150}); // a plain click changes nothing
    EXPECT_EQ(line()->startCap, "arrow");
    EXPECT_EQ(line()->endCap, "bullet");
}

TEST_F(LineCanvasTest, ADoubleClickOnTheBodyDotsItInDotsOfItsOwnWidth) {
    drawAndSelect({50, 150}, {350, 150});
    line()->endCap = "arrow";
    doubleClick({200, 150});
    EXPECT_TRUE(line()->dotted);
    EXPECT_EQ(line()->getProperty("lineType"), "dash");
    const QImage img = compiled();
    // Dots of 1.5 points with round caps of width 3 every 1.5 + 6.5 = 8 pixels: ink runs of about 4.5,
    // gaps of about 3.5 along the row.
    std::vector<int> starts;
    int longestRun = 0, run = 0;
    bool before = false;
    for (int x = 60; x < 340; ++x) {
        const bool ink = inked(pixel(img, x, 150));
        run = ink ? run + 1 : 0;
        longestRun = std::max(longestRun, run);
        if (ink && !before) starts.push_back(x);
        before = ink;
    }
    ASSERT_GT(starts.size(), 20u);
    EXPECT_LE(longestRun, 6);
    // The scan may begin inside a dot: measure from the second start on.
    for (size_t i = 2; i < starts.size(); ++i)
        EXPECT_NEAR(starts[i] - starts[i - 1], 8, 1) << i;
    EXPECT_FALSE(inkedNear(img, 345, 156)); // the dotted line shows no cap
    EXPECT_EQ(line()->endCap, "arrow");     // but keeps it

    doubleClick({200, 150});
    EXPECT_FALSE(line()->dotted);
    EXPECT_TRUE(inkedNear(compiled(), 345, 156));
}

TEST_F(LineCanvasTest, DuplicatePasteAndUndoRebuildTheSameLine) {
    drawAndSelect({50, 150}, {250, 100});
    line()->startCap = "bullet";
    line()->dotted = true;
    doc.undo.record("");
    const QString original = line()->dump();
    key(Qt::Key_D, Qt::ControlModifier, "d");
    ASSERT_EQ(objects().objects.size(), 2u);
    ObjLine* copy = line(1);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->startCap, "bullet");
    EXPECT_TRUE(copy->dotted);
    EXPECT_EQ(copy->rect.width, 200);
    EXPECT_EQ(copy->rect.height, -50);
    EXPECT_NE(copy->rect.x1, 50);
    const QString both = objects().encodeObjectList();
    doc.undo.undo();
    ASSERT_EQ(objects().objects.size(), 1u);
    EXPECT_EQ(line()->dump(), original);
    doc.undo.redo();
    EXPECT_EQ(objects().encodeObjectList(), both);

    objects().keys.insertObject("ObjLine", original, "paste", 0);
    ASSERT_EQ(objects().objects.size(), 3u);
    EXPECT_EQ(objects().objects[2]->dump(), original);
}
