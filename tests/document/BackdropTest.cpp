// The backdrop's frame, layers and commands on a document without an editor (zoom 1, the screenshot's
// own scale).
#include "core/Settings.h"
#include "document/Backdrop.h"
#include "document/Document.h"
#include "document/Encode.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>

namespace {

QImage plain(int w, int h, QColor color) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(color);
    return img;
}

// The stored configuration and the expandable canvas put back after each test.
class BackdropDoc : public ::testing::Test {
protected:
    void SetUp() override { stored_ = Settings::shared().bdrConfig(); }
    void TearDown() override { Settings::shared().setBdrConfig(stored_); }
    // Can be called again within a test to put a new screenshot into the same document. A failed
    // ASSERT_TRUE leaves this helper, not the test that called it.
    void load(const QImage& img, double scale = 1) {
        doc.origin.scale = scale;
        ASSERT_TRUE(doc.reset(img, false));
    }
    Document doc;
    // Bound to the backdrop inside doc, hence declared after it.
    Backdrop& b = doc.backdrop;

private:
    QString stored_;
};

} // namespace

TEST_F(BackdropDoc, TheFrameMeetsTheRatioAndTheMinimumWidth) {
    load(plain(800, 600, Qt::white));
    struct Case {
        const char* what;
        double ratio, minWidth, padding;
        double t, bo, l, r;
    };
    // The second case needs 1280 across, so (1280 − 800) / 2 = 240 at the sides, and 1280 / 1.7778
    // = 720 in height leaves 60 above and below. For 16:9 the padded height of 640 asks for a
    // width of 1137.8, so the sides become 168.9, rounded to 169. For 1:2 the padded width of 840
    // asks for a height of 1680, and (1680 − 600) / 2 = 540.
    const Case cases[] = {
        {"plain padding", 0, 0, 30, 30, 30, 30, 30},
        {"\"you\" from padding 0", 1.777777778, 1280, 0, 60, 60, 240, 240},
        {"16:9 widens the sides", 16.0 / 9, 0, 20, 20, 20, 169, 169},
        {"1:2 grows top and bottom", 0.5, 0, 20, 540, 540, 20, 20},
    };
    for (const Case& c : cases) {
        b.c.ratio = c.ratio;
        b.c.minWidth = c.minWidth;
        b.applyPaddings(c.ratio, c.padding);
        EXPECT_EQ(b.padBT, c.t) << c.what;
        EXPECT_EQ(b.padBB, c.bo) << c.what;
        EXPECT_EQ(b.padBL, c.l) << c.what;
        EXPECT_EQ(b.padBR, c.r) << c.what;
    }
    // A frame of 0 with a ratio starts from 20 points: 40 pixels at scale 2.
    b.c.minWidth = 0;
    // With 40 above and below, the height of 680 needs a width of about 1209, more than the padded
    // 880, so the sides grow and the top keeps its 40.
    b.applyPaddings(16.0 / 9, 0, 2, 800, 600);
    EXPECT_EQ(b.padBT, 40);
}

TEST(BackdropAspect, TitlesGiveRatiosAndWidths) {
    struct Case {
        const char* title;
        double ratio, minWidth;
    };
    // A known name wins over a ratio in the same title, as "Twitter 4:3" shows. An unreadable left
    // number counts as 1, so "x:2" gives 1 / 2, while a missing or zero right number gives 0, the
    // free aspect. "1:4" comes back as free too.
    const Case cases[] = {
        {"YouTube", 1.777777778, 1280}, {"Pinterest", 0.666666667, 1000}, {"16:9", 16.0 / 9, 0},
        {"1:4", 0, 0},                  {"3:", 0, 0},                     {"x:2", 0.5, 0},
        {"Twitter 4:3", 1.777777778, 1200}, {"Free", 0, 0},               {"4:0", 0, 0},
    };
    for (const Case& c : cases) {
        const Backdrop::Aspect a = Backdrop::aspectFor(c.title);
        EXPECT_DOUBLE_EQ(a.ratio, c.ratio) << c.title;
        EXPECT_EQ(a.minWidth, c.minWidth) << c.title;
    }
}

