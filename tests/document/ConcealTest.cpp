// The redaction and its fills on generated screenshots: the mosaic's cell grid and cell sizes, the
// pixelation's colours with and without neighbour substitution, the erase fill's direction and gradients,
// the text-only modes over drawn text, and the record.
#include "document/TestShape.h"

#include "core/Reporter.h"
#include "core/Settings.h"
#include "document/ConcealFill.h"
#include "document/ObjConceal.h"
#include "support/DrawnImages.h"
#include "support/SpinUntil.h"
#include "support/WaitFor.h"

#include <QFont>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

// Squares are counted from the top left of the image, and the one at (0, 0) is light. The two
// greys lie 215 levels apart, so any square that survives a fill shows up as a large step.
QImage checkerboard(int w, int h, int square) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixelColor(x, y,
                              ((x / square + y / square) % 2) ? QColor(20, 20, 20) : QColor(235, 235, 235));
    return img;
}

// Red grows from left to right when horizontal, from the bottom up otherwise.
QImage gradient(int w, int h, bool horizontal) {
    // The divisor is w - 1 or h - 1, so the rightmost column or the top row reaches exactly 255.
    // The side along which red grows must therefore be at least 2 pixels long.
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixelColor(x, y,
                              QColor(horizontal ? x * 255 / (w - 1) : (h - 1 - y) * 255 / (h - 1), 80, 120));
    return img;
}

// A window-like screenshot: a title bar and dark lines of text on a light panel.
QImage textScreenshot(int w, int h) {
    QImage img = textPanel({w, h}, QColor(246, 246, 244), QColor(20, 20, 20), 16,
                           {{{30, 70}, "Account number 4417 1234 5678 9113"},
                            {{30, 110}, "Password reset link sent to anna@example.com"},
                            {{30, 150}, "Balance: 12,480.55 EUR"}});
    // The painter is a temporary and ends with this statement, so the image is no longer being
    // painted on when it is returned.
    QPainter(&img).fillRect(0, 0, w, 24, QColor(60, 64, 72));
    return img;
}

// All three channels must be below 110. The text at 20 passes and the panel at 246 does not, but
// the title bar (60, 64, 72) counts as ink too, so a scan for leftover text has to stay below the
// bar's 24 rows.
bool isInk(QColor c) {
    return c.red() < 110 && c.green() < 110 && c.blue() < 110;
}

// Each test gets a fresh 400 x 300 document. The usual order is load, then add; the free functions
// of ConcealFill are instead fed from source(), which reads the same screenshot that the objects
// render from.
class ConcealTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerBuiltKinds();
        // Sizes are per-class preferences; a test that set one must not change the next one's cells.
        Settings::shared().setString("2", "Glimra.ObjConceal: size");
    }

    // Source, crop and original all become the full image with its origin at 0, so area
    // coordinates are screenshot pixels with y counted from the bottom. Loading does not render
    // objects that already exist; a test that loads late has to call reconceal itself.
    void load(const QImage& shot) {
        t.doc.imgSource = shot;
        t.doc.imgPrecompiled = shot;
        t.doc.source = t.doc.crop = t.doc.original = Rect(0, 0, shot.width(), shot.height());
    }
    // Needs a loaded screenshot, because imgSource is dereferenced here. The view is built from a
    // pointer to that image's bits, so ask for a new one after each load instead of keeping an old
    // one.
    ConcealFill::Source source() const {
        const QImage& s = *t.doc.imgSource;
        return {PixelMagic::PixelView::of(s, s.constBits(), s.bytesPerLine()), t.doc.crop};
    }
    // Returns null when the list does not produce an ObjConceal. Setting the mode renders, even if
    // the value is the one already held, so callers can look at lbitmap straight away; in the
    // text-only modes that first bitmap is the provisional one.
    ObjConceal* add(const Rect& r, const QString& mode = "pixelate") {
        auto* o = dynamic_cast<ObjConceal*>(t.doc.objects.addObject("ObjConceal", r));
        if (!o) return nullptr;
        o->setProperty("concealType", mode);
        o->redraw();
        return o;
    }
    // The bitmap pixel at area pixel (x, y), y up.
    static QColor bitmapAt(const QImage& bitmap, int x, int y) {
        // Areas count rows from the bottom and QImage from the top: in a bitmap 200 high, area row
        // 0 is image row 199.
        return bitmap.pixelColor(x, bitmap.height() - 1 - y);
    }

    TestDocument t{400, 300};
};

} // namespace

