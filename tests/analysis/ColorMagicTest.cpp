#include "analysis/ColorMagic.h"
#include "analysis/AnalysisLog.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

QStringList hexes(const QList<QColor>& colors) {
    QStringList out;
    for (const QColor& c : colors)
        out << cg2hex(c);
    return out;
}

QImage flat(int w, int h, const QColor& c) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(c);
    return img;
}

} // namespace

TEST(ColorMagic, DominantColoursOfAnImage) {
    // Two thirds red, one third blue: redrawn at a fifth, 60 × 30 with 1200 red and 600 blue pixels.
    QImage twoFlat = flat(300, 150, QColor(30, 30, 200));
    QPainter(&twoFlat).fillRect(0, 0, 200, 150, QColor(200, 30, 30));
    // A transparent border round a green card, with a soft grey shadow that is neither counted nor kept.
    QImage card = flat(400, 300, Qt::transparent);
    {
        QPainter p(&card);
        for (int i = 0; i < 12; ++i)
            p.fillRect(60 + i, 60 + i, 300, 200, QColor(0, 0, 0, 10));
        p.fillRect(50, 50, 300, 200, QColor(40, 160, 90));
    }
    // A horizontal rainbow ramp: every colour rare, nothing above the threshold.
    QImage ramp(500, 200, QImage::Format_ARGB32_Premultiplied);
    for (int x = 0; x < 500; ++x)
        for (int y = 0; y < 200; ++y)
            ramp.setPixelColor(x, y, QColor::fromHsv(x * 359 / 499, 200, 220));
    struct Case {
        const char* name;
        QImage image;
        QStringList want;
    };
    const Case cases[] = {
        {"white", flat(300, 150, Qt::white), {}},
        {"black", flat(300, 150, Qt::black), {}},
        {"grey", flat(300, 150, QColor(120, 124, 128)), {}},
        {"transparent", flat(300, 150, Qt::transparent), {}},
        {"two flat colours", twoFlat, {"#C81E1E", "#1E1EC8"}},
        {"card on a transparent border", card, {"#28A05A"}},
        {"gradient", ramp, {}},
        {"nothing", QImage(), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hexes(ColorMagic::dominantColors(c.image, 8, 400)), c.want) << c.name;
}

TEST(ColorMagic, ClustersNearColoursAndKeepsTheFrequent) {
    using Counts = ColorMagic::Counts;
    auto run = [](const Counts& counts, int clusters, qint64 area, int threshold) {
        return hexes(ColorMagic::dominantColorFrequencies(counts, clusters, area, threshold));
    };
    const quint32 red = ColorMagic::pack(200, 30, 30), nearRed = ColorMagic::pack(210, 30, 30);
    const quint32 green = ColorMagic::pack(30, 200, 30);
    // 10 apart in one channel: one cluster of the larger count plus one.
    EXPECT_EQ(run({{red, 500}, {nearRed, 300}}, 8, 0, 400), QStringList{"#C81E1E"});
    EXPECT_EQ(run({{red, 500}, {nearRed, 300}}, 8, 0, 500), QStringList{"#C81E1E"});
    EXPECT_EQ(run({{red, 500}, {nearRed, 300}}, 8, 0, 501), QStringList{});
    // Not above the threshold: gone, even alone.
    EXPECT_EQ(run({{red, 400}}, 8, 0, 400), QStringList{});
    // Rare colours below a ten-thousandth of the area never enter.
    EXPECT_EQ(run({{red, 10}, {green, 11}}, 8, 100000, 0), QStringList{"#1EC81E"});
    // Merged colours add one each: red overtakes green once five near reds join it.
    Counts merged{{green, 52}, {red, 51}};
    for (int i = 1; i <= 5; ++i)
        merged[ColorMagic::pack(200, 30, 30 + i)] = 10;
    EXPECT_EQ(run(merged, 8, 0, 0), (QStringList{"#C81E1E", "#1EC81E"}));
    EXPECT_EQ(run(merged, 0, 0, 0), QStringList{});

    // 20 well-apart colours: the 8 most frequent by their own counts.
    Counts many;
    QStringList want;
    for (int i = 0; i < 20; ++i) {
        const int r = (i % 4) * 85, g = (i / 4 % 4) * 85, b = i < 16 ? 0 : 255;
        many[ColorMagic::pack(r, g, b)] = 100 + i;
        if (i >= 12) want.prepend(cg2hex(QColor(r, g, b)));
    }
    EXPECT_EQ(run(many, 8, 0, 0), want);
}

TEST(ColorMagic, DominantColoursOfColourTexts) {
    const QStringList texts = {"#000000", "#FFFFFF", "#808080", "#7F8080", "nonsense",
                               "#FF0000", "#3050F0", "#3050f0", "#2F50F0"};
    // Greys, black and the unreadable text go; the two blues are one cluster.
    EXPECT_EQ(hexes(ColorMagic::dominantColors(texts, 8)), (QStringList{"#3050F0", "#FF0000"}));
    EXPECT_EQ(hexes(ColorMagic::dominantColors(QStringList{"#E61A1A"}, 8)), QStringList{"#E61A1A"});
    // Just too grey: (140 - 115) / (140 + 115) is below 0.1.
    EXPECT_EQ(hexes(ColorMagic::dominantColors(QStringList{"#8C7373"}, 8)), QStringList{});
    EXPECT_TRUE(ColorMagic::dominantColors(QStringList{}, 8).isEmpty());
}

TEST(ColorMagic, RedrawsAtAFactorOrASize) {
    const QImage img = flat(101, 49, QColor(10, 20, 30));
    const auto small = ColorMagic::scaleImage(img, 0.2);
    ASSERT_TRUE(small.has_value());
    EXPECT_EQ(small->size(), QSize(20, 10));
    EXPECT_EQ(small->format(), QImage::Format_RGBA8888_Premultiplied);
    const auto dot = ColorMagic::resizeImage(img, 1, 1);
    ASSERT_TRUE(dot.has_value());
    EXPECT_EQ(dot->pixelColor(0, 0), QColor(10, 20, 30));
    EXPECT_FALSE(ColorMagic::scaleImage(img, 0.001).has_value());
    EXPECT_FALSE(ColorMagic::resizeImage(QImage(), 4, 4).has_value());
}

TEST(ColorMagic, DiagnosticLinesAreOffUntilAsked) {
    EXPECT_FALSE(lcAnalysis().isInfoEnabled());
    static QStringList seen;
    seen.clear();
    QLoggingCategory::setFilterRules("glimra.analysis.info=true");
    const QtMessageHandler before =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext& ctx, const QString& m) {
            if (QString(ctx.category) == "glimra.analysis") seen << m;
        });
    EXPECT_EQ(ColorMagic::hexToCGColor("gg#gggg", 1).rgba(), qRgb(0, 0, 0));
    qInstallMessageHandler(before);
    QLoggingCategory::setFilterRules("");
    // One line for each character outside the hexadecimal digits.
    EXPECT_EQ(seen, QStringList(6, "GGGGGG"));
}
