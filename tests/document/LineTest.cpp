// The line on a document of its own: widths, pixel offsets, joins and caps by length, the dotted body,
// cap cycling, drags and keys, handles, options and its record.
#include "document/TestShape.h"

#include "core/Settings.h"
#include "core/Telemetry.h"
#include "document/ObjLine.h"
#include "support/TestEvents.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The events of a type queued since the test's own marker.
class LineTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerBuiltKinds();
        Settings::shared().setString("2", "Glimra.ObjLine: size");
        markTestEvents();
    }
    ObjLine* add(const Rect& r, int size = 2) {
        auto* l = dynamic_cast<ObjLine*>(t.doc.objects.addObject("ObjLine", r));
        EXPECT_NE(l, nullptr);
        l->size = size;
        l->redraw();
        return l;
    }
    // The elements of the drawn path as points.
    static std::vector<QPointF> points(const QPainterPath& p) {
        std::vector<QPointF> out;
        for (int i = 0; i < p.elementCount(); ++i)
            out.emplace_back(p.elementAt(i).x, p.elementAt(i).y);
        return out;
    }
    TestDocument t{1000, 800};
};

} // namespace

TEST_F(LineTest, WidthOffsetAndJoinFollowTheLengthSizeAndScale) {
    struct Case {
        double w, h;
        int size;
        double dpr, zoom;
        double lineWidth, offset, drawnWidth;
        bool miter;
    };
    const Case cases[] = {
        {10, 0, 2, 1, 1, 1, 0.5, 10, true},    // short lines are thinner than their size: L / 10
        {30, 0, 2, 1, 1, 3, 0.5, 30, false},   // an odd width shifts by half a pixel
        {15, 0, 1, 1, 1, 1.5, 0.25, 15, true}, // a fractional width by its fraction
        {40, 0, 1, 1, 1, 2, 0, 40, false},     // an even width stays
        {30, 0, 2, 2, 1, 6, 0, 30, false},     // no offset at ratio 2
        {5, 19, 2, 1, 1, std::hypot(5, 19) / 10, 0.96 * 0.5, 5, true},
        {5, 300, 2, 1, 0.5, 3, 0.5, 6, false}, // below 100 % the width is drawn even, the height as stored
        {-7, 300, 2, 1, 0.5, 3, 0.5, -8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " size " << c.size << " dpr " << c.dpr);
        t.view.dprValue = c.dpr;
        t.view.zoomValue = c.zoom;
        ObjLine* l = add(Rect(100, 100, c.w, c.h), c.size);
        const auto shape = l->shapeLayer();
        EXPECT_NEAR(shape->lineWidth(), c.lineWidth, 1e-9);
        const std::vector<QPointF> p = points(shape->path());
        ASSERT_EQ(p.size(), 2u);
        EXPECT_NEAR(p[0].x(), 100 + c.offset, 1e-9);
        EXPECT_NEAR(p[0].y(), 100 + c.offset, 1e-9);
        EXPECT_NEAR(p[1].x() - p[0].x(), c.drawnWidth, 1e-9);
        EXPECT_NEAR(p[1].y() - p[0].y(), c.h, 1e-9);
        EXPECT_EQ(shape->lineJoin(), c.miter ? ShapeLayer::LineJoin::Miter : ShapeLayer::LineJoin::Round);
        EXPECT_EQ(shape->lineCap(), ShapeLayer::LineCap::Round);
        t.doc.objects.removeAllObjects();
    }
}

