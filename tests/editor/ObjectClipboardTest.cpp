// Command+C and Command+V on objects in the real editor window, through the system clipboard: the
// copied record, the offsets of pastes, images on the clipboard, and a copy that outlives its screenshot.
#include "editor/EditorWindowFixture.h"

#include "core/Settings.h"
#include "document/ObjImage.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QPainter>

namespace {

// A kind that keeps part of itself outside its record, as the pen keeps its samples: only copyDump()
// carries it, and load() takes it back.
class KeepsOutside : public TestShape {
public:
    using TestShape::TestShape;
    QString outside;
    // The extra key goes into the object that dump() already encodes, so the result is still one
    // record that load() can read. An undecorated dump() never contains "outside".
    QString copyDump() const override {
        QJsonObject o = QJsonDocument::fromJson(dump().toUtf8()).object();
        o.insert("outside", outside);
        return encode(o);
    }
    // The base class reads its own fields first, and if it refuses the record, outside keeps its
    // old value. A record without the key, such as one from plain dump(), leaves outside empty,
    // which is how a paste made from the wrong record would show.
    bool load(const QString& json) override {
        if (!TestShape::load(json)) return false;
        outside = QJsonDocument::fromJson(json.toUtf8()).object().value("outside").toString();
        return true;
    }
};

class ObjectClipboardTest : public EditorWindowTest {
protected:
    void SetUp() override {
        EditorWindowTest::SetUp();
        ObjectRegistry::registerType("ObjTestKeeps", ObjectKind::RectangleBasic,
                                     [](ObjectHandlers* p, const LayerPtr& l, const LayerPtr& c) {
                                         return std::make_unique<KeepsOutside>("ObjTestKeeps", p, l, c);
                                     });
        // The real image object, which the test list stands in for elsewhere.
        ObjectRegistry::registerType(ObjectKind::Image,
                                     [](ObjectHandlers* p, const LayerPtr& l, const LayerPtr& c) {
                                         return std::make_unique<ObjImage>(p, l, c);
                                     });
        load(400, 300);
        // The system clipboard is shared by the whole process, so text or an image left by an
        // earlier test could otherwise be pasted here. The copied record is kept apart from it, in
        // keys, and has to be emptied as well.
        QGuiApplication::clipboard()->clear();
        objects().keys.copiedString.reset();
        objects().keys.copiedType.reset();
    }
    // Settings and the type registry outlive the window. Both are put back so that later tests get
    // neither real pixels nor the types registered in SetUp().
    void TearDown() override {
        Settings::shared().setRealPixels(false);
        registerTestShapes();
        EditorWindowTest::TearDown();
    }
    // Selects the last index, where the new object is expected to be, because the copy key works
    // on the selection. The object list owns the result, so the pointer is good only until the
    // object is removed.
    ProtoObject* addSelected(const QString& type, const Rect& r) {
        ProtoObject* o = objects().addObject(type, r);
        objects().select(int(objects().objects.size()) - 1);
        return o;
    }
    void copyKey() { key(Qt::Key_C, Qt::ControlModifier, "c"); }
    void pasteKey() { key(Qt::Key_V, Qt::ControlModifier, "v"); }
    Rect rectAt(int i) { return objects().objects.at(i)->rect; }
};

} // namespace

TEST_F(ObjectClipboardTest, CopyOncePasteTwiceGivesTwoObjectsAtTheSameOffset) {
    struct Case {
        const char* kind;
        bool realPixels;
        double dpr;
        double offset;
    };
    // The expected offset is 10 times the device pixel ratio, or plain 10 when real pixels are on:
    // ratio 2 gives 20 in the first case and 10 in the second, and ratio 1 gives 10 in the third.
    for (const Case& c :
         {Case{"ObjRectangle", false, 2, 20}, Case{"ObjArrow", true, 2, 10}, Case{"ObjOval", false, 1, 10}}) {
        SCOPED_TRACE(c.kind);
        // Each round starts from an empty list, so the source is at index 0 and the pastes are at
        // 1 and 2.
        objects().removeAllObjects();
        Settings::shared().setRealPixels(c.realPixels);
        framer().dpr.set(c.dpr);
        ProtoObject* source = addSelected(c.kind, Rect(100, 100, 60, 40));
        const Rect copied = source->rect;
        copyKey();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), ObjectKeys::clipboardMarker(c.kind));
        // The copy is what was recorded, not the object as it is later.
        source->translate(50, 0);
        pasteKey();
        pasteKey();
        ASSERT_EQ(objects().objects.size(), 3u);
        // Both pastes are measured from the recorded place, not from each other or from the moved
        // source. With offset 20, a copy taken at (100, 100) lands at (120, 80) both times; y
        // points up, so the minus moves it down.
        for (int i : {1, 2}) {
            EXPECT_EQ(objects().objects[i]->typeName(), c.kind);
            EXPECT_DOUBLE_EQ(rectAt(i).x1, copied.x1 + c.offset);
            EXPECT_DOUBLE_EQ(rectAt(i).y1, copied.y1 - c.offset);
            EXPECT_DOUBLE_EQ(rectAt(i).width, copied.width);
        }
        EXPECT_EQ(objects().active, 2);
        EXPECT_EQ(lastEvent("paste")->value("object"), c.kind);
    }
    EXPECT_EQ(ObjectKeys::clipboardMarker("ObjHighlighter"), "Glimra Highlighter");
}

