/*
 * Flows items into rows, keeps tile widgets just for the rows in view, and turns mouse and key
 * events into selection changes. A reload reads the delegate's sizes, builds rects_ and rows_ in
 * content coordinates, trims the selection, sets the scroll range and then hands out tiles; a
 * scroll needs just that last step. Rows are sorted from top to bottom, so tile placement and hit
 * tests both find theirs by binary search. selection_ is the real state and tiles mirror it, which
 * lets items out of view be selected too. The delegate's relayout must come before reloadData,
 * since the sizes are taken as they stand.
 */
#include "library/GalleryCollectionView.h"

#include "library/GalleryDelegate.h"
#include "library/GalleryItemView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

GalleryCollectionView::GalleryCollectionView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    // The scroller always shows, so the usable width does not change when the content grows past a page.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The flow wraps at the viewport's width, so there is nothing to scroll to sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
    verticalScrollBar()->setSingleStep(24);
}

GalleryCollectionView::~GalleryCollectionView() = default;

// Only stores the value: the rects keep the old spacing until the next reloadData.
void GalleryCollectionView::setMinimumLineSpacing(double spacing) {
    lineSpacing_ = spacing;
}

void GalleryCollectionView::reloadData() {
    // Every tile is handed out anew: none keeps the picture of the item it showed before.
    lastClickItem_ = -1;
    for (GalleryItemView* tile : std::as_const(visible_))
        recycle(tile);
    // recycle puts a tile in the pool but leaves its entry here, so the map must be emptied before
    // updateVisibleTiles looks items up in it.
    visible_.clear();
    layoutItems();
    // Indexes past the new end are dropped before any tile is made, because new tiles take their
    // selected look from selection_. With selection {2, 9} and 5 items left, {2} remains.
    QSet<int> kept;
    for (int item : std::as_const(selection_))
        if (item < rects_.size()) kept.insert(item);
    selection_ = kept;
    updateScrollBars();
    updateVisibleTiles();
}

// Places tiles left to right and wraps when the next one would pass the right edge. With a
// viewport 324 wide, insets of 12 and tiles 100 by 80, tiles start at x 12 and 124; a third at 236
// would end at 336, past 312 + 1, so it opens a new row at y = 12 + 80 + 12 = 104 with a line
// spacing of 12. Without a delegate there are no items and the height is 0.
void GalleryCollectionView::layoutItems() {
    rects_.clear();
    rows_.clear();
    const QList<QSizeF> sizes = delegate_ ? delegate_->sizes() : QList<QSizeF>();
    const double left = inset_.left();
    const double right = viewport()->width() - inset_.right();
    double x = left, y = inset_.top(), rowHeight = 0;
    rects_.reserve(sizes.size());
    for (int i = 0; i < sizes.size(); ++i) {
        const QSizeF s = sizes[i];
        // A whole point of slack: the layouts round each tile on its own.
        if (x > left && x + s.width() > right + 1) {
            rows_.last().bottom = y + rowHeight;
            y += rowHeight + lineSpacing_;
            x = left;
            rowHeight = 0;
        }
        // The exact comparison holds because x is set to left itself at a row start and grows by
        // at least the item spacing after a tile. A tile wider than the row stays alone in it, as
        // the wrap above needs x > left. The bottom is filled in when the row ends.
        if (x == left) rows_.append({y, y, i});
        rects_.append(QRectF(QPointF(x, y), s));
        x += s.width() + interItemSpacing();
        rowHeight = std::max(rowHeight, s.height());
    }
    if (!rows_.isEmpty()) rows_.last().bottom = y + rowHeight;
    contentHeight_ = rows_.isEmpty() ? 0 : y + rowHeight + inset_.bottom();
}

// Rounds the height up so the last fraction of a point can be reached: content 1000.2 high in a
// 600 page gives 0 to 401. A smaller range can move the value and so call scrollContentsBy at
// once, which is why the rects must be ready by now.
void GalleryCollectionView::updateScrollBars() {
    const int page = viewport()->height();
    verticalScrollBar()->setPageStep(page);
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(contentHeight_)) - page));
}

QList<int> GalleryCollectionView::visibleItems() const {
    QList<int> items = visible_.keys();
    std::sort(items.begin(), items.end());
    return items;
}

