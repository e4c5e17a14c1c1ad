// The text annotation and its callout on a document: the callout's worked values, insets and line
// heights, creation and editing with their telemetry and undo, the bitmap's colours and halo, the pointer
// and width handles, options and records.
#include "document/TestShape.h"

#include "analysis/PixelMagic.h"
#include "core/Settings.h"
#include "analysis/Contrast.h"
#include "core/Telemetry.h"
#include "document/OTHelper.h"
#include "document/ObjText.h"
#include "document/Undo.h"
#include "support/TestEvents.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cmath>

namespace {

QVariantMap lastEvent(const QString& name) {
    const QVariantList all = eventsNamed(name);
    return all.isEmpty() ? QVariantMap() : all.back().toMap();
}

QPointF element(const QPainterPath& p, int i) {
    return QPointF(p.elementAt(i).x, p.elementAt(i).y);
}

class ObjTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerTestShapes();
        Settings::shared().setString("2", "Glimra.ObjText: size");
        Settings::shared().setString("0", "Glimra.ObjText: style");
        Settings::shared().setString("true", "Glimra.ObjText: pointerPresent");
        markTestEvents();
    }

    // A text placed by a click with the text tool at an image point; it is being edited.
    ObjText* click(QPointF at) {
        auto* text = dynamic_cast<ObjText*>(h.makeObject("ObjText"));
        EXPECT_NE(text, nullptr);
        h.active = int(h.objects.size()) - 1;
        text->mouseDown(CanvasEvent{}, at.x(), at.y(), 0);
        return text;
    }
    // A committed text with a box.
    ObjText* written(const QString& content, QPointF at = {50, 200}) {
        ObjText* text = click(at);
        text->appendText(content);
        text->endEditing();
        return text;
    }

    TestDocument t{600, 400};
    Document& doc = t.doc;
    ObjectHandlers& h = doc.objects;
};

} // namespace

TEST(OTHelper, CalloutOutlineWorkedValues) {
    const Rect box(0, 0, 200, 61);
    // The default pointer at fs 17, dpr 2: tip at x + 76, base centre x + 99.26, base 46.85 wide.
    const QPainterPath tail = OTHelper::bubblePath("b", false, box, 0.38, 30, 17, 2);
    ASSERT_EQ(tail.elementCount(), 11);
    const QPointF p0 = element(tail, 0), p1 = element(tail, 9);
    EXPECT_NEAR(p1.x() - p0.x(), 46.85, 0.01);
    EXPECT_NEAR((p0.x() + p1.x()) / 2, 99.26, 0.01);
    EXPECT_EQ(p0.y(), 0);
    // The closing point lies 3 × dpr inside the box beyond the base's middle.
    EXPECT_GT(element(tail, 10).y(), 0);

    struct Case {
        const char* side;
        double dist;
        double tipLength; // how far the drawn tip lies from its side
        double baseWidth;
    } cases[] = {
        {"b", 20, 13.76, 49.55}, // short pointer over the straight part: half the threshold, centred
        {"t", 20, 13.76, 49.55},
        {"b", 30, 30, 46.85},
    };
    for (const Case& c : cases) {
        const QPainterPath p = OTHelper::bubblePath(c.side, false, box, 0.38, c.dist, 17, 2);
        const QRectF b = p.boundingRect();
        const double reach = QString(c.side) == "b" ? -b.top() : b.bottom() - 61;
        // The rounded tip stays within its half-width (2.72) of the tip point.
        EXPECT_NEAR(reach, c.tipLength, 2.8) << c.side << c.dist;
        EXPECT_NEAR(element(p, 9).x() - element(p, 0).x(), c.baseWidth, 0.01) << c.side << c.dist;
    }
    // Too narrow or without height: no tail, and no division by zero.
    EXPECT_TRUE(OTHelper::bubblePath("b", false, Rect(0, 0, 14, 40), 0.38, 30, 17, 2).isEmpty());
    EXPECT_TRUE(OTHelper::bubblePath("r", false, Rect(0, 0, 0, 0), 0.38, 30, 17, 2).isEmpty());
    EXPECT_TRUE(OTHelper::bubblePath("l", false, Rect(0, 0, 100, 0), 0.5, 30, 17, 2).isEmpty());
    // A short side pointer on a low box leaves from the middle of the side.
    const QPainterPath side = OTHelper::bubblePath("r", false, Rect(0, 0, 200, 61), 0.1, 20, 17, 2);
    EXPECT_NEAR((element(side, 0).y() + element(side, 9).y()) / 2, 30.5, 0.01);
    // A tip dragged far beyond a corner keeps its base on the straight part.
    const QPainterPath far = OTHelper::bubblePath("b", false, box, 30, 300, 17, 2);
    EXPECT_GE(element(far, 0).x(), 8.5);
    EXPECT_LE(element(far, 9).x(), 200 - 8.5 + 1e-9);
}

