// Stitching by measured shifts: frames of a known page, scrolled by distances that change from step to
// step, must give back exactly the page rows they covered, with fixed bars once.
#include "ScrollPage.h"
#include "analysis/FrameStitcher.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// Built on the first call and then shared by the tests, so it is handed out as const. A test that
// wants to paint on the page has to work on a copy.
const QImage& page() {
    static const QImage p = stripedPage(kWidth, 3000);
    return p;
}

// The seed fixes the pixels, so a failure repeats the same way. Alpha is forced to 255 because in
// a premultiplied format no channel may exceed its alpha, and random channels would otherwise
// break that.
QImage noise(int w, int h, quint32 seed) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    QRandomGenerator gen(seed);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<quint32*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) line[x] = 0xff000000u | (gen.generate() & 0xffffffu);
    }
    return img;
}

// One scrolling session. Direction -1 moves to later page rows and 1 to earlier ones. The moves
// lie between frames, so n moves make n + 1 frames. Header and footer are bar heights in rows, 0
// for no bar.
struct Capture {
    const char* name;
    int direction;
    std::vector<int> moves; // 0: a step that did not move
    int header;
    int footer;
};

class FrameStitcherCapture : public testing::TestWithParam<Capture> {};

} // namespace

// Feeds the frames one by one, checks the verdict on each, then compares the composed image with
// the page. In DownWithBarsAndAStall the moves 37, 90, 0, 15 and 120 make six frames, of which
// five are kept. The shifts are 37, 90, 15 and 120, and the height is 240 + 262 = 502.
TEST_P(FrameStitcherCapture, GivesBackThePageRowsWithBarsOnce) {
    const Capture& c = GetParam();
    int start = 0;
    // framesOf also reports through start where the covered span lies on the page; expectedResult
    // needs it to cut out the same rows.
    const auto frames = framesOf(page(), kHeight, c.moves, c.direction, c.header, c.footer, &start);
    FrameStitcher stitcher(c.direction);
    std::vector<int> moved;
    for (size_t i = 0; i < frames.size(); ++i) {
        const auto r = stitcher.add(frames[i]);
        if (i == 0) {
            EXPECT_EQ(r.added, FrameStitcher::Added::First);
        } else if (c.moves[i - 1] == 0) {
            // A stalled step must add neither a shift nor a frame, so its zero is left out of the
            // moved list compared below.
            EXPECT_EQ(r.added, FrameStitcher::Added::Unmoved) << "frame " << i;
        } else {
            EXPECT_EQ(r.added, FrameStitcher::Added::Appended) << "frame " << i;
            EXPECT_EQ(r.shift.method, ScrollStitch::Method::Exact) << "frame " << i;
            moved.push_back(c.moves[i - 1]);
        }
    }
    int total = 0;
    for (int m : c.moves) total += m;
    EXPECT_EQ(stitcher.shifts(), moved);
    EXPECT_EQ(stitcher.frames(), int(moved.size()) + 1);
    EXPECT_EQ(stitcher.height(), kHeight + total);
    // A lower bound is enough here: a bar measured taller than it was drawn is accepted, because
    // the exact row comparison below would still expose any lost or doubled row.
    EXPECT_GE(stitcher.stickyTop(), c.header);
    EXPECT_GE(stitcher.stickyBottom(), c.footer);

    const auto image = stitcher.compose();
    // Stops the test before the empty result could be dereferenced.
    ASSERT_TRUE(image);
    const QImage expected = expectedResult(page(), start, kHeight + total, c.header, c.footer);
    // -1 means that no row differs.
    EXPECT_EQ(firstDifferentRow(*image, expected), -1)
        << "size " << image->width() << "x" << image->height() << ", expected " << expected.height();
}

