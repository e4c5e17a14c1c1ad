// A placed image on the real canvas view: the export shows the picture over the screenshot, half
// see-through with the transparency setting, clipped by its rounded corners; a duplicate shares the
// picture, and undo brings the image back from its record alone.
#include "editor/EditorWindowFixture.h"

#include "core/Settings.h"
#include "document/ObjImage.h"
#include "export/Exporter.h"

namespace {

const QColor kShot(20, 40, 220), kPicture(240, 200, 10);

class ImageCanvasTest : public EditorWindowTest {
protected:
    void SetUp() override {
        EditorWindowTest::SetUp();
        Settings::shared().setString("9", "Glimra.ObjImage: size");
        QImage shot(400, 300, QImage::Format_ARGB32_Premultiplied);
        shot.fill(kShot);
        ASSERT_TRUE(loadScreenshot(*win, shot));
        QApplication::processEvents();
    }
    ObjImage* place() {
        QImage pic(120, 80, QImage::Format_ARGB32_Premultiplied);
        pic.fill(kPicture);
        auto* o = dynamic_cast<ObjImage*>(objects().makeObject("ObjImage"));
        EXPECT_NE(o, nullptr);
        o->setImage(pic);
        o->rect = Rect(100, 100, 120, 80);
        o->showBorder = false;
        session().painter.repaint(false);
        return o;
    }
    QImage compiled() { return *Exporter::compileImage(doc, false); }
    static QColor pixel(const QImage& img, int x, int y) { return img.pixelColor(x, img.height() - 1 - y); }
    static bool near(const QColor& a, const QColor& b, int tolerance = 3) {
        return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
               std::abs(a.blue() - b.blue()) <= tolerance;
    }
};

} // namespace

TEST_F(ImageCanvasTest, ThePictureShowsOverTheScreenshotWithItsOpacityAndRoundedCorners) {
    ObjImage* o = place();
    QImage img = compiled();
    EXPECT_EQ(pixel(img, 160, 140), kPicture);
    EXPECT_EQ(pixel(img, 50, 50), kShot);
    // Size 9: the radius is a quarter of the 80-pixel height, so the very corner shows the screenshot.
    EXPECT_EQ(pixel(img, 100, 100), kShot);
    EXPECT_EQ(pixel(img, 110, 110), kPicture);

    o->setProperty("transparency", "true");
    session().painter.repaint(false);
    img = compiled();
    const QColor half((kShot.red() + kPicture.red()) / 2, (kShot.green() + kPicture.green()) / 2,
                      (kShot.blue() + kPicture.blue()) / 2);
    EXPECT_TRUE(near(pixel(img, 160, 140), half)) << pixel(img, 160, 140).name().toStdString();
}

TEST_F(ImageCanvasTest, ADuplicateSharesThePictureAndUndoRebuildsItFromTheRecord) {
    ObjImage* o = place();
    doc.undo.record("test");
    const QString hash = o->imageHash;
    objects().select(0);
    objects().keys.duplicate(20);
    ASSERT_EQ(objects().objects.size(), 2u);
    auto* copy = dynamic_cast<ObjImage*>(objects().objects[1].get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->imageHash, hash);
    EXPECT_EQ(copy->image(), o->image());
    doc.undo.record("test");
    doc.undo.undo();
    ASSERT_EQ(objects().objects.size(), 1u);
    auto* back = dynamic_cast<ObjImage*>(objects().objects[0].get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->imageHash, hash);
    session().painter.repaint(false);
    EXPECT_EQ(pixel(compiled(), 160, 140), kPicture);
}