TEST(OTHelper, PointerFromDragTable) {
    const Rect box(100, 100, 200, 50); // right 300, top 150
    struct Case {
        QPointF p;
        OTHelper::Pointer want;
    } cases[] = {
        {{200, 120}, {"t", 0.5, 0}},     // inside: no pointer
        {{400, 180}, {"r", 1.6, 100}},   // 100 right, 30 up: 0.4 × 100 > 30
        {{400, 200}, {"t", 1.5, 50}},    // 100 right, 50 up
        {{150, 60}, {"b", 0.25, 40}},    // below
        {{40, 125}, {"l", 0.5, 60}},     // left
        {{200, 150}, {"r", 1.0, -100}},  // on the top edge line: not inside, side l or r, length ≤ 0
        {{9000, 125}, {"r", 0.5, 2000}}, // length limited
        {{-5000, 190}, {"l", 1.8, 2000}}, {{5000, 160}, {"r", 1.2, 2000}},
    };
    for (const Case& c : cases) {
        const OTHelper::Pointer got = OTHelper::pointerFromDrag(box, c.p);
        EXPECT_EQ(got.side, c.want.side) << c.p.x() << "," << c.p.y();
        EXPECT_NEAR(got.perc, c.want.perc, 1e-9) << c.p.x() << "," << c.p.y();
        EXPECT_NEAR(got.dist, c.want.dist, 1e-9) << c.p.x() << "," << c.p.y();
    }
    // The tip stays within 2000 of the side's ends.
    EXPECT_NEAR(OTHelper::pointerFromDrag(box, {-9000, 5000}).perc, -10, 1e-9);
    // A box without width gives the middle, not a division by zero.
    EXPECT_EQ(OTHelper::pointerFromDrag(Rect(0, 0, 0, 0), {0, 50}).perc, 0.5);
}

TEST_F(ObjTextTest, InsetsAndLineHeights) {
    ObjText* text = click({10, 10});
    struct Case {
        int size;
        int chars;
        bool nobg;
        QPointF inset;
    } cases[] = {
        {2, 10, false, {7, 4}},   {2, 40, false, {7, 4}}, {2, 41, false, {9, 5}},
        {2, 200, false, {14, 9}}, {2, 10, true, {5, 2}},  {5, 10, false, {17, 10}},
    };
    for (const Case& c : cases) {
        text->size = c.size;
        text->nobg = c.nobg;
        text->text = QString(c.chars, 'x');
        EXPECT_EQ(text->textInsets(), c.inset) << c.size << " " << c.chars << " " << c.nobg;
    }
    text->size = 2;
    text->style = ObjText::Style::Pointy;
    EXPECT_EQ(text->lineHeight(), 20);
    text->style = ObjText::Style::Goofy;
    EXPECT_EQ(text->lineHeight(), 27);
}

TEST_F(ObjTextTest, AClickPlacesABoxAndStartsEditing) {
    t.view.dprValue = 2;
    ObjText* text = click({100.4, 200.2});
    EXPECT_EQ(text->state, ObjectState::Editing);
    EXPECT_EQ(text->maxWidth, 324);
    EXPECT_EQ(text->pSide, "b");
    EXPECT_EQ(text->pPerc, 0.38);
    EXPECT_EQ(text->pDist, 30);
    EXPECT_TRUE(h.isEditing());
    EXPECT_FALSE(text->isEmpty());
    // Placed with its top at ceil(y + 30.6); while typed into, the box follows the text: one empty line
    // of 20 points with its inset of 4 above and below, at dpr 2.
    EXPECT_EQ(text->rect.x1, 100);
    EXPECT_EQ(text->rect.y1 + text->rect.height, 231);
    EXPECT_EQ(text->rect.height, 56);
}

