// The stitching maths of scrolling capture on generated pages: the fixed-stride combine, the final-shot
// search with its acceptance rule and band fall-back, the final composition, and frame-to-frame shifts.
#include "AnalysisFixtures.h"
#include "ScrollPage.h"
#include "analysis/ScrollStitch.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// Drawn at the first call and then shared, so tests only copy pieces out of it. Waiting for the
// first call also matters because Qt's fonts need the application object to exist. It holds 200
// rows of 20 pixels.
const QImage& page() {
    static const QImage p = stripedPage(96, 4000);
    return p;
}

// The telemetry events after a mark, so a report from an earlier test does not count.
struct Reports {
    // Make one just before the call under test. The mark goes in first and the size is taken after
    // it, so the mark itself is not counted. The stored index only holds while the queue keeps
    // growing.
    Reports() {
        Telemetry::shared().event("test-mark");
        from = Telemetry::shared().queueSnapshot().size();
    }
    QStringList messages() const {
        QStringList out;
        const QVariantList q = Telemetry::shared().queueSnapshot();
        // Only events of type "oops" are kept, so timers and other telemetry sent by the same call
        // do not disturb an exact comparison of messages.
        for (qsizetype i = from; i < q.size(); ++i)
            if (q[i].toMap().value("type") == "oops") out << q[i].toMap().value("message").toString();
        return out;
    }
    qsizetype from = 0;
};

// Rows coloured by their index (red = low byte, green = high byte, blue = tag), to see where each row
// of a composition came from.
QImage numberedRows(int width, int height, int tag) {
    // Row 850 is stored as red 82 and green 3, and 3 * 256 + 82 gives 850 back. Two bytes are
    // enough for 65536 rows, and the tag must fit into one.
    QImage img(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        const QRgb c = qRgb(y & 0xff, (y >> 8) & 0xff, tag);
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < width; ++x) line[x] = c;
    }
    return img;
}
int rowNumber(const QImage& img, int y) {
    // One column is enough, as a row has a single colour throughout.
    const QRgb c = img.pixel(0, y);
    return qRed(c) | (qGreen(c) << 8);
}
int rowTag(const QImage& img, int y) {
    return qBlue(img.pixel(0, y));
}

} // namespace

// --- Fixed-stride combine ---

struct CombineCase {
    int direction;
    double dpr;
};
class ScrollStitchCombine : public testing::TestWithParam<CombineCase> {};

TEST_P(ScrollStitchCombine, StripsLandWhereTheirContentBelongsAtTheRoundedStride) {
    // Region 120 points, step 40, rectOffset 40: strips are 80 points at the leading edge.
    const auto [direction, dpr] = GetParam();
    // At a scale of 1.25 these are 150, 50 and 100 pixels: each strip is two strides high, so half
    // of it repeats the shot before and half is new.
    const int h = ScrollStitch::scaled(120, dpr);
    const int stride = ScrollStitch::scaled(40, dpr);
    const int strip = ScrollStitch::scaled(80, dpr);
    const int ticks = 4;
    // Upward the region starts four strides down, so that the last tick ends at page row 0.
    const int start = direction == -1 ? 0 : ticks * stride;
    QList<QImage> shots{page().copy(0, start, page().width(), h)};
    for (int n = 1; n <= ticks; ++n) {
        const int top = direction == -1 ? start + n * stride : start - n * stride;
        // Downward the strip is the bottom of the region, upward its top. At scale 1 the first
        // downward tick has top 40 and gives rows 80 to 159, of which 120 to 159 are new.
        shots << page().copy(0, direction == -1 ? top + h - strip : top, page().width(), strip);
    }
    const auto image = ScrollStitch::combine(shots, QRectF(0, 0, 96, 120), direction, 40, 40, dpr);
    ASSERT_TRUE(image);
    // The region plus one stride for each tick: 120 + 4 * 40 = 280 rows at scale 1. An error of
    // one row in any stride shifts everything after it and shows up here.
    const QImage expected = page().copy(0, direction == -1 ? 0 : start - ticks * stride, page().width(),
                                        h + ticks * stride);
    EXPECT_EQ(firstDifferentRow(*image, expected), -1) << "dpr " << dpr;
}