// The lambda turns each name into part of the test's name, so names must be unique and free of
// spaces and punctuation. DownHeaderOnlyBigSteps leaves the least to match: after a move of 150,
// frames of 240 rows share 90, and the 48-row header covers all but 42 of them.
INSTANTIATE_TEST_SUITE_P(
    Captures, FrameStitcherCapture,
    testing::Values(Capture{"DownEvenSteps", -1, {60, 60, 60, 60}, 0, 0},
                    Capture{"DownChangingSteps", -1, {37, 90, 15, 120, 3}, 0, 0},
                    Capture{"DownWithBarsAndAStall", -1, {37, 90, 0, 15, 120}, 30, 20},
                    Capture{"UpChangingSteps", 1, {37, 90, 15, 120, 3}, 0, 0},
                    Capture{"UpWithBarsAndAStall", 1, {50, 0, 44, 101}, 30, 20},
                    Capture{"DownHeaderOnlyBigSteps", -1, {150, 150, 7}, 48, 0},
                    Capture{"UpFooterOnly", 1, {64, 64, 64}, 0, 36}),
    [](const testing::TestParamInfo<Capture>& info) { return std::string(info.param.name); });

// Covers the small cases: no frame gives no image and height 0, and a single frame comes back
// unchanged. uniformShift holds only if every shift equals the given one, so 80 followed by 81
// fails for 80.
TEST(FrameStitcher, OneFrameIsTheResultAndUniformShiftsAreNamed) {
    FrameStitcher none(-1);
    EXPECT_FALSE(none.compose());
    EXPECT_EQ(none.height(), 0);

    const auto frames = framesOf(page(), kHeight, {80, 80, 80}, -1);
    FrameStitcher stitcher(-1);
    stitcher.add(frames[0]);
    EXPECT_EQ(firstDifferentRow(*stitcher.compose(), frames[0]), -1);
    for (size_t i = 1; i < frames.size(); ++i) stitcher.add(frames[i]);
    EXPECT_TRUE(stitcher.uniformShift(80));
    EXPECT_FALSE(stitcher.uniformShift(79));

    FrameStitcher uneven(-1);
    for (const QImage& f : framesOf(page(), kHeight, {80, 81}, -1)) uneven.add(f);
    EXPECT_FALSE(uneven.uniformShift(80));
}

TEST(FrameStitcher, AFrameThatMatchesNothingIsSkippedAndTheOlderFrameStaysTheReference) {
    FrameStitcher stitcher(-1);
    EXPECT_EQ(stitcher.add(frameAt(page(), 0, kHeight)).added, FrameStitcher::Added::First);
    EXPECT_EQ(stitcher.add(noise(kWidth, kHeight, 7)).added, FrameStitcher::Added::Unmatched);
    // Another size, a null image: refused, nothing changes.
    EXPECT_EQ(stitcher.add(frameAt(page(), 10, kHeight - 1)).added, FrameStitcher::Added::Refused);
    EXPECT_EQ(stitcher.add(QImage()).added, FrameStitcher::Added::Refused);
    // Measured against the first frame, not the noise.
    const auto r = stitcher.add(frameAt(page(), 100, kHeight));
    EXPECT_EQ(r.added, FrameStitcher::Added::Appended);
    EXPECT_EQ(r.shift.rows, 100);
    // The result is page rows 0 to 339, so neither the noise nor the refused frames left a row in
    // it.
    EXPECT_EQ(firstDifferentRow(*stitcher.compose(), page().copy(0, 0, kWidth, kHeight + 100)), -1);
}

TEST(FrameStitcher, ContentMovedAgainstTheDirectionIsNotAppended) {
    // The page's labels repeat but for their numbers, so a shift the other way finds rows that look
    // nearly alike; none may be taken.
    for (int direction : {-1, 1}) {
        for (int back : {10, 33, 60, 100}) {
            // A new stitcher for each case, so that no earlier shift can guide the measurement.
            FrameStitcher stitcher(direction);
            stitcher.add(frameAt(page(), 400, kHeight));
            // Steps against the direction: going down from row 400, a step back of 10 shows row
            // 390; going up, it shows row 410.
            const int top = direction == -1 ? 400 - back : 400 + back;
            EXPECT_EQ(stitcher.add(frameAt(page(), top, kHeight)).added, FrameStitcher::Added::Unmatched)
                << direction << " " << back;
            EXPECT_EQ(stitcher.frames(), 1);
        }
    }
}