TEST_F(ObjectClipboardTest, ACopySurvivesANewScreenshotAndPastesInView) {
    ASSERT_TRUE(loadScreenshot(*win, fixtureImage(3000, 400)));
    // x 2850 fits the 3000 pixel wide screenshot but not the 200 pixel one loaded next.
    KeepsOutside* source = static_cast<KeepsOutside*>(addSelected("ObjTestKeeps", Rect(2850, 300, 50, 50)));
    source->outside = "samples 1 2 3";
    source->color = QColor("#7758EF");
    copyKey();
    ASSERT_TRUE(loadScreenshot(*win, fixtureImage(200, 150)));
    QApplication::processEvents();
    // The new screenshot has emptied the list, so source must not be used from here on.
    ASSERT_TRUE(objects().objects.empty());
    pasteKey();
    ASSERT_EQ(objects().objects.size(), 1u);
    auto* pasted = dynamic_cast<KeepsOutside*>(objects().objects[0].get());
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->outside, "samples 1 2 3") << "the clipboard keeps copyDump(), not dump()";
    EXPECT_EQ(pasted->color.name(), QColor("#7758EF").name());
    // The old place lies far beyond the new, smaller image: the object is centred in what the view shows.
    const QPointF p0 = imageAt(QPointF(0, 0));
    // The view's opposite corners, turned into image coordinates, average to the centre of the
    // visible part, whichever way each axis runs.
    const QPointF p1 = imageAt(QPointF(framer().area.maxX(), framer().area.maxY()));
    const Rect r = pasted->rect;
    EXPECT_NEAR(r.x1 + r.width / 2, (p0.x() + p1.x()) / 2, 0.5);
    EXPECT_NEAR(r.y1 + r.height / 2, (p0.y() + p1.y()) / 2, 0.5);
    EXPECT_EQ(r.width, 50);
    const QImage shown = view->grab().toImage();
    // at() gives view coordinates while the grabbed picture is in device pixels, hence the scaling
    // by its ratio.
    const QPointF c = at(QPointF(r.x1 + r.width / 2, r.y1 + r.height / 2)) * shown.devicePixelRatio();
    EXPECT_EQ(shown.pixelColor(c.toPoint()).name(), QColor("#7758EF").name()) << "the paste is drawn";
}

TEST_F(ObjectClipboardTest, AnImageOnTheClipboardPastesBeforeACopiedObject) {
    addSelected("ObjRectangle", Rect(100, 100, 60, 40));
    copyKey();
    QImage img(30, 20, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(30, 190, 40));
    // This replaces the marker text on the clipboard, but the rectangle's record stays in keys, so
    // the paste has two candidates.
    QGuiApplication::clipboard()->setImage(img);
    pasteKey();
    ASSERT_EQ(objects().objects.size(), 2u);
    auto* image = dynamic_cast<ObjImage*>(objects().objects[1].get());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->image().size(), QSize(30, 20));
    EXPECT_EQ(image->image().pixelColor(5, 5), QColor(30, 190, 40));
    EXPECT_EQ(objects().active, 1);
    // A pasted image is logged as a draw, unlike a pasted object, which is logged as a paste.
    EXPECT_EQ(lastEvent("draw")->value("method"), "toolbar");
}

TEST_F(ObjectClipboardTest, PasteWithNothingCopiedAndNoImageChangesNothing) {
    // Counted rather than taken as zero, since loading the screenshot may already have recorded
    // states.
    const int before = int(doc.undo.states.size());
    pasteKey();
    EXPECT_TRUE(objects().objects.empty());
    EXPECT_EQ(int(doc.undo.states.size()), before);
}

TEST_F(ObjectClipboardTest, CopyingAnImageObjectLeavesTheObjectClipboardAlone) {
    addSelected("ObjRectangle", Rect(100, 100, 60, 40));
    copyKey();
    const auto kept = objects().keys.copiedString;
    objects().deselectAll();
    QImage img(30, 20, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::green);
    QGuiApplication::clipboard()->setImage(img);
    pasteKey();
    // The pasted image must be the selected object. If the rectangle were still selected, the next
    // copy would record it again and the checks below would pass without testing anything.
    ASSERT_EQ(objects().active, 1);
    copyKey();
    EXPECT_EQ(objects().keys.copiedString, kept);
    EXPECT_EQ(objects().keys.copiedType, "ObjRectangle");
}