INSTANTIATE_TEST_SUITE_P(BothDirectionsAndScales, ScrollStitchCombine,
                         testing::Values(CombineCase{-1, 1.0}, CombineCase{-1, 1.25}, CombineCase{-1, 1.5},
                                         CombineCase{-1, 2.0}, CombineCase{1, 1.0}, CombineCase{1, 1.25},
                                         CombineCase{1, 1.5}, CombineCase{1, 2.0}));

TEST(ScrollStitch, PointsBecomePixelsRoundedNotTruncated) {
    EXPECT_EQ(ScrollStitch::scaled(100, 2.0), 200);
    EXPECT_EQ(ScrollStitch::scaled(100, 1.25), 125);
    // 45 * 1.5 is 67.5 and 3 * 1.5 is 4.5: both halves go up, where truncation would lose a row.
    EXPECT_EQ(ScrollStitch::scaled(45, 1.5), 68);
    EXPECT_EQ(ScrollStitch::scaled(3, 1.5), 5);
}

TEST(ScrollStitch, CombiningNothingGivesNoImageAndSaysSo) {
    Reports reports;
    EXPECT_FALSE(ScrollStitch::combine({}, QRectF(), -1, 100, 50, 1.0));
    EXPECT_EQ(reports.messages(), QStringList{"OOPS: Trying to combine zero images"});
}

// --- The fast search's acceptance rule ---

struct AcceptCase {
    const char* name;
    // Lowest, that is best, first. acceptStamp gets them already in order.
    std::vector<double> scores;
    bool accepted;
    QString report; // empty: none
};
class ScrollStitchAccept : public testing::TestWithParam<AcceptCase> {};

TEST_P(ScrollStitchAccept, AClearWinnerStandsOutByTwentyAndFortyPercent) {
    const AcceptCase& c = GetParam();
    std::vector<ScrollStitch::Candidate> ranked;
    // Overlaps count up from 1000, so a result of 1000 shows that the first candidate was chosen
    // and its overlap, not its score, returned.
    for (size_t i = 0; i < c.scores.size(); ++i) ranked.push_back({c.scores[i], 1000 + int(i)});
    Reports reports;
    // With a best score of 10 the second must be above 12 and the sixth above 14. So 13 and 16
    // pass, a second of 11 fails, and a sixth of exactly 14 fails too. Two zeros fail because 0 is
    // not above 1.2 * 0.
    const auto result = ScrollStitch::acceptStamp(ranked);
    EXPECT_EQ(result.has_value(), c.accepted);
    if (c.accepted) {
        EXPECT_EQ(*result, 1000);
    }
    // A refusal reports the first six scores; the seventh is left out. With five candidates
    // nothing is reported, while an empty list has a message of its own.
    EXPECT_EQ(reports.messages(), c.report.isEmpty() ? QStringList{} : QStringList{c.report});
}

// The case names become part of the test names, so they must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    WorkedValues, ScrollStitchAccept,
    testing::Values(
        AcceptCase{"Accepted", {10, 13, 14, 15, 15, 16, 30}, true, ""},
        AcceptCase{"SecondTooClose", {10, 11, 14, 15, 15, 16, 30}, false,
                   "Stamp based overlay failed, 10.0, 11.0, 14.0, 15.0, 15.0, 16.0"},
        AcceptCase{"SixthNotAboveFortyPercent", {10, 13, 13, 14, 14, 14, 30}, false,
                   "Stamp based overlay failed, 10.0, 13.0, 13.0, 14.0, 14.0, 14.0"},
        AcceptCase{"TwoZeros", {0, 0, 1, 2, 3, 4}, false, "Stamp based overlay failed, 0.0, 0.0, 1.0, 2.0, 3.0, 4.0"},
        AcceptCase{"FractionsPrintShortest", {2.5, 2.75, 4, 4, 4, 4}, false,
                   "Stamp based overlay failed, 2.5, 2.75, 4.0, 4.0, 4.0, 4.0"},
        AcceptCase{"FiveCandidatesQuietly", {1, 100, 100, 100, 100}, false, ""},
        AcceptCase{"NoCandidates", {}, false, "Stamp overlay: no candidates"}),
    [](const testing::TestParamInfo<AcceptCase>& info) { return std::string(info.param.name); });

