// The step counter on a document of its own: its worked sizes, numbering through the container, typed
// numbers, the number's colour, turning, styles, sizes and its record.
#include "document/TestShape.h"

#include "core/Settings.h"
#include "document/ObjCounter.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

class CounterTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerBuiltKinds();
        Settings::shared().setString("2", "Glimra.ObjCounter: size");
        Settings::shared().setString("1", "Glimra.ObjCounter: counterStyle");
        Settings::shared().setString("-2.356194490192345", "Glimra.ObjCounter: counterAngle");
    }
    // A click with the counter tool at a view point, as the container routes it.
    ObjCounter* place(QPointF at) {
        ObjectHandlers& h = t.doc.objects;
        h.createOnClick = "ObjCounter";
        const CanvasEvent plain;
        h.mouse.mouseDown(plain, at, 0);
        h.mouse.mouseUp(plain, at, 0);
        return dynamic_cast<ObjCounter*>(h.activeObj());
    }
    std::vector<int> numbers() {
        std::vector<int> out;
        for (const auto& o : t.doc.objects.objects)
            out.push_back(o->counterNumber());
        return out;
    }
    int indexOf(int number) {
        for (int i = 0; i < int(t.doc.objects.objects.size()); ++i)
            if (t.doc.objects.objects[size_t(i)]->counterNumber() == number) return i;
        return -1;
    }
    static double length(const ObjCounter* c) { return std::hypot(c->rect.width, c->rect.height); }
    TestDocument t{1000, 800};
};

} // namespace

TEST_F(CounterTest, WorkedSizesOfCircleAndPins) {
    struct Case {
        int size;
        double dpr;
        int style;
        int count;
        double radius, centreFromClick, fontSize, shiftX, shiftY;
    };
    const Case cases[] = {
        {1, 2, 1, 1, 28, 46.2, 30.8, 0.6, 1.0},
        {1, 2, 2, 12, 28, 46.2, 27.72, 0.6, 1.0},
        {1, 2, 0, 3, 28, 0, 30.8, 0.6, 1.0}, // a circle sits on the click
        {2, 1, 1, 1, 18, 29.7, 19.8, 0.3 * 36 / 28, 0.5 * 36 / 28},
        {0, 1, 0, 10, 11, 0, 11 * 1.1 * 0.9, 0.3 * 22 / 28, 0.5 * 22 / 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " dpr " << c.dpr << " style " << c.style);
        t.view.dprValue = c.dpr;
        Settings::shared().setString(QString::number(c.size), "Glimra.ObjCounter: size");
        Settings::shared().setString(QString::number(c.style), "Glimra.ObjCounter: counterStyle");
        ObjCounter* counter = place({300, 300});
        ASSERT_NE(counter, nullptr);
        counter->count = c.count;
        counter->redraw();
        EXPECT_DOUBLE_EQ(counter->radius(), c.radius);
        EXPECT_NEAR(length(counter), 1.5 * c.radius, 1e-9);
        EXPECT_NEAR(std::hypot(counter->rect.x1 - 300, counter->rect.y1 - 300), c.centreFromClick, 1e-9);
        // The default direction: down and to the left, with the click beyond the pin's point.
        EXPECT_NEAR(std::atan2(counter->rect.height, counter->rect.width), -2.356194490192345, 1e-12);
        if (c.style != 0) {
            EXPECT_GT(counter->rect.x1, 300); // the click lies beyond the point, down-left
        }
        EXPECT_NEAR(counter->ltext->fontSize(), c.fontSize, 1e-9);
        const QRectF frame = counter->ltext->frame();
        EXPECT_NEAR(frame.x() - std::round(counter->rect.x1 - frame.width() / 2), c.shiftX, 1e-9);
        EXPECT_NEAR(frame.y() - std::round(counter->rect.y1 - frame.height() / 2), c.shiftY, 1e-9);
        EXPECT_EQ(counter->ltext->string(), QString::number(c.count));
        // The bounds are the circle's square; a pin's point lies outside them.
        EXPECT_EQ(counter->getRect(),
                  Rect(counter->rect.x1 - c.radius, counter->rect.y1 - c.radius, 2 * c.radius, 2 * c.radius));
        t.doc.objects.removeAllObjects();
    }
}

