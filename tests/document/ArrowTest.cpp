// The arrow annotation on a document: its defaults, widths and scales, bends, hit testing, keys, options
// and record.
#include "document/ArrHelper.h"
#include "document/CanvasView.h"
#include "document/Document.h"
#include "document/ObjArrow.h"
#include "document/ObjectHandlers.h"

#include "core/Settings.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

#include <cmath>

namespace {

// The canvas at zoom 1 and a chosen device scale: canvas pixels are image pixels.
class ScaledView : public CanvasView {
public:
    // Set this before make() or redraw(): stroke widths and head sizes are worked out from it
    // while the arrow is drawn.
    double ratio = 1;
    double zoom() const override { return 1; }
    double dpr() const override { return ratio; }
    Rect visible() const override { return Rect(0, 0, 2000, 2000); }
    Rect area() const override { return Rect(0, 0, 2000, 2000); }
    QPointF viewToImage(QPointF canvas) const override { return canvas; }
    QPointF imageToView(QPointF image) const override { return image; }
};

// Gives each test a document with a 2000 by 2000 canvas and a helper that makes arrows from fixed
// values, so that results do not depend on stored preferences.
class ArrowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Settings::shared() outlives a test, and several tests here write these preferences, so
        // each one starts again from known values. They are stored as text.
        for (const char* pref : {"arrowType", "arrowStyle"}) Settings::shared().setString("0", key(pref));
        Settings::shared().setString("2", key("size"));
        // makeObject finds the arrow by its type name, so the type is registered before a test
        // asks for one.
        ObjArrow::registerType();
        doc.setView(&view);
        doc.source = doc.crop = doc.original = Rect(0, 0, 2000, 2000);
    }
    // Detaches the view while both members still exist.
    void TearDown() override { doc.setView(nullptr); }
    static QString key(const char* pref) { return QString("Glimra.ObjArrow: %1").arg(pref); }

    // Sets the fields directly rather than through setProperty, which would also write the
    // preferences. The redraw comes last because the path is built from the fields; a test that
    // changes one later has to redraw before looking at path().
    ObjArrow* make(const Rect& r, int type = 0, int size = 2) {
        auto* a = dynamic_cast<ObjArrow*>(doc.objects.makeObject("ObjArrow"));
        // An ASSERT cannot be used here: it returns without a value, and this function returns a
        // pointer.
        EXPECT_NE(a, nullptr);
        a->rect = r;
        a->type = type;
        a->size = size;
        a->state = ObjectState::Unselected;
        a->redraw();
        return a;
    }
    QPainterPath path(ObjArrow* a) { return a->shape()->path(); }
    // The arrow's filled path, rasterised without smoothing.
    QImage raster(ObjArrow* a) {
        // Holds the whole chord of the hand-drawn arrows, (60, 80) to (400, 230). Ink outside the
        // image is cut off and takes no part in comparisons.
        QImage img(500, 400, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        p.fillPath(path(a), Qt::black);
        return img;
    }

    // Declared before the document so that it is destroyed after it.
    ScaledView view;
    Document doc;
};

} // namespace

