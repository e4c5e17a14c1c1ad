#include "document/Backdrop.h"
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
        const qsizetype next = text.indexOf("\"" + k + "\":");
        EXPECT_GT(next, at) << k.toStdString();
        at = next;
    }
    EXPECT_TRUE(text.contains("\"padding\":68,"));

    const auto back = Backdrop::Config::fromJson(QJsonDocument::fromJson(text.toUtf8()).object());
    ASSERT_TRUE(back);
    EXPECT_EQ(encode(back->toJson()), text);
    QJsonObject missing = c.toJson();
    missing.remove("blur");
    EXPECT_FALSE(Backdrop::Config::fromJson(missing));
    missing = c.toJson();
    missing.remove("meshType");
    EXPECT_TRUE(Backdrop::Config::fromJson(missing));
}

TEST(BackdropConfig, PresetsSetOnlyWellTypedKnownKeys) {
    Backdrop b;
    b.c = Backdrop::Config();
    b.c.isOn = 1;
    b.c.seed = 5;
    b.c.meshType = QString("grad");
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