// Brings the tiles in line with the scroll position: finds the items of the rows in view, recycles
// tiles outside them, then makes or moves the rest. Whole rows get tiles, even when only a sliver
// shows.
void GalleryCollectionView::updateVisibleTiles() {
    const double top = verticalScrollBar()->value();
    const double bottom = top + viewport()->height();
    // This empty range stays when no row is in view; every tile is then recycled and the second
    // loop does nothing.
    int first = 0, last = -1;
    // The first row that reaches into view, then every row that starts above its bottom.
    auto row = std::lower_bound(rows_.cbegin(), rows_.cend(), top,
                                [](const Row& r, double y) { return r.bottom <= y; });
    if (row != rows_.cend() && row->top < bottom) {
        first = row->first;
        auto end = std::lower_bound(row, rows_.cend(), bottom, [](const Row& r, double y) { return r.top < y; });
        last = end == rows_.cend() ? int(rects_.size()) - 1 : end->first - 1;
    }
    // Recycling goes first, so the tiles that scrolled out can serve the items that scrolled in
    // before new ones are created.
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (it.key() < first || it.key() > last) {
            recycle(it.value());
            it = visible_.erase(it);
        } else {
            ++it;
        }
    }
    const int focus = delegate_ ? delegate_->lastSelectedItem() : -1;
    for (int item = first; item <= last; ++item) {
        GalleryItemView* tile = visible_.value(item, nullptr);
        if (!tile) {
            tile = pool_.isEmpty() ? new GalleryItemView(viewport()) : pool_.takeLast();
            // A pooled tile carries nothing over from its last item, so number, selection, focus
            // and place are all set again before it is shown.
            tile->setItem(item);
            tile->setSelected(selection_.contains(item));
            tile->setFocusedTile(item == focus);
            placeTile(tile, item);
            if (delegate_) delegate_->makeItem(tile, item);
            tile->show();
            visible_.insert(item, tile);
        } else {
            placeTile(tile, item);
        }
    }
}

void GalleryCollectionView::placeTile(GalleryItemView* tile, int item) {
    // Content to viewport coordinates: a tile at y 104 with the scroller at 100 sits at 4.
    const QRectF r = rects_[item].translated(0, -verticalScrollBar()->value());
    tile->setGeometry(QRect(QPoint(int(std::lround(r.x())), int(std::lround(r.y()))),
                           QSize(int(std::lround(r.width())), int(std::lround(r.height())))));
}

// The tile stays a hidden child of the viewport, which still owns it. The caller must take it out
// of visible_, or one widget would be both in use and in the pool.
void GalleryCollectionView::recycle(GalleryItemView* tile) {
    tile->prepareForReuse();
    tile->setItem(-1);
    tile->setSelected(false);
    tile->hide();
    pool_.append(tile);
}

// Items without a tile are passed over; they pick up their state from selection_ when they scroll
// into view.
void GalleryCollectionView::setTilesSelected(const QSet<int>& items, bool selected) {
    for (int item : items)
        if (GalleryItemView* t = tile(item)) t->setSelected(selected);
}

// Adds to the selection and never removes from it; indexes outside the items are ignored.
// Scrolling aims at the rect around all the valid items, not just one of them.
void GalleryCollectionView::selectItems(const QSet<int>& items, ScrollPosition scroll) {
    QSet<int> valid;
    QRectF area;
    for (int item : items) {
        if (item < 0 || item >= rects_.size()) continue;
        valid.insert(item);
        area = area.united(rects_[item]);
    }
    // Updated before the scroll below, since tiles created by that scroll read selection_.
    selection_ += valid;
    setTilesSelected(valid, true);
    if (scroll != ScrollPosition::None && !valid.isEmpty()) {
        int value = verticalScrollBar()->value();
        const int page = viewport()->height();
        switch (scroll) {
        case ScrollPosition::Top: value = int(area.top()) - inset_.top(); break;
        case ScrollPosition::Bottom: value = int(std::ceil(area.bottom())) + inset_.bottom() - page; break;
        // Moves only when the area sticks out. With value 300 and page 600, an area from 850 to
        // 930 passes 900, so the value becomes 930 + 12 - 600 = 342; an area from 400 to 480
        // leaves it alone.
        case ScrollPosition::NearestEdge:
            if (area.top() < value) value = int(area.top()) - inset_.top();
            else if (area.bottom() > value + page) value = int(std::ceil(area.bottom())) + inset_.bottom() - page;
            break;
        case ScrollPosition::None: break;
        }
        // The scroll bar clamps the value to its range, so the sums above may overshoot at either
        // end.
        verticalScrollBar()->setValue(value);
    }
}