TEST(ConcealFill, CellSizesFollowTheShorterSideAndTheSizeIndex) {
    struct Case {
        double shorter;
        int size;
        double dpr;
        double cell;
    };
    // With size 2 and dpr 2, the shorter sides 57 and 200 both give 18, so there the size index
    // decides. At 40 the side itself limits the cell to 13, and at 2 nothing is left, which gives
    // 0.
    for (const Case c : {Case{40, 2, 2, 13}, Case{200, 2, 2, 18}, Case{57, 2, 2, 18}, Case{2, 2, 2, 0},
                         Case{200, 0, 1, 5}, Case{200, 7, 1, 41}, Case{12, 3, 2, 5}}) {
        SCOPED_TRACE(c.shorter);
        EXPECT_DOUBLE_EQ(ConcealFill::cellSize(c.shorter, c.size, c.dpr), c.cell);
    }
}

TEST(ConcealFill, CellGridTilesTheRectangleWithCellsOfBoundedSides) {
    // The fixed seed makes the grids repeatable. One generator serves all the cases in turn, so
    // adding or reordering cases changes the grids of those that follow.
    QRandomGenerator random(7);
    struct Case {
        Rect rect;
        double cell;
        double minSide, maxSide;
        size_t count; // 0: any
    };
    for (const Case c : {Case{Rect(0, 0, 10, 10), 10, 10, 10, 1}, Case{Rect(3, 5, 100, 100), 5, 5, 15, 0},
                         Case{Rect(0, 0, 7, 300), 1, 2, 7, 0}, Case{Rect(-20, 40, 333, 91), 13, 13, 39, 0}}) {
        SCOPED_TRACE(c.rect.width);
        const auto cells = ConcealFill::cellGrid(c.rect, c.cell, random);
        if (c.count) {
            EXPECT_EQ(cells.size(), c.count);
        }
        // Every pixel of the rectangle lies in exactly one cell.
        std::map<std::pair<int, int>, int> hits;
        for (const Rect& cell : cells) {
            // The lower bound is checked on the width alone, the upper one on both sides. Capping
            // by the rectangle's width would let a rectangle narrower than minSide pass with cells
            // of its full width.
            EXPECT_GE(std::min(cell.width, c.rect.width), std::min(c.minSide, c.rect.width));
            EXPECT_LE(std::max(cell.width, cell.height), c.maxSide);
            // The ranges are half open, so cells that share an edge do not count its pixels twice.
            // For the 333 x 91 rectangle the map must end with 30303 entries, each of them hit
            // once.
            for (int x = int(cell.x1); x < int(cell.x1 + cell.width); ++x)
                for (int y = int(cell.y1); y < int(cell.y1 + cell.height); ++y)
                    ++hits[{x, y}];
        }
        EXPECT_EQ(hits.size(), size_t(c.rect.width * c.rect.height));
        for (const auto& [at, n] : hits)
            ASSERT_EQ(n, 1) << at.first << "," << at.second;
    }
    EXPECT_TRUE(ConcealFill::cellGrid(Rect(0, 0, 0, 50), 5, random).empty());
}

