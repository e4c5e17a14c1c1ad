// The placed image on a document of its own: where a new picture lands, its opacity settings, the corner
// drags that keep its proportions, its rounded corners, its record with the picture kept in the store,
// and the two frames its Before/After GIF is cut from.
#include "document/TestShape.h"

#include "core/Settings.h"

#include "core/Reporter.h"
#include "document/ObjImage.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

class ImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerTestShapes();
        Settings::shared().setString("2", "Glimra.ObjImage: size");
    }
    void loadShot(int w, int h) {
        QImage shot(w, h, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                shot.setPixelColor(x, y, QColor(x % 256, y % 256, 90));
        ASSERT_TRUE(t.doc.reset(shot, false));
    }
    static QImage picture(int w, int h) {
        QImage p(w, h, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                p.setPixelColor(x, y, QColor(200, x % 256, y % 256));
        return p;
    }
    ObjImage* place(const QImage& pic) {
        auto* o = dynamic_cast<ObjImage*>(t.doc.objects.makeObject("ObjImage"));
        EXPECT_NE(o, nullptr) << "the real image kind, not a stand-in";
        if (o) o->setImage(pic);
        return o;
    }
    // Drags a handle of the selected image by (dx, dy) image pixels.
    void dragHandle(ObjImage& o, ObjectState handle, double dx, double dy) {
        const Rect r = o.rect;
        o.state = handle;
        o.mouseDown(CanvasEvent{}, r.x1, r.y1, 0);
        o.mouseDrag(CanvasEvent{}, r.x1 + dx, r.y1 + dy, 0);
        o.mouseUp();
    }
    TestDocument t{1200, 800};
};

} // namespace

TEST_F(ImageTest, ANewPictureIsCentredInTheViewOrStartsNearTheEdgeOfASmallerScreenshot) {
    struct Case {
        int shotW, shotH, picW, picH;
        Rect want;
    };
    // The view's centre lies at image point (500, 400).
    const Case cases[] = {
        {1200, 800, 300, 200, Rect(350, 300, 300, 200)},
        {1200, 800, 1600, 300, Rect(100, 250, 1600, 300)},
        {150, 800, 200, 100, Rect(75, 350, 200, 100)},
        {1200, 150, 301, 150, Rect(350, 75, 301, 150)}, // 349.5 rounds away from zero
    };
    t.view.areaValue = Rect(0, 0, 1000, 800);
    for (const Case& c : cases) {
        loadShot(c.shotW, c.shotH);
        ObjImage* o = place(picture(c.picW, c.picH));
        EXPECT_EQ(o->rect, c.want) << c.shotW << "x" << c.shotH << " " << c.picW << "x" << c.picH;
        EXPECT_EQ(o->state, ObjectState::Selected);
        EXPECT_EQ(o->imageHash.size(), 24);
        EXPECT_TRUE(o->imageHash.contains(QRegularExpression("^[0-9a-z]{24}$")));
    }
}

TEST_F(ImageTest, TransparencyDigitsAndCornersKeepTheirRules) {
    loadShot(1200, 800);
    ObjImage* o = place(picture(300, 200));
    EXPECT_EQ(o->backgroundAlpha, 1.0);
    EXPECT_EQ(o->getProperty("transparency"), "false");
    o->setProperty("transparency", "true");
    o->redraw();
    EXPECT_EQ(o->layer->opacity(), 0.5);
    EXPECT_EQ(o->getProperty("transparency"), "true");
    o->setProperty("transparency", "false");
    o->redraw();
    EXPECT_EQ(o->layer->opacity(), 1.0);
    o->showBackground = false;
    o->keyDown(KeyEvt{23, 0, QString("5")});
    o->redraw();
    EXPECT_EQ(o->layer->opacity(), 0.5);
    EXPECT_TRUE(o->showBackground);

    // Below every other annotation; the radius is the smallest of a quarter side and twice the border.
    EXPECT_EQ(o->layer->zPosition(), -30);
    EXPECT_EQ(o->layer->cornerRadius(), 4); // size 2: a 2-point border
    o->size = 0;
    o->redraw();
    EXPECT_EQ(o->layer->cornerRadius(), 0);
    o->size = 9;
    o->redraw();
    EXPECT_EQ(o->layer->cornerRadius(), 42);
    o->rect = Rect(0, 0, 60, 40);
    o->redraw();
    EXPECT_EQ(o->layer->cornerRadius(), 10);

    // Corners keep 3:2 to whole pixels; an edge stretches.
    using E = ObjectState::Edge;
    struct Drag {
        E edge;
        double dx, dy;
        Rect want;
    };
    const Drag drags[] = {
        {E::TR, 31, 0, Rect(350, 300, 331, 221)},   // 331 / 1.5 = 220.67
        {E::BL, 0, -30, Rect(305, 270, 345, 230)},  // taller: the width follows on the left
        {E::TL, -60, 10, Rect(290, 300, 360, 240)}, // wider: the height follows at the top
        {E::R, 40, 0, Rect(350, 300, 340, 200)},
    };
    for (const Drag& d : drags) {
        o->rect = Rect(350, 300, 300, 200);
        o->state = ObjectState::Selected;
        dragHandle(*o, ObjectState::resize(d.edge), d.dx, d.dy);
        EXPECT_EQ(o->rect, d.want) << ObjectState::resize(d.edge).name().toStdString();
    }
    // Shown larger than the picture: blocks; smaller: smoothed.
    o->redraw();
    EXPECT_EQ(o->layer->magnificationFilter(), Layer::Filter::Nearest);
    o->rect = Rect(0, 0, 150, 100);
    o->redraw();
    EXPECT_EQ(o->layer->minificationFilter(), Layer::Filter::Linear);
}

