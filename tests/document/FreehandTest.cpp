// The pen and the highlighter on a document of their own, drawn through the object container's pointer
// input: sampling, dots and Shift locks, the delayed shape correction, keys and options, the sample store
// and the records, and the marker's blend chosen from the screenshot beneath.
#include "document/TestShape.h"

#include "analysis/PixelMagic.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "document/BuiltKinds.h"
#include "document/ObjFreehand.h"
#include "document/ObjHighlighter.h"
#include "support/ManualTimerSource.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr quint32 kShift = KeyEvt::kShift, kCommand = KeyEvt::kCommand, kOption = KeyEvt::kOption;

// One pointer position with the modifiers held at that moment, so a path can press and release
// Shift midway.
struct Step {
    QPointF at;
    quint32 mods = 0;
};

// Gives all points the same modifiers; a path that changes them is written out as steps by hand.
std::vector<Step> steps(const std::vector<QPointF>& pts, quint32 mods = 0) {
    std::vector<Step> out;
    for (const QPointF& p : pts)
        out.push_back({p, mods});
    return out;
}

// A closed loop drawn by a slightly shaky hand.
std::vector<QPointF> ring(QPointF c, double r, int n = 60) {
    std::vector<QPointF> out;
    for (int i = 0; i <= n; ++i) {
        // The radius swings by 3 in five waves around the loop. The sine is zero at i = 0 and i =
        // n, so the last point falls back on the first and the loop closes.
        const double k = r + 3 * std::sin(10 * M_PI * i / n);
        out.emplace_back(c.x() + k * std::cos(2 * M_PI * i / n), c.y() + k * std::sin(2 * M_PI * i / n));
    }
    return out;
}

// Both ends are included, so n parts give n + 1 points: the default 30 yields the 31 samples that
// the tests count.
std::vector<QPointF> line(QPointF a, QPointF b, int n = 30) {
    std::vector<QPointF> out;
    for (int i = 0; i <= n; ++i)
        out.push_back(a + (b - a) * i / n);
    return out;
}

// An empty path counts as not finite, so asserting this also demands that something was drawn.
bool finite(const QPainterPath& path) {
    for (int i = 0; i < path.elementCount(); ++i)
        if (!std::isfinite(path.elementAt(i).x) || !std::isfinite(path.elementAt(i).y)) return false;
    return path.elementCount() > 0;
}

// Searches from the newest event backwards. If there is none of that type the map is empty, and
// its values read as 0, which fails a comparison with a real figure.
QVariantMap lastOf(const QString& type) {
    const QVariantList q = Telemetry::shared().queueSnapshot();
    for (auto it = q.rbegin(); it != q.rend(); ++it)
        if (it->toMap().value("type").toString() == type) return it->toMap();
    return {};
}

// QJsonDocument indents by default. The tests hand this text to load and compare only what dump
// gives back.
QString jsonText(const QJsonObject& o) {
    return QString::fromUtf8(QJsonDocument(o).toJson());
}

// A new QImage has uninitialised pixels, so the fill is what defines them. Canvas y runs upwards
// while image rows run downwards: with the default height of 300, row 0 is at canvas y 300.
QImage filled(QColor c, int w = 400, int h = 300) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(c);
    return img;
}

// The per-kind preferences the tests set, put back as they were afterwards.
class PrefsRestore {
public:
    // Reads the storage directly as an optional, which tells a key that was never set from one
    // holding empty text.
    PrefsRestore() {
        for (const QString& k : kKeys)
            saved_.append(Settings::shared().storage().stringForKey(k));
    }
    ~PrefsRestore() {
        for (int i = 0; i < kKeys.size(); ++i)
            if (saved_[i]) Settings::shared().setString(*saved_[i], kKeys[i]);
    }

private:
    // Both loops go by position, so entry i of the saved list belongs to key i here. A preference
    // that a new test changes must be added to this list to be put back.
    inline static const QStringList kKeys = {"Glimra.ObjFreehand: size", "Glimra.ObjHighlighter: size",
                                             "Glimra.ObjHighlighter: capStyle",
                                             "Glimra.ObjHighlighter: color", "defaultColor"};
    QList<std::optional<QString>> saved_;
};

// Fixture for both drawing tools: fixed preferences, a clock that moves only when a test advances
// it, and helpers that send strokes through the container's mouse handling instead of building
// objects directly.
class FreehandTest : public ::testing::Test {
protected:
    // The members already exist when this runs, so the old preferences have been saved before
    // these lines overwrite them. Sizes, cap and colours are fixed because the expected widths and
    // colours below depend on them.
    void SetUp() override {
        registerBuiltKinds();
        Settings::shared().setString("2", "Glimra.ObjFreehand: size");
        Settings::shared().setString("2", "Glimra.ObjHighlighter: size");
        Settings::shared().setString("3", "Glimra.ObjHighlighter: capStyle");
        Settings::shared().setString("FFF68D", "Glimra.ObjHighlighter: color");
        Settings::shared().setString("#FF0C01", "defaultColor");
        doc.setTimerSource(&clock);
        // Oopses in a row stop being queued; an earlier test's must not hide this one's.
        Telemetry::shared().event("test");
    }
    // Runs before the members are destroyed, so the document lets go of the clock while both still
    // exist.
    void TearDown() override { doc.setTimerSource(nullptr); }