TEST(ConcealFill, TextBoxesGrowByTwoPixelsOnWholePixels) {
    struct Case {
        Rect box, area, fill;
        QPointF offset;
    };
    // In the first case 10 - 2 and 5 - 2 give the offset (8, 3), and adding the area's origin
    // gives (108, 203). In the second, -1.6 becomes -2 but -1.4 becomes -1, so the origin goes to
    // the nearest pixel, while the sides 13.2 and 13.9 both become 14. The fill may stick out of
    // the area, as the negative offset shows. In the third, 0.5 goes up to 1.
    for (const Case& c : {Case{Rect(10, 5, 40, 12), Rect(100, 200, 80, 30), Rect(108, 203, 44, 16), {8, 3}},
                         Case{Rect(0.4, 0.6, 9.2, 9.9), Rect(0, 0, 20, 20), Rect(-2, -1, 14, 14), {-2, -1}},
                         Case{Rect(2.5, 2.5, 3, 3), Rect(10, 10, 9, 9), Rect(11, 11, 7, 7), {1, 1}}}) {
        SCOPED_TRACE(c.box.x1);
        const auto placed = ConcealFill::textBoxFill(c.box, c.area);
        EXPECT_EQ(placed.rect, c.fill);
        EXPECT_EQ(placed.offset, c.offset);
    }
}

TEST_F(ConcealTest, PixelationPaintsEachCellWithItsOwnAverageWhenCellsAreFine) {
    load(checkerboard(400, 300, 3));
    t.view.dprValue = 2;
    // Shorter side 200: cell 18, not above 200 / 7, so no substitution.
    const Rect area(50, 40, 300, 200);
    QImage bitmap = ConcealFill::emptyBitmap(area);
    // Both generators start from the same seed, so the grid built here is the one pixelate builds
    // for itself. This holds only while pixelate draws its grid before it takes any other random
    // number, and while the 18 below equals the cell size it works out from size 2 and dpr 2.
    QRandomGenerator grid(3), paint(3);
    const auto cells = ConcealFill::cellGrid(area, 18, grid);
    ConcealFill::pixelate(bitmap, source(), area, {0, 0}, 2, 2, paint);
    for (const Rect& c : cells) {
        const QColor want = PixelMagic::avgColorFast(source().pixels, t.doc.crop, c, "average").second;
        // Every third pixel of a cell is compared, which checks that the cell is flat and not just
        // right at one corner. Subtracting 50 and 40 turns image coordinates into area
        // coordinates.
        for (int x = int(c.x1); x < int(c.x1 + c.width); x += 3)
            for (int y = int(c.y1); y < int(c.y1 + c.height); y += 3)
                ASSERT_EQ(bitmapAt(bitmap, x - 50, y - 40), want) << x << "," << y;
    }
}

TEST_F(ConcealTest, CoarseCellsTakeTheColourOfThemselvesOrANeighbour) {
    // Stripes of eight colours: each cell's average differs from its neighbours'.
    QImage shot(400, 300, QImage::Format_ARGB32_Premultiplied);
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 300; ++y)
            shot.setPixelColor(x, y, QColor((x * 37) % 256, (y * 53) % 256, ((x / 4 + y / 4) * 29) % 256));
    load(shot);
    const Rect area(100, 100, 100, 40); // cell 13 at dpr 2, above 40 / 7: substitution
    // Equal seeds again, so that the cells below match those inside pixelate. The 13 passed to
    // cellGrid has to be the cell size for a shorter side of 40.
    QRandomGenerator grid(11), paint(11);
    const auto cells = ConcealFill::cellGrid(area, 13, grid);
    QImage bitmap = ConcealFill::emptyBitmap(area);
    ConcealFill::pixelate(bitmap, source(), area, {0, 0}, 2, 2, paint);
    int borrowed = 0;
    for (const Rect& c : cells) {
        // One pixel, the lower left, stands for the whole cell, since cells are painted flat.
        const QColor got = bitmapAt(bitmap, int(c.x1 - 100), int(c.y1 - 100));
        bool fromOwnOrNeighbour = false;
        for (const Rect& s : cells) {
            // Two cells touch when they overlap after allowing one pixel of slack on each side, so
            // diagonal neighbours count, and so does the cell itself. A cell from 100 to 113
            // touches one that starts at 114, but not one at 115.
            const bool touches = s.x1 <= c.x1 + c.width + 1 && c.x1 <= s.x1 + s.width + 1 &&
                                 s.y1 <= c.y1 + c.height + 1 && c.y1 <= s.y1 + s.height + 1;
            if (touches &&
                PixelMagic::avgColorFast(source().pixels, t.doc.crop, s, "average").second == got) {
                fromOwnOrNeighbour = true;
                // Adds one for each neighbour whose average matches, not one for each cell. The
                // sum only has to be above zero, to show that substitution took place at all.
                borrowed += !(s == c);
            }
        }
        EXPECT_TRUE(fromOwnOrNeighbour) << c.x1 << "," << c.y1;
    }
    EXPECT_GT(borrowed, 0);
}