TEST_F(CounterTest, NewCountersTakeTheNextNumberAndRemovingTheHighestFreesIt) {
    ObjectHandlers& h = t.doc.objects;
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(place({100.0 + 100 * i, 300}), nullptr);
    EXPECT_EQ(numbers(), (std::vector<int>{1, 2, 3}));
    h.removeObject(indexOf(3));
    EXPECT_EQ(place({500, 300})->count, 3);
    h.removeObject(indexOf(2)); // a lower number frees nothing
    EXPECT_EQ(place({600, 300})->count, 4);
    EXPECT_EQ(numbers(), (std::vector<int>{1, 3, 4}));

    // A typed 9 makes the next one 10; a typed 1 lowers nothing.
    ObjCounter* c = dynamic_cast<ObjCounter*>(h.objects[0].get());
    c->keyDown(KeyEvt{25, 0, "9"});
    EXPECT_EQ(c->count, 9);
    EXPECT_EQ(place({700, 300})->count, 10);
    c = dynamic_cast<ObjCounter*>(h.objects[size_t(indexOf(4))].get());
    c->keyDown(KeyEvt{18, 0, "1"});
    EXPECT_EQ(c->count, 1);
    EXPECT_EQ(place({800, 300})->count, 11);

    // Duplicate and paste keep the number and leave the next one alone.
    h.select(indexOf(10));
    h.keys.duplicate(10);
    EXPECT_EQ(h.activeObj()->counterNumber(), 10);
    h.keys.insertObject("ObjCounter", h.objects[0]->dump(), "paste", 0);
    EXPECT_EQ(h.objects.back()->counterNumber(), h.objects[0]->counterNumber());
    EXPECT_EQ(h.counterCount, 11);
    EXPECT_EQ(place({900, 300})->count, 12);
}

TEST_F(CounterTest, TwoDigitsWithinHalfASecondCombine) {
    ObjCounter* c = place({300, 300});
    c->keyDown(KeyEvt{18, 0, "1"});
    c->keyDown(KeyEvt{19, 0, "2"});
    EXPECT_EQ(c->count, 12);
    c->keyDown(KeyEvt{20, 0, "3"}); // 12 has two digits already
    EXPECT_EQ(c->count, 3);
    c->prevDigitHit -= 0.5; // half a second later
    c->keyDown(KeyEvt{21, 0, "4"});
    EXPECT_EQ(c->count, 4);
    c->prevDigitHit -= 0.6;
    c->keyDown(KeyEvt{83, 0, "1"}); // the keypad's digits too
    EXPECT_EQ(c->count, 1);
    c->keyDown(KeyEvt{24, 0, "="}); // not a digit key
    c->keyDown(KeyEvt{22, 0, "x"}); // a digit key whose text is no number
    EXPECT_EQ(c->count, 1);
    EXPECT_EQ(t.doc.objects.counterCount, 12);
}

TEST_F(CounterTest, LightFillsTakeADarkRegularNumber) {
    struct Case {
        const char* color;
        QColor text;
        QFont::Weight weight;
    };
    const Case cases[] = {{"#FFDC2C", Qt::black, QFont::Normal},
                          {"#FF0C01", Qt::white, QFont::Medium},
                          {"#FFFFFF", Qt::black, QFont::Normal},
                          {"#1C2B41", Qt::white, QFont::Medium}};
    ObjCounter* c = place({300, 300});
    for (const Case& k : cases) {
        SCOPED_TRACE(k.color);
        c->setProperty("color", k.color);
        c->redraw();
        EXPECT_EQ(c->ltext->foregroundColor(), k.text);
        EXPECT_EQ(c->ltext->font().weight(), k.weight);
        EXPECT_EQ(c->shapeLayer()->fillColor().name().toUpper(), k.color);
    }
}

TEST_F(CounterTest, TurningSnapsWithShiftAndTheLastTurnBecomesTheDefault) {
    ObjCounter* c = place({300, 300});
    c->redraw();
    const QPointF handle(c->knobs[0]->dx, c->knobs[0]->dy);
    EXPECT_EQ(handleText(c->handleName(handle.x(), handle.y())), "point-rotate");
    const CanvasEvent plain, shift{KeyEvt::kShift};
    c->mouseDown(plain, handle.x(), handle.y(), 0);
    ASSERT_EQ(c->state, ObjectState::rotatePoint());
    // Towards a point 30 degrees above the centre's right: with Shift the angle snaps to 45.
    const QPointF centre(c->rect.x1, c->rect.y1);
    const QPointF toward = centre + 100 * QPointF(std::cos(M_PI / 6), std::sin(M_PI / 6));
    c->mouseDrag(shift, toward.x(), toward.y(), 0);
    EXPECT_NEAR(std::atan2(c->rect.height, c->rect.width), M_PI / 4, 1e-12);
    EXPECT_NEAR(length(c), 1.5 * c->radius(), 1e-9);
    c->mouseDrag(plain, toward.x(), toward.y(), 0);
    EXPECT_NEAR(std::atan2(c->rect.height, c->rect.width), M_PI / 6, 1e-9);
    EXPECT_EQ(c->rect.x1, centre.x()); // the centre stays
    c->mouseUp();
    const double stored = Settings::shared().getString("Glimra.ObjCounter: counterAngle", "").toDouble();
    EXPECT_NEAR(stored, M_PI / 6, 1e-9);

    // Later counters point the new way; this one turns by keys.
    ObjCounter* next = place({600, 300});
    EXPECT_NEAR(std::atan2(next->rect.height, next->rect.width), M_PI / 6, 1e-9);
    const double before = std::atan2(next->rect.height, next->rect.width);
    next->keyDown(KeyEvt{124, KeyEvt::kCommand, {}});
    EXPECT_NEAR(std::atan2(next->rect.height, next->rect.width) - before, 0.05235987755982988, 1e-9);
    next->keyDown(KeyEvt{123, KeyEvt::kCommand | KeyEvt::kShift, {}});
    EXPECT_NEAR(std::atan2(next->rect.height, next->rect.width) - before,
                0.05235987755982988 - 0.2617993877991494, 1e-9);
    const Rect turned = next->rect;
    next->keyDown(KeyEvt{0, KeyEvt::kCommand, "a"}); // stores the angle, nothing else
    EXPECT_EQ(next->rect, turned);
    EXPECT_NEAR(Settings::shared().getString("Glimra.ObjCounter: counterAngle", "").toDouble(),
                std::atan2(turned.height, turned.width), 1e-12);
    // Without Command the arrows move it.
    next->keyDown(KeyEvt{124, 0, {}});
    EXPECT_EQ(next->rect.x1, turned.x1 + 1);
    EXPECT_NEAR(c->rect.width, std::cos(M_PI / 6) * 1.5 * c->radius(), 1e-9); // the first one keeps its way
}