TEST_F(ObjTextTest, TabAppendsTheColourAndCommitsSendDrawThenEditWithOneUndoEntryEach) {
    ObjText* text = click({50, 200});
    text->appendText("#12AB34"); // Tab on an empty text: the colour alone
    EXPECT_EQ(text->editorText(), "#12AB34");
    text->appendText("#FFFFFF");
    EXPECT_EQ(text->editorText(), "#12AB34 #FFFFFF");

    const size_t before = doc.undo.states.size();
    text->endEditing();
    EXPECT_EQ(text->text, "#12AB34 #FFFFFF");
    EXPECT_EQ(text->state, ObjectState::Selected);
    EXPECT_EQ(text->textMode, ObjText::TextMode::Layer);
    QVariantMap draw = lastEvent("draw");
    EXPECT_EQ(draw.value("object"), "ObjText");
    EXPECT_EQ(draw.value("length"), 15);
    EXPECT_TRUE(draw.contains("color"));
    EXPECT_EQ(doc.undo.states.size(), before + 1);
    EXPECT_EQ(doc.undo.states.back().label, "Text edit");

    // Return edits it again; the next commit is an edit.
    text->keyUp(KeyEvt{36, 0, {}});
    EXPECT_EQ(text->state, ObjectState::Editing);
    text->appendText("more");
    text->endEditing();
    const QVariantMap edit = lastEvent("edit");
    EXPECT_EQ(edit.value("editType"), "text");
    EXPECT_EQ(edit.value("length"), 20);
    EXPECT_EQ(eventsNamed("draw").size(), 1);
    EXPECT_EQ(doc.undo.states.size(), before + 2);

    // Undo brings back the first text, rebuilt from its record.
    doc.undo.undo();
    ASSERT_EQ(h.objects.size(), 1u);
    EXPECT_EQ(h.objects[0]->textContent(), "#12AB34 #FFFFFF");
}

TEST_F(ObjTextTest, EscapeOnAnEmptyTextRemovesItWithoutTelemetry) {
    const int draws = eventsNamed("draw").size();
    ObjText* text = click({50, 200});
    text->keyDown(KeyEvt{53, 0, {}});
    EXPECT_TRUE(h.objects.empty());
    EXPECT_EQ(eventsNamed("draw").size(), draws);
}

TEST_F(ObjTextTest, ClickingAwayCommitsAndAnEmptyTextGoesWithTheDeselection) {
    ObjText* text = click({50, 200});
    text->appendText("kept");
    h.deselectAll();
    ASSERT_EQ(h.objects.size(), 1u);
    EXPECT_EQ(text->text, "kept");
    EXPECT_EQ(text->state, ObjectState::Unselected);

    click({300, 100});
    h.deselectAll();
    h.deselectAll(); // the container's next pass drops the empty one
    ASSERT_EQ(h.objects.size(), 1u);
    EXPECT_EQ(h.objects[0].get(), text);
}

TEST_F(ObjTextTest, TextColourFollowsTheLuminanceRule) {
    struct Case {
        const char* color;
        QColor ink;
    } cases[] = {
        {"#FFFF00", Qt::black}, // luminance 0.886: black
        {"#1020A0", Qt::white},
        {"#FF0C01", Qt::white},
    };
    for (const Case& c : cases) {
        ObjText* text = click({50, 200});
        text->setProperty("color", c.color);
        text->appendText("HHHH");
        text->endEditing();
        const QImage img = text->ltshot->contents().convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(img.size(), QSize(int(text->rect.width), int(text->rect.height)));
        const QColor box = PixelMagic::colorFromHex(c.color, 1);
        int ink = 0, fill = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor px = img.pixelColor(x, y);
                if (px == c.ink) ++ink;
                if (px == box) ++fill;
            }
        EXPECT_GT(ink, 20) << c.color;
        EXPECT_GT(fill, img.width() * img.height() / 2) << c.color;
        // The corner is outside the rounded box.
        EXPECT_EQ(img.pixelColor(0, 0).alpha(), 0) << c.color;
        h.removeAllObjects();
    }
}