    // One stroke through the container with the tool armed: press, drags, release (canvas = image here).
    template <class Kind = ObjFreehand> Kind* draw(const QString& tool, const std::vector<Step>& path) {
        h.createOnClick = tool;
        CanvasEvent e;
        e.modifiers = path.front().mods;
        h.mouse.mouseDown(e, path.front().at, 0);
        // Step 0 was the press. A path of one step skips this loop and becomes a plain click; an
        // empty path is not allowed, since front() is read above.
        for (size_t i = 1; i < path.size(); ++i) {
            e.modifiers = path[i].mods;
            h.mouse.mouseDrag(e, path[i].at, 0);
        }
        // The release repeats the last position and adds no sample: a path of 31 steps leaves 31
        // raw points.
        h.mouse.mouseUp(e, path.back().at, 0);
        h.createOnClick.clear();
        // Null when the active object is of another kind or nothing is active, so callers assert
        // on the result before they rely on it.
        return dynamic_cast<Kind*>(h.activeObj());
    }
    ObjFreehand* pen(const std::vector<QPointF>& pts, quint32 mods = 0) {
        return draw("ObjFreehand", steps(pts, mods));
    }
    ObjHighlighter* marker(const std::vector<QPointF>& pts) {
        return draw<ObjHighlighter>("ObjHighlighter", steps(pts));
    }
    // Goes to the active object, so a stroke must be selected. The key carries no text, only its
    // code and modifiers.
    void key(int code, quint32 mods = 0) { h.activeObj()->keyDown(KeyEvt{code, mods, std::nullopt}); }

    // Declared first, so it is built before anything can change a preference and destroyed after
    // all the other members.
    PrefsRestore prefs;
    ManualTimerSource clock; // outlives the objects, which cancel their timers on it
    TestDocument t;
    Document& doc = t.doc;
    ObjectHandlers& h = doc.objects;
};

} // namespace

TEST(FreehandBounds, WholePixelBoxOfTheSamples) {
    struct Case {
        Points pts;
        Rect want;
    };
    // The low corner rounds down and the far edge rounds up. In the second case x runs from 1.5 to
    // 3.2, which becomes 1 to 4, width 3, and y from 2.5 to 7.9 becomes 2 to 8, height 6. Negative
    // values round down as well, not towards zero: -4.5 gives -5.
    const Case cases[] = {
        {{}, Rect(0, 0, 0, 0)},
        {{Point(1.5, 2.5), Point(3.2, 7.9)}, Rect(1, 2, 3, 6)},
        {{Point(10, 10), Point(11, 10)}, Rect(10, 10, 1, 0)}, // a click at whole pixels: no height
        {{Point(-4.5, 3), Point(2, -1.25)}, Rect(-5, -2, 7, 5)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ObjFreehand::pointsBounds(c.pts), c.want);
}

TEST(FreehandBounds, HashesAre25BaseThirtySixCharacters) {
    QSet<QString> seen;
    QSet<QChar> chars;
    for (int i = 0; i < 200; ++i) {
        const QString hsh = ObjFreehand::newPointsHash();
        ASSERT_EQ(hsh.size(), 25);
        for (QChar c : hsh) {
            ASSERT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) << hsh.toStdString();
            chars.insert(c);
        }
        seen.insert(hsh);
    }
    EXPECT_EQ(seen.size(), 200);
    // The 200 hashes hold 5000 characters, so with an even choice among 36 it is practically
    // impossible for one to be absent.
    EXPECT_EQ(chars.size(), 36);
}

TEST_F(FreehandTest, ADragDrawsAFilledOutlineAroundTheSamples) {
    ObjFreehand* p = pen(line({50, 100}, {250, 140}));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->rawPoints.size(), 31u);
    EXPECT_EQ(p->rect, Rect(50, 100, 200, 40));
    EXPECT_EQ(p->rawRect, p->rect);
    EXPECT_EQ(p->state, ObjectState::Selected);
    ASSERT_GT(p->shape.size(), 2u);
    // The outline is kept relative to the box's corner and the layer's frame places it, which is
    // why the left edge is near 0 here and not near 50.
    const QRectF b = p->pathOutline->boundingRect();
    // Relative to the box's origin, the stroke plus half its width on each side.
    EXPECT_NEAR(b.left(), -1.9, 1.5);
    EXPECT_NEAR(b.right(), 200 + 1.9, 1.5);
    EXPECT_EQ(p->getCursor(900, 900), "default");
    p->redraw();
    // The stroke's thickness is part of the outline, which is filled; a line around it would make
    // the ink thicker.
    EXPECT_EQ(p->strokeLayer()->lineWidth(), 0);
    EXPECT_EQ(p->strokeLayer()->fillColor(), QColor("#FF0C01"));
    EXPECT_EQ(p->strokeLayer()->frame().topLeft(), QPointF(50, 100));
    // The telemetry of the release carries the stroke's figures.
    EXPECT_EQ(lastOf("draw").value("points").toInt(), 31);
}