TEST_F(BackdropDoc, PixelCountAndRadii) {
    load(plain(4000, 3000, Qt::white));
    b.padCT = b.padCB = b.padCL = b.padCR = 100;
    // (4000 + 200) × (3000 + 200) = 13,440,000, and the megapixels are rounded to one decimal.
    EXPECT_EQ(b.canvasPixelCount(), 13440000);
    EXPECT_DOUBLE_EQ(b.canvasMegapixels(), 13.4);

    // Off: the screenshot's corners are the picture's.
    b.padCT = b.padCB = b.padCL = b.padCR = 0;
    b.c.outerRadius = 40;
    // With no padding on any side there is no frame to set the two radii apart, so they agree
    // whatever innerRadius holds.
    EXPECT_EQ(b.innerRadiusEffective(), b.outerRadiusEffective());
    b.padBT = b.padBB = b.padBL = b.padBR = 20;
    b.c.innerRadius = 10;
    EXPECT_DOUBLE_EQ(b.outerRadiusEffective(), 40);
    // 20^0.9 is about 14.8, so the second bound is about 25.2 and the first one, 20, decides; the
    // requested 10 is raised to it.
    EXPECT_DOUBLE_EQ(b.innerRadiusEffective(), 20); // min(max(10, 40 − 20), 40 − 20^0.9)
    b.c.outerRadius = 30;
    b.padBT = b.padBB = b.padBL = b.padBR = 60;
    // The frame of 60 is wider than the outer radius of 30, so a difference would be negative.
    // Half the outer radius, 15, is the bound here, and the requested 10 stays below it.
    EXPECT_DOUBLE_EQ(b.innerRadiusEffective(), 10); // min(30 / 2, 10)
}

TEST(BackdropShadows, FollowTheIntensityAndTheCanvasSize) {
    // This input is reused to the end and changed field by field, so a block starts from what the
    // one before it left: padBB, for example, stays 30 once it is set.
    Backdrop::ShadowInput in;
    in.imageHeight = 600;
    in.padBB = in.padBL = 68;
    in.canvasW = 800;
    in.canvasH = 600;
    in.innerRadius = 10;
    in.targetOpacity = 0.3;
    const auto shown = [](const std::array<Backdrop::ShadowSpec, 5>& s) {
        int n = 0;
        for (const auto& x : s) n += x.hidden ? 0 : 1;
        return n;
    };

    in.intensity = 1;
    in.megapixels = 0.5;
    auto s = Backdrop::shadowSpecs(in);
    EXPECT_EQ(shown(s), 5);
    // L = 2 × min(1200, 54.4, 80) × 1; t runs from about 0.107 to 1.
    const double L = 2 * 0.8 * 68;
    // Dividing by 0.7 × L recovers t from the offset. The y axis points up, so a shadow that falls
    // downwards has a negative y and the sign is turned.
    EXPECT_NEAR(-s[0].offset.y() / (0.7 * L), 0.107, 0.001);
    EXPECT_NEAR(-s[4].offset.y() / (0.7 * L), 1, 1e-9);
    // L is 108.8, so this is round(54.4) + 7 = 61.
    EXPECT_EQ(s[4].radius, std::round(0.5 * L) + 7);
    EXPECT_EQ(s[0].frame.bottom(), 68 + 1 + 598); // the screenshot area less a pixel

    in.intensity = 0.1;
    s = Backdrop::shadowSpecs(in);
    // The lower intensity shrinks L to 10.88 and also bends the curve: t of the nearest shadow
    // drops from 0.107 to 0.028.
    EXPECT_NEAR(-s[0].offset.y() / (0.7 * 2 * 54.4 * 0.1), 0.028, 0.001);

    // A short bottom frame limits the reach: 0.8 × 30 = 24.
    in.padBB = 30;
    in.intensity = 0.5;
    s = Backdrop::shadowSpecs(in);
    // L = 2 × 24 × 0.5 = 24, which puts the farthest shadow 0.7 × 24 = 16.8 down.
    EXPECT_NEAR(-s[4].offset.y(), 0.7 * 2 * 24 * 0.5, 1e-9);
    EXPECT_LT(s[4].frame.width(), s[0].frame.width()) << "the far shadows are narrower";

    in.megapixels = 12; // one cheaper shadow
    s = Backdrop::shadowSpecs(in);
    EXPECT_EQ(shown(s), 1);
    EXPECT_FALSE(s[0].hidden);
    // 3 − 4 = −1, so the single shadow lies just one unit down. Its opacity of 0.6 is twice the
    // targetOpacity set above.
    EXPECT_DOUBLE_EQ(s[0].offset.y(), 3 - 0.5 * 24 / 3);
    EXPECT_FLOAT_EQ(float(s[0].opacity), 0.6f);

    in.megapixels = 25;
    // Size and intensity each switch the shadows off alone: first 25 megapixels at intensity 0.5,
    // then intensity 0 at 1 megapixel.
    EXPECT_EQ(shown(Backdrop::shadowSpecs(in)), 0);
    in.megapixels = 1;
    in.intensity = 0;
    EXPECT_EQ(shown(Backdrop::shadowSpecs(in)), 0);
}