TEST_F(ConcealTest, EraseFollowsTheQuieterAxisAndReproducesASmoothSurrounding) {
    struct Case {
        bool horizontal;
        ConcealFill::Direction direction;
    };
    for (const Case c :
         {Case{true, ConcealFill::Direction::Columns}, Case{false, ConcealFill::Direction::Rows}}) {
        SCOPED_TRACE(c.horizontal);
        load(gradient(400, 300, c.horizontal));
        const Rect area(60, 50, 200, 120);
        // When red grows from left to right, each column has a single colour, so the columns are
        // the quiet axis and the fill runs along them. The vertical gradient gives rows for the
        // same reason.
        EXPECT_EQ(ConcealFill::eraseDirection(source(), area), c.direction);
        QImage bitmap = ConcealFill::emptyBitmap(area);
        ConcealFill::eraseFill(bitmap, source(), area, {0, 0});
        for (int x = 0; x < 200; x += 7)
            for (int y = 0; y < 120; y += 7) {
                // The extra 1 in y pairs area row y with the row that pixelColor reads for the
                // same place. Only red is compared because green and blue are constant; one pixel
                // along the gradient is worth less than one level (255 / 399 or 255 / 299), which
                // the tolerance of 2 absorbs.
                const QColor want =
                    PixelMagic::pixelColor(source().pixels, t.doc.crop, 60 + x, 50 + y + 1).second;
                const QColor got = bitmapAt(bitmap, x, y);
                ASSERT_LE(std::abs(got.red() - want.red()), 2) << x << "," << y;
                ASSERT_EQ(got.alpha(), 255);
            }
    }
    QImage flat(400, 300, QImage::Format_ARGB32_Premultiplied);
    flat.fill(QColor(90, 90, 90));
    load(flat);
    // On a flat image neither axis is quieter, and the tie goes to rows.
    EXPECT_EQ(ConcealFill::eraseDirection(source(), Rect(0, 0, 50, 50)), ConcealFill::Direction::Rows);
}

TEST_F(ConcealTest, WholeAreaModesHideTheCheckerboardAndLeaveTheRestAlone) {
    load(checkerboard(400, 300, 2));
    for (const char* mode : {"pixelate", "erase"}) {
        SCOPED_TRACE(mode);
        ObjConceal* o = add(Rect(100, 80, 120, 90), mode);
        ASSERT_NE(o, nullptr);
        ASSERT_FALSE(o->lbitmap->isHidden());
        const QImage bitmap = o->lbitmap->contents();
        ASSERT_EQ(bitmap.size(), QSize(120, 90));
        // Opaque everywhere, and the two-pixel squares are gone. The mosaic's cells are flat: where the board
        // jumps by 215 between neighbours, the mosaic changes little on average. The erase strips are smooth
        // gradients: along them no step is more than a few levels.
        const bool columns =
            ConcealFill::eraseDirection(source(), Rect(100, 80, 120, 90)) == ConcealFill::Direction::Columns;
        const bool erase = QString(mode) == "erase";
        double jumps = 0, worst = 0;
        // Both loops stop one short because each pixel is compared with the one after it, to the
        // right or below. That makes 89 x 119 steps, the divisor used for the average.
        for (int y = 0; y + 1 < 90; ++y)
            for (int x = 0; x + 1 < 120; ++x) {
                ASSERT_EQ(bitmap.pixelColor(x, y).alpha(), 255);
                const QColor next =
                    erase && columns ? bitmap.pixelColor(x, y + 1) : bitmap.pixelColor(x + 1, y);
                const double step = std::abs(bitmap.pixelColor(x, y).red() - next.red());
                jumps += step;
                worst = std::max(worst, step);
            }
        // On the bare board about every second step to the right is 215, an average near 107, so a
        // mean below 20 cannot come from squares that are still there. The mosaic may still jump
        // at cell borders, hence an average for it and a maximum for the erase fill.
        if (erase)
            EXPECT_LE(worst, 4);
        else
            EXPECT_LT(jumps / (89 * 119), 20);
        // Clears the list for the next mode; o must not be used after this.
        t.doc.objects.removeAllObjects();
    }
}