void GalleryCollectionView::deselectItems(const QSet<int>& items) {
    selection_ -= items;
    setTilesSelected(items, false);
}

void GalleryCollectionView::deselectAll() {
    setTilesSelected(selection_, false);
    selection_.clear();
}

void GalleryCollectionView::selectAll() {
    QSet<int> all;
    all.reserve(rects_.size());
    for (int i = 0; i < rects_.size(); ++i)
        all.insert(i);
    selectItems(all);
}

// Borrows the scrolling of selectItems, then takes the item out again unless it was selected
// before; the copy of the selection is what tells the two cases apart.
void GalleryCollectionView::scrollToItem(int item, ScrollPosition position) {
    if (item < 0 || item >= rects_.size()) return;
    const QSet<int> was = selection_;
    selectItems({item}, position);
    // Scrolling alone does not select.
    if (!was.contains(item)) deselectItems({item});
}

QRectF GalleryCollectionView::itemRect(int item) const {
    return item >= 0 && item < rects_.size() ? rects_[item] : QRectF();
}

// Finds the first row whose bottom lies below the point, then tests that row's tiles. In the gap
// between two rows that is the lower row, whose top is still below the point, so the answer is -1;
// gaps between tiles give -1 as well.
int GalleryCollectionView::itemAt(const QPoint& viewportPos) const {
    const QPointF p(viewportPos.x(), viewportPos.y() + verticalScrollBar()->value());
    auto row = std::lower_bound(rows_.cbegin(), rows_.cend(), p.y(),
                                [](const Row& r, double y) { return r.bottom <= y; });
    if (row == rows_.cend() || row->top > p.y()) return -1;
    const int end = row + 1 == rows_.cend() ? int(rects_.size()) : (row + 1)->first;
    for (int i = row->first; i < end; ++i)
        if (rects_[i].contains(p)) return i;
    return -1;
}

void GalleryCollectionView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Only a new width changes the flow, so a change of height alone keeps the rects and just
    // refreshes range and tiles. The width is recorded only with a delegate, so one set later
    // still gets its layout on the next resize.
    if (viewport()->width() != lastWidth_ && delegate_) {
        lastWidth_ = viewport()->width();
        delegate_->relayout();
        reloadData();
        return;
    }
    updateScrollBars();
    updateVisibleTiles();
}

// The deltas are not needed: tiles are placed from the scroll bar's current value.
void GalleryCollectionView::scrollContentsBy(int, int) {
    updateVisibleTiles();
}

