/*
 * Holds the gallery's records and focused tile and decides what clicks and keys select, while the
 * grid keeps the selection itself. New records, a new layout or a new width all go through
 * relayout, which computes the tile sizes, and then a grid reload, which reads them and calls
 * makeItem for the tiles in view. Clicks arrive from the grid as shouldSelect followed by
 * userSelected, or as userDeselected; keys arrive in keyDown, which changes the grid directly. The
 * focused tile is kept apart from the selection and can be -1 while items are selected.
 */
#include "library/GalleryDelegate.h"

#include "core/Settings.h"
#include "core/Telemetry.h"
#include "core/Trace.h"
#include "library/GalleryItemView.h"
#include "library/ThumbnailCache.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QScreen>

#include <algorithm>

namespace {

// The gallery's own cache when the program gives none: one for the run, as tiles of every gallery share it.
ThumbnailCache& processThumbnails() {
    static ThumbnailCache cache;
    return cache;
}

// Both ends are included and may come in either order: range(7, 3) gives 3 to 7.
QSet<int> range(int a, int b) {
    QSet<int> items;
    for (int i = std::min(a, b); i <= std::max(a, b); ++i)
        items.insert(i);
    return items;
}

} // namespace

GalleryDelegate::GalleryDelegate(QWidget* parent, ThumbnailCache* thumbnails)
    : collection_(new GalleryCollectionView(parent)), thumbnails_(thumbnails ? thumbnails : &processThumbnails()) {
    // The grid owns this object from here on, so deleting the grid's parent takes both down.
    setParent(collection_);
    collection_->setDelegate(this);
    Settings& settings = Settings::shared();
    // A libLimit of 200 gives 50 and one of 20 gives 20. The limit is set on the cache itself, so
    // it holds for every gallery that shares it.
    thumbnails_->setCountLimit(std::min<qint64>(settings.libLimit(), 50));
    layout_ = galleryLayoutFor(settings.libLayout(), settings.libPopoveerSize());
}

GalleryDelegate::~GalleryDelegate() {
    if (collection_) collection_->setDelegate(nullptr);
}

// The order matters: sizes first, since the reload reads them, and the selection cleared before
// the reload, which would otherwise carry old indexes over to different records. No
// selectionChanged is sent.
void GalleryDelegate::setRecords(const QList<LibObject>& records) {
    records_ = records;
    relayout();
    collection_->deselectAll();
    collection_->reloadData();
    refreshItem(-1);
}

void GalleryDelegate::setGalleryLayout(GalleryLayout layout) {
    layout_ = layout;
    relayout();
    collection_->reloadData();
}

// A viewport 800 wide with insets of 12 leaves 776 for the layout. The floor of 1 keeps the width
// positive while the widget is narrower than its insets.
void GalleryDelegate::relayout() {
    const QMargins inset = collection_->sectionInset();
    const double width = collection_->viewport()->width() - inset.left() - inset.right();
    geometry_ = GalleryLayouts::layout(layout_, records_, std::max(1.0, width));
    collection_->setMinimumLineSpacing(geometry_.lineSpacing);
}

// The focused tile does not move, so focusedItem may fall back to the highest index in the new
// selection.
void GalleryDelegate::setSelection(const QSet<int>& items) {
    collection_->deselectAll();
    collection_->selectItems(items);
}

// With {2, 5, 9} selected, a focus on 5 gives 5, while a focus on 3 or none gives 9.
int GalleryDelegate::focusedItem() const {
    const QSet<int> selected = selection();
    if (selected.isEmpty()) return -1;
    if (lastSelectedItem_ >= 0 && selected.contains(lastSelectedItem_)) return lastSelectedItem_;
    return *std::max_element(selected.cbegin(), selected.cend());
}

std::optional<QUrl> GalleryDelegate::record(int item) const {
    if (item < 0 || item >= records_.size()) return std::nullopt;
    return records_[item].url;
}