TEST(ScrollStitch, StampCandidatesCoverOneTravelOfOverlapsInBothDirections) {
    // dpr 2, step 100, region 800 points: T = 200 over a 1600-row final shot.
    const QImage b = page().copy(0, 0, 96, 2000);
    const QImage n = page().copy(0, 500, 96, 1600);
    for (int direction : {-1, 1}) {
        const auto ranked = ScrollStitch::stampCandidates(b, n, 200, direction);
        ASSERT_EQ(ranked.size(), 200u);
        // Starting values outside any possible overlap, so the first candidate replaces both.
        int lo = 1 << 30, hi = -1;
        for (const auto& c : ranked) {
            lo = std::min(lo, c.overlap);
            hi = std::max(hi, c.overlap);
        }
        // 200 candidates in either direction, but the range is one apart: 1600 - 200 = 1400 is
        // tried downward and the full 1600 only upward.
        EXPECT_EQ(lo, direction == -1 ? 1400 : 1401);
        EXPECT_EQ(hi, direction == -1 ? 1599 : 1600);
        // acceptStamp relies on this order, as it judges candidates by their place in the list.
        for (size_t i = 1; i < ranked.size(); ++i) EXPECT_LE(ranked[i - 1].score, ranked[i].score);
    }
    // The one true overlap (n starts 500 rows into b's 2000) wins clearly.
    EXPECT_EQ(ScrollStitch::overlayShiftStamp(b, n, 200, -1), 1500);
    // Five candidates are too few to judge: none, and nothing reported.
    Reports reports;
    // One candidate for each pixel of travel, so a travel of 5 cannot supply the six that the
    // acceptance rule looks at.
    EXPECT_EQ(ScrollStitch::stampCandidates(b, n, 5, -1).size(), 5u);
    EXPECT_FALSE(ScrollStitch::overlayShiftStamp(b, n, 5, -1));
    EXPECT_TRUE(reports.messages().isEmpty());
}

TEST(ScrollStitch, RowSignatureIsTheMeanChangeFromPixelToPixel) {
    // Pixels b,g,r,a: (10,20,30), (10,20,30), (40,20,0): |10|+|20|+|30| + 0 + |30|+0+|30| over 3 x 3.
    const uchar row[] = {10, 20, 30, 255, 10, 20, 30, 255, 40, 20, 0, 255};
    EXPECT_DOUBLE_EQ(ScrollStitch::rowSignature(row, 0, 3), 120.0 / 9.0);
    // From the second pixel the first counts as zero again.
    EXPECT_DOUBLE_EQ(ScrollStitch::rowSignature(row, 1, 2), 120.0 / 6.0);
    // No pixels gives 0 rather than a division by zero.
    EXPECT_EQ(ScrollStitch::rowSignature(row, 0, 0), 0.0);
}

// --- The comparison pass ---

struct FindCase {
    const char* name;
    int direction;
    // Turns the points of the next three fields into pixels; tops and overlap are pixels already.
    double dpr;
    int regionPoints;
    int step;
    int rectOffset;
    // A repeated last value is a tick that no longer moved the page.
    std::vector<int> tops; // page row at the region's top after each tick (pixels); the first is the start
    // Rows shared by the final shot and the image so far, which leaves out the last two shots. In
    // the first case the shots at 0, 200 and 400 make 400 + 1600 = 2000 rows; the final shot
    // starts at 500, so 1500 are shared.
    int overlap;
    QString report;
};
class ScrollStitchFind : public testing::TestWithParam<FindCase> {};