TEST_F(ConcealTest, EveryPixelationIsANewMosaic) {
    load(checkerboard(400, 300, 5));
    ObjConceal* o = add(Rect(0, 0, 300, 200));
    const QImage first = o->lbitmap->contents();
    // The value does not change, yet setting it renders again with new random numbers, so the
    // cells fall differently.
    o->setProperty("concealType", "pixelate");
    EXPECT_NE(o->lbitmap->contents(), first);
}

TEST_F(ConcealTest, TextOnlyModesFillOnlyTheRecognisedLines) {
    load(textScreenshot(400, 300));
    for (const char* mode : {"pixelate-text", "erase-text"}) {
        SCOPED_TRACE(mode);
        ObjConceal* o = add(Rect(10, 120, 380, 150), mode); // the three lines, below the title bar
        ASSERT_NE(o, nullptr);
        // Until the boxes arrive the whole area is hidden.
        EXPECT_TRUE(o->recognitionPending());
        EXPECT_EQ(o->lbitmap->contents().pixelColor(370, 5).alpha(), 255);
        ASSERT_TRUE(spinUntil([&] { return !o->recognitionPending(); }, 60000));
        // At least three and not exactly three, because recognition may split a line into several
        // boxes.
        EXPECT_GE(o->textBoxes().size(), 3);
        const QImage bitmap = o->lbitmap->contents();
        // Far from every line the screenshot shows through.
        EXPECT_EQ(bitmap.pixelColor(5, 140).alpha(), 0);
        EXPECT_EQ(bitmap.pixelColor(5, 5).alpha(), 0);
        // No ink of the text is left: every dark pixel of the original lies under an opaque fill, which is
        // no longer dark.
        const QImage& shot = *t.doc.imgSource;
        // The area reaches from 120 to 270 counted from the bottom of a 300 pixel image, so its
        // top row is image row 30. Bitmap pixel (x, y) is therefore screenshot pixel (10 + x, 30 +
        // y), and the scan begins below the dark title bar.
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 380; ++x) {
                if (!isInk(shot.pixelColor(10 + x, 30 + y))) continue;
                const QColor c = bitmap.pixelColor(x, y);
                ASSERT_EQ(c.alpha(), 255) << x << "," << y;
                ASSERT_FALSE(isInk(c)) << x << "," << y;
            }
        t.doc.objects.removeAllObjects();
    }
}

TEST_F(ConcealTest, AnAreaWithoutTextStaysClearInTextOnlyModes) {
    load(checkerboard(400, 300, 40));
    // The area covers image columns 45 to 74 and rows 225 to 254, which only one edge of the board
    // crosses, at row 240. There is nothing in it to read as text.
    ObjConceal* o = add(Rect(45, 45, 30, 30), "erase-text");
    ASSERT_TRUE(spinUntil([&] { return !o->recognitionPending(); }, 60000));
    EXPECT_TRUE(o->textBoxes().isEmpty());
    const QImage bitmap = o->lbitmap->contents();
    for (int y = 0; y < bitmap.height(); y += 3)
        for (int x = 0; x < bitmap.width(); x += 3)
            ASSERT_EQ(bitmap.pixelColor(x, y).alpha(), 0);
    // A reading that finds no text still counts as a rendering: the bitmap is shown, but it is
    // fully clear.
    EXPECT_FALSE(o->lbitmap->isHidden());
}