TEST_F(BackdropDoc, TheLayoutHidesAFramelessBackdropAndClampsTheShadow) {
    load(plain(400, 300, QColor(40, 40, 40)));
    // Two keys are enough for switchOn(), unlike Config::fromJson(), which fails when blur is
    // missing.
    Settings::shared().setBdrConfig(encode(QJsonObject{{"padding", 0}, {"shadowIntensity", 1.5}}));
    ASSERT_EQ(b.switchOn("test"), Backdrop::SwitchOn::SwitchedOn);
    b.layoutLayers();
    EXPECT_TRUE(b.lbackdrop->isHidden()) << "no frame to show";
    b.c.padding = 30;
    // A changed field reaches the layers at the next layoutLayers(), so the call follows each
    // edit. The frame of 30 on each side makes 400 + 60 by 300 + 60.
    b.layoutLayers();
    EXPECT_FALSE(b.lbackdrop->isHidden());
    EXPECT_EQ(b.lbackdrop->bounds().size(), QSizeF(460, 360));
    // Looks the offset up afresh on each call. Index 4 is the farthest shadow, where t is 1, so a
    // change of strength moves it the most.
    const auto firstShadow = [&] { return b.shadows[4].offset; };
    const QPointF strongest = firstShadow();
    b.c.shadowIntensity = 1;
    b.layoutLayers();
    EXPECT_EQ(firstShadow(), strongest) << "1.5 acts as 1";
    b.c.shadowIntensity = -0.2;
    b.layoutLayers();
    for (const Backdrop::ShadowSpec& s : b.shadows) EXPECT_TRUE(s.hidden);
    EXPECT_TRUE(b.lshadowGroup->isHidden());
}