TEST_P(ScrollStitchFind, TheFinalShotLandsOnThePage) {
    const FindCase& c = GetParam();
    const int h = ScrollStitch::scaled(c.regionPoints, c.dpr);
    // In the first case (100 + 350) * 2 = 900 rows.
    const int strip = ScrollStitch::scaled(c.step + c.rectOffset, c.dpr);
    QList<QImage> shots{page().copy(0, c.tops.front(), 96, h)};
    // The first shot shows the whole region and the later ones only the strip at the leading edge,
    // as in the combine test above.
    for (size_t i = 1; i < c.tops.size(); ++i)
        shots << page().copy(0, c.direction == -1 ? c.tops[i] + h - strip : c.tops[i], 96, strip);
    const QImage last = page().copy(0, c.tops.back(), 96, h);
    Reports reports;
    const auto found = ScrollStitch::findShift(shots, last, c.step, c.rectOffset, c.dpr, c.direction, QRectF());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->overlap, c.overlap);
    EXPECT_EQ(found->placement, ScrollStitch::Placement::Fast);
    // The page rows the whole capture should cover. UpwardEnd ends at 150 and started at 400 with
    // 300 rows, so 150 to 700.
    const int from = c.direction == -1 ? c.tops.front() : c.tops.back();
    const int to = c.direction == -1 ? c.tops.back() + h : c.tops.front() + h;
    // Equality with the page shows that the final shot is placed to the row, even where the last
    // step was shorter than the others.
    EXPECT_EQ(firstDifferentRow(found->image, page().copy(0, from, 96, to - from)), -1)
        << found->image.height() << " rows, expected " << to - from;
    // Two shots leave nothing to combine, so a message is expected although the search then
    // succeeds from the first shot.
    EXPECT_EQ(reports.messages(), c.report.isEmpty() ? QStringList{} : QStringList{c.report});
    const QVariantMap timer = lastEvent("timer");
    EXPECT_EQ(timer.value("timername"), "overlay");
    EXPECT_EQ(timer.value("algo"), "fast");
}

INSTANTIATE_TEST_SUITE_P(
    WorkedValues, ScrollStitchFind,
    testing::Values(
        // dpr 2, step 100, region 800: T 200, stamp 600, margin 400; three moving ticks, the last short.
        FindCase{"EndAfterAShortStep", -1, 2.0, 800, 100, 350, {0, 200, 400, 500, 500}, 1500, ""},
        // Three shots: the first shot stitched alone is the image so far.
        FindCase{"ThreeShots", -1, 2.0, 800, 100, 350, {0, 150, 150}, 1450, ""},
        // Two shots: nothing to combine (reported), the first shot is the image so far.
        FindCase{"TwoShots", -1, 1.0, 300, 100, 100, {0, 60}, 240, "OOPS: Trying to combine zero images"},
        FindCase{"UpwardEnd", 1, 1.0, 300, 100, 100, {400, 300, 200, 150, 150}, 250, ""},
        FindCase{"UpwardFractionalScale", 1, 1.5, 300, 100, 100, {600, 450, 300, 250, 250}, 400, ""}),
    [](const testing::TestParamInfo<FindCase>& info) { return std::string(info.param.name); });

// The worked upward cases use the same rule: in UpwardEnd the image so far covers page rows 200 to
// 699 and the final shot 150 to 449, which share 250.
TEST(ScrollStitch, FallbackOnRowsThatLookAlikeStopsAtTheFirstPerfectBand) {
    // Every row the same: no clear winner, and the first overlap tried already differs by nothing.
    const QImage flat = filled(96, 1600, QColor(200, 210, 220));
    // Strips of (100 + 350) * 2 = 900 rows. With four shots the image so far is made of the first
    // two: 1600 rows plus one stride of 200.
    QList<QImage> shots{flat, flat.copy(0, 700, 96, 900), flat.copy(0, 700, 96, 900), flat.copy(0, 700, 96, 900)};
    Reports reports;
    const auto found = ScrollStitch::findShift(shots, flat, 100, 350, 2.0, -1, QRectF());
    ASSERT_TRUE(found);
    // All scores are 0, so the fast search finds no clear winner and the band comparison decides.
    EXPECT_EQ(found->placement, ScrollStitch::Placement::Fallback);
    EXPECT_EQ(found->overlap, 1600 - 200 + 1); // the smallest i
    // The 1800 rows so far plus the 1600 of the final shot less the 1401 shared: 1999.
    EXPECT_EQ(found->image.height(), 1600 + 200 + 1600 - 1401);
    ASSERT_EQ(reports.messages().size(), 1);
    EXPECT_TRUE(reports.messages()[0].startsWith("Stamp based overlay failed, 0.0, 0.0"));
    EXPECT_EQ(lastEvent("timer").value("algo"), "fallback");
}

