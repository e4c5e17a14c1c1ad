#pragma once
// The library gallery's grid widget: a scroll area that flows the items' rects left to right in rows and
// makes GalleryItemView tiles only for the items in view, recycling those that scroll out. It holds the
// selection (item indexes) and turns clicks into selection changes through its GalleryDelegate, which
// owns the records and their sizes. Coordinates: points of the grid's content, top-left at (0, 0).
#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRectF>
#include <QSet>

#include <optional>

class GalleryDelegate;
class GalleryItemView;

class GalleryCollectionView : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class ScrollPosition { None, NearestEdge, Top, Bottom };

    explicit GalleryCollectionView(QWidget* parent = nullptr);
    ~GalleryCollectionView() override;

    void setDelegate(GalleryDelegate* delegate) { delegate_ = delegate; }
    GalleryDelegate* delegate() const { return delegate_; }

    // Space around the flow of tiles, points.
    QMargins sectionInset() const { return inset_; }
    double interItemSpacing() const { return 12; }
    void setMinimumLineSpacing(double spacing);
    double minimumLineSpacing() const { return lineSpacing_; }

    // Drops every tile and lays the items out anew from the delegate's sizes; keeps the selection items
    // that still exist.
    void reloadData();
    int numberOfItems() const { return int(rects_.size()); }

    // Selection, item indexes. These never report to the delegate: only the user's clicks do.
    QSet<int> selection() const { return selection_; }
    bool isSelected(int item) const { return selection_.contains(item); }
    void selectItems(const QSet<int>& items, ScrollPosition scroll = ScrollPosition::None);
    void deselectItems(const QSet<int>& items);
    void deselectAll();
    void selectAll();

    void scrollToItem(int item, ScrollPosition position);
    // The item's rect in the grid's content; null outside the items.
    QRectF itemRect(int item) const;
    // The item under a point of the viewport; -1 for none.
    int itemAt(const QPoint& viewportPos) const;
    // The tile showing an item, none when the item is out of view.
    GalleryItemView* tile(int item) const { return visible_.value(item, nullptr); }
    QList<GalleryItemView*> visibleTiles() const { return visible_.values(); }
    // Items with a tile, in order.
    QList<int> visibleItems() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void layoutItems();
    void updateScrollBars();
    void updateVisibleTiles();
    void placeTile(GalleryItemView* tile, int item);
    void recycle(GalleryItemView* tile);
    void mousePress(QMouseEvent* event);
    void mouseMove(QMouseEvent* event);
    void contextMenu(QContextMenuEvent* event);
    void setTilesSelected(const QSet<int>& items, bool selected);

    GalleryDelegate* delegate_ = nullptr;
    QMargins inset_{12, 12, 12, 12};
    double lineSpacing_ = 12;
    QList<QRectF> rects_;
    // One row of the flow: its top and bottom and its first item.
    struct Row {
        double top;
        double bottom;
        int first;
    };
    QList<Row> rows_;
    double contentHeight_ = 0;
    double lastWidth_ = -1;
    QSet<int> selection_;
    QHash<int, GalleryItemView*> visible_;
    QList<GalleryItemView*> pool_;
    // A left press that may become a drag-out.
    int pressItem_ = -1;
    // A press on one of several selected tiles: selects it alone at the release unless it was dragged.
    int pendingSingle_ = -1;
    std::optional<quint64> lastPressTime_;
    // The previous plain left press on a tile, ms of the event clock: a second one on the same item soon
    // after is a double-click, wherever the tile that shows the item came from.
    int lastClickItem_ = -1;
    quint64 lastClickTime_ = 0;
    QPoint pressPos_;
};