TEST_F(ArrowTest, NewArrowTakesItsTypeAndStyleFromThePreferences) {
    ObjArrow* a = dynamic_cast<ObjArrow*>(doc.objects.makeObject("ObjArrow"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->type, 0);
    EXPECT_EQ(a->style, 0);
    // A new arrow is straight: the bend angle is 0 and the middle point lies halfway along the
    // chord.
    EXPECT_EQ(a->midpa, 0);
    EXPECT_EQ(a->midpd, 0.5);
    EXPECT_TRUE(a->seed.has_value());
    EXPECT_EQ(a->rnd.size(), 100u);
    ASSERT_EQ(a->knobs.size(), 3u);
    EXPECT_EQ(a->knobs[0]->handle.name(), "point-1");
    EXPECT_EQ(a->knobs[1]->handle.name(), "point-2");

    Settings::shared().setString("2", key("arrowType"));
    Settings::shared().setString("3", key("arrowStyle"));
    auto* b = dynamic_cast<ObjArrow*>(doc.objects.makeObject("ObjArrow"));
    EXPECT_EQ(b->type, 2);
    EXPECT_EQ(b->style, 3);
    // A preference that is not a number falls back to type 0.
    Settings::shared().setString("two", key("arrowType"));
    EXPECT_EQ(dynamic_cast<ObjArrow*>(doc.objects.makeObject("ObjArrow"))->type, 0);
}

TEST_F(ArrowTest, StrokeWidthAndHeadScaleFollowLengthAndSize) {
    view.ratio = 2;
    // Type 1, size 2, length 300, dpr 2: min(30, 3) x 2 = 6, grown by sqrt((150 + 550) / 600).
    EXPECT_NEAR(make(Rect(10, 10, 300, 0), 1)->width, 6 * std::sqrt(700.0 / 600), 1e-9);

    // The style-0 head spans y = -22.2111627 to 22.401885 in template units (control points included).
    const double headUnits = 22.2111627 + 22.401885;
    struct Case {
        int size;
        double length, headScale;
    } cases[] = {
        {2, 300, 1}, {2, 100, 0.5}, {2, 1000, 1.25}, {7, 200, 200 / 313.6},
    };
    // The head scale depends on length as well as size: at size 2 it is 1 for 300 pixels, half
    // that for 100, and 1.25 for 1000. The factor k turns template units into pixels: size factor,
    // times the device ratio 2, times the head scale.
    for (const Case& c : cases) {
        ObjArrow* a = make(Rect(10, 10, c.length, 0), 0, c.size);
        const double k = ArrHelper::sizeFactor(c.size) * 2 * c.headScale;
        // Measured with the control points, as headUnits is; boundingRect() follows the curve
        // itself and could come out smaller.
        EXPECT_NEAR(path(a).controlPointRect().height(), headUnits * k, 1e-6) << c.size << " " << c.length;
        // The tip has to land on the end of the arrow to within half a template unit, whatever the
        // scale.
        EXPECT_NEAR(path(a).controlPointRect().right(), 10 + c.length, 0.5 * k);
    }
}

TEST_F(ArrowTest, StylesOutsideTheTableAreClampedWhenDrawn) {
    ObjArrow* a = make(Rect(10, 10, 300, 0));
    const QPainterPath styleZero = path(a);
    a->style = -3; // never stored by the program; drawn as the first style
    a->redraw();
    EXPECT_EQ(path(a), styleZero);
    a->style = 4; // one past the templates: nothing
    a->redraw();
    EXPECT_TRUE(path(a).isEmpty());
    a->midpa = 0.4; // bent: the first profile's body, no head
    a->redraw();
    EXPECT_FALSE(path(a).isEmpty());
    // Still bent and still style 4, so this covers an oversized size index together with a style
    // past the templates.
    a->size = 40;
    a->redraw(); // every table read stays inside its table
    EXPECT_FALSE(path(a).isEmpty());
}

TEST_F(ArrowTest, BentTemplateArrowRunsThroughTheMiddlePoint) {
    ObjArrow* a = make(Rect(100, 100, 400, 0));
    a->midpa = 0.5;
    a->midpd = 0.5;
    a->redraw();
    // The middle point is stored relative to the start: midpa is the angle from the chord and
    // midpd the distance as a share of its length. Here that is 400 x 0.5 = 200 pixels at 0.5
    // radians, about (275.5, 195.9).
    const QPointF m = QPointF(100, 100) + 200 * QPointF(std::cos(0.5), std::sin(0.5));
    EXPECT_TRUE(path(a).contains(m));
    // The start and the middle point must both lie on the circle that the body follows.
    EXPECT_NEAR(std::hypot(a->center.x() - 100, a->center.y() - 100), a->radius, 1e-9);
    EXPECT_NEAR(std::hypot(a->center.x() - m.x(), a->center.y() - m.y()), a->radius, 1e-9);
    EXPECT_FALSE(path(a).contains(QPointF(300, 100))); // the straight chord is left empty
    const QRectF withHead = path(a).boundingRect();
    EXPECT_GT(withHead.right(), 480);
    // Past the templates there is no head to draw, so the right edge falls back by more than 10
    // pixels while the body stays.
    a->style = 4; // the same body without a head
    a->redraw();
    EXPECT_LT(path(a).boundingRect().right(), withHead.right() - 10);
}

TEST_F(ArrowTest, HitTestFollowsTheLineOrTheArc) {
    ObjArrow* a = make(Rect(100, 100, 300, 0), 1);
    // The line runs from (100, 100) to (400, 100). Three pixels beside it is a hit, 30 beside it
    // or 50 past its end is not.
    EXPECT_EQ(a->handleName(250, 103), ObjectState(ObjectState::Move));
    EXPECT_EQ(a->handleName(250, 130), std::nullopt);
    EXPECT_EQ(a->handleName(450, 100), std::nullopt);

    a->midpa = std::atan2(150, 150); // a half circle through (250, 250)
    // The middle point is about 212.1 pixels from the start, or 0.707 of the length 300. With the
    // angle of 45 degrees this gives a circle around (250, 100) with radius 150.
    a->midpd = std::hypot(150, 150) / 300;
    a->redraw();
    EXPECT_NEAR(a->radius, 150, 1e-9);
    EXPECT_EQ(a->handleName(250, 249), ObjectState(ObjectState::Move));
    // Next to the centre of the circle and on the old straight line: once the arrow is bent, the
    // chord no longer counts as a hit.
    EXPECT_EQ(a->handleName(250, 101), std::nullopt);
    EXPECT_EQ(a->handleName(250, -49), std::nullopt); // on the circle, not on the drawn half
}

TEST_F(ArrowTest, KeysNudgeMoveTheEndAndNeverLeaveAZeroLengthArrow) {
    ObjArrow* a = make(Rect(100, 100, 1, 0), 1);
    a->state = ObjectState::Selected;
    // A plain arrow key moves the whole arrow, and with Command only its end moves, which shows as
    // a change of width or height. Shift makes the step 10, so the height goes from 1 to -9.
    a->keyDown(KeyEvt{124, 0, {}});
    EXPECT_EQ(a->rect, Rect(101, 100, 1, 0));
    a->keyDown(KeyEvt{126, KeyEvt::kCommand, {}});
    EXPECT_EQ(a->rect, Rect(101, 100, 1, 1));
    a->keyDown(KeyEvt{125, KeyEvt::kCommand | KeyEvt::kShift, {}});
    EXPECT_EQ(a->rect, Rect(101, 100, 1, -9));
    // The height goes back to 0 first. With -9 left in it, moving the end one pixel left would not
    // give a zero length and nothing would be refused.
    a->rect = Rect(101, 100, 1, 0);
    a->keyDown(KeyEvt{123, KeyEvt::kCommand, {}}); // the end onto the start: refused
    EXPECT_EQ(a->rect, Rect(101, 100, 1, 0));
}

TEST_F(ArrowTest, StyleAndTypeChangeThroughOptions) {
    ObjArrow* a = make(Rect(100, 100, 300, 0));
    // The styles go round, from 0 through 1, 2 and 3 back to 0, and each step is also stored as
    // the preference for new arrows.
    for (int expected : {1, 2, 3, 0}) {
        a->setProperty("changeStyle", "");
        EXPECT_EQ(a->style, expected);
        EXPECT_EQ(Settings::shared().getString(key("arrowStyle"), ""), QString::number(expected));
    }
    // Leaves the style at 1, so that the refusal checked below cannot be mistaken for a reset to
    // 0.
    a->setProperty("changeStyle", "");
    EXPECT_EQ(a->style, 1);
    a->setProperty("arrowType", "2");
    EXPECT_EQ(a->type, 2);
    EXPECT_EQ(a->getProperty("arrowType"), "2");
    EXPECT_EQ(Settings::shared().getString(key("arrowType"), ""), "2");
    a->setProperty("changeStyle", ""); // no styles for the stroked types
    EXPECT_EQ(a->style, 1);
    // Text that is not a number selects type 0, as it does when read from the preferences.
    a->setProperty("arrowType", "chevron");
    EXPECT_EQ(a->type, 0);
}

TEST_F(ArrowTest, RecordRoundTripsAndLoadsOnlyWhole) {
    // The rows cover negative and fractional sizes, a vertical arrow, bends to both sides and four
    // types, among them the hand-drawn type 4.
    struct Case {
        Rect rect;
        int type, style, size;
        double midpa, midpd;
    } cases[] = {
        {Rect(10, 20, 300, 40), 0, 2, 3, 0, 0.5},
        {Rect(400, 300, -250, -90.5), 1, 0, 0, 0.7312, 0.61},
        {Rect(5, 5, 0, 120), 2, 3, 7, -2.9, 1.4},
        {Rect(50, 60, 200, -80), 4, 1, 5, 0.42, 0.5},
    };
    for (const Case& c : cases) {
        ObjArrow* a = make(c.rect, c.type, c.size);
        a->style = c.style;
        a->midpa = c.midpa;
        a->midpd = c.midpd;
        // As a double this would become 9007199254740992, and the loaded arrow would get different
        // random values.
        a->seed = 9007199254740993ull; // beyond a double's exact integers
        const QString text = a->dump();
        // Starts from a different rectangle, so an equal dump can only come from values that
        // load() has set.
        ObjArrow* b = make(Rect(1, 1, 1, 1));
        ASSERT_TRUE(b->load(text)) << qPrintable(text);
        EXPECT_EQ(b->dump(), text);
        EXPECT_EQ(b->seed, a->seed);
        // The random values are not in the record; load() has to expand them again from the seed.
        EXPECT_EQ(b->rnd, ObjArrow::randomValues(9007199254740993ull));
    }
    const QJsonObject o = QJsonDocument::fromJson(make(Rect(1, 2, 3, 4))->dump().toUtf8()).object();
    // keys() returns the names sorted, so a key added to the record belongs here in alphabetical
    // place.
    EXPECT_EQ(o.keys(), (QStringList{"color", "midpa", "midpd", "rect", "seed", "size", "style", "type"}));

    // A record missing a key changes nothing, but the bend circle is rebuilt from the arrow's own fields.
    ObjArrow* a = make(Rect(100, 100, 300, 0));
    // No redraw follows, which leaves it to load() to build the circle for this bend.
    a->midpa = 0.5;
    const QString before = a->dump();
    QJsonObject partial = QJsonDocument::fromJson(before.toUtf8()).object();
    // The rectangle is valid but different, so a load that applied some keys before noticing the
    // missing seed would show up in the dump.
    partial.insert("rect", Rect(0, 0, 50, 50).toJson());
    partial.remove("seed");
    EXPECT_FALSE(a->load(QString::fromUtf8(QJsonDocument(partial).toJson())));
    EXPECT_EQ(a->dump(), before);
    EXPECT_GT(a->radius, 0);
}

TEST_F(ArrowTest, HandDrawnArrowIsReproducibleFromItsSeed) {
    // Seed 0 gives 100 zeros: a wavy shaft, a closed head and the shortened shaft; the others draw freely.
    for (const quint64 seed : {0ull, 7ull, 123456789ull, 9007199254740993ull}) {
        for (const double bend : {0.0, 0.6, -0.9}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " bend " << bend);
            QImage first;
            for (int i = 0; i < 2; ++i) {
                ObjArrow* a = make(Rect(60, 80, 340, 150), 4);
                a->seed = seed;
                // Setting the seed alone leaves the random values made for the previous one. They
                // have to be expanded again before the redraw uses them.
                a->reseed();
                a->midpa = bend;
                a->redraw();
                EXPECT_FALSE(path(a).isEmpty());
                if (i == 0) first = raster(a);
                else EXPECT_TRUE(raster(a) == first);
            }
            ObjArrow* other = make(Rect(60, 80, 340, 150), 4);
            other->seed = seed + 1;
            other->reseed();
            other->midpa = bend;
            other->redraw();
            // Even a neighbouring seed must give a visibly different drawing.
            EXPECT_FALSE(raster(other) == first);
            // Inked near both ends, nothing far off the chord.
            const QPainterPath drawn = path(other);
            // Each box is 7 pixels wide and high around an end of the chord. The far end is (60 +
            // 340, 80 + 150) = (400, 230).
            EXPECT_TRUE(drawn.intersects(QRectF(QPointF(60, 80), QSizeF(1, 1)).adjusted(-3, -3, 3, 3)));
            EXPECT_TRUE(drawn.intersects(QRectF(QPointF(400, 230), QSizeF(1, 1)).adjusted(-3, -3, 3, 3)));
            // On the straight chord y is about 142 to 151 between x = 200 and 220, roughly 100
            // pixels from this box. A bent arrow may pass much closer, so it is not checked.
            if (bend == 0) {
                EXPECT_FALSE(drawn.intersects(QRectF(200, 250, 20, 20)));
            }
        }
    }
}