// Asks for the picture in device pixels and at the uncropped size: 150 by 100 points on a screen
// of ratio 2 becomes 300 by 200. Both lists are checked because the records and the geometry are
// filled in separate steps.
void GalleryDelegate::makeItem(GalleryItemView* tile, int item) const {
    if (item < 0 || item >= records_.size() || item >= geometry_.uncropped.size()) return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double scale = screen ? screen->devicePixelRatio() : 1.0;
    const LibObject& r = records_[item];
    const QSizeF want = geometry_.uncropped[item];
    tile->setThumbnailCache(thumbnails_);
    tile->setUrl(r.url, r.baseColor, want.width() * scale, want.height() * scale,
                 layout_ == GalleryLayout::List ? QStringLiteral("text") : QStringLiteral("image"));
}

// Either tile may be out of view, or the index -1, in which case there is no tile to change. The
// grid reads lastSelectedItem when it makes a tile, so the mark appears once the item scrolls in.
void GalleryDelegate::refreshItem(int item) {
    if (GalleryItemView* old = collection_->tile(lastSelectedItem_)) old->setFocusedTile(false);
    lastSelectedItem_ = item;
    if (GalleryItemView* now = collection_->tile(item)) now->setFocusedTile(true);
}

QSet<int> GalleryDelegate::shouldSelect(const QList<int>& proposed, Qt::KeyboardModifiers modifiers) {
    QSet<int> result(proposed.cbegin(), proposed.cend());
    if (proposed.isEmpty()) return result;
    const int first = proposed.first();
    // The run is built before the focus moves below. With the focus on 3, a Shift click on 7 gives
    // 3 to 6 plus the proposed 7. With the focus on 7, a click on 3 gives 3 to 6; 7 is not in the
    // result, and the grid only adds the result to its selection.
    if (first >= 0 && lastSelectedItem_ >= 0 && (modifiers & Qt::ShiftModifier) && first != lastSelectedItem_) {
        for (int i = std::min(first, lastSelectedItem_); i < std::max(first, lastSelectedItem_); ++i)
            result.insert(i);
    }
    if (proposed.size() == 1) refreshItem(first);
    return result;
}