TEST_F(BackdropDoc, SwitchingOnRestoresTheStoredRecordWithoutItsAspect) {
    load(plain(400, 300, Qt::white));
    Backdrop::Config stored;
    stored.padding = 44;
    stored.inset = 32;
    stored.ratio = 16.0 / 9;
    stored.minWidth = 1280;
    stored.isOn = 1;
    Settings::shared().setBdrConfig(encode(stored.toJson()));
    ASSERT_EQ(b.switchOn("test"), Backdrop::SwitchOn::SwitchedOn);
    EXPECT_EQ(b.c.isOn, 1);
    EXPECT_EQ(b.c.padding, 44);
    EXPECT_EQ(b.c.inset, -1);
    EXPECT_EQ(b.c.ratio, 0);
    EXPECT_EQ(b.c.minWidth, 0);
    EXPECT_EQ(b.padBL, 44);
    // Saved as shown: the next switch-on starts here.
    EXPECT_TRUE(Settings::shared().bdrConfig().contains("\"padding\":44,"));
    // A second call reports Shown and must not add an undo step: the single undo() below has to
    // lead straight back to the plain screenshot.
    EXPECT_EQ(b.switchOn("again"), Backdrop::SwitchOn::Shown);

    // Undo goes back to the plain screenshot, redo brings the frame back.
    doc.undo.undo();
    EXPECT_EQ(b.c.isOn, 0);
    EXPECT_EQ(doc.canvasFrameWithBackdrop().width, 400);
    doc.undo.redo();
    EXPECT_EQ(b.c.isOn, 1);
    EXPECT_EQ(doc.canvasFrameWithBackdrop().width, 400 + 2 * 44);

    b.reset();
    EXPECT_EQ(b.c.isOn, 0);
    EXPECT_EQ(doc.canvasFrameWithBackdrop().width, 400);
    EXPECT_TRUE(Settings::shared().bdrConfig().contains("\"padding\":44,")) << "reset does not save";
}

TEST_F(BackdropDoc, AboveFifteenMegapixelsTheBackdropIsRefused) {
    load(plain(4000, 4000, Qt::white));
    EXPECT_EQ(b.switchOn("test"), Backdrop::SwitchOn::TooLarge);
    EXPECT_EQ(b.c.isOn, 0);
    // 3870 × 3870 is 14,976,900 pixels, just under the limit, while 4000 × 4000 is 16 million. The
    // same document accepts the backdrop after an earlier refusal.
    load(plain(3870, 3870, Qt::white));
    EXPECT_EQ(b.switchOn("test"), Backdrop::SwitchOn::SwitchedOn);
}

TEST_F(BackdropDoc, KeysChangeTheTextureAndTheShadowOnlyWhileOn) {
    constexpr int apostrophe = 39, rightBracket = 30, leftBracket = 33;
    load(plain(400, 300, Qt::white));
    const qint64 seed = b.c.seed;
    const size_t states = doc.undo.states.size();
    b.handleKey(apostrophe, 0, QString("'"));
    b.handleKey(rightBracket, 0, std::nullopt);
    EXPECT_EQ(b.c.seed, seed);
    EXPECT_EQ(doc.undo.states.size(), states) << "nothing changed, nothing recorded";

    ASSERT_EQ(b.switchOn("test"), Backdrop::SwitchOn::SwitchedOn);
    b.c.shadowIntensity = 0.8;
    // The presses stop exactly at the upper bound, and the stored text shows that the new strength
    // was saved too.
    for (int i = 0; i < 5; ++i) b.handleKey(rightBracket, 0, std::nullopt);
    EXPECT_DOUBLE_EQ(b.c.shadowIntensity, 1);
    EXPECT_TRUE(Settings::shared().bdrConfig().contains("\"shadowIntensity\":1,"));
    b.c.shadowIntensity = 0.05;
    // From 0.05 one press ends at the lower bound and not at a negative strength.
    b.handleKey(leftBracket, 0, std::nullopt);
    EXPECT_DOUBLE_EQ(b.c.shadowIntensity, 0);
    // Counted again after the bracket presses, so the one added state belongs to the apostrophe
    // alone.
    const size_t before = doc.undo.states.size();
    b.handleKey(apostrophe, 0, QString("'"));
    EXPECT_NE(b.c.seed, seed);
    EXPECT_EQ(doc.undo.states.size(), before + 1);
}

TEST(BackdropColors, ReversedColoursAndStops) {
    const Backdrop::Config c;
    // Each stop becomes 1 minus itself and the order turns round: the default 0.8 comes first as 1
    // − 0.8, written with all the digits of the double.
    EXPECT_EQ(Backdrop::reversedStops(c.stops), "0.19999999999999996,0.4,0.7,0.85");
    EXPECT_EQ(Backdrop::reversedColors(c.colors), "9AEBFF,56C3FF,2B91E2,144CA0,0D2162,091022");
    // The empty entry is dropped and the unreadable x counts as 0, which turns into 1 − 0 = 1.0
    // and moves to the front.
    EXPECT_EQ(Backdrop::reversedStops("0.5,,x"), "1.0,0.5");
    EXPECT_EQ(Backdrop::reversedStops(""), "");
}