TEST(FrameStitcher, FramesThatAreNotPixelExactStillGiveTheirShiftsAndBars) {
    // Each frame off by one level here and there (a smoothed or re-encoded screen): no row repeats
    // exactly, bars included.
    int start = 0;
    auto frames = framesOf(page(), kHeight, {37, 90, 15, 64}, -1, 30, 20, &start);
    QRandomGenerator gen(3);
    for (QImage& f : frames)
        for (int y = 0; y < f.height(); ++y) {
            auto* line = reinterpret_cast<quint32*>(f.scanLine(y));
            // Flips the lowest bit of all three colour channels in about half of the pixels. XOR
            // cannot carry into the next channel, so 200 becomes 201 and 255 becomes 254, and
            // alpha stays as it was.
            for (int x = 0; x < f.width(); ++x) line[x] ^= gen.bounded(2) ? 0x00010101u : 0u;
        }
    FrameStitcher stitcher(-1);
    for (const QImage& f : frames) stitcher.add(f);
    EXPECT_EQ(stitcher.shifts(), (std::vector<int>{37, 90, 15, 64}));
    EXPECT_GE(stitcher.stickyTop(), 30);
    EXPECT_GE(stitcher.stickyBottom(), 20);
    // Only the height is compared, 240 + 37 + 90 + 15 + 64 = 446, since the altered pixels no
    // longer equal the page's.
    EXPECT_EQ(stitcher.compose()->height(), kHeight + 206);
}

TEST(FrameStitcher, OtherPixelFormatsStitchTheSame) {
    const auto frames = framesOf(page(), kHeight, {45, 70}, -1);
    FrameStitcher stitcher(-1);
    // RGB888 packs a pixel into three bytes without alpha, so these rows cannot be read as 32-bit
    // pixels like those of the other tests.
    for (const QImage& f : frames) stitcher.add(f.convertToFormat(QImage::Format_RGB888));
    ASSERT_EQ(stitcher.shifts(), (std::vector<int>{45, 70}));
    EXPECT_EQ(firstDifferentRow(*stitcher.compose(), page().copy(0, 0, kWidth, kHeight + 115)), -1);
}

TEST(FrameStitcher, OnRepeatingContentTheExpectedShiftChoosesAmongEqualFits) {
    // Stripes without labels repeat every 40 rows: 50 rows fit as well as 10 or 90.
    QImage plain(kWidth, 1200, QImage::Format_ARGB32_Premultiplied);
    {
        // The inner block ends the painter before frames are cut from the image.
        QPainter p(&plain);
        for (int y = 0; y < 1200; y += 20) p.fillRect(0, y, kWidth, 20, y % 40 ? QColor(200, 60, 60) : Qt::white);
    }
    const auto frames = framesOf(plain, kHeight, {50, 50}, -1);
    FrameStitcher guided(-1);
    guided.add(frames[0]);
    // 50 and 10 differ by one period of 40 and fit equally well, so only the hint passed here can
    // lead to 50.
    EXPECT_EQ(guided.add(frames[1], 50).shift.rows, 50);
    EXPECT_EQ(guided.add(frames[2]).shift.rows, 50); // the frame before's shift guides the next
    EXPECT_EQ(firstDifferentRow(*guided.compose(), plain.copy(0, 0, kWidth, kHeight + 100)), -1);

    FrameStitcher unguided(-1);
    unguided.add(frames[0]);
    EXPECT_EQ(unguided.add(frames[1]).shift.rows, 10); // the smallest fit: the content cannot tell
}