TEST(ScrollStitch, FindShiftAlwaysGivesSomethingToCompleteWith) {
    const QImage first = page().copy(0, 0, 96, 300);
    const QImage now = page().copy(0, 90, 96, 300);
    Reports reports;
    // With one shot there is nothing to search: the shot itself comes back and the final one, 90
    // rows further on, is not added.
    const auto one = ScrollStitch::findShift({first}, now, 100, 100, 1.0, -1, QRectF());
    ASSERT_TRUE(one);
    EXPECT_EQ(firstDifferentRow(one->image, first), -1);
    EXPECT_EQ(one->placement, ScrollStitch::Placement::NotSearched);
    // Without any shots the final one is the result; without that either, the next call has
    // nothing to give and returns none.
    const auto none = ScrollStitch::findShift({}, now, 100, 100, 1.0, -1, QRectF());
    ASSERT_TRUE(none);
    EXPECT_EQ(firstDifferentRow(none->image, now), -1);
    EXPECT_FALSE(ScrollStitch::findShift({}, std::nullopt, 100, 100, 1.0, -1, QRectF()));
    // One message for each of the three calls, including the two that returned an image.
    EXPECT_EQ(reports.messages(), QStringList(3, "OOPS: findShift called, not enough shots taken"));
}

// --- Band comparison ---

TEST(ScrollStitch, BandComparisonScoresTheOverlapAndStopsAboveTheThreshold) {
    const QImage b = page().copy(0, 0, 96, 1000);
    const QImage n = page().copy(0, 600, 96, 500); // overlap 400 at b's end
    // ~0ULL is the largest threshold, so the sum is never cut short. A true overlap differs by
    // nothing at all.
    EXPECT_EQ(ScrollStitch::overlayCompareSegment(b, n, 400, 100, -1, ~0ULL), 0u);
    // Ten rows off is half a stripe, so stripes and labels no longer meet.
    const quint64 full = ScrollStitch::overlayCompareSegment(b, n, 390, 100, -1, ~0ULL);
    EXPECT_GT(full, 0u);
    const quint64 early = ScrollStitch::overlayCompareSegment(b, n, 390, 100, -1, 10);
    // The sum stops soon after passing the threshold, so an early result only says "worse than
    // this" and is no full score.
    EXPECT_GT(early, 10u);
    EXPECT_LT(early, full);
    // Upward: the bottom 200 rows of the shot above are the top of the image so far.
    const QImage sofar = page().copy(0, 100, 96, 800);
    const QImage above = page().copy(0, 0, 96, 300);
    // The image so far begins at page row 100 and the shot above ends at 300, which makes 200
    // shared rows.
    EXPECT_EQ(ScrollStitch::overlayCompareSegment(sofar, above, 200, 100, 1, ~0ULL), 0u);
    EXPECT_GT(ScrollStitch::overlayCompareSegment(sofar, above, 210, 100, 1, ~0ULL), 0u);

    Reports reports;
    // The band of 100 rows must fit into the overlap. One row less gives the special value, not a
    // score that could win a search.
    EXPECT_EQ(ScrollStitch::overlayCompareSegment(b, n, 99, 100, -1, ~0ULL), ScrollStitch::unreadable);
    EXPECT_EQ(reports.messages(), QStringList{"Scrolling capture overlay failed, area > overlap"});
    EXPECT_EQ(ScrollStitch::overlayCompareSegment(QImage(), n, 400, 100, -1, ~0ULL), ScrollStitch::unreadable);
}

