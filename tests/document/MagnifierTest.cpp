// The magnifier on a document of its own: its record (all ten keys required, factors clamped on load),
// the lens geometry around the source, what a press grabs where source and lens overlap, corner resizes
// that keep the source's proportions, and a source without size or screenshot giving no picture.
#include "document/TestShape.h"

#include "core/Settings.h"

#include "document/ObjMagnifier.h"

#include <gtest/gtest.h>

namespace {

class MagnifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerTestShapes();
        Settings::shared().setString("2", "Glimra.ObjMagnifier: size");
        QImage shot(400, 300, QImage::Format_ARGB32_Premultiplied);
        shot.fill(QColor(10, 200, 30));
        ASSERT_TRUE(t.doc.reset(shot, false));
    }
    ObjMagnifier* add(const Rect& r) {
        auto* m = dynamic_cast<ObjMagnifier*>(t.doc.objects.addObject("ObjMagnifier", r));
        EXPECT_NE(m, nullptr);
        if (m) m->redraw();
        return m;
    }
    TestDocument t{400, 300};
};

} // namespace

TEST_F(MagnifierTest, TheRecordNeedsEveryKeyAndLoadedFactorsStayBetweenTwoAndTheCap) {
    ObjMagnifier* m = add(Rect(0, 0, 50, 50));
    EXPECT_EQ(m->lensRect, Rect(60, -120, 150, 150)); // centre 110 right of and 70 below the source's
    const QString text = m->dump();
    QJsonObject rec = QJsonDocument::fromJson(text.toUtf8()).object();
    EXPECT_EQ(rec.size(), 10);
    auto* copy = dynamic_cast<ObjMagnifier*>(t.doc.objects.makeObject("ObjMagnifier"));
    ASSERT_TRUE(copy->load(text));
    EXPECT_EQ(copy->dump(), text);

    struct Case {
        double stored, loaded;
    };
    for (const Case c : {Case{0.5, 2}, Case{-4, 2}, Case{7, 7}, Case{32, 32}, Case{1e9, 32}}) {
        rec["factor"] = c.stored;
        ASSERT_TRUE(copy->load(QJsonDocument(rec).toJson()));
        EXPECT_EQ(copy->factor, c.loaded) << c.stored;
        EXPECT_EQ(copy->lensRect.width, 50 * c.loaded);
    }
    for (const char* key : {"factor", "lensX", "lensY", "shape", "rect", "backgroundAlpha"}) {
        QJsonObject partial = QJsonDocument::fromJson(text.toUtf8()).object();
        partial.remove(key);
        partial["lensX"] = partial.contains("lensX") ? QJsonValue(9.0) : QJsonValue();
        const QString before = copy->dump();
        EXPECT_FALSE(copy->load(QJsonDocument(partial).toJson())) << key;
        EXPECT_EQ(copy->dump(), before) << key;
    }
}

TEST_F(MagnifierTest, PressesCornersAndAZeroSource) {
    ObjMagnifier* m = add(Rect(100, 150, 40, 20));
    m->select();
    m->redraw();
    // Over the source, over the lens, beside both.
    EXPECT_EQ(handleText(m->handleName(120, 160)), "move");
    const Rect L = m->lensRect;
    EXPECT_EQ(handleText(m->handleName(L.x1 + L.width / 2, L.y1 + L.height / 2)), "move-lens");
    EXPECT_EQ(handleText(m->handleName(390, 290)), "default");
    EXPECT_EQ(handleText(m->handleName(L.x1 + L.width, L.y1 + L.height / 2)), "lens-h-resize");
    // A lens lying over its source: the source wins.
    m->lensX = 0;
    m->lensY = 0;
    m->redraw();
    EXPECT_EQ(handleText(m->handleName(120, 160)), "move");
    EXPECT_FALSE(m->connectorPoint()) << "the lens centre lies inside the outline";

    // A corner keeps the 2:1 of the press, an edge does not.
    using E = ObjectState::Edge;
    struct Drag {
        E edge;
        double dx, dy;
        Rect want;
    };
    for (const Drag d :
         {Drag{E::TR, 20, 0, Rect(100, 150, 60, 30)}, Drag{E::BL, 0, -10, Rect(80, 140, 60, 30)},
          Drag{E::T, 0, 15, Rect(100, 150, 40, 35)}}) {
        m->rect = Rect(100, 150, 40, 20);
        m->state = ObjectState::resize(d.edge);
        m->mouseDown(CanvasEvent{}, 100, 150, 0);
        m->mouseDrag(CanvasEvent{}, 100 + d.dx, 150 + d.dy, 0);
        m->mouseUp();
        EXPECT_EQ(m->rect, d.want) << ObjectState::resize(d.edge).name().toStdString();
    }

    // No size, no picture; a source partly off the screenshot still gives the part on it.
    m->rect = Rect(100, 150, 0, 20);
    EXPECT_FALSE(m->sourceImage());
    m->rect = Rect(-10, 280, 30, 30);
    ASSERT_TRUE(m->sourceImage());
    EXPECT_EQ(m->sourceImage()->size(), QSize(20, 20));
    t.doc.imgSource.reset();
    m->rect = Rect(10, 10, 30, 30);
    EXPECT_FALSE(m->sourceImage());
}