// Only the first frame has the other header, so its pair with the second frame shows no unchanged
// bar, while the three later pairs do. The height found there must also apply to the first frame,
// or the header would appear a second time further down.
TEST(FrameStitcher, AHeaderThatChangesAsTheScrollingBeginsIsNotRepeated) {
    // The page's header turns from a tall light look to its scrolled colours after the first step.
    const int header = 30;
    int start = 0;
    auto frames = framesOf(page(), kHeight, {40, 55, 40, 61}, -1, header, 0, &start);
    QPainter(&frames[0]).fillRect(0, 0, kWidth, header, QColor(250, 250, 210));
    FrameStitcher stitcher(-1);
    for (const QImage& f : frames) stitcher.add(f);
    EXPECT_EQ(stitcher.stickyTop(), header);
    QImage expected = expectedResult(page(), start, kHeight + 196, header, 0);
    // The top of the result comes from the first frame, so the expected image gets that frame's
    // header colours. Its height is 240 + 40 + 55 + 40 + 61 = 436.
    QPainter(&expected).fillRect(0, 0, kWidth, header, QColor(250, 250, 210));
    EXPECT_EQ(firstDifferentRow(*stitcher.compose(), expected), -1);
}

// Of the six neighbouring pairs, the first and the last disagree in the footer and the four
// between them agree. The bar must be recognised from those four and then taken from the last
// frame, since the result ends there.
TEST(FrameStitcher, AStatusLineThatReadsOtherwiseAtTheStartAndTheEndAppearsOnceFromTheLastFrame) {
    // A pager: its bottom line shows the file's name first, then its prompt, and its end mark last.
    const int footer = 22;
    int start = 0;
    auto frames = framesOf(page(), kHeight, {60, 60, 60, 60, 60, 25}, -1, 0, footer, &start);
    QPainter(&frames.front()).fillRect(0, kHeight - footer, kWidth, footer, QColor(20, 20, 20));
    // Only 60 of the 320 columns change, so the last footer still partly matches the one before
    // it.
    QPainter(&frames.back()).fillRect(0, kHeight - footer, 60, footer, QColor(200, 250, 200));
    FrameStitcher stitcher(-1);
    for (const QImage& f : frames) stitcher.add(f);
    EXPECT_EQ(stitcher.stickyBottom(), footer);
    QImage expected = expectedResult(page(), start, kHeight + 325, 0, footer);
    QPainter(&expected).fillRect(0, expected.height() - footer, 60, footer, QColor(200, 250, 200));
    EXPECT_EQ(firstDifferentRow(*stitcher.compose(), expected), -1);
}

TEST(FrameStitcher, AnAnimationInThePageDoesNotStopTheMeasurement) {
    // Page rows 150 to 200 play an animation: every frame shows them with other pixels.
    const std::vector<int> moves{30, 45, 60};
    std::vector<QImage> frames;
    int top = 0;
    for (size_t i = 0; i <= moves.size(); ++i) {
        QImage shown = page().copy(0, 0, kWidth, 1000);
        // The seed changes with the frame, so these 50 rows never match between two frames, even
        // at the right shift. The frames start at page rows 0, 30, 75 and 135, so the animation is
        // in view in all of them.
        QPainter(&shown).drawImage(0, 150, noise(kWidth, 50, quint32(i + 1)));
        frames.push_back(shown.copy(0, top, kWidth, kHeight));
        if (i < moves.size()) top += moves[i];
    }
    FrameStitcher stitcher(-1);
    for (const QImage& f : frames) stitcher.add(f);
    EXPECT_EQ(stitcher.shifts(), moves);
    // Outside the animation the result is the page.
    const QImage image = *stitcher.compose();
    ASSERT_EQ(image.height(), kHeight + 135);
    // Compares page rows 200 to 374, the last 175 of the 375. Rows 150 to 199 are left out because
    // they hold noise instead of page content.
    EXPECT_EQ(firstDifferentRow(image.copy(0, 200, kWidth, kHeight - 65), page().copy(0, 200, kWidth, kHeight - 65)), -1);
    EXPECT_EQ(firstDifferentRow(image.copy(0, 0, kWidth, 150), page().copy(0, 0, kWidth, 150)), -1);
}