TEST(ScrollStitch, SearchesNeverReadOutsideTheImages) {
    // Overlaps and travels far beyond both images, tiny and empty images: no read outside (the
    // sanitizer build checks), and out-of-image rows never look like a match.
    const QImage b = page().copy(0, 0, 96, 120);
    const QImage n = page().copy(0, 60, 96, 80);
    const QImage tiny = page().copy(0, 0, 1, 1);
    for (int direction : {-1, 1}) {
        for (int overlap : {100, 500, 5000}) {
            for (int area : {0, 1, 50, 100}) {
                const quint64 d = ScrollStitch::overlayCompareSegment(b, n, overlap, area, direction, ~0ULL);
                // b has only 120 rows, so at these overlaps the band reaches outside it. Missing
                // rows must cost something, or an impossible overlap would look perfect.
                if (overlap > 120 && area > 10) {
                    EXPECT_GT(d, 0u) << overlap << " " << area;
                }
                ScrollStitch::overlayCompareSegment(tiny, n, overlap, area, direction, ~0ULL);
                ScrollStitch::overlayCompareSegment(b, tiny, overlap, area, direction, ~0ULL);
            }
        }
        // Most results are ignored on purpose: reading outside the images is what is being tested.
        // The travels sit around half and the whole of n's 80 rows, and far past it.
        for (int travel : {0, 1, 39, 40, 41, 80, 1000}) {
            ScrollStitch::overlayShiftStamp(b, n, travel, direction);
            ScrollStitch::overlayShiftStamp(tiny, n, travel, direction);
            ScrollStitch::overlayShiftStamp(b, tiny, travel, direction);
        }
        ScrollStitch::findShift({tiny, tiny, tiny}, b, 100, 100, 2.0, direction, QRectF());
        ScrollStitch::findShift({b, n, n, n}, tiny, 100, 100, 1.0, direction, QRectF());
        // 120 + 80 - 500 is below zero.
        EXPECT_FALSE(ScrollStitch::composeFinal(b, n, 500, 10, direction)); // no rows left
        ASSERT_TRUE(ScrollStitch::composeFinal(b, n, 100, 10, direction));    // overlap past n: clipped
        EXPECT_EQ(ScrollStitch::measureShift(tiny, tiny, direction)->rows, 0);
        // Frames of six rows that differ give no shift at all, also in the direction where the
        // true move is 3 rows.
        EXPECT_FALSE(ScrollStitch::measureShift(b.copy(0, 0, 96, 6), b.copy(0, 3, 96, 6), direction));
    }
}

// --- Final composition ---