TEST_F(FreehandTest, AClickDrawsADotAndWholePixelStrokesStayVisible) {
    struct Case {
        const char* name;
        std::vector<Step> path;
        Rect rawRect;
    };
    // A click gets a second sample one pixel to the right. From (50.5, 60.5) x spans 50.5 to 51.5,
    // rounded out to 50 to 52, width 2, and y gives 60 to 61, height 1. On a whole pixel the
    // height is 0. The two locked lines drift by 3 and 2 pixels, which the lock removes, so one
    // side of their box is 0 too.
    const Case cases[] = {
        {"click between pixels", {{{50.5, 60.5}}}, Rect(50, 60, 2, 1)},
        {"click on a pixel", {{{50, 60}}}, Rect(50, 60, 1, 0)},
        {"shift-locked level", steps(line({20, 80}, {220, 83}), kShift), Rect(20, 80, 200, 0)},
        {"shift-locked upright", steps(line({300, 20}, {302, 220}), kShift), Rect(300, 20, 0, 200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjFreehand* p = draw("ObjFreehand", c.path);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->rawRect, c.rawRect);
        EXPECT_FALSE(p->isEmpty());
        ASSERT_TRUE(finite(*p->pathOutline));
        const QRectF b = p->pathOutline->boundingRect();
        // Even where a side of the sample box is 0, the outline has the pen's thickness in both
        // directions.
        EXPECT_GT(b.width(), 2);
        EXPECT_GT(b.height(), 2);
        // Resizing the box on its empty axis translates the stroke instead of dividing by zero.
        key(125, kCommand);
        ASSERT_TRUE(finite(*p->pathOutline));
        for (const Point& s : p->segmentizedPoints)
            ASSERT_TRUE(std::isfinite(s.x) && std::isfinite(s.y));
        h.deselectAll();
    }
    // The first object is the click between pixels, with samples at (50.5, 60.5) and (51.5, 60.5).
    const ObjFreehand* dot = dynamic_cast<ObjFreehand*>(h.objects.front().get());
    ASSERT_EQ(dot->rawPoints.size(), 2u);
    EXPECT_EQ(dot->rawPoints[1].x, dot->rawPoints[0].x + 1);
    EXPECT_EQ(dot->rawPoints[1].y, dot->rawPoints[0].y);
}

TEST_F(FreehandTest, ShiftLocksTheAxisOfItsFirstMoveUntilReleased) {
    // Down at (10, 10); Shift held from the second move, freed, then held again.
    const std::vector<Step> path = {{{10, 10}}, {{14, 12}},         {{30, 14}, kShift}, {{50, 30}, kShift},
                                    {{60, 34}}, {{62, 50}, kShift}, {{80, 51}, kShift}};
    ObjFreehand* p = draw("ObjFreehand", path);
    ASSERT_NE(p, nullptr);
    // The lock measures from the last sample, not from the press. From (14, 12) to (30, 14) the
    // move is 16 across and 2 up, so y stays 12, also for (50, 30). The free step lands exactly on
    // (60, 34). From there (62, 50) is 2 across and 16 up, so x stays 60, even when the pointer
    // then jumps to x 80.
    const std::vector<QPointF> want = {{10, 10}, {14, 12}, {30, 12}, {50, 12}, {60, 34}, {60, 50}, {60, 51}};
    ASSERT_EQ(p->rawPoints.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(p->rawPoints[i].pos(), want[i]) << i;
}

TEST_F(FreehandTest, CorrectionOptionsAppendRepeatsAndReplaceOthers) {
    ObjFreehand* p = pen(line({50, 50}, {150, 60}));
    struct Case {
        const char* set;
        const char* stored;
        const char* read;
    };
    // A fresh stroke stores an empty correction, which is read back as "x".
    EXPECT_EQ(p->getProperty("correction"), "x");
    // The rows run in order on one stroke and each builds on the one before. Repeating a letter
    // lengthens the stored text, another letter replaces it, and reading gives a single letter.
    const Case cases[] = {{"c", "c", "c"},  {"c", "cc", "c"}, {"c", "ccc", "c"}, {"s", "s", "s"},
                          {"s", "ss", "s"}, {"x", "x", "x"},  {"c", "c", "c"}};
    for (const Case& c : cases) {
        h.activeObj()->setProperty("correction", c.set);
        EXPECT_EQ(p->shapeCorrection, c.stored) << c.set;
        EXPECT_EQ(p->getProperty("correction"), c.read) << c.set;
    }
    // Size and colour go through the base and rebuild the outline at once.
    const double before = p->pathOutline->boundingRect().height();
    h.activeObj()->setProperty("size", "6");
    EXPECT_EQ(p->size, 6);
    EXPECT_GT(p->pathOutline->boundingRect().height(), before + 10);
    h.activeObj()->setProperty("color", "#00ff00");
    EXPECT_EQ(p->getProperty("color"), "#00FF00");
}

TEST_F(FreehandTest, ClosedStrokesAreCorrectedAFifthOfASecondAfterTheRelease) {
    struct Case {
        const char* name;
        std::vector<QPointF> pts;
        const char* want;
    };
    // Four sides of 16 points each, so the inner corners occur twice. The last side ends at y 102,
    // which leaves the loop two pixels short of its start.
    std::vector<QPointF> box;
    for (const auto& side : {line({100, 100}, {300, 100}, 15), line({300, 100}, {300, 220}, 15),
                             line({300, 220}, {100, 220}, 15), line({100, 220}, {100, 102}, 15)})
        box.insert(box.end(), side.begin(), side.end());
    for (size_t i = 0; i < box.size(); i += 3)
        box[i] += QPointF(1.5, 1.5); // a wobble
    // An open stroke of 41 points that jumps between y 100 and 140. It resembles neither shape, so
    // the detection must leave the correction empty.
    std::vector<QPointF> zigzag;
    for (int i = 0; i <= 40; ++i)
        zigzag.emplace_back(50 + 8 * i, 100 + (i % 2) * 40);
    const Case cases[] = {{"circle", ring({200, 150}, 60), "c"}, {"box", box, "s"}, {"scribble", zigzag, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjFreehand* p = pen(c.pts);
        // Taken after the release, so the one extra state expected below can only come from the
        // correction.
        const int history = int(doc.undo.states.size());
        EXPECT_EQ(p->shapeCorrection, "");
        // A copy by value, because the correction replaces the stroke's outline.
        const QPainterPath drawn = *p->pathOutline;
        // The two advances add up to 0.21 seconds and so test both sides of the 0.2 second delay.
        clock.advance(0.19);
        EXPECT_EQ(p->shapeCorrection, "");
        clock.advance(0.02);
        EXPECT_EQ(p->shapeCorrection, c.want);
        EXPECT_EQ(p->getProperty("correction"), *c.want ? c.want : "x");
        if (*c.want) {
            EXPECT_EQ(int(doc.undo.states.size()), history + 1) << "the correction is an undo step";
            EXPECT_NE(*p->pathOutline, drawn);
        }
        h.deselectAll();
    }
}

TEST_F(FreehandTest, ACorrectionChosenBeforeTheTimerOrAnObjectGoneStopsTheDetection) {
    ObjFreehand* p = pen(ring({200, 150}, 60));
    // The ring would become "c" if the detection ran. An explicit "x" counts as a choice, unlike
    // the empty text of a fresh stroke, and must still be there after the delay.
    h.activeObj()->setProperty("correction", "x");
    clock.advance(1);
    EXPECT_EQ(p->shapeCorrection, "x");

    pen(ring({200, 150}, 60));
    const int history = int(doc.undo.states.size());
    h.removeObject(*h.active);
    // Removing the stroke cancels its timer at once; it is not left to fire and find its object
    // gone.
    EXPECT_EQ(clock.pending(), 0);
    clock.advance(1);
    EXPECT_EQ(int(doc.undo.states.size()), history);

    // Undo rebuilds every object: the stroke the timer was set for is gone, its copy is not corrected.
    pen(ring({100, 100}, 50));
    doc.undo.record("");
    // Rebuilds the objects from the recorded state, so the pointer returned by the draw is no
    // longer valid and the copy is fetched from the container.
    doc.undo.restore(doc.undo.states.back().full);
    clock.advance(1);
    auto* copy = dynamic_cast<ObjFreehand*>(h.objects.back().get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->shapeCorrection, "");
}

TEST_F(FreehandTest, KeysMoveWithoutRebuildingAndReshapeWithRebuilding) {
    ObjFreehand* p = pen(line({50, 50}, {150, 90}));
    const Rect r = p->rect;
    // Copied by value so that it can be compared after the keys have changed the stroke.
    const QPainterPath outline = *p->pathOutline;
    key(124);
    key(126, kShift);
    // One pixel right for the plain arrow and ten up with Shift; up raises y on the canvas.
    EXPECT_EQ(p->rect, Rect(r.x1 + 1, r.y1 + 10, r.width, r.height));
    EXPECT_EQ(*p->pathOutline, outline) << "a move keeps the outline";
    key(124, kCommand);
    EXPECT_EQ(p->rect.width, r.width + 1);
    EXPECT_NE(*p->pathOutline, outline);

    struct Smooth {
        double from;
        int code;
        double want;
    };
    // The first row shows a step of 0.225. From 0.825 that would give 1.05 and stops at the upper
    // limit 0.9; from 0.1 a step down would fall below zero and stops at 0.
    for (const Smooth s : {Smooth{0.6, 126, 0.825}, Smooth{0.825, 126, 0.9}, Smooth{0.1, 125, 0}}) {
        p->smoothing = s.from;
        key(s.code, kOption);
        EXPECT_NEAR(p->smoothing, s.want, 1e-12) << s.from;
    }
    key(36, kCommand); // Command-Return: a double-click
    EXPECT_DOUBLE_EQ(p->variability, 0.5);
    key(53);
    EXPECT_FALSE(h.active);
}

TEST_F(FreehandTest, DoubleClickStepsTheVariabilityAndRecordsNothing) {
    ObjFreehand* p = pen(line({50, 50}, {250, 90}));
    const QString record = p->dump();
    // Starting from 0.25, each double-click adds 0.25. A result of 1 or more wraps to 0.05: 0.75
    // would reach 1, and later 0.8 would reach 1.05. The steps after the first wrap are therefore
    // offset by 0.05.
    const double want[] = {0.5, 0.75, 0.05, 0.3, 0.55, 0.8, 0.05};
    for (double v : want) {
        p->dblClick();
        EXPECT_NEAR(p->variability, v, 1e-9);
    }
    // The variability is not part of the record, so a stroke rebuilt from it starts at 0.25 again.
    EXPECT_EQ(p->dump(), record);
}

TEST_F(FreehandTest, HandlesResizeInProportionAndOnlyTheInkGrabs) {
    ObjFreehand* p = pen(line({100, 100}, {300, 200}));
    p->redraw();
    const Rect r = p->rect;
    // The handle positions and sizes below are worked out from this box, so the test stops here if
    // it differs.
    ASSERT_EQ(r, Rect(100, 100, 200, 100));
    // On the ink, beside it inside the box, and far off.
    EXPECT_EQ(handleText(p->handleName(200, 150)), "move");
    EXPECT_EQ(handleText(p->handleName(140, 180)), "default");
    EXPECT_EQ(handleText(p->handleName(600, 600)), "default");

    // The handles sit outside the box by half the widest possible stroke plus 6, rounded to whole
    // pixels, so they keep clear of the ink.
    const double mg = std::round((1 + p->variability) * p->nominalWidth() / 2 + 6);
    CanvasEvent e;
    const QPointF tr(r.x1 + r.width + mg, r.y1 + r.height + mg);
    ASSERT_EQ(handleText(p->handleName(tr.x(), tr.y())), "tr-resize");
    p->mouseDown(e, tr.x(), tr.y(), 0);
    p->mouseDrag(e, tr.x() + 100, tr.y() + 10, 0);
    // The pointer moved 100 across but only 10 up. The width becomes 300 and the height follows
    // the ratio, 300 / 2 = 150, not 110.
    EXPECT_EQ(p->rect, Rect(100, 100, 300, 150)); // the ratio 2 kept
    // The box as drawn stays fixed; resizing changes only rect, and the outline follows from the
    // two.
    EXPECT_EQ(p->rawRect, r);
    p->mouseUp();

    // An edge dragged past the opposite one flips the stroke; the same handle then still follows.
    p->redraw();
    // The middle of the left side: the height is now 150, so the handle is 75 above the bottom.
    const QPointF left(r.x1 - mg, r.y1 + 75);
    ASSERT_EQ(handleText(p->handleName(left.x(), left.y())), "l-resize");
    p->mouseDown(e, left.x(), left.y(), 0);
    p->mouseDrag(e, left.x() + 400, left.y(), 0);
    // The left edge moves from 100 to 500 while the right one stays at 400. The flip is kept as a
    // negative width, 400 - 500 = -100.
    EXPECT_EQ(p->rect, Rect(500, 100, -100, 150));
    p->mouseUp();
    p->redraw();
    // With a negative width the edge seen on the left is x1 + width, 500 - 100 = 400, and the
    // handle is placed by that visible edge.
    const QPointF leftNow(400 - mg, 175);
    ASSERT_EQ(handleText(p->handleName(leftNow.x(), leftNow.y())), "l-resize");
    p->mouseDown(e, leftNow.x(), leftNow.y(), 0);
    p->mouseDrag(e, leftNow.x() - 50, leftNow.y(), 0);
    // The visible left edge goes from 400 to 350. Since x1 now holds the right side, x1 stays 500
    // and only the width changes, to -150.
    EXPECT_EQ(p->rect, Rect(500, 100, -150, 150)); // the edge under the pointer moved, the other stayed
    ASSERT_TRUE(finite(*p->pathOutline));
}

TEST_F(FreehandTest, RecordsRoundTripAndKeepTheSamplesInTheStoreUnderTheHash) {
    ObjFreehand* p = pen(line({50, 50}, {250, 120}));
    h.activeObj()->setProperty("correction", "cc");
    const QString text = p->dump();
    const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
    EXPECT_EQ(o.keys(), QStringList({"capStyle", "color", "pointsHash", "rawRect", "rect", "resolution",
                                     "shapeCorrection", "size", "smoothing"}));
    // The record names the samples by hash and does not contain them, so it loads as a full stroke
    // only while the store holds that hash.
    EXPECT_EQ(o.value("pointsHash").toString(), p->pointsHash);
    ASSERT_TRUE(doc.freehandPoints.contains(p->pointsHash));
    EXPECT_EQ(doc.freehandPoints.value(p->pointsHash).size(), p->rawPoints.size());

    // The name is accepted with the "Glimra." prefix here and without it in other tests.
    auto* copy = dynamic_cast<ObjFreehand*>(h.makeObject("Glimra.ObjFreehand"));
    ASSERT_TRUE(copy->load(text));
    EXPECT_EQ(copy->dump(), text);
    EXPECT_EQ(*copy->pathOutline, *p->pathOutline);

    // A record that misses a key changes nothing.
    QJsonObject broken = o;
    broken.remove("rawRect");
    // The unchanged dump afterwards shows that a failed load leaves no field half assigned.
    EXPECT_FALSE(copy->load(jsonText(broken)));
    EXPECT_EQ(copy->dump(), text);

    // Values beyond the tables are clamped.
    QJsonObject wild = o;
    wild["size"] = 9;
    wild["capStyle"] = 40;
    wild["smoothing"] = 5;
    ASSERT_TRUE(copy->load(jsonText(wild)));
    EXPECT_EQ(copy->size, 7);
    EXPECT_EQ(copy->capStyle, 6);
    EXPECT_EQ(copy->smoothing, 0.9);
}

TEST_F(FreehandTest, ANewScreenshotEmptiesTheStoreButACopyCarriesItsSamples) {
    ASSERT_TRUE(doc.reset(filled(Qt::white), false));
    ObjFreehand* p = pen(line({50, 50}, {250, 120}));
    // The reset below empties the container, so all that is needed from this stroke is copied out
    // first; its pointer must not be used after that.
    const QString plain = p->dump(), carried = p->copyDump();
    const QPainterPath outline = *p->pathOutline;
    EXPECT_EQ(QJsonDocument::fromJson(carried.toUtf8()).object().value("rawPoints").toArray().size(),
              int(p->rawPoints.size()));

    ASSERT_TRUE(doc.reset(filled(Qt::white), false));
    EXPECT_TRUE(doc.freehandPoints.isEmpty());
    // The plain record finds no samples any more: an empty stroke.
    auto* lost = dynamic_cast<ObjFreehand*>(h.makeObject("ObjFreehand"));
    ASSERT_TRUE(lost->load(plain));
    EXPECT_TRUE(lost->rawPoints.empty());
    EXPECT_TRUE(lost->pathOutline->isEmpty());
    // The reset had emptied the container, so the lost stroke is the object at index 0.
    h.removeObject(0);

    // The clipboard's form brings them back into the store: pasted, the stroke is there again.
    h.keys.insertObject("ObjFreehand", carried, "paste", 10);
    auto* pasted = dynamic_cast<ObjFreehand*>(h.activeObj());
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(pasted->rawPoints.size(), 31u);
    EXPECT_TRUE(doc.freehandPoints.contains(pasted->pointsHash));
    // The outlines can be compared directly because they are relative to the box; the paste offset
    // does not show in them.
    EXPECT_EQ(pasted->pathOutline->boundingRect(), outline.boundingRect());
    // Drawn at (50, 50) and pasted with an offset of 10, which goes right and down: x 60, y 40.
    EXPECT_EQ(pasted->rect, Rect(60, 40, 200, 70));
    // Apart from the paste offset, the record it came from.
    QJsonObject record = QJsonDocument::fromJson(pasted->dump().toUtf8()).object();
    QJsonObject original = QJsonDocument::fromJson(plain.toUtf8()).object();
    record.remove("rect");
    original.remove("rect");
    // The hash survives the trip, and the samples are not written into the plain record of the
    // pasted stroke.
    EXPECT_EQ(record, original);
}

TEST_F(FreehandTest, DuplicateAndUndoRebuildTheSameStroke) {
    ObjFreehand* p = pen(ring({200, 150}, 50));
    // Longer than the 0.2 second delay, so the correction is already in the record and no timer
    // alters the stroke later.
    clock.advance(0.3);
    const QString record = p->dump();
    const QPainterPath outline = *p->pathOutline;
    h.keys.duplicate(10);
    ASSERT_EQ(h.objects.size(), 2u);
    auto* dup = dynamic_cast<ObjFreehand*>(h.objects.back().get());
    EXPECT_EQ(dup->pointsHash, p->pointsHash) << "copies share the samples";
    EXPECT_EQ(*dup->pathOutline, outline);
    EXPECT_EQ(dup->rect.x1, p->rect.x1 + 10);

    doc.undo.record("");
    doc.undo.undo();
    doc.undo.redo();
    ASSERT_EQ(h.objects.size(), 2u);
    // Undo and redo build new objects, so the earlier pointers are stale; the result is compared
    // with the saved text and outline instead.
    auto* back = dynamic_cast<ObjFreehand*>(h.objects.front().get());
    EXPECT_EQ(back->dump(), record);
    EXPECT_EQ(*back->pathOutline, outline);
    EXPECT_EQ(back->variability, 0.25);
}

// --- Highlighter --------------------------------------------------------------------------------------

TEST(HighlighterBlend, MiddleHalfMeanPicksTheMode) {
    struct Case {
        std::vector<double> values;
        double mean;
        Layer::BlendMode mode;
        double opacity;
    };
    // The values are sorted, then the mean is taken over n / 2 of them starting at position n / 4,
    // both rounded down. For n = 5 the sorted list is 0.2, 0.7, 0.75, 0.8, 0.9, so 0.7 and 0.75
    // count and give 0.725. The limits belong to the lower mode: exactly 0.33 is still Screen and
    // exactly 0.66 still Normal.
    const Case cases[] = {
        {{1, 1, 1, 1}, 1, Layer::BlendMode::Multiply, 1},
        {{0, 0, 0, 0, 0, 0, 0, 0.9}, 0, Layer::BlendMode::Screen, 0.33},
        {{0.33, 0.33, 0.33, 0.33}, 0.33, Layer::BlendMode::Screen, 0.33},
        {{0.5, 0.5, 0.5, 0.5}, 0.5, Layer::BlendMode::Normal, 0.25},
        {{0.66, 0.66, 0.66, 0.66}, 0.66, Layer::BlendMode::Normal, 0.25},
        // Light text on a dark window: the extremes are left out.
        {{0.95, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.98}, 0.1, Layer::BlendMode::Screen, 0.33},
        {{0.9, 0.2, 0.8, 0.7, 0.75}, 0.725, Layer::BlendMode::Multiply, 1}, // n = 5: positions 1 and 2
    };
    for (const Case& c : cases) {
        const auto m = ObjHighlighter::middleMean(c.values);
        ASSERT_TRUE(m);
        EXPECT_NEAR(*m, c.mean, 1e-12);
        // Uses the computed mean, not the table's. For the rows on a limit this matters, as the
        // mean must come out as exactly 0.33 or 0.66.
        const ObjHighlighter::Blend b = ObjHighlighter::blendFor(*m);
        EXPECT_EQ(b.mode, c.mode) << c.mean;
        EXPECT_EQ(b.opacity, c.opacity) << c.mean;
    }
    // Fewer than four values give no mean at all.
    EXPECT_FALSE(ObjHighlighter::middleMean({1, 1, 1}));
}

TEST_F(FreehandTest, TheMarkerBlendsByTheLuminanceUnderItsOutline) {
    struct Case {
        const char* name;
        QColor background;
        Layer::BlendMode mode;
        double opacity;
        QColor drawn;
    };
    const QColor base("#FFF68D"), saturated = PixelMagic::saturated(base);
    // Grey 128 of 255 is about 0.5, between the limits 0.33 and 0.66. Only Multiply draws the
    // chosen colour itself; the other two modes use its saturated variant.
    const Case cases[] = {{"white page", Qt::white, Layer::BlendMode::Multiply, 1, base},
                          {"dark window", QColor(20, 20, 24), Layer::BlendMode::Screen, 0.33, saturated},
                          {"mid grey", QColor(128, 128, 128), Layer::BlendMode::Normal, 0.25, saturated}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(doc.reset(filled(c.background), false));
        ObjHighlighter* m = marker(line({50, 100}, {300, 104}));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->strokeLayer()->compositingFilter(), c.mode);
        EXPECT_DOUBLE_EQ(m->strokeLayer()->opacity(), c.opacity);
        // The color member is the variant being drawn, while the property gives the user's choice.
        EXPECT_EQ(m->color, c.drawn);
        EXPECT_EQ(m->getProperty("color"), "#FFF68D");
        // The record keeps the chosen colour, never the variant drawn.
        EXPECT_EQ(QJsonDocument::fromJson(m->dump().toUtf8()).object().value("color").toString(), "#FFF68D");
    }
}

TEST_F(FreehandTest, TheMarkerSwitchesModeWhenMovedOntoDarkContent) {
    QImage img = filled(Qt::white);
    // The painter is a temporary that ends with this statement, so nothing is still painting on
    // the image when reset receives it.
    QPainter(&img).fillRect(0, 0, 400, 100, Qt::black); // the top third, image y 200 to 300
    ASSERT_TRUE(doc.reset(img, false));
    ObjHighlighter* m = marker(line({50, 100}, {300, 104}));
    EXPECT_EQ(m->strokeLayer()->compositingFilter(), Layer::BlendMode::Multiply);
    // Fifteen presses of 10 pixels bring the stroke from y 100 to about 250, the middle of the
    // black band from 200 to 300.
    for (int i = 0; i < 15; ++i)
        key(126, kShift); // up 150 pixels
    EXPECT_EQ(m->strokeLayer()->compositingFilter(), Layer::BlendMode::Screen);
}

TEST_F(FreehandTest, OnlyPixelsInsideTheImageAreRead) {
    // Dark but for a light strip at the right edge: past a row's end lies the next row's dark start.
    QImage img = filled(Qt::white, 200, 200);
    // Leaves a white strip from x 160 to 200.
    QPainter(&img).fillRect(0, 0, 160, 200, Qt::black);
    ASSERT_TRUE(doc.reset(img, false));
    ObjHighlighter* m = marker(line({170, 100}, {350, 104})); // mostly beyond the right edge
    // Only x 170 to 200 of the stroke overlaps the image, and that part is white. Reading on past
    // the row's end would bring in black pixels and turn the result to Screen.
    EXPECT_EQ(m->strokeLayer()->compositingFilter(), Layer::BlendMode::Multiply);

    // Wholly below the image: nothing to read, a report, the blend as it was.
    Telemetry::shared().event("test");
    // Moves the stroke from y 100 down to about -50; with a width of 28 no part of it reaches the
    // image.
    for (int i = 0; i < 15; ++i)
        key(125, kShift);
    EXPECT_EQ(m->strokeLayer()->compositingFilter(), Layer::BlendMode::Multiply);
    const QVariantMap last = Telemetry::shared().queueSnapshot().last().toMap();
    EXPECT_EQ(last.value("type").toString(), "oops");
    EXPECT_EQ(last.value("function"), "recolor()");
    EXPECT_EQ(last.value("message"), "No lum data points");
}

TEST_F(FreehandTest, MarkerDefaultsCapsAndColourAreRemembered) {
    ASSERT_TRUE(doc.reset(filled(Qt::white), false));
    ObjHighlighter* m = marker(line({50, 100}, {300, 104}));
    EXPECT_EQ(m->nominalWidth(), 28);
    EXPECT_EQ(m->capStyle, 3);
    EXPECT_EQ(m->shapeCorrection, "h");
    EXPECT_DOUBLE_EQ(m->variability, 0.05);
    EXPECT_EQ(m->preferredPalette->size(), 8);
    EXPECT_EQ(m->getCursor(900, 900), "default");
    // Well past the 0.2 seconds after which a pen stroke would be examined.
    clock.advance(1);
    EXPECT_EQ(m->shapeCorrection, "h") << "a marker is never corrected into a shape";

    // Taken while the cap is still 3, so loading it later shows that the record decides the cap
    // and not the changed preference.
    const QString record = m->dump();
    // The cap starts at 3, so the first double-click wraps to 0. Each step is also saved as the
    // preference for later markers.
    for (int want : {0, 1, 2, 3}) {
        m->dblClick();
        EXPECT_EQ(m->capStyle, want);
        EXPECT_EQ(Settings::shared().getString("Glimra.ObjHighlighter: capStyle", ""), QString::number(want));
    }
    // A double-click on the marker steps the cap and leaves the variability alone, unlike on the
    // pen.
    EXPECT_DOUBLE_EQ(m->variability, 0.05);
    // Leaves the cap at 0, a value other than the fixture's 3, so the next marker shows that it
    // reads the saved one.
    m->dblClick();
    h.activeObj()->setProperty("color", "#ADF6FF");
    EXPECT_EQ(Settings::shared().getString("Glimra.ObjHighlighter: color", ""), "#ADF6FF");
    ObjHighlighter* next = marker(line({50, 200}, {300, 204}));
    EXPECT_EQ(next->capStyle, 0);
    EXPECT_EQ(next->baseColor, QColor("#ADF6FF"));

    auto* copy = dynamic_cast<ObjHighlighter*>(h.makeObject("ObjHighlighter"));
    ASSERT_TRUE(copy->load(record));
    EXPECT_EQ(copy->dump(), record);
    EXPECT_EQ(copy->capStyle, 3);
    QJsonObject wild = QJsonDocument::fromJson(record.toUtf8()).object();
    // 5 would be valid for the pen, whose caps go up to 6, but lies past the marker's last one.
    wild["capStyle"] = 5;
    ASSERT_TRUE(copy->load(jsonText(wild)));
    EXPECT_EQ(copy->capStyle, 3) << "the marker has four caps";
}

TEST_F(FreehandTest, TheBrushTipFollowsThePointerAtTheSavedSizeAndZoom) {
    // Here ring is a layer and hides the function of that name.
    ShapeLayer preview, ring;
    struct Case {
        const char* size;
        double zoom;
        double w;
    };
    // The width scales with the zoom: size 5 is 76 wide and gives 152 at zoom 2. A saved size that
    // is no number falls back to a width of 20.
    for (const Case c : {Case{"2", 1, 28}, Case{"5", 2, 152}, Case{"x", 1, 20}}) {
        Settings::shared().setString(c.size, "Glimra.ObjHighlighter: size");
        ObjHighlighter::setCursorShape(preview, &ring, {100, 50}, c.zoom);
        // The tip is half as wide as it is high and centred on the pointer. For w = 28 it is 14 by
        // 28 with its corner at (93, 36), and the ring lies one pixel further out on each side.
        EXPECT_EQ(preview.path().boundingRect(), QRectF(100 - c.w / 4, 50 - c.w / 2, c.w / 2, c.w)) << c.size;
        EXPECT_EQ(ring.path().boundingRect(), QRectF(99 - c.w / 4, 49 - c.w / 2, c.w / 2 + 2, c.w + 2));
    }

    // The container shows it while the tool is armed, under the pointer.
    ASSERT_TRUE(doc.reset(filled(Qt::white), false));
    Settings::shared().setString("2", "Glimra.ObjHighlighter: size");
    h.createOnClick = "ObjHighlighter";
    h.mouse.hover({120, 80});
    // The hover supplies the position and the layout then shows the tip there, so the checks come
    // after both.
    h.layers.layoutAll();
    EXPECT_FALSE(h.layers.lplaceholder->isHidden());
    EXPECT_EQ(h.layers.lplaceholder->path().boundingRect().center(), QPointF(120, 80));
    // Arming the pen hides the tip, but only the next layout applies it.
    h.createOnClick = "ObjFreehand";
    h.layers.layoutAll();
    EXPECT_TRUE(h.layers.lplaceholder->isHidden());
}