TEST_F(CounterTest, StylesCycleAndSizesKeepThePointerOneAndAHalfRadii) {
    Settings::shared().setString("0", "Glimra.ObjCounter: counterStyle");
    ObjCounter* c = place({300, 300});
    const Rect placed = c->rect;
    EXPECT_EQ(c->style, 0);
    for (int expected : {1, 2, 0}) {
        c->setProperty("changeStyle", "");
        EXPECT_EQ(c->style, expected);
        EXPECT_EQ(Settings::shared().getString("Glimra.ObjCounter: counterStyle", ""),
                  QString::number(expected));
        EXPECT_EQ(c->rect, placed); // the centre stays
    }
    // A pin reaches past its circle along the direction, to 1.5 R from the centre.
    const QPointF way = QPointF(c->rect.width, c->rect.height) / length(c);
    const QPointF stem = QPointF(c->rect.x1, c->rect.y1) + 1.4 * c->radius() * way;
    EXPECT_FALSE(c->counterPath().contains(stem));
    for (int pinStyle : {1, 2}) {
        c->setProperty("changeStyle", "");
        ASSERT_EQ(c->style, pinStyle);
        EXPECT_TRUE(c->counterPath().contains(stem)) << pinStyle;
        EXPECT_FALSE(c->counterPath().contains(stem + 0.2 * c->radius() * way)) << pinStyle;
    }

    c->changeSize(1);
    EXPECT_EQ(c->size, 3);
    EXPECT_NEAR(length(c), 1.5 * 24, 1e-9);
    c->setProperty("size", "0");
    EXPECT_NEAR(length(c), 1.5 * 11, 1e-9);
    EXPECT_EQ(c->getProperty("size"), "0");
}

TEST_F(CounterTest, RecordsRoundTripAndOutOfTableStylesAndSizesAreClamped) {
    ObjCounter* c = place({300, 300});
    c->count = 7;
    c->setProperty("color", "#00FF00");
    const QString text = c->dump();
    const QJsonObject j = QJsonDocument::fromJson(text.toUtf8()).object();
    EXPECT_EQ(j.keys(), (QStringList{"color", "count", "rect", "size", "style"}));
    EXPECT_EQ(j.value("count").toInt(), 7);
    EXPECT_EQ(j.value("style").toInt(), 1);

    auto* back = dynamic_cast<ObjCounter*>(t.doc.objects.makeObject("ObjCounter"));
    ASSERT_TRUE(back->load(text));
    EXPECT_EQ(back->dump(), text);
    QString missing = text;
    missing.replace("\"count\":7,", "");
    EXPECT_FALSE(back->load(missing));
    EXPECT_EQ(back->dump(), text);
    QString wild = text;
    wild.replace("\"style\":1", "\"style\":9").replace("\"size\":2", "\"size\":42");
    ASSERT_TRUE(back->load(wild));
    back->state = ObjectState::Unselected;
    EXPECT_EQ(back->style, 2);
    EXPECT_LT(back->size, int(ObjCounter::diameters.size()));
    back->redraw();
    EXPECT_FALSE(back->counterPath().isEmpty());

    // A stored style outside the three is clamped too.
    Settings::shared().setString("-4", "Glimra.ObjCounter: counterStyle");
    EXPECT_EQ(place({600, 300})->style, 0);

    // Removing counters leaves the highest number among the others.
    ObjectHandlers& h = t.doc.objects;
    EXPECT_EQ(h.counterCount, 2);
    h.removeObject(0);
    EXPECT_EQ(h.counterCount, 7);
    h.removeObject(0);
    EXPECT_EQ(h.counterCount, 2);
}