TEST(ScrollStitch, FinalCompositionSizesAndTails) {
    // Worked: B 3000 rows, N 1600 rows, overlap 1450, step 100: 3150 rows, the bottom 750 rows of N
    // over B's lowest part.
    const QImage b = numberedRows(8, 3000, 1);
    // The tag tells which image a row came from, the number which row of it.
    const QImage n = numberedRows(8, 1600, 2);
    const auto down = ScrollStitch::composeFinal(b, n, 1450, 100, -1);
    ASSERT_TRUE(down);
    // 3000 + 1600 - 1450.
    EXPECT_EQ(down->height(), 3150);
    EXPECT_EQ(down->width(), 8);
    EXPECT_EQ(rowTag(*down, 0), 1);
    EXPECT_EQ(rowNumber(*down, 2399), 2399);
    EXPECT_EQ(rowTag(*down, 2399), 1);
    // The tail starts at 3150 - 750 = 2400 and shows N from row 1600 - 750 = 850 on. It also
    // covers B's last 600 rows, so the seam lies well inside the overlap and not at B's end.
    EXPECT_EQ(rowTag(*down, 2400), 2);
    EXPECT_EQ(rowNumber(*down, 2400), 850);
    EXPECT_EQ(rowNumber(*down, 3149), 1599);

    // Upward: B at the bottom, the top 750 rows of N at the top.
    const auto up = ScrollStitch::composeFinal(b, n, 1450, 100, 1);
    ASSERT_TRUE(up);
    EXPECT_EQ(up->height(), 3150);
    EXPECT_EQ(rowTag(*up, 749), 2);
    EXPECT_EQ(rowNumber(*up, 749), 749);
    EXPECT_EQ(rowTag(*up, 750), 1);
    // B starts at row 3150 - 3000 = 150, so row 750 shows its row 600; the 600 rows above that are
    // hidden by N.
    EXPECT_EQ(rowNumber(*up, 750), 600);
    EXPECT_EQ(rowNumber(*up, 3149), 2999);

    // A step past the shot's height: no tail to cut, N whole.
    const auto whole = ScrollStitch::composeFinal(b, numberedRows(8, 150, 3), 100, 200, -1);
    ASSERT_TRUE(whole);
    // 3000 + 150 - 100 rows, with all 150 rows of the shot laid from row 2900 on.
    EXPECT_EQ(whole->height(), 3050);
    EXPECT_EQ(rowTag(*whole, 2900), 3);
    EXPECT_EQ(rowNumber(*whole, 2900), 0);
}

// --- Frame-to-frame shifts ---

struct ShiftCase {
    // -1 scrolls down the page, 1 scrolls up; move is given as a positive number of rows in both
    // cases.
    int direction;
    int move;
    int header;
    int footer;
};
class ScrollStitchMeasure : public testing::TestWithParam<ShiftCase> {};

TEST_P(ScrollStitchMeasure, FindsTheExactShiftBetweenTheBars) {
    const auto [direction, move, header, footer] = GetParam();
    const int h = 240;
    const int top = 1000;
    const QImage a = frameAt(page(), top, h, header, footer);
    // The bars are painted after the page is cut out, so they stay in place while the content
    // between them moves.
    const QImage b = frameAt(page(), direction == -1 ? top + move : top - move, h, header, footer);
    const auto shift = ScrollStitch::measureShift(a, b, direction);
    ASSERT_TRUE(shift);
    EXPECT_EQ(shift->rows, move);
    // A move of 0 must be reported as its own method, so a page that stood still is not confused
    // with a measured shift.
    EXPECT_EQ(shift->method, move ? ScrollStitch::Method::Exact : ScrollStitch::Method::Unchanged);
    if (move) {
        // Rows next to a bar may happen to look the same in both frames and be counted with it. So
        // the fixed part may be higher than the bar, but by less than one 20-pixel page row.
        EXPECT_GE(shift->stickyTop, header);
        EXPECT_LT(shift->stickyTop, header + 20);
        EXPECT_GE(shift->stickyBottom, footer);
        EXPECT_LT(shift->stickyBottom, footer + 20);
    }
}

// The moves go up to 200 of 240 rows, which leaves only 40 rows in common.
INSTANTIATE_TEST_SUITE_P(Moves, ScrollStitchMeasure,
                         testing::Values(ShiftCase{-1, 1, 0, 0}, ShiftCase{-1, 7, 0, 0}, ShiftCase{-1, 60, 0, 0},
                                         ShiftCase{-1, 200, 0, 0}, ShiftCase{-1, 0, 0, 0},
                                         ShiftCase{-1, 33, 40, 24}, ShiftCase{1, 1, 0, 0}, ShiftCase{1, 60, 0, 0},
                                         ShiftCase{1, 190, 0, 0}, ShiftCase{1, 33, 40, 24}, ShiftCase{1, 0, 30, 0}));