TEST_F(LineTest, ArrowHeadsOpenWiderAndBulletsGrowWithLength) {
    struct Case {
        double length;
        double halfAngleDeg, head, bullet;
    };
    // Size 2 at ratio 1: w = 3; below length 30 the width is L / 10.
    const auto headFor = [](double L) {
        const double lw = std::min(L / 10, 3.0);
        return std::min(0.25 * L, 0.7 * lw + 7 * std::sqrt(lw) + 0.2);
    };
    const Case cases[] = {{15, 45, headFor(15), 1.5},
                          {19, 45, headFor(19), 1.9},
                          {20, 50, headFor(20), 2},
                          {200, 50, headFor(200), 2.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        ObjLine* l = add(Rect(100, 100, c.length, 0));
        l->endCap = "arrow";
        l->startCap = "bullet";
        l->redraw();
        const QPainterPath path = l->shapeLayer()->path();
        // Body, start bullet, end arrow: the arrow's wing, tip, wing come last.
        const std::vector<QPointF> p = points(path);
        ASSERT_GE(p.size(), 5u);
        const QPointF w1 = p[p.size() - 3], tip = p[p.size() - 2], w2 = p[p.size() - 1];
        const QPointF start = p[0];
        EXPECT_NEAR(tip.x(), start.x() + c.length, 1e-9);
        EXPECT_NEAR(std::hypot(w1.x() - tip.x(), w1.y() - tip.y()), c.head, 1e-6);
        EXPECT_NEAR(std::atan2(std::fabs(w1.y() - tip.y()), tip.x() - w1.x()) * 180 / M_PI, c.halfAngleDeg,
                    1e-4);
        EXPECT_NEAR(w1.x(), w2.x(), 1e-5); // symmetric about the body
        EXPECT_NEAR(w1.y() - tip.y(), tip.y() - w2.y(), 1e-5);
        // The bullet: a circle of radius min(L / 10, lw / 2 + 1) round the start.
        const QRectF bullet = QPainterPath(path).boundingRect();
        EXPECT_NEAR(start.x() - bullet.left(), c.bullet, 1e-6);
        t.doc.objects.removeAllObjects();
    }
}

TEST_F(LineTest, ADottedBodyHidesItsCapsAndDashesInDotsOfItsWidth) {
    t.view.dprValue = 2;
    ObjLine* l = add(Rect(100, 100, 300, 0), 3); // w = 4
    l->startCap = "arrow";
    l->endCap = "bullet";
    l->dotted = true;
    l->redraw();
    EXPECT_EQ(points(l->shapeLayer()->path()).size(), 2u);
    EXPECT_EQ(l->shapeLayer()->lineDashPattern(), (QList<qreal>{3, 16}));
    EXPECT_EQ(l->startCap, "arrow"); // kept, only not drawn
    l->dotted = false;
    l->redraw();
    EXPECT_GT(points(l->shapeLayer()->path()).size(), 2u);
    EXPECT_TRUE(l->shapeLayer()->lineDashPattern().isEmpty());
}

TEST_F(LineTest, CommandClickCyclesTheCapOfAnEndAndTheStyleOfTheBody) {
    ObjLine* l = add(Rect(100, 100, 200, 0));
    l->redraw(); // selected: the handles sit 7 points beyond the ends at zoom 1
    EXPECT_EQ(l->knobs[0]->dx, 93);
    EXPECT_EQ(l->knobs[1]->dx, 307);
    const QPointF start(93, 100), end(307, 100), body(200, 101);
    const char* expected[] = {"arrow", "bullet", "none", "arrow"};
    for (const char* cap : expected) {
        l->cycleCap(start.x(), start.y());
        EXPECT_EQ(l->startCap, cap);
    }
    l->cycleCap(end.x(), end.y());
    EXPECT_EQ(l->endCap, "arrow");
    EXPECT_EQ(l->startCap, "arrow");
    l->cycleCap(body.x(), body.y());
    EXPECT_TRUE(l->dotted);
    l->cycleCap(600, 600); // nowhere on the line: nothing
    EXPECT_TRUE(l->dotted);
    const QVariantList edits = eventsNamed("edit");
    ASSERT_EQ(edits.size(), 6);
    EXPECT_EQ(edits.first().toMap().value("editType"), "lineCap");
    EXPECT_EQ(edits.first().toMap().value("object"), "ObjLine");
    EXPECT_EQ(edits.first().toMap().value("method"), "Cmd+Click");
    EXPECT_EQ(edits.last().toMap().value("editType"), "lineStyle");

    // A cap text from elsewhere stays as it is.
    l->startCap = "round";
    l->cycleCap(start.x(), start.y());
    EXPECT_EQ(l->startCap, "round");

    // The options bar's line types clear both caps.
    EXPECT_EQ(l->getProperty("lineType"), "dash");
    l->setProperty("lineType", "line");
    EXPECT_FALSE(l->dotted);
    EXPECT_EQ(l->startCap, "none");
    EXPECT_EQ(l->endCap, "none");
    l->endCap = "arrow";
    l->setProperty("lineType", "zigzag");
    EXPECT_EQ(l->endCap, "arrow");
    l->setProperty("lineType", "dash");
    EXPECT_EQ(l->getProperty("lineType"), "dash");
    EXPECT_EQ(l->endCap, "none");
    EXPECT_EQ(l->getProperty("nothing"), std::nullopt);
}

TEST_F(LineTest, HandlesSitOnTheEndsFromZoomTwoAndTheBodyIsGrabbedNearTheLineOnly) {
    t.view.zoomValue = 2;
    ObjLine* l = add(Rect(50, 50, 100, 100));
    EXPECT_EQ(l->knobs[0]->dx, 100);
    EXPECT_EQ(l->knobs[0]->dy, 100);
    EXPECT_EQ(l->knobs[1]->dx, 300);
    EXPECT_EQ(l->knobs[1]->dy, 300);
    EXPECT_EQ(handleText(l->handleName(100, 100)), "point-1");
    EXPECT_EQ(handleText(l->handleName(300, 300)), "point-2");
    // T = 5 / 2 + 2.5 = 5 image pixels round the line (10 view pixels at zoom 2).
    EXPECT_EQ(handleText(l->handleName(200 + 6, 200 - 6)), "move");    // 4.2 image pixels off
    EXPECT_EQ(handleText(l->handleName(200 + 8, 200 - 8)), "default"); // 5.7 off
    EXPECT_EQ(handleText(l->handleName(330, 330)), "default");         // on the line, past its end
}

TEST_F(LineTest, DrawingMovingAndKeysKeepTheOffsetsSigned) {
    ObjectHandlers& h = t.doc.objects;
    h.createOnClick = "ObjLine";
    const CanvasEvent plain, shift{KeyEvt::kShift};
    h.mouse.mouseDown(plain, {300, 300}, 0);
    h.mouse.mouseDrag(plain, {200, 250}, 0);
    ObjLine* l = dynamic_cast<ObjLine*>(h.activeObj());
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->rect, Rect(300, 300, -100, -50)); // right to left, top to bottom
    h.mouse.mouseDrag(shift, {240, 240}, 0);       // equal travel with Shift: vertical
    EXPECT_EQ(l->rect, Rect(300, 300, 0, -60));
    h.mouse.mouseUp(plain, {240, 240}, 0);
    EXPECT_EQ(l->rect, Rect(300, 300, 0, -60));
    EXPECT_EQ(l->state, ObjectState::Selected);

    // The start handle moves the start point alone, with Shift along the dominant axis only.
    l->redraw();
    const QPointF startKnob(l->knobs[0]->dx, l->knobs[0]->dy);
    l->mouseDown(plain, startKnob.x(), startKnob.y(), 0);
    EXPECT_EQ(l->state, ObjectState::point(1));
    l->mouseDrag(shift, startKnob.x() + 10, startKnob.y() + 10, 0); // equal: the vertical stays
    EXPECT_EQ(l->rect, Rect(300, 310, 0, -70));
    l->mouseUp();

    // Keys: the whole line, then Command moves the end alone; an end landing on the start is refused.
    l->keyDown(KeyEvt{124, 0, {}});
    EXPECT_EQ(l->rect, Rect(301, 310, 0, -70));
    l->keyDown(KeyEvt{126, KeyEvt::kCommand | KeyEvt::kShift, {}});
    EXPECT_EQ(l->rect, Rect(301, 310, 0, -60));
    l->rect = Rect(301, 310, 0, -1);
    l->keyDown(KeyEvt{126, KeyEvt::kCommand, {}});
    EXPECT_EQ(l->rect, Rect(301, 310, 0, -1));
    l->keyDown(KeyEvt{0, 0, "a"}); // not a key of the line
    EXPECT_EQ(l->rect, Rect(301, 310, 0, -1));

    // A click without a drag leaves nothing.
    h.createOnClick = "ObjLine";
    h.mouse.mouseDown(plain, {500, 500}, 0);
    h.mouse.mouseUp(plain, {500, 500}, 0);
    EXPECT_EQ(h.objects.size(), 1u);
}