TEST_F(ConcealTest, FailedRecognitionKeepsTheWholeAreaHiddenAndSaysSo) {
    load(textScreenshot(400, 300));
    QTemporaryDir empty;
    // Has to be set before the object is added, because that starts the recognition. The empty
    // directory leaves it without language data. The guard on the next line unsets the variable
    // even when an ASSERT leaves the test early.
    qputenv("GLIMRA_TESSDATA", empty.path().toUtf8());
    const auto restore = qScopeGuard([] { qunsetenv("GLIMRA_TESSDATA"); });
    QStringList notices;
    // Declared after notices and so destroyed before it, which cuts the connection while the list
    // captured by reference still exists.
    QObject receiver;
    QObject::connect(&Reporter::shared(), &Reporter::noticeRequested, &receiver,
                     [&](const QString& title, const QString&, bool isError, double) {
                         if (isError) notices << title;
                     });
    ObjConceal* o = add(Rect(10, 120, 380, 150), "pixelate-text");
    ASSERT_TRUE(spinUntil([&] { return !o->recognitionPending(); }, 60000));
    EXPECT_EQ(notices.size(), 1);
    // A failure differs from finding no text: there the bitmap ends up clear, here it must stay
    // opaque everywhere.
    const QImage bitmap = o->lbitmap->contents();
    for (int y = 0; y < bitmap.height(); y += 2)
        for (int x = 0; x < bitmap.width(); x += 2)
            ASSERT_EQ(bitmap.pixelColor(x, y).alpha(), 255);
}

TEST_F(ConcealTest, ANewerRenderWinsOverAnOlderRecognition) {
    load(textScreenshot(400, 300));
    ObjConceal* o = add(Rect(10, 120, 380, 150), "erase-text");
    o->setProperty("concealType", "pixelate");
    // The switch to a mode without recognition drops the wait at once, although the older reading
    // is still running. Its late result must not replace the mosaic taken as whole.
    EXPECT_FALSE(o->recognitionPending());
    const QImage whole = o->lbitmap->contents();
    // The older reading finishes and lands.
    ASSERT_TRUE(WaitFor::backgroundWorkDone(60000));
    EXPECT_EQ(o->lbitmap->contents(), whole);

    // A crop moves the area while its text is read: the boxes no longer fit, so all of it stays hidden.
    o->setProperty("concealType", "pixelate-text");
    o->shift(0, 5);
    ASSERT_TRUE(spinUntil([&] { return !o->recognitionPending(); }, 60000));
    const QImage bitmap = o->lbitmap->contents();
    for (int y = 0; y < bitmap.height(); y += 3)
        for (int x = 0; x < bitmap.width(); x += 3)
            ASSERT_EQ(bitmap.pixelColor(x, y).alpha(), 255);
}

TEST_F(ConcealTest, OnlyTheFourModesAreTakenFromOptionsAndRecords) {
    load(checkerboard(400, 300, 4));
    ObjConceal* o = add(Rect(10, 20, 30, 40), "erase");
    EXPECT_EQ(o->getProperty("concealType"), "erase");
    // An unknown mode is ignored and the old one kept, whereas a size that is too large is pulled
    // back to 7.
    o->setProperty("concealType", "blur");
    EXPECT_EQ(o->getProperty("concealType"), "erase");
    o->setProperty("size", "9");
    EXPECT_EQ(o->getProperty("size"), "7");

    const QString text = o->dump();
    const QJsonObject record = QJsonDocument::fromJson(text.toUtf8()).object();
    // QJsonObject returns its keys in sorted order, so the list can be compared as it stands. The
    // mode is stored as fillMode, not under its property name concealType.
    EXPECT_EQ(record.keys(), QStringList({"fillMode", "rect", "size"}));
    auto copy = std::make_unique<ObjConceal>(&t.doc.objects, nullptr, nullptr);
    ASSERT_TRUE(copy->load(text));
    EXPECT_EQ(copy->dump(), text);

    struct Bad {
        const char* what;
        QJsonObject record;
    };
    QJsonObject unknownMode = record, noMode = record, noRect = record, noSize = record;
    unknownMode["fillMode"] = "pixelate-everything";
    noMode.remove("fillMode");
    noRect.remove("rect");
    noSize.remove("size");
    for (const Bad& b : {Bad{"unknown mode", unknownMode}, Bad{"no mode", noMode}, Bad{"no rect", noRect},
                         Bad{"no size", noSize}}) {
        SCOPED_TRACE(b.what);
        EXPECT_FALSE(copy->load(QString::fromUtf8(QJsonDocument(b.record).toJson())));
        // A refused record must leave the object as it was. All four cases share one copy, so a
        // half-applied load would also show up in the cases after it.
        EXPECT_EQ(copy->dump(), text);
    }
}