bool GalleryCollectionView::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: mousePress(static_cast<QMouseEvent*>(event)); return true;
    case QEvent::MouseMove: mouseMove(static_cast<QMouseEvent*>(event)); return true;
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton && pendingSingle_ >= 0 && delegate_) {
            // A press on one of several selected tiles that did not become a drag selects that tile alone.
            const int item = pendingSingle_;
            // Cleared before the delegate calls, which emit signals, so the same press cannot be
            // settled twice.
            pendingSingle_ = -1;
            const QSet<int> others = selection_ - QSet<int>{item};
            if (!others.isEmpty()) {
                deselectItems(others);
                // This drops the focused tile, so it has to come before shouldSelect, which puts
                // the focus on the clicked item.
                delegate_->userDeselected();
            }
            selectItems(delegate_->shouldSelect({item}, e->modifiers()));
            delegate_->userSelected();
        }
        pressItem_ = -1;
        pendingSingle_ = -1;
        return true;
    }
    case QEvent::MouseButtonDblClick: {
        // The presses themselves count the clicks; a double-click that came in place of its press is one.
        auto* e = static_cast<QMouseEvent*>(event);
        // An equal timestamp means this press was already handled. Running it again would see 0 ms
        // since the last click and report a second double-click.
        if (!lastPressTime_ || *lastPressTime_ != e->timestamp()) mousePress(e);
        return true;
    }
    case QEvent::ContextMenu: contextMenu(static_cast<QContextMenuEvent*>(event)); return true;
    default: break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void GalleryCollectionView::mousePress(QMouseEvent* event) {
    lastPressTime_ = event->timestamp();
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton || !delegate_) return;
    const int item = itemAt(event->position().toPoint());
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier |
                                                             Qt::AltModifier | Qt::MetaModifier);
    if (item < 0) {
        // A click on empty space clears the selection only without modifiers, so a missed Ctrl or
        // Shift click loses nothing.
        if (mods == Qt::NoModifier && !selection_.isEmpty()) {
            deselectAll();
            delegate_->userDeselected();
        }
        return;
    }
    // A second plain press on the same item within 0.4 s opens the file before the click selects.
    const quint64 now = event->timestamp();
    // Plain presses on item 5 at 1000 and 1250 ms are 250 apart and count as a double-click; at
    // 1000 and 1400 they do not.
    const bool again = lastClickItem_ == item && now - lastClickTime_ < 400 && mods == Qt::NoModifier;
    lastClickItem_ = mods == Qt::NoModifier ? item : -1; // two plain clicks make a double-click
    lastClickTime_ = now;
    if (again) {
        // The handler may destroy the grid, detach the delegate or reload fewer items, so all
        // three are checked before going on.
        QPointer<GalleryCollectionView> alive(this);
        delegate_->userDoubleClicked(item);
        if (!alive || !delegate_ || item >= rects_.size()) return;
    }

    // Ctrl toggles one item. It is tested before Shift, but shouldSelect still gets both
    // modifiers, so Ctrl+Shift on an unselected item selects a run.
    if (mods & Qt::ControlModifier) {
        if (selection_.contains(item)) {
            deselectItems({item});
            delegate_->userDeselected();
        } else {
            selectItems(delegate_->shouldSelect({item}, mods));
            delegate_->userSelected();
        }
    } else if (mods & Qt::ShiftModifier) {
        selectItems(delegate_->shouldSelect({item}, mods));
        delegate_->userSelected();
    } else if (selection_.contains(item) && selection_.size() > 1) {
        // Several tiles stay selected until the release, so they can be dragged out together.
        pendingSingle_ = item;
    } else {
        // The clicked item is left out, so a tile that is already selected does not go off and on
        // again.
        const QSet<int> others = selection_ - QSet<int>{item};
        if (!others.isEmpty()) {
            deselectItems(others);
            delegate_->userDeselected();
        }
        selectItems(delegate_->shouldSelect({item}, mods));
        delegate_->userSelected();
    }
    pressItem_ = item;
    pressPos_ = event->position().toPoint();
}

void GalleryCollectionView::mouseMove(QMouseEvent* event) {
    if (pressItem_ < 0 || !(event->buttons() & Qt::LeftButton) || !delegate_) return;
    if ((event->position().toPoint() - pressPos_).manhattanLength() < QApplication::startDragDistance()) return;
    const int pressed = pressItem_;
    // Both are reset before exec, which runs its own event loop: further moves must not start a
    // second drag, and a release must not narrow the selection.
    pressItem_ = -1;
    pendingSingle_ = -1;
    QList<int> items;
    if (selection_.contains(pressed)) {
        // A set has no order, so the indexes are sorted to hand the files over in grid order.
        items = selection_.values();
        std::sort(items.begin(), items.end());
    } else {
        // Happens when a Ctrl press has just deselected the tile: it is then dragged alone.
        items = {pressed};
    }
    QMimeData* data = delegate_->dragData(items);
    if (!data) return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    // The wheel may have scrolled the pressed item out of view since the press; the drag then goes
    // on without a picture.
    if (GalleryItemView* t = tile(pressed)) {
        const QPixmap look = t->grab();
        drag->setPixmap(look.scaled(QSize(96, 96), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

void GalleryCollectionView::contextMenu(QContextMenuEvent* event) {
    const int item = itemAt(event->pos());
    if (item >= 0 && delegate_) delegate_->userContextMenu(item, event->globalPos());
}

void GalleryCollectionView::keyPressEvent(QKeyEvent* event) {
    // The delegate sees the key first; what it refuses falls back to the scroll area's own
    // handling.
    if (delegate_ && delegate_->keyDown(event)) {
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}