TEST_F(LineTest, RecordsRoundTripAndDamagedOnesChangeNothing) {
    ObjLine* l = add(Rect(20, 30, -120, 80));
    l->startCap = "bullet";
    l->dotted = true;
    l->setProperty("color", "#00FF00");
    const QString text = l->dump();
    EXPECT_EQ(
        text,
        "{\"color\":\"#00FF00\",\"dotted\":true,\"endCap\":\"none\",\"rect\":{\"height\":80,\"width\":-120,"
        "\"x1\":20,\"y1\":30},\"size\":2,\"startCap\":\"bullet\"}");
    ObjLine* back = add(Rect(0, 0, 10, 10));
    ASSERT_TRUE(back->load(text));
    EXPECT_EQ(back->dump(), text);
    QString missing = text;
    missing.replace("\"dotted\":true,", "");
    EXPECT_FALSE(back->load(missing));
    QString wrongType = text;
    wrongType.replace("\"endCap\":\"none\"", "\"endCap\":3");
    EXPECT_FALSE(back->load(wrongType));
    EXPECT_EQ(back->dump(), text);
    // A size beyond the table is clamped into it.
    QString big = text;
    big.replace("\"size\":2", "\"size\":99");
    ASSERT_TRUE(back->load(big));
    EXPECT_LT(back->size, int(ObjLine::widths.size()));
    back->redraw();
    EXPECT_GT(back->shapeLayer()->lineWidth(), 0);
}
