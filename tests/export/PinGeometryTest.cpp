// The sizes of a pin: the worked ladders of the zoom steps, the first size, the snapping and limits of a
// user resize, and the bound that keeps a burst of steps from growing a window the system cannot hold.
#include "export/PinGeometry.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const QSizeF screen1440(1440, 900);
const QSizeF screen1920(1920, 1080);

// The rungs reached from start by steps in one direction, until a step is refused or count are made.
std::vector<int> ladder(int start, QSizeF natural, bool in, std::optional<QSizeF> screen, int count) {
    std::vector<int> rungs;
    int zoom = start;
    for (int i = 0; i < count; ++i) {
        const std::optional<int> next = PinGeometry::zoomStep(zoom, natural, in, screen);
        if (!next) break;
        zoom = *next;
        rungs.push_back(zoom);
    }
    return rungs;
}

} // namespace

TEST(PinGeometry, ZoomLaddersFromOneHundredPercent) {
    // Wide enough that 10 % is still over 100 points, small enough that 975 % fits twice the screen.
    const QSizeF natural(1100, 400);
    const QSizeF wide(6000, 4000);
    EXPECT_EQ(ladder(100, natural, true, wide, 10),
              (std::vector<int>{125, 150, 200, 250, 325, 400, 500, 625, 775, 975}));
    EXPECT_EQ(ladder(100, natural, false, wide, 11),
              (std::vector<int>{80, 65, 50, 40, 30, 25, 20, 15, 10, 10, 10}));
}

TEST(PinGeometry, AStepInAndAStepOutCancel) {
    const QSizeF natural(500, 200);
    for (int zoom : {25, 50, 80, 100, 125, 150, 200, 250, 400}) {
        const int in = PinGeometry::zoomStep(zoom, natural, true, screen1920).value_or(-1);
        EXPECT_EQ(PinGeometry::zoomStep(in, natural, false, screen1920).value_or(-1), zoom) << zoom;
    }
}

TEST(PinGeometry, RoundsToTheLadder) {
    struct Case {
        double z;
        int rounded;
    };
    for (const Case& c : std::vector<Case>{{126.0, 125},
                                           {137.5, 150},
                                           {112.4, 100},
                                           {90.0, 90},
                                           {92.5, 100},
                                           {87.5, 90},
                                           {7.5, 10},
                                           {7.4, 5},
                                           {2.4, 0}})
        EXPECT_EQ(PinGeometry::roundZoom(c.z), c.rounded) << c.z;
}

TEST(PinGeometry, StepsAreRefusedAtTheLimits) {
    struct Case {
        int zoom;
        QSizeF natural;
        bool in;
        std::optional<QSizeF> screen;
        bool refused;
    };
    const std::vector<Case> cases{
        {100, {100, 80}, false, screen1440, true}, // 100 points wide: no further out
        {100, {101, 80}, false, screen1440, false},
        {100, {2880, 200}, true, screen1440, true}, // twice the screen's width
        {100, {2879, 200}, true, screen1440, false},
        {100, {3840, 200}, true, std::nullopt, true}, // without a screen: 3840 points
        {100, {3839, 200}, true, std::nullopt, false},
        {100, {100, 1800}, true, screen1440, true}, // a tall image stops at twice the screen's height
        {100, {100, 1799}, true, screen1440, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!PinGeometry::zoomStep(c.zoom, c.natural, c.in, c.screen), c.refused)
            << c.natural.width() << "x" << c.natural.height() << (c.in ? " in" : " out");
}

TEST(PinGeometry, FirstSize) {
    struct Case {
        QSizeF pixels;
        double dpr;
        std::optional<QSizeF> screen;
        QSizeF size;
    };
    const std::vector<Case> cases{
        {{1000, 600}, 2, screen1440, {500, 300}},
        {{3000, 1000}, 1, screen1440, {1500, 500}}, // wider than 0.75 of the screen: 50 %
        {{1000, 10}, 2, screen1440, {500, 44}},     // 44 points a side at least
        {{1000, 1400}, 1, screen1440, {500, 700}},  // taller than 0.75 of the screen
        {{959, 575}, 1, std::nullopt, {959, 575}},  // without a screen: 960 x 576
        {{960, 100}, 1, std::nullopt, {480, 50}},
    };
    for (const Case& c : cases) {
        const QSizeF natural(c.pixels.width() / c.dpr, c.pixels.height() / c.dpr);
        EXPECT_EQ(PinGeometry::initialSize(natural, c.screen), c.size)
            << c.pixels.width() << "x" << c.pixels.height();
    }
}

TEST(PinGeometry, ResizeSnapsAndKeepsWithinLimits) {
    const QSizeF natural(1000, 500);
    struct Case {
        QSizeF proposed;
        std::optional<QSizeF> screen;
        QSizeF result;
    };
    const std::vector<Case> cases{
        {{520, 260}, screen1440, {500, 250}},     // 52 % snaps to 50 %
        {{1500, 750}, screen1440, {1500, 750}},   // 150 % stays
        {{960, 480}, screen1440, {1000, 500}},    // 96 % snaps to 100 %
        {{2060, 1030}, screen1920, {2000, 1000}}, // 206 % snaps to 200 %
        {{2100, 1050}, screen1920, {2100, 1050}},
        {{440, 220}, screen1440, {440, 220}},     // 44 % is outside the band
        {{4000, 2000}, screen1440, {2880, 1440}}, // at most twice the screen's width
        {{30, 15}, screen1440, {44, 44}},
        {{5000, 2500}, std::nullopt, {3840, 1920}},
        {{20, 10}, std::nullopt, {44, 44}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PinGeometry::snapResize(c.proposed, natural, c.screen), c.result) << c.proposed.width();
    EXPECT_EQ(PinGeometry::snapResize({520, 260}, {0, 0}, screen1440), QSizeF(520, 260)); // no image yet
}

TEST(PinGeometry, ZoomReadoutIsTheLargerRatio) {
    EXPECT_DOUBLE_EQ(PinGeometry::zoomPercent({500, 44}, {500, 5}), 880);
    EXPECT_DOUBLE_EQ(PinGeometry::zoomPercent({625, 250}, {500, 200}), 125);
}

TEST(PinGeometry, ABurstOfStepsInStaysWithinTwiceTheScreen) {
    for (const QSizeF natural : {QSizeF(400, 300), QSizeF(300, 20000), QSizeF(20000, 300)}) {
        int zoom = 10;
        for (int i = 0; i < 200; ++i)
            if (const std::optional<int> next = PinGeometry::zoomStep(zoom, natural, true, screen1920))
                zoom = *next;
        const QSizeF shown = PinGeometry::bounded(
            QSizeF(zoom * natural.width() / 100, zoom * natural.height() / 100), screen1920);
        EXPECT_LE(shown.width(), 2 * screen1920.width()) << natural.width();
        EXPECT_LE(shown.height(), 2 * screen1920.height()) << natural.width();
    }
    // The first size of a very long capture too, keeping its proportions.
    const QSizeF first =
        PinGeometry::bounded(PinGeometry::initialSize({1000, 30000}, screen1920), screen1920);
    EXPECT_EQ(first, QSizeF(72, 2160));
    EXPECT_EQ(PinGeometry::bounded({1200, 800}, screen1920), QSizeF(1200, 800));
}