TEST_F(ConcealTest, UndoAndPasteRebuildARenderedRedaction) {
    load(checkerboard(400, 300, 4));
    ObjConceal* o = add(Rect(10, 20, 60, 40), "erase");
    const QString text = o->dump();
    const QString list = t.doc.objects.encodeObjectList();
    // Restoring builds new objects, so o is not used from here on; its record was taken beforehand
    // for the comparison.
    ASSERT_TRUE(t.doc.objects.restore(list, std::nullopt));
    ASSERT_EQ(t.doc.objects.objects.size(), 1u);
    auto* back = dynamic_cast<ObjConceal*>(t.doc.objects.objects.front().get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->dump(), text);
    EXPECT_FALSE(back->lbitmap->isHidden());
    EXPECT_EQ(back->lbitmap->contents().size(), QSize(60, 40));
    back->translate(100, 0);
    EXPECT_EQ(back->rect, Rect(110, 20, 60, 40));
    EXPECT_FALSE(back->lbitmap->isHidden());
}

TEST_F(ConcealTest, KeysMoveAndKeepTheAreaAndEachMoveRendersAgain) {
    load(checkerboard(400, 300, 4));
    ObjConceal* o = add(Rect(10, 20, 6, 1));
    const QImage first = o->lbitmap->contents();
    o->keyDown(KeyEvt{124, 0, ""});
    EXPECT_EQ(o->rect, Rect(11, 20, 6, 1));
    EXPECT_NE(o->lbitmap->contents(), first);
    // A key that leaves both sides at nothing is undone; one side at nothing renders one pixel thick.
    o->rect = Rect(10, 20, 1, 0);
    o->keyDown(KeyEvt{123, KeyEvt::kCommand, ""});
    EXPECT_EQ(o->rect, Rect(10, 20, 1, 1));
    o->rect = Rect(10, 20, 1, 5);
    o->keyDown(KeyEvt{123, KeyEvt::kCommand, ""});
    EXPECT_EQ(o->rect, Rect(10, 20, 1, 5));
    EXPECT_EQ(o->lbitmap->contents().size(), QSize(1, 5));
    // An area of nothing renders nothing.
    o->rect = Rect(10, 20, 0, 0);
    // Here both sides are nothing, so neither is raised to one pixel and the rectangle stays as it
    // is.
    o->reconceal();
    EXPECT_EQ(o->rect, Rect(10, 20, 0, 0));
}