bool GalleryDelegate::keyDown(const QKeyEvent* event) {
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool shift = mods & Qt::ShiftModifier;
    const bool command = mods & Qt::ControlModifier;
    const int count = collection_->numberOfItems();
    const QSet<int> selected = selection();

    // Moves start from the focused tile, or from the highest selected index when there is none, as
    // after Ctrl+A with no focus.
    int anchor = -1;
    if (lastSelectedItem_ >= 0) {
        anchor = lastSelectedItem_;
    } else if (!selected.isEmpty()) {
        qCDebug(lcTrace) << "! we have selected items, but the lastSelectedItem is somehow negative!";
        anchor = *std::max_element(selected.cbegin(), selected.cend());
    }
    // Closes a move: the signal goes out once, after selection and focus are both final.
    const auto finish = [&](int target) {
        refreshItem(target);
        collection_->setFocus(Qt::OtherFocusReason);
        Q_EMIT selectionChanged();
    };

    const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
    if (arrow && !command) {
        // Arrows count as taken even when nothing can move, so they do not fall through to the
        // scroll area and scroll it.
        if (records_.isEmpty() || selected.isEmpty()) return true;
        const int step = itemsPerRow();
        const int d = key == Qt::Key_Down ? step : key == Qt::Key_Up ? -step : key == Qt::Key_Left ? -1 : 1;
        const int target = anchor + d;
        // A step past either end is dropped, not shortened: with 10 items in rows of 4, Down from
        // 8 would be 12, so 8 stays.
        if (target < 0 || target >= count) return true;
        if (shift) {
            // The neighbour in the direction of travel tells shrinking from growing: if it is
            // already selected, the move goes back over the selection.
            const int neighbour = std::clamp(d < 1 ? anchor - 1 : anchor + 1, 0, count - 1);
            if (selected.contains(neighbour)) {
                const int sign = d > 0 ? 1 : -1;
                // With 2 to 8 selected, the focus on 8 and rows of 4, Shift+Up targets 4 and
                // deselects 8 down to 5, leaving 2 to 4.
                collection_->deselectItems(
                    range(std::clamp(anchor, 0, count), std::clamp(target - sign, 0, count)));
                // The move can jump over the whole selection: from {7, 8} with the focus on 8, the
                // same key removes both, so the target 4 is selected to keep one item.
                if (collection_->selection().isEmpty())
                    collection_->selectItems({target}, ScrollPosition::NearestEdge);
                else
                    collection_->scrollToItem(target, ScrollPosition::NearestEdge);
            } else {
                // Growing takes in everything passed: from 8 alone, Shift+Up in rows of 4 selects
                // 4 to 8.
                collection_->selectItems(range(anchor, target), ScrollPosition::NearestEdge);
            }
        } else {
            collection_->deselectAll();
            collection_->selectItems({target}, ScrollPosition::NearestEdge);
        }
        finish(target);
        return true;
    }

    const bool toStart = key == Qt::Key_Home || (command && key == Qt::Key_Up);
    const bool toEnd = key == Qt::Key_End || (command && key == Qt::Key_Down);
    if (toStart || toEnd) {
        if (records_.isEmpty()) return false;
        const int target = toStart ? 0 : count - 1;
        const ScrollPosition position = toStart ? ScrollPosition::Top : ScrollPosition::Bottom;
        if (shift && anchor >= 0) {
            // Only adds: with 10 items and the anchor on 6, Shift+End selects 6 to 9 and keeps
            // whatever else was selected.
            collection_->selectItems(range(anchor, target), position);
        } else {
            collection_->deselectAll();
            collection_->selectItems({target}, position);
        }
        finish(target);
        return true;
    }

    if (command && key == Qt::Key_A) {
        // Ctrl+A with Shift or Alt does the reverse and clears the selection along with the focus.
        if (mods & (Qt::AltModifier | Qt::ShiftModifier)) {
            collection_->deselectAll();
            refreshItem(-1);
        } else {
            collection_->selectAll();
        }
        collection_->setFocus(Qt::OtherFocusReason);
        Q_EMIT selectionChanged();
        return true;
    }
    return false;
}

QMimeData* GalleryDelegate::dragData(const QList<int>& items) {
    QList<QUrl> urls;
    for (int item : items) {
        if (item < 0 || item >= records_.size()) continue;
        urls << records_[item].url;
    }
    // Returns before the signal and the count, so a drag with no files leaves no trace. Otherwise
    // the caller owns the returned data; the grid passes it on to its QDrag.
    if (urls.isEmpty()) return nullptr;
    Q_EMIT dragOutStarted();
    for (qsizetype i = 0; i < urls.size(); ++i)
        Telemetry::shared().eventDedup(QStringLiteral("lib:dragout"));
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

void GalleryDelegate::userSelected() {
    Q_EMIT selectionChanged();
}

// Dropping the focus means a following Shift click has no run to extend until another item is
// focused.
void GalleryDelegate::userDeselected() {
    refreshItem(-1);
    Q_EMIT selectionChanged();
}

void GalleryDelegate::userDoubleClicked(int item) {
    if (!record(item)) {
        Telemetry::shared().oops(QStringLiteral("onDoubleClick()"), QStringLiteral("No URL"));
        return;
    }
    Q_EMIT itemActivated(item);
}

// A right-click does not go through shouldSelect, so any change of selection is left to the
// selector; without one the menu is still requested.
void GalleryDelegate::userContextMenu(int item, const QPoint& globalPos) {
    const std::optional<QUrl> url = record(item);
    if (!url) return;
    if (contextMenuSelector_) contextMenuSelector_(url->fileName());
    Q_EMIT contextMenuRequested(item, globalPos);
}