TEST_F(ObjTextTest, AHaloOnlyWhereTheBackgroundIsTooCloseToTheText) {
    QImage shot(600, 400, QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::white);
    ASSERT_TRUE(doc.reset(shot, false));
    h.layers.layoutAll(); // no spotlight: the curtain is hidden
    // The same glyphs in two colours over white: the halo grows the inked area only where it is drawn.
    const auto inked = [this](const char* color) {
        ObjText* text = click({50, 200});
        text->setProperty("style", "1");
        EXPECT_TRUE(text->nobg);
        text->setProperty("color", color);
        text->appendText("HHHH");
        text->endEditing();
        EXPECT_TRUE(text->lpointer->isHidden());
        const QImage img = text->ltshot->contents().convertToFormat(QImage::Format_ARGB32);
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixelColor(x, y).alpha() > 0) ++n;
        h.removeAllObjects();
        return n;
    };
    const int red = inked("#FF0C01");  // contrast 4 to white: a white outline
    const int pale = inked("#FCFCFC"); // contrast 1.0: no halo
    EXPECT_GT(red, pale + 50);
    EXPECT_GT(pale, 20);
    // Under a shown spotlight curtain the text gets none either.
    h.layers.lcurtain->setHidden(false);
    EXPECT_EQ(inked("#FF0C01"), inked("#FCFCFC"));
    EXPECT_EQ(Contrast::contrastRatio(Qt::white, Qt::black), 21);
    EXPECT_EQ(Contrast::contrastRatio(QColor("#FF0C01"), Qt::white), 4);
}

TEST_F(ObjTextTest, ThePointerFollowsItsTipAndGoesWhenDraggedIntoTheBox) {
    ObjText* text = written("callout");
    text->redraw();
    const Rect box = text->rect;
    const Knob& tip = *text->knobs[0];
    text->mouseDown(CanvasEvent{}, tip.dx, tip.dy, 0);
    EXPECT_EQ(text->state, ObjectState::Point);
    text->mouseDrag(CanvasEvent{}, box.maxX() + 100, box.maxY() + 30, 0);
    EXPECT_EQ(text->pSide, "r");
    EXPECT_EQ(text->pDist, 100);
    text->redraw();
    EXPECT_GT(text->lpointer->path().boundingRect().right(), box.maxX() + 90);
    text->mouseDrag(CanvasEvent{}, box.x1 + 10, box.y1 + 10, 0);
    text->mouseUp();
    EXPECT_EQ(text->pDist, 0);
    EXPECT_EQ(text->pSide, "t");
    EXPECT_EQ(Settings::shared().getString("Glimra.ObjText: pointerPresent", ""), "false");
    // The container's "edit" of this mouse-up carries the pointer's values.
    Telemetry::shared().event("edit", {{"editType", "point-1"}});
    const QVariantMap edit = lastEvent("edit");
    EXPECT_EQ(edit.value("editType").toString(), "point-pointer");
    EXPECT_EQ(edit.value("pSide").toString(), "t");
    EXPECT_EQ(edit.value("pDist").toDouble(), 0);
    // The next text starts without a pointer.
    ObjText* next = click({300, 300});
    EXPECT_EQ(next->pDist, 0);
}

TEST_F(ObjTextTest, SideHandlesSetTheMaximumWidthAndSizesScaleIt) {
    ObjText* text = written("a line of words that wraps when the box gets narrow enough");
    text->redraw();
    const Rect wide = text->rect;
    const Knob& right = *text->knobs[2];
    text->mouseDown(CanvasEvent{}, right.dx - 6, right.dy, 0);
    ASSERT_TRUE(text->state.isResizeOf({ObjectState::Edge::R}));
    text->mouseDrag(CanvasEvent{}, right.dx - 6 - wide.width / 2, right.dy, 0);
    EXPECT_EQ(text->maxWidth, std::max(wide.width / 2 + 1, 40.0));
    text->mouseUp();
    EXPECT_LT(text->rect.width, wide.width);
    EXPECT_GT(text->rect.height, wide.height);
    EXPECT_EQ(text->rect.y1 + text->rect.height, wide.y1 + wide.height); // the top stays
    text->mouseDown(CanvasEvent{}, right.dx - 6, right.dy, 0);
    text->mouseDrag(CanvasEvent{}, -5000, right.dy, 0);
    EXPECT_EQ(text->maxWidth, 40);
    text->mouseUp();

    const double w = text->maxWidth;
    text->setProperty("size", "3");
    EXPECT_NEAR(text->maxWidth, w * 20 / 17, 1e-9);
    text->setProperty("size", "42"); // beyond the table
    EXPECT_EQ(text->size, 9);
    EXPECT_EQ(text->getProperty("size"), "9");
}