TEST_F(ArrowTest, HandDrawnPathIsRebuiltOnlyWhenItsInputsChange) {
    ObjArrow* a = make(Rect(60, 80, 340, 150), 4);
    const QImage before = raster(a);
    a->rnd.assign(100, 0); // not a new seed: the stamp holds and the cached path stays
    a->redraw();
    EXPECT_TRUE(raster(a) == before);
    // The width is one of the inputs, so one pixel more is enough to have the path built again.
    a->rect.width += 1;
    a->redraw();
    EXPECT_FALSE(raster(a) == before);

    // Bent by almost nothing: the straight arrow.
    ObjArrow* straight = make(Rect(60, 80, 340, 150), 4);
    ObjArrow* bent = make(Rect(60, 80, 340, 150), 4);
    // Each arrow gets its own seed when it is made, so the seed has to be copied and expanded or
    // the two would differ for that reason alone.
    bent->seed = straight->seed;
    bent->reseed();
    // The images must match exactly, so a bend this small has to take the same way through the
    // drawing as no bend at all.
    bent->midpa = 1e-7;
    bent->redraw();
    EXPECT_TRUE(raster(bent) == raster(straight));
}

TEST_F(ArrowTest, ChangeStyleReseedsOnlyTheHandDrawnArrow) {
    for (const int type : {0, 1, 4}) {
        SCOPED_TRACE(type);
        ObjArrow* a = make(Rect(60, 80, 340, 150), type);
        a->state = ObjectState::Selected;
        const quint64 seed = *a->seed;
        const int style = a->style;
        const QImage before = raster(a);
        if (type != 4) {
            // Command+R only reseeds the hand-drawn arrow (its telemetry is checked on the canvas).
            a->keyDown(KeyEvt{15, KeyEvt::kCommand, {}});
            EXPECT_EQ(*a->seed, seed);
        }
        a->setProperty("changeStyle", "");
        // The seed may change for type 4 and for no other; type 0 steps its style instead, and
        // type 1 keeps both.
        EXPECT_EQ(*a->seed != seed, type == 4);
        // Whether or not the seed changed, the random values must still be the ones it expands to.
        EXPECT_EQ(a->rnd, ObjArrow::randomValues(*a->seed));
        EXPECT_EQ(a->style, type == 0 ? (style + 1) % 4 : style);
        EXPECT_EQ(a->rect, Rect(60, 80, 340, 150));
        a->redraw();
        // Only type 1 looks the same afterwards: type 0 is drawn in the next style and type 4 from
        // new random values.
        EXPECT_EQ(raster(a) == before, type == 1);
    }
}