TEST_F(BackdropDoc, TheCanvasColourIsTheBordersDominantColour) {
    struct Case {
        const char* what;
        std::function<void(QPainter&, QImage&)> draw;
        QColor expected;
    };
    const Case cases[] = {
        {"grey with a few red pixels",
         [](QPainter& p, QImage&) { p.fillRect(0, 0, 5, 1, QColor(255, 0, 0)); }, QColor(60, 60, 60)},
        {"two close greys form one group",
         [](QPainter& p, QImage& img) {
             // Red 84, (20, 20, 20) 68 and (10, 10, 10) 48: the greys only win together.
             p.fillRect(img.rect(), QColor(20, 20, 20));
             // This row starts with 49 pixels, and the red column drawn later takes the last one,
             // leaving 48. The corners count for both of their edges, so red has 40 + 40 + 4 = 84.
             // Together the greys have 68 + 48 = 116, and the group is represented by its more
             // frequent member.
             p.fillRect(11, 0, img.width() - 11, 1, QColor(10, 10, 10));
             p.fillRect(0, 0, 1, img.height(), QColor(200, 0, 0));
             p.fillRect(img.width() - 1, 0, 1, img.height(), QColor(200, 0, 0));
         },
         QColor(20, 20, 20)},
        {"a transparent corner",
         [](QPainter& p, QImage& img) {
             // Painting transparent in the default mode would leave the pixel as it was; Source
             // replaces it. One such pixel in a corner is enough to make the whole result
             // transparent.
             p.setCompositionMode(QPainter::CompositionMode_Source);
             p.fillRect(0, img.height() - 1, 1, 1, Qt::transparent);
         },
         QColor(Qt::transparent)},
    };
    for (const Case& c : cases) {
        QImage img = plain(60, 40, QColor(60, 60, 60));
        {
            // The inner scope ends the painter before load() takes the image, which must not still
            // be painted on.
            QPainter p(&img);
            c.draw(p, img);
        }
        load(img);
        EXPECT_EQ(b.bestCanvasColor(), c.expected) << c.what;
    }
    // The colour is the screenshot's own: a new one is read afresh.
    load(plain(60, 40, QColor(0, 90, 0)));
    EXPECT_EQ(b.bestCanvasColor(), QColor(0, 90, 0));
    // The backdrop was never switched on in this document, and then a single property is reported.
    EXPECT_EQ(b.telemetryProps().keys(), QStringList{"insetmax"});
}

TEST(BackdropShadows, TheBlurredMaskIsCloseToAGaussian) {
    // One square-cornered shadow of radius 16 (sigma 8) against the exact blur of a rectangle.
    std::array<Backdrop::ShadowSpec, 5> specs;
    specs[0].hidden = false;
    specs[0].frame = QRectF(40, 30, 100, 60);
    // The Gaussian's sigma is half the radius, as the value 8 below shows.
    specs[0].radius = 16;
    specs[0].opacity = 1;
    const QSizeF size(180, 120);
    const QImage mask = Backdrop::shadowImage(specs, size, 1);
    ASSERT_EQ(mask.size(), QSize(180, 120));
    const double sigma = 8;
    // The cumulative Gaussian. A blurred box is the difference of its values at the two edges, and
    // the axes separate, so the exact value is a product: edges at 40 and 140 across, 30 and 90
    // upwards.
    const auto phi = [&](double v) { return 0.5 * std::erfc(-v / (sigma * std::sqrt(2.0))); };
    double worst = 0;
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x) {
            // Taken at pixel centres. Image rows run down while frames run up, so row 0 lies at
            // height 119.5.
            const double cx = x + 0.5, cy = size.height() - (y + 0.5); // y up
            const double exact = (phi(cx - 40) - phi(cx - 140)) * (phi(cy - 30) - phi(cy - 90));
            worst = std::max(worst, std::abs(qAlpha(mask.pixel(x, y)) / 255.0 - exact));
        }
    EXPECT_LT(worst, 0.03);
    // Made at a quarter of the pixels, the strip of it under the shape still follows.
    const QImage coarse = Backdrop::shadowImage(specs, size, 4);
    // The shape's lower edge at height 30 is row 120 − 30 = 90 from the top, where the strip
    // begins, so its row y belongs to mask row 90 + y. Column 90 is the middle of the shape, far
    // from its sides.
    const QImage strip = Backdrop::shadowStrip(coarse, 4, QRect(0, 90, 180, 30), 120, QImage(), Qt::black);
    for (int y = 0; y < strip.height(); y += 5)
        EXPECT_NEAR(qAlpha(strip.pixel(90, y)), qAlpha(mask.pixel(90, 90 + y)), 8) << y;
}

