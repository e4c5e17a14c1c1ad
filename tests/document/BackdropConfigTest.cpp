/*
 * Checks the backdrop's record and the canvas paddings that depend on it: a record goes to JSON
 * text and back, a preset is laid over an existing record, and the canvas grows around bounds that
 * reach past the image. Reading a whole record fails when a required key is missing, whereas a
 * preset takes what fits and skips the rest.
 */
#include "document/Backdrop.h"
#include "document/Document.h"
#include "document/Encode.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

TEST(BackdropConfig, WritesTheTwentyKeysSortedAndReadsThemBack) {
    Backdrop::Config c;
    EXPECT_GE(c.seed, 0);
    EXPECT_LT(c.seed, 32000000);
    const QString text = encode(c.toJson());
    const QStringList keys = {
        "blur",  "colors",   "filepath",        "gradEnd", "gradStart", "gradType", "innerRadius", "inset",
        "isOn",  "meshType", "minWidth",        "mode",    "name",      "noise",    "outerRadius", "padding",
        "ratio", "seed",     "shadowIntensity", "stops"};
    qsizetype at = -1;
    for (const QString& k : keys) {
        // A missing key gives −1, which is never greater than at, so the one comparison below
        // covers both presence and order.
        const qsizetype next = text.indexOf("\"" + k + "\":");
        EXPECT_GT(next, at) << k.toStdString();
        at = next;
    }
    EXPECT_TRUE(text.contains("\"padding\":68,"));

    const auto back = Backdrop::Config::fromJson(QJsonDocument::fromJson(text.toUtf8()).object());
    ASSERT_TRUE(back);
    EXPECT_EQ(encode(back->toJson()), text);
    QJsonObject missing = c.toJson();
    // blur is required and meshType is optional, so the two removals end differently.
    missing.remove("blur");
    EXPECT_FALSE(Backdrop::Config::fromJson(missing));
    missing = c.toJson();
    missing.remove("meshType");
    EXPECT_TRUE(Backdrop::Config::fromJson(missing));
}

TEST(BackdropConfig, PresetsSetOnlyWellTypedKnownKeys) {
    Document doc;
    Backdrop& b = doc.backdrop;
    b.c = Backdrop::Config();
    b.c.isOn = 1;
    b.c.seed = 5;
    b.c.meshType = QString("grad");
    // 1.5 is no integer, 3 is no text and other is unknown, so seed and mode stay as they were.
    // meshType is absent from the preset and is therefore cleared, not kept.
    b.applyPreset(QJsonObject{{"seed", 1.5}, {"padding", 12}, {"mode", 3}, {"other", "x"}, {"inset", 32}});
    EXPECT_EQ(b.c.seed, 5);
    EXPECT_EQ(b.c.padding, 12);
    EXPECT_EQ(b.c.mode, "mesh");
    EXPECT_EQ(b.c.inset, 32); // the backdrop was on: kept
    EXPECT_FALSE(b.c.meshType);
    b.applyPreset(QJsonObject{{"seed", 7}, {"meshType", "grad"}});
    EXPECT_EQ(b.c.seed, 7);
    EXPECT_EQ(b.c.meshType, QString("grad"));

    // Switching on from off always starts with automatic inset, free aspect and no minimum width.
    b.c.isOn = 0;
    b.applyPreset(QJsonObject{{"isOn", 1}, {"inset", 32}, {"ratio", 16.0 / 9}, {"minWidth", 1280}});
    EXPECT_EQ(b.c.isOn, 1);
    EXPECT_EQ(b.c.inset, -1);
    EXPECT_EQ(b.c.ratio, 0);
    EXPECT_EQ(b.c.minWidth, 0);
    b.c.isOn = 0;
}

TEST(BackdropCanvasPaddings, GrowAroundWhatSticksOutWithinTheCaps) {
    struct Case {
        const char* what;
        Rect bounds;
        double scale, inset;
        bool expandable;
        double cl, cr, ct, cb;
    };
    const Rect image(0, 0, 800, 600);
    // A side gets 20 points plus its own overhang once anything sticks out: at scale 2 that is 40,
    // and 50 + 40 = 90 on the right. The cap is 1920 a side, times the scale. Negative sizes are
    // normalised: the bounds then cover 0 to 850 and 0 to 700, giving 50 + 20 = 70 on the right
    // and 100 + 20 = 120 at the top, as y runs upwards.
    const Case cases[] = {
        {"inside, automatic inset", image, 2, -1, true, 0, 0, 0, 0},
        {"50 beyond the right at scale 2", Rect(0, 0, 850, 600), 2, -1, true, 40, 90, 40, 40},
        {"5000 left at scale 1", Rect(-5000, 0, 5800, 600), 1, -1, true, 1920, 20, 20, 20},
        {"5000 left at scale 2", Rect(-5000, 0, 5800, 600), 2, -1, true, 3840, 40, 40, 40},
        {"inset 32 at scale 2, nothing out", image, 2, 32, true, 64, 64, 64, 64},
        {"negative sizes", Rect(850, 700, -850, -700), 1, -1, true, 20, 70, 120, 20},
        {"not expandable", Rect(-100, -100, 1000, 800), 1, -1, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Document doc;
        Backdrop& b = doc.backdrop;
        b.c.inset = c.inset;
        b.updateCanvasPaddings(image, c.bounds, c.scale, c.expandable);
        EXPECT_EQ(b.padCL, c.cl) << c.what;
        EXPECT_EQ(b.padCR, c.cr) << c.what;
        EXPECT_EQ(b.padCT, c.ct) << c.what;
        EXPECT_EQ(b.padCB, c.cb) << c.what;
    }
}