TEST_F(ConcealTest, HandlesSitSixPointsOutsideAndTheBoxShowsUntilTheFirstRender) {
    t.view.zoomValue = 2;
    t.view.dprValue = 2;
    auto* o = dynamic_cast<ObjConceal*>(t.doc.objects.addObject("ObjConceal", Rect(10, 20, 30, 40)));
    ASSERT_NE(o, nullptr);
    o->redraw(); // no screenshot: nothing rendered, the grey box with its white outline
    EXPECT_TRUE(o->lbitmap->isHidden());
    EXPECT_DOUBLE_EQ(o->layer->borderWidth(), 1);
    // The expected value goes through QColor as well, because QColor stores its channels rounded
    // and 0.1 would not compare equal directly.
    EXPECT_EQ(o->layer->backgroundColor().alphaF(), QColor::fromRgbF(0, 0, 0, 0.1f).alphaF());
    EXPECT_EQ(o->layer->zPosition(), -50);
    // View (20, 40) to (80, 120); 12 device pixels outside, in points.
    struct At {
        const char* name;
        double x, y;
    };
    // Moving the edges out by 12 gives 8 to 92 and 28 to 132 in view pixels; halved for dpr 2 that
    // is 4 to 46 and 14 to 66. The middle knobs sit at 50 / 2 = 25 and 80 / 2 = 40.
    const At want[8] = {{"bl-resize", 4, 14},  {"tl-resize", 4, 66}, {"br-resize", 46, 14},
                        {"tr-resize", 46, 66}, {"l-resize", 4, 40},  {"t-resize", 25, 66},
                        {"r-resize", 46, 40},  {"b-resize", 25, 14}};
    ASSERT_EQ(o->knobs.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(o->knobs[i]->handle.name(), want[i].name);
        EXPECT_DOUBLE_EQ(o->knobs[i]->dx, want[i].x);
        EXPECT_DOUBLE_EQ(o->knobs[i]->dy, want[i].y);
        // Knobs are placed in points but handleName takes view pixels, hence the factor 2: the
        // first knob at (4, 14) is hit at (8, 28).
        EXPECT_EQ(handleText(o->handleName(want[i].x * 2, want[i].y * 2)), want[i].name);
    }
    EXPECT_EQ(handleText(o->handleName(50, 80)), "move");
    EXPECT_EQ(handleText(o->handleName(200, 200)), "default");

    load(checkerboard(400, 300, 4));
    // The object was created before there was a screenshot, so it is rendered explicitly here. The
    // redraw after it then takes away the outline and the grey.
    o->reconceal();
    o->redraw();
    EXPECT_FALSE(o->lbitmap->isHidden());
    EXPECT_DOUBLE_EQ(o->layer->borderWidth(), 0);
    EXPECT_EQ(o->layer->backgroundColor().alpha(), 0);
}

TEST_F(ConcealTest, ADuplicateIsRenderedAtItsOffset) {
    load(checkerboard(400, 300, 4));
    ObjConceal* o = add(Rect(10, 20, 60, 40), "erase");
    // Kept so that the last check can show that duplicating leaves the original untouched.
    const QString record = o->dump();
    t.doc.objects.keys.duplicate(10);
    ASSERT_EQ(t.doc.objects.objects.size(), 2u);
    auto* copy = dynamic_cast<ObjConceal*>(t.doc.objects.objects.back().get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getProperty("concealType"), "erase");
    EXPECT_NE(copy->rect, o->rect);
    EXPECT_EQ(copy->rect.width, 60);
    EXPECT_FALSE(copy->lbitmap->isHidden());
    EXPECT_EQ(o->dump(), record);
}

TEST_F(ConcealTest, CreationDragsStayInsideTheImage) {
    load(checkerboard(400, 300, 4));
    t.view.dprValue = 2;
    struct Case {
        const char* what;
        QPointF from, to;
        Rect area;
    };
    // Begun on the margin: the positive extents are limited to 20 x dpr and pushed into the image.
    for (const Case& c : {Case{"inside, dragged out", {350, 250}, {450, 350}, Rect(350, 250, 50, 50)},
                          Case{"on the margin", {-30, 100}, {200, 200}, Rect(0, 100, 40, 40)},
                          Case{"inside, leftwards", {100, 100}, {40, 60}, Rect(40, 60, 60, 40)}}) {
        SCOPED_TRACE(c.what);
        auto* o = dynamic_cast<ObjConceal*>(t.doc.objects.makeObject("ObjConceal"));
        ASSERT_NE(o, nullptr);
        const CanvasEvent e;
        o->mouseDown(e, c.from.x(), c.from.y(), 0);
        // The halfway drag makes sure the area is worked out from the starting point each time and
        // does not add up over successive drags.
        o->mouseDrag(e, (c.from.x() + c.to.x()) / 2, (c.from.y() + c.to.y()) / 2, 0);
        o->mouseDrag(e, c.to.x(), c.to.y(), 0);
        o->mouseUp();
        EXPECT_EQ(o->rect, c.area);
        EXPECT_FALSE(o->lbitmap->isHidden());
        EXPECT_EQ(o->lbitmap->contents().size(), QSize(int(c.area.width), int(c.area.height)));
        t.doc.objects.removeAllObjects();
    }
}