TEST(BackdropShadows, RoundedCornersBlurLikeTheShapeItself) {
    // The rounded rectangle's coverage (sampled 4 × 4 a pixel) convolved with the Gaussian directly.
    const QRectF frame(40, 30, 100, 60);
    const double corner = 22, sigma = 6;
    std::array<Backdrop::ShadowSpec, 5> specs;
    specs[0].hidden = false;
    specs[0].frame = frame;
    specs[0].cornerRadius = corner;
    specs[0].radius = 2 * sigma;
    specs[0].opacity = 1;
    const QSize size(180, 120);
    const QImage mask = Backdrop::shadowImage(specs, QSizeF(size), 1);
    ASSERT_EQ(mask.size(), size);
    QPainterPath shape;
    shape.addRoundedRect(frame, corner, corner);
    // Each pixel tests 16 points, and the share that lies inside is its coverage, so curved edges
    // get steps of 1/16 and not just in or out.
    std::vector<double> cover(size_t(size.width()) * size.height());
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            int in = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                    in += shape.contains(QPointF(x + (sx + 0.5) / 4, size.height() - (y + (sy + 0.5) / 4)));
            cover[size_t(y) * size.width() + x] = in / 16.0;
        }
    // The kernel is cut at 3.5 sigma, 21 pixels to either side, which makes 43 weights. Dividing
    // by their sum makes up for the cut tails, so a fully covered area stays at 1.
    const int reach = int(std::ceil(3.5 * sigma));
    std::vector<double> kernel(size_t(2 * reach + 1));
    double sum = 0;
    for (int i = -reach; i <= reach; ++i) sum += kernel[size_t(i + reach)] = std::exp(-i * i / (2 * sigma * sigma));
    for (double& k : kernel) k /= sum;
    // Anything outside the image counts as uncovered, which is exact here because the whole shape
    // lies inside it.
    const auto at = [&](const std::vector<double>& v, int x, int y) {
        return x < 0 || y < 0 || x >= size.width() || y >= size.height() ? 0.0 : v[size_t(y) * size.width() + x];
    };
    // The Gaussian separates, so a pass along the rows and then one down the columns equals the
    // full convolution, with 2 × 43 reads a pixel in place of 43 × 43.
    std::vector<double> rows(cover.size()), exact(cover.size());
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            for (int i = -reach; i <= reach; ++i) rows[size_t(y) * size.width() + x] += kernel[size_t(i + reach)] * at(cover, x + i, y);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            for (int i = -reach; i <= reach; ++i) exact[size_t(y) * size.width() + x] += kernel[size_t(i + reach)] * at(rows, x, y + i);
    double worst = 0;
    QPoint where;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const double d = std::abs(qAlpha(mask.pixel(x, y)) / 255.0 - exact[size_t(y) * size.width() + x]);
            // The position is kept for the failure message, where it tells an error at a rounded
            // corner from one along a straight edge.
            if (d > worst) worst = d, where = QPoint(x, y);
        }
    EXPECT_LT(worst, 0.03) << "at " << where.x() << "," << where.y();
}
