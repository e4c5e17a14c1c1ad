/*
 * Checks the rectangle type's intersection and its JSON form, and the JSON encoder both rely on.
 * Rectangles go through a table of cases, out to text and back in from literal text. The encoder's
 * failure is read from the shared telemetry queue.
 */
#include "core/Rect.h"
#include "document/Encode.h"

#include "core/Telemetry.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <limits>

struct IntersectCase {
    Rect a, b, expected;
};

TEST(Rect, IntersectsByTrueEdgesAndNeverGoesNegative) {
    // Edges are compared: disjoint 0..10 and 20..25 start at 20 and end at 10, a width of -10 that
    // must come out as 0.
    const IntersectCase cases[] = {
        {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}},
        {{0, 0, 10, 10}, {20, 20, 5, 5}, {20, 20, 0, 0}},
        {{10, 0, -10, 10}, {0, 0, 10, 10}, {0, 0, 10, 10}}, // span 0...10 of the negative-width rect
        {{0, 10, 10, -10}, {2, 2, 3, 3}, {2, 2, 3, 3}},
    };
    for (const auto& c : cases) {
        Rect r = c.a;
        r.intersect(c.b);
        EXPECT_EQ(r, c.expected) << r.x1 << "," << r.y1 << "," << r.width << "," << r.height;
    }
}

TEST(Rect, WritesSortedCompactKeysAndReadsThemBack) {
    const Rect r(0, 0, 1, 2);
    const QString text = encode(r.toJson());
    EXPECT_EQ(text, R"({"height":2,"width":1,"x1":0,"y1":0})");
    EXPECT_EQ(encode(r.toJson()), text);

    const auto back =
        Rect::fromJson(QJsonDocument::fromJson(R"({"x1":1.5,"y1":-2,"width":3,"height":4})").object());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, Rect(1.5, -2, 3, 4));
}

TEST(Rect, RefusesMissingOrNonNumericKeys) {
    EXPECT_FALSE(Rect::fromJson(QJsonDocument::fromJson(R"({"x1":1,"y1":2,"width":3})").object()));
    EXPECT_FALSE(
        Rect::fromJson(QJsonDocument::fromJson(R"({"x1":1,"y1":2,"width":3,"height":"4"})").object()));
    // A bare number is refused like an object with a key missing.
    EXPECT_FALSE(Rect::fromJson(QJsonValue(3)));
}

TEST(Encode, NonFiniteNumberGivesEmptyText) {
    EXPECT_EQ(encode(Rect(0, 0, std::numeric_limits<double>::quiet_NaN(), 1).toJson()), "");
    // The failed encode must be the newest entry, so nothing may be queued between it and this
    // snapshot.
    const QVariantMap last = Telemetry::shared().queueSnapshot().last().toMap();
    EXPECT_EQ(last.value("type"), "oops");
    EXPECT_EQ(last.value("function"), "encode(_:)");
    EXPECT_EQ(last.value("message"), "Can't encode into JSON");
    EXPECT_EQ(encode(QJsonArray{QJsonArray{"a", "b"}}), R"([["a","b"]])");
}