TEST(ScrollStitch, ShiftsOfFramesThatAreNotPixelExactStillMeasure) {
    // Each frame with its own faint noise (a smoothed or re-encoded screen): no two rows are equal.
    auto noisy = [](QImage img, quint32 seed) {
        // Fixed seeds give the same noise on each run, and different seeds for the two frames keep
        // their rows from matching exactly.
        QRandomGenerator gen(seed);
        for (int y = 0; y < img.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x) {
                // -1, 0 or 1, added to all three channels alike; the clamp below keeps 255 from
                // wrapping round to 0.
                const int d = int(gen.bounded(3)) - 1;
                const QRgb c = line[x];
                line[x] = qRgb(std::clamp(qRed(c) + d, 0, 255), std::clamp(qGreen(c) + d, 0, 255),
                               std::clamp(qBlue(c) + d, 0, 255));
            }
        }
        return img;
    };
    const QImage wide = stripedPage(320, 1600);
    for (int move : {23, 80}) {
        const QImage a = noisy(wide.copy(0, 300, 320, 240), 1);
        const QImage b = noisy(wide.copy(0, 300 + move, 320, 240), 2);
        const auto shift = ScrollStitch::measureShift(a, b, -1);
        ASSERT_TRUE(shift) << move;
        // Shows that the answer really came from an inexact method; one row of error is allowed
        // for that.
        EXPECT_NE(shift->method, ScrollStitch::Method::Exact);
        EXPECT_NEAR(shift->rows, move, 1) << int(shift->method);
    }
}

TEST(ScrollStitch, AFewChangedRowsDoNotHideTheExactShift) {
    // A caret blinks in the new frame: two rows differ, the shift is still exact.
    const QImage wide = stripedPage(320, 1600);
    const QImage a = wide.copy(0, 300, 320, 240);
    QImage b = wide.copy(0, 345, 320, 240);
    // A 2 x 2 block touches rows 100 and 101 only. The temporary painter ends with the statement,
    // before b is compared.
    QPainter(&b).fillRect(150, 100, 2, 2, Qt::black);
    const auto shift = ScrollStitch::measureShift(a, b, -1);
    ASSERT_TRUE(shift);
    EXPECT_EQ(shift->method, ScrollStitch::Method::Exact);
    EXPECT_EQ(shift->rows, 45);
}

TEST(ScrollStitch, ContentAtTheEdgeOnlyIsMeasuredOnTheWholeRows) {
    // A terminal's short lines: numbers at the left edge of a white page, the centre of every row blank.
    QImage wide(320, 1600, QImage::Format_ARGB32_Premultiplied);
    wide.fill(Qt::white);
    {
        QPainter p(&wide);
        QFont font;
        font.setPixelSize(12);
        p.setFont(font);
        p.setPen(Qt::black);
        // Lines are 17 rows apart, and the moves tested are 1 and 5 whole lines. After such a move
        // every line falls on another one, so only the digits can tell the right shift from none.
        for (int k = 0; k * 17 < wide.height(); ++k) p.drawText(2, k * 17 + 13, QString::number(k + 1));
    }
    for (int direction : {-1, 1}) {
        for (int move : {17, 85}) {
            const QImage a = wide.copy(0, 600, 320, 240);
            // Minus direction: the view goes to a later page row when scrolling down and to an
            // earlier one when scrolling up.
            const QImage b = wide.copy(0, 600 - direction * move, 320, 240);
            const auto shift = ScrollStitch::measureShift(a, b, direction);
            ASSERT_TRUE(shift) << direction << " " << move;
            EXPECT_EQ(shift->rows, move) << direction;
        }
        EXPECT_EQ(ScrollStitch::measureShift(wide.copy(0, 600, 320, 240), wide.copy(0, 600, 320, 240), direction)
                      ->method,
                  ScrollStitch::Method::Unchanged);
    }
}

TEST(ScrollStitch, ShiftNeedsFramesOfOneSize) {
    const QImage a = frameAt(page(), 0, 240);
    // One row less in height is enough to be refused, and so are null images and, last, a
    // direction of 0.
    EXPECT_FALSE(ScrollStitch::measureShift(a, a.copy(0, 0, 96, 239), -1));
    EXPECT_FALSE(ScrollStitch::measureShift(QImage(), QImage(), -1));
    EXPECT_FALSE(ScrollStitch::measureShift(a, a, 0));
}
