// The numbers of a scrolling capture (speed table, step and strip geometry, the checksum, wheel clicks
// per step, the tool's rectangle), the manual capture's appending, and the promise that a capture that
// began always completes once, even when its first shot fails.
#include "capture/ScrollCapturer.h"
#include "capture/LastCapture.h"
#include "capture/VisionStitcher.h"

#include "scrollpage/PageContent.h"

#include <QPainter>
#include <gtest/gtest.h>

TEST(ScrollCapturer, SpeedTableWithOutOfRangeSettingsClamped) {
    const struct {
        int setting;
        double interval;
        int step;
    } rows[] = {{0, 0.8, 100}, {1, 0.2, 100}, {2, 0.12, 100}, {3, 0.1, 300}, {-4, 0.8, 100}, {7, 0.1, 300}};
    for (const auto& r : rows) {
        const ScrollCapturer::Speed s = ScrollCapturer::speed(r.setting);
        EXPECT_DOUBLE_EQ(s.interval, r.interval) << r.setting;
        EXPECT_EQ(s.step, r.step) << r.setting;
    }
}

TEST(ScrollCapturer, StepIsAtMostAThirdOfTheRegion) {
    const struct {
        QRectF region;
        int tableStep, step, rectOffset;
    } rows[] = {{{0, 0, 400, 240}, 100, 80, 80},
                {{0, 0, 400, 301}, 300, 100, 100},
                {{10, 20, 400, 800}, 100, 100, 350},
                {{0, 0, 50, 10}, 100, 3, 3}};
    for (const auto& r : rows) {
        const ScrollCapturer::Geometry g = ScrollCapturer::geometry(r.region, r.tableStep);
        EXPECT_EQ(g.step, r.step) << r.region.height();
        EXPECT_EQ(g.rectOffset, r.rectOffset) << r.region.height();
    }
    EXPECT_EQ(ScrollCapturer::geometry({10, 20, 400, 301}, 100).centre, QPointF(210, 170.5));
}

TEST(ScrollCapturer, ChecksumSeesAChangeAnywhereInTheRegion) {
    // A terminal's short lines move at the left edge only: a change there is movement too.
    QImage a(200, 100, QImage::Format_ARGB32_Premultiplied);
    a.fill(Qt::white);
    for (const QPoint p : {QPoint(2, 50), QPoint(100, 50), QPoint(199, 99)}) {
        QImage changed = a;
        changed.setPixel(p, qRgb(0, 0, 0));
        EXPECT_NE(ScrollCapturer::checksum(changed), ScrollCapturer::checksum(a)) << p.x();
    }
    EXPECT_EQ(ScrollCapturer::checksum(QImage()), 0u);
}

TEST(ScrollCapturer, WheelClicksBringTheStepClosest) {
    const struct {
        int stepPixels;
        double perClick;
        int clicks;
    } rows[] = {{100, 0, 1},   {100, 17, 6},  {100, 40, 3}, {100, 30, 3},
                {100, 100, 1}, {100, 250, 1}, {200, 45, 4}};
    for (const auto& r : rows)
        EXPECT_EQ(ScrollCapturer::clicksFor(r.stepPixels, r.perClick), r.clicks) << r.perClick;
}

TEST(ScrollCapturer, RegionFromTheToolsOutputElseItsAttribute) {
    const QRectF attribute(1, 2, 3, 4);
    EXPECT_EQ(ScrollCapturer::rectFromToolOutput("captured area (100.0, 200.0, 640.0, 480.0)\n", attribute),
              QRectF(100, 200, 640, 480));
    EXPECT_EQ(ScrollCapturer::rectFromToolOutput("x (-10, 5, 300, 200) then (1, 1, 1, 1)", std::nullopt),
              QRectF(-10, 5, 300, 200));
    // Three numbers do not match; blanks do not convert.
    EXPECT_EQ(ScrollCapturer::rectFromToolOutput("(100, 200, 640)", attribute), attribute);
    EXPECT_EQ(ScrollCapturer::rectFromToolOutput("( , 1, 2, 3)", attribute), attribute);
    EXPECT_EQ(ScrollCapturer::rectFromToolOutput("", std::nullopt), std::nullopt);
}

TEST(ScrollCapturer, AFailingFirstShotCompletesOnceWithNothing) {
    // Offscreen there is no screen to take a shot of.
    int calls = 0;
    std::optional<QImage> got = QImage(1, 1, QImage::Format_RGB32);
    LastCapture record;
    ScrollCapturer capturer(record);
    capturer.start(-1, QRectF(10, 10, 200, 150), [&](const std::optional<QImage>& image) {
        ++calls;
        got = image;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(got);
    EXPECT_FALSE(capturer.running());
}

TEST(VisionStitcher, AppendingGrowsByTheShiftAndPaintsTheNewFramesLeadingRows) {
    const QImage page = PageContent::page(120, 30);
    const QImage first = page.copy(0, 0, 120, 200), later = page.copy(0, 50, 120, 200);
    // Scrolled down by 50 rows: the new rows come in at the bottom.
    const auto down = VisionStitcher::appendStrip(first, later, 50);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->convertToFormat(QImage::Format_RGB32), page.copy(0, 0, 120, 250));
    // Scrolled up: the earlier frame is the lower one.
    const auto up = VisionStitcher::appendStrip(later, first, -50);
    ASSERT_TRUE(up);
    EXPECT_EQ(up->convertToFormat(QImage::Format_RGB32), page.copy(0, 0, 120, 250));
}

TEST(VisionStitcher, ShiftSignFollowsTheScrollDirection) {
    const QImage page = PageContent::page(160, 40);
    const QImage a = page.copy(0, 100, 160, 240);
    EXPECT_EQ(VisionStitcher::computeShift(a, page.copy(0, 137, 160, 240)), 37);
    EXPECT_EQ(VisionStitcher::computeShift(a, page.copy(0, 60, 160, 240)), -40);
    EXPECT_EQ(VisionStitcher::computeShift(a, a), 0);
}