TEST_F(ObjTextTest, RecordsRoundTripAndRebuildTheText) {
    ObjText* text = written("round\ntrip");
    text->setProperty("color", "#00AFEE");
    const QString record = text->dump();
    const QJsonObject o = QJsonDocument::fromJson(record.toUtf8()).object();
    EXPECT_EQ(o.keys(), (QStringList{"color", "maxWidth", "nobg", "pDist", "pPerc", "pSide", "rect", "size",
                                     "style", "text"}));
    auto* copy = dynamic_cast<ObjText*>(h.makeObject("ObjText"));
    ASSERT_TRUE(copy->load(record));
    EXPECT_EQ(copy->dump(), record);
    EXPECT_EQ(copy->ltshot->contents().size(), text->ltshot->contents().size());

    // A record lacking a key is not loaded at all; a size beyond the table is clamped into it.
    QJsonObject partial = o;
    partial.remove("pSide");
    EXPECT_FALSE(copy->load(QJsonDocument(partial).toJson()));
    QJsonObject big = o;
    big["size"] = 12;
    big["text"] = "big";
    ASSERT_TRUE(copy->load(QJsonDocument(big).toJson()));
    EXPECT_LE(copy->size, 9);
    EXPECT_FALSE(copy->ltshot->contents().isNull());

    // Duplicate rebuilds it from its record.
    h.select(0);
    h.keys.duplicate(10);
    ASSERT_EQ(h.objects.size(), 3u);
    EXPECT_EQ(h.objects.back()->textContent(), "round\ntrip");
}

TEST_F(ObjTextTest, CommandClickAndCommandArrowsChangeBackgroundAndWidth) {
    ObjText* text = written("short");
    ASSERT_EQ(text->state, ObjectState::Selected);
    const Rect box = text->rect;
    CanvasEvent command;
    command.modifiers = KeyEvt::kCommand;
    text->mouseDown(command, box.x1 + 5, box.y1 + 5, 0);
    EXPECT_TRUE(text->nobg);
    EXPECT_EQ(text->state, ObjectState::Selected);
    EXPECT_EQ(lastEvent("edit").value("editType").toString(), "transparency");
    EXPECT_EQ(text->style, ObjText::Style::Pointy); // the style stays
    text->redraw();
    EXPECT_TRUE(text->lpointer->isHidden());
    EXPECT_FALSE(text->knobs[0]->shown);

    // Command+Left narrows from the visible width at the first press; Command+Right only raises the limit.
    const double limit = text->maxWidth, visible = text->rect.width;
    text->keyDown(KeyEvt{123, KeyEvt::kCommand, {}});
    EXPECT_EQ(text->maxWidth, std::max(visible - 1, 40.0));
    EXPECT_LT(text->maxWidth, limit);
    const double narrowed = text->maxWidth;
    text->keyDown(KeyEvt{124, KeyEvt::kCommand | KeyEvt::kShift, {}});
    EXPECT_EQ(text->maxWidth, narrowed + 10);
    for (int i = 0; i < 50; ++i)
        text->keyDown(KeyEvt{123, KeyEvt::kCommand | KeyEvt::kShift, {}});
    EXPECT_EQ(text->maxWidth, 40);

    // Plain arrows move the box.
    const double x = text->rect.x1;
    text->keyDown(KeyEvt{124, 0, {}});
    EXPECT_EQ(text->rect.x1, x + 1);
}

TEST_F(ObjTextTest, MovesRenderATextWithoutBoxAgainLaterAndABoxedOneNever) {
    ObjText* boxed = written("boxed");
    ObjText* bare = written("bare", {50, 100});
    bare->setProperty("style", "1");
    for (ObjText* text : {boxed, bare}) {
        h.select(text == boxed ? 0 : 1);
        const Rect box = text->rect;
        text->mouseDown(CanvasEvent{}, box.x1 + 3, box.y1 + 3, 0);
        ASSERT_EQ(text->state, ObjectState::Move);
        const int before = text->renderCount;
        for (int i = 1; i <= 5; ++i)
            text->mouseDrag(CanvasEvent{}, box.x1 + 3 + 4 * i, box.y1 + 3, 0); // too far for a click
        text->mouseUp();
        // Nothing is rendered during the drag itself; a short text without box once the timer runs.
        EXPECT_EQ(text->renderCount, before);
        EXPECT_EQ(text->rerenderPending(), text == bare);
        // Once nothing is pending, no render can come any more.
        EXPECT_TRUE(WaitFor::condition([&] { return !text->rerenderPending(); }, "the pending render"));
        EXPECT_EQ(text->renderCount, before + (text == bare ? 1 : 0));
    }
}