TEST_F(ImageTest, TheRecordCarriesTheHashAndTheStoreThePicture) {
    loadShot(1200, 800);
    ObjImage* o = place(picture(30, 20));
    const QString text = o->dump();
    const QJsonObject rec = QJsonDocument::fromJson(text.toUtf8()).object();
    EXPECT_EQ(rec.keys(), QStringList({"backgroundAlpha", "color", "imageHash", "rect", "showBackground",
                                       "showBorder", "size"}));
    auto* copy = dynamic_cast<ObjImage*>(t.doc.objects.makeObject("ObjImage"));
    ASSERT_TRUE(copy->load(text));
    EXPECT_EQ(copy->dump(), text);
    EXPECT_EQ(copy->imageHash, o->imageHash);
    EXPECT_EQ(copy->image(), o->image());
    // A record missing a key changes nothing.
    QJsonObject partial = rec;
    partial.remove("imageHash");
    partial["rect"] = Rect(1, 2, 3, 4).toJson();
    EXPECT_FALSE(copy->load(QJsonDocument(partial).toJson()));
    EXPECT_EQ(copy->dump(), text);
    // After a new screenshot the store is empty: only border and tint remain.
    loadShot(1200, 800);
    auto* orphan = dynamic_cast<ObjImage*>(t.doc.objects.makeObject("ObjImage"));
    ASSERT_TRUE(orphan->load(text));
    EXPECT_FALSE(orphan->picture);
}

TEST_F(ImageTest, TheGIFFramesAreThePictureOverTheScreenshotAndWhatItCovers) {
    loadShot(400, 300);
    ObjImage* o = place(picture(100, 60));
    QImage first, second;
    ObjImage::saveGIFHook.set(&t.doc, [&](const QImage& a, const QImage& b) { first = a, second = b; });
    QSignalSpy alerts(&Reporter::shared(), &Reporter::alertRequested);

    // Half over the right edge: the left half of the picture and the screenshot under it.
    o->rect = Rect(350, 100, 100, 60);
    o->keyDown(KeyEvt{5, 0, QString("g")});
    ASSERT_EQ(first.size(), QSize(50, 60));
    EXPECT_EQ(first, o->image().copy(0, 0, 50, 60));
    EXPECT_EQ(second, t.doc.imgPrecompiled->copy(350, 300 - 100 - 60, 50, 60));
    EXPECT_EQ(alerts.count(), 0);

    // Wholly beside the screenshot: the alert, no GIF.
    first = QImage();
    o->rect = Rect(500, 100, 100, 60);
    o->setProperty("saveGIF", "");
    EXPECT_TRUE(first.isNull());
    ASSERT_EQ(alerts.count(), 1);
    EXPECT_EQ(alerts.at(0).at(0).toString(), "The images should overlap");
    EXPECT_EQ(alerts.at(0).at(1).toString(),
              "To create GIF with two frames, position overlay image on top of the original screenshot.");
    ObjImage::saveGIFHook.reset();
}
