// The gallery grid: which items a click selects, how keys move and grow the selection, what survives a
// change of layout, what a drag offers, and that only the items in view have tiles.
#include "GalleryFixture.h"

#include "support/TestEvents.h"
#include "support/WaitFor.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace gallerytest;

namespace {

// Named so that expected sets can stand inside the EXPECT macros: the call's parentheses protect
// the commas, which in a bare braced list would split the macro's arguments.
QSet<int> items(std::initializer_list<int> list) {
    return QSet<int>(list);
}

// Gives each test its own folder and gallery window. Tests set the selection and the focused tile
// separately, then send keys or call the delegate and compare both with the expected values; -1
// stands for no focused tile.
class GalleryGrid : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        markTestEvents();
    }
    // Decodes of this test's tiles do not run into the next test.
    void TearDown() override { EXPECT_TRUE(WaitFor::backgroundWorkDone()); }
    // The window is shown and its events handled before returning, so the grid has its real width,
    // and with it its items per row and tiles, when the test goes on. A failed ASSERT here leaves
    // only this helper, not the calling test.
    void show(int count, GalleryLayout layout = GalleryLayout::Rows) {
        w.gallery->setGalleryLayout(layout);
        w.gallery->setRecords(writeShots(dir, count));
        w.window->show();
        ASSERT_TRUE(WaitFor::xEventsHandled());
    }
    // Presses a key on the grid as the keyboard does; whether the grid took it.
    bool press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // sendEvent delivers at once, so the result can be read on the next line. A key the grid
        // ignores is offered to its parent widgets too, so false means that none of them took it.
        QKeyEvent e(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(w.grid(), &e);
        return e.isAccepted();
    }

    // Declared before the window, so the files are still there while the window and its gallery
    // are destroyed.
    QTemporaryDir dir;
    GalleryWindow w;
};

} // namespace

TEST_F(GalleryGrid, ShiftClickSelectsTheRunFromTheFocusedTile) {
    show(12);
    struct Case {
        int focus;
        Qt::KeyboardModifiers mods;
        QSet<int> selected;
    };
    const QList<Case> cases = {
        {3, Qt::ShiftModifier, items({3, 4, 5, 6, 7})},
        {9, Qt::ShiftModifier, items({7, 8})}, // the focused tile itself is not added
        {3, Qt::NoModifier, items({7})},
        {-1, Qt::ShiftModifier, items({7})},
        {7, Qt::ShiftModifier, items({7})},
    };
    for (const Case& c : cases) {
        // Needed in every round, because shouldSelect moves the focus to the clicked item, 7, and
        // the next case would otherwise start from there.
        w.gallery->refreshItem(c.focus);
        EXPECT_EQ(w.gallery->shouldSelect({7}, c.mods), c.selected) << "focus " << c.focus;
        EXPECT_EQ(w.gallery->lastSelectedItem(), 7);
    }
    // Several proposed items leave the focus alone.
    w.gallery->refreshItem(2);
    EXPECT_EQ(w.gallery->shouldSelect({5, 6}, Qt::NoModifier), items({5, 6}));
    EXPECT_EQ(w.gallery->lastSelectedItem(), 2);
}

