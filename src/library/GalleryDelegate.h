#pragma once
// The library gallery: the records it shows (newest first, one tile each), the size of every tile from the
// chosen layout, the focused tile that keyboard moves start from and the tiles per row. It builds its grid
// widget (GalleryCollectionView) inside the parent it is given and tells the window what the user did:
// selection changes, double-clicks, context menus and drags of tiles out to other programs.
//
// The window:   auto* gallery = new GalleryDelegate(holder, &thumbnails);
//               layout->addWidget(gallery->collection());
//               gallery->setRecords(records);            // relayout, reload, no focused tile
// Main thread only.
#include "library/GalleryCollectionView.h"
#include "library/GalleryLayouts.h"
#include "library/LibObject.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QSet>
#include <QSizeF>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;
class QMimeData;
class QWidget;
class ThumbnailCache;

class GalleryDelegate : public QObject {
    Q_OBJECT
public:
    using ScrollPosition = GalleryCollectionView::ScrollPosition;

    // Makes the grid as a child of parent. thumbnails: the program's thumbnail cache (its count limit becomes
    // the smaller of libLimit and 50); none: the gallery keeps a cache of its own. The layout starts as the
    // settings choose it.
    explicit GalleryDelegate(QWidget* parent, ThumbnailCache* thumbnails = nullptr);
    ~GalleryDelegate() override;

    GalleryCollectionView* collection() const { return collection_; }

    // Replaces the records: relayout, reload (the selection is cleared), no focused tile.
    void setRecords(const QList<LibObject>& records);
    const QList<LibObject>& records() const { return records_; }

    // Lays the tiles out anew; the selection stays.
    void setGalleryLayout(GalleryLayout layout);
    GalleryLayout galleryLayout() const { return layout_; }
    // Measures the usable width and runs the layout; the caller reloads afterwards.
    void relayout();
    void reloadData() { collection_->reloadData(); }

    const QList<QSizeF>& sizes() const { return geometry_.sizes; }
    const QList<QSizeF>& uncropped() const { return geometry_.uncropped; }
    int itemsPerRow() const { return geometry_.itemsPerRow; }

    // Selection, item indexes. Setting it does not report selectionChanged (only the user's acts do).
    QSet<int> selection() const { return collection_->selection(); }
    void setSelection(const QSet<int>& items);
    // Adds items to the selection, scrolling them into view as position says.
    void selectItems(const QSet<int>& items, ScrollPosition position = ScrollPosition::None) {
        collection_->selectItems(items, position);
    }
    void deselectItems(const QSet<int>& items) { collection_->deselectItems(items); }
    void selectAll() { collection_->selectAll(); }
    void deselectAll() { collection_->deselectAll(); }
    // The focused tile, -1 for none.
    int lastSelectedItem() const { return lastSelectedItem_; }
    // The item single-file operations act on: the focused tile when it is selected, else the last selected
    // item in grid order; -1 when nothing is selected.
    int focusedItem() const;

    // The file of a record; none outside the records.
    std::optional<QUrl> record(int item) const;
    // Moves the focus to an item (-1: none).
    void refreshItem(int item);
    // The items a click on the first of proposed selects: with Shift held and a focused tile, the run from
    // the focused tile up to the clicked one; a single proposal moves the focus to it.
    QSet<int> shouldSelect(const QList<int>& proposed, Qt::KeyboardModifiers modifiers);
    // Arrows, Shift ranges, Home/End, Ctrl+Up/Down, Ctrl+A; true when the grid took the key. The grid calls it
    // itself for the keys it gets while it has the keyboard focus; the window calls it for keys that reach it
    // elsewhere (its search field), and not again for the grid's own.
    bool keyDown(const QKeyEvent* event);
    void scrollToItem(int item, ScrollPosition position) { collection_->scrollToItem(item, position); }

    // Called with the file name of a right-clicked tile before contextMenuRequested, so that the tile joins
    // the selection the menu acts on.
    void setContextMenuSelector(std::function<void(const QString& fileName)> select) {
        contextMenuSelector_ = std::move(select);
    }
    // Offers the files of items to a drag out of the program; counts the drag-out once per file. None when
    // no item is a record.
    QMimeData* dragData(const QList<int>& items);

    // What the grid calls on the user's acts.
    void userSelected();
    void userDeselected();
    void userDoubleClicked(int item);
    void userContextMenu(int item, const QPoint& globalPos);
    ThumbnailCache* thumbnails() const { return thumbnails_; }
    // Hands a tile its record (the grid calls it for every tile it shows).
    void makeItem(GalleryItemView* tile, int item) const;

Q_SIGNALS:
    // The user's clicks or keys changed the selection: the window updates its status line.
    void selectionChanged();
    // A tile was double-clicked.
    void itemActivated(int item);
    // A tile's context menu was asked for, after the selector ran.
    void contextMenuRequested(int item, const QPoint& globalPos);
    // Tiles are being dragged out: the window closes its popover.
    void dragOutStarted();

private:
    GalleryCollectionView* collection_ = nullptr;
    std::unique_ptr<ThumbnailCache> ownThumbnails_;
    ThumbnailCache* thumbnails_ = nullptr;
    QList<LibObject> records_;
    GalleryGeometry geometry_;
    GalleryLayout layout_ = GalleryLayout::Rows;
    int lastSelectedItem_ = -1;
    std::function<void(const QString&)> contextMenuSelector_;
};