TEST_F(GalleryGrid, KeysMoveAndGrowTheSelectionFromTheFocusedTile) {
    show(5); // two per row: rows {0, 1}, {2, 3}, {4}
    ASSERT_EQ(w.gallery->itemsPerRow(), 2);
    struct Step {
        int key;
        Qt::KeyboardModifiers mods;
        QSet<int> selected;
        int focus;
    };
    // Steps run in order, each from the selection and focus the one before left behind.
    struct Case {
        const char* name;
        QSet<int> start;
        int focus;
        QList<Step> steps;
    };
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier, none = Qt::NoModifier;
    // Down from 3 would land on 5, past the last item 4, so nothing moves although row {4} lies
    // below. Shift with Down from 0 reaches 2 and takes in everything between, {0, 1, 2}; Shift
    // with Up then shrinks the run back to {0}. Ctrl with an arrow jumps to the first or last
    // item.
    const QList<Case> cases = {
        {"down past the last row", items({3}), 3, {{Qt::Key_Down, none, items({3}), 3}}},
        {"down and up by a row", items({1}), 1, {{Qt::Key_Down, none, items({3}), 3}, {Qt::Key_Up, none, items({1}), 1}}},
        {"shift right then left", items({2}), 2,
         {{Qt::Key_Right, shift, items({2, 3}), 3}, {Qt::Key_Left, shift, items({2}), 2}}},
        {"shift down then up", items({0}), 0,
         {{Qt::Key_Down, shift, items({0, 1, 2}), 2}, {Qt::Key_Up, shift, items({0}), 0}}},
        {"left from the first", items({0}), 0, {{Qt::Key_Left, none, items({0}), 0}}},
        {"home without focus", {}, -1, {{Qt::Key_Home, none, items({0}), 0}}},
        {"shift home without focus", {}, -1, {{Qt::Key_Home, shift, items({0}), 0}}},
        {"end and ctrl up", items({1}), 1, {{Qt::Key_End, none, items({4}), 4}, {Qt::Key_Up, ctrl, items({0}), 0}}},
        {"shift end", items({1}), 1, {{Qt::Key_End, shift, items({1, 2, 3, 4}), 4}}},
        {"ctrl down", items({1}), 1, {{Qt::Key_Down, ctrl, items({4}), 4}}},
        {"select all, then none", items({1}), 1,
         {{Qt::Key_A, ctrl, items({0, 1, 2, 3, 4}), 1}, {Qt::Key_A, ctrl | shift, {}, -1}}},
        {"arrows with nothing selected", {}, -1, {{Qt::Key_Right, none, {}, -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.gallery->setSelection(c.start);
        w.gallery->refreshItem(c.focus);
        for (const Step& s : c.steps) {
            // A new spy for each step, so its count covers that key alone.
            QSignalSpy changed(w.gallery, &GalleryDelegate::selectionChanged);
            // Navigation keys count as taken even when they change nothing, such as Left on the
            // first tile.
            EXPECT_TRUE(press(s.key, s.mods));
            EXPECT_EQ(w.gallery->selection(), s.selected);
            EXPECT_EQ(w.gallery->lastSelectedItem(), s.focus);
            // The comparison is with the selection the case started from. In "shift right then
            // left", Right gives {2, 3} and must signal once, while Left returns to {2} and its
            // signal is not counted.
            if (s.selected != c.start || s.key == Qt::Key_A) {
                EXPECT_EQ(changed.count(), 1);
            }
            // The tiles draw what the grid holds.
            for (GalleryItemView* tile : w.grid()->visibleTiles()) {
                EXPECT_EQ(tile->isSelected(), s.selected.contains(tile->item())) << "tile " << tile->item();
                EXPECT_EQ(tile->isFocusedTile(), tile->item() == s.focus) << "tile " << tile->item();
            }
        }
    }
    EXPECT_FALSE(press(Qt::Key_Space)); // not the grid's
}

TEST_F(GalleryGrid, AnEmptyGridTakesSelectAllButNotHome) {
    show(0);
    EXPECT_TRUE(press(Qt::Key_A, Qt::ControlModifier));
    EXPECT_TRUE(w.gallery->selection().isEmpty());
    // Home needs an item 0 to go to and is refused without one, while Down is taken and does
    // nothing.
    EXPECT_FALSE(press(Qt::Key_Home));
    EXPECT_TRUE(press(Qt::Key_Down));
}

TEST_F(GalleryGrid, KeepsTheSelectionAcrossLayoutChanges) {
    show(20);
    w.gallery->setSelection(items({1, 6}));
    w.gallery->refreshItem(6);
    // The round ends on Rows, the layout show() began with, so that Rows is also entered by a
    // change.
    for (GalleryLayout layout : {GalleryLayout::Squares, GalleryLayout::List, GalleryLayout::LargeRows,
                                 GalleryLayout::Columns, GalleryLayout::Rows}) {
        w.gallery->setGalleryLayout(layout);
        EXPECT_EQ(w.gallery->selection(), items({1, 6})) << int(layout);
        for (GalleryItemView* tile : w.grid()->visibleTiles())
            EXPECT_EQ(tile->isSelected(), tile->item() == 1 || tile->item() == 6) << int(layout);
    }
    // Squares of about 80 points: 356 / 92 gives four per row, and Down steps by it.
    w.gallery->setGalleryLayout(GalleryLayout::Squares);
    // 356 / 92 is about 3.87 and goes to the nearest whole number. Rounding down would give three
    // per row, and Down from 1 would reach 4 instead of 5.
    ASSERT_EQ(w.gallery->itemsPerRow(), 4);
    w.gallery->setSelection(items({1}));
    w.gallery->refreshItem(1);
    EXPECT_TRUE(press(Qt::Key_Down));
    EXPECT_EQ(w.gallery->selection(), items({5}));
    // New records clear the selection and the focus.
    w.gallery->setRecords(writeShots(dir, 3));
    // Selection and focus are item indexes: the 5 selected above would name nothing among three
    // records.
    EXPECT_TRUE(w.gallery->selection().isEmpty());
    EXPECT_EQ(w.gallery->lastSelectedItem(), -1);
}

TEST_F(GalleryGrid, FocusedItemIsTheFocusedTileWhenSelectedElseTheLastSelected) {
    show(10);
    w.gallery->setSelection(items({3, 7}));
    w.gallery->refreshItem(5);
    // 5 has the focus but is not selected, so the answer falls to 7, the higher of the two
    // selected indexes.
    EXPECT_EQ(w.gallery->focusedItem(), 7);
    w.gallery->refreshItem(3);
    EXPECT_EQ(w.gallery->focusedItem(), 3);
    w.gallery->setSelection({});
    EXPECT_EQ(w.gallery->focusedItem(), -1);
}

TEST_F(GalleryGrid, MakesTilesOnlyForTheItemsInViewAndRecyclesThem) {
    // Files that are not there: only the tiles count here.
    QList<LibObject> many;
    for (int i = 0; i < 2000; ++i)
        many << LibObject{QUrl::fromLocalFile(dir.filePath(QString("gone-%1.png").arg(i))), 400, 300, Qt::gray};
    w.gallery->setGalleryLayout(GalleryLayout::Squares);
    w.gallery->setRecords(many);
    w.window->show();
    ASSERT_TRUE(WaitFor::xEventsHandled());
    const int tilesAtTop = w.grid()->visibleTiles().size();
    EXPECT_GT(tilesAtTop, 0);
    // Four tiles of 80 with gaps of 12 fill a row, and a view 580 high touches about eight rows,
    // so some 32 tiles are expected; 60 leaves room without letting the count grow with the 2000
    // records.
    EXPECT_LT(tilesAtTop, 60);
    QScrollBar* bar = w.grid()->verticalScrollBar();
    bar->setValue(bar->maximum());
    // Read straight after the scroll with no events handled in between, so the grid has to bring
    // its tiles up to date within setValue.
    const QList<int> shown = w.grid()->visibleItems();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.last(), 1999);
    EXPECT_LT(w.grid()->visibleTiles().size(), 60);
    // Each tile sits on its item's rect and shows its item's file.
    for (GalleryItemView* tile : w.grid()->visibleTiles()) {
        // A recycled tile showed another item before, so both its file and its place must have
        // been replaced.
        EXPECT_EQ(tile->url(), w.gallery->records()[tile->item()].url);
        // itemRect is in content coordinates and the tile's geometry in those of the view; the
        // scroll position is the difference.
        EXPECT_EQ(tile->geometry().topLeft().y(),
                  qRound(w.grid()->itemRect(tile->item()).top()) - bar->value());
    }
    // The item under a point of the view is the one drawn there.
    GalleryItemView* any = w.grid()->visibleTiles().first();
    EXPECT_EQ(w.grid()->itemAt(any->geometry().center()), any->item());
    EXPECT_EQ(w.grid()->itemAt(QPoint(2, any->geometry().center().y())), -1); // the inset
    ASSERT_TRUE(WaitFor::backgroundWorkDone());
}

TEST_F(GalleryGrid, DragOfSeveralTilesOffersEveryFileAndCountsEachOnce) {
    show(6);
    QSignalSpy started(w.gallery, &GalleryDelegate::dragOutStarted);
    // The caller owns the returned data, and the signal and the event are already out when
    // dragData returns.
    std::unique_ptr<QMimeData> data(w.gallery->dragData({1, 2, 4}));
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->hasFormat("text/uri-list"));
    ASSERT_EQ(data->urls().size(), 3);
    EXPECT_EQ(data->urls()[2], w.gallery->records()[4].url);
    EXPECT_EQ(started.count(), 1);
    const QVariantList drags = eventsNamed("lib:dragout");
    ASSERT_EQ(drags.size(), 1);
    // One event carries the number of files in "rep", rather than one event being sent per file.
    EXPECT_EQ(drags.first().toMap().value("rep").toInt(), 3);
    EXPECT_EQ(w.gallery->dragData({6}), nullptr); // past the records: nothing dragged
}
