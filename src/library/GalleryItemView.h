#pragma once
// One tile of the library gallery: the screenshot's thumbnail on its base colour (or, in the list layout, a
// file icon and the file name), with the selection and focus drawn over it. The grid (GalleryCollectionView)
// makes tiles only for the items in view and recycles them; a tile shows a thumbnail only while it still
// shows the file the thumbnail was made from. Mouse input goes to the grid, which owns the selection.
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QUrl>
#include <QWidget>

#include <atomic>
#include <memory>

class ThumbnailCache;

class GalleryItemView : public QWidget {
    Q_OBJECT
public:
    explicit GalleryItemView(QWidget* parent = nullptr);
    ~GalleryItemView() override;

    // The cache that thumbnails are looked up in and stored into; none: every tile decodes its own.
    void setThumbnailCache(ThumbnailCache* cache);

    // Shows a file: w × h are the wanted pixels (the cover size times the screen's scale); type is "image"
    // for a picture tile, "text" for a list row. A picture tile shows a cached thumbnail of at least 60 % of
    // the wanted size in both directions at once, else its base colour until the decoded one arrives.
    void setUrl(const QUrl& url, const QColor& clr, double w, double h, const QString& type);
    // An image (a null one clears it) on a background colour.
    void setThumbnail(const QImage& image, const QColor& background);
    // Ends a pending thumbnail, clears the picture and the focus: the tile is about to show another file.
    void prepareForReuse();
    // Redraws the border, tint and text colour from the selection, the focus, the type and the appearance.
    void updateLook();

    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    void setFocusedTile(bool focused);
    bool isFocusedTile() const { return focused_; }

    // The item index the grid gave this tile (-1 while it is in the grid's pool).
    int item() const { return item_; }
    void setItem(int item) { item_ = item; }

    QUrl url() const { return url_; }
    QString type() const { return type_; }
    QColor baseColor() const { return background_; }
    QImage thumbnail() const { return image_; }
    // The image is shown whole on its base colour (very long or very tall) rather than filling the tile.
    bool showsWhole() const { return showsWhole_; }
    // The name of the list row's icon, after the file's extension.
    QString iconName() const { return iconName_; }
    // The selection tint's alpha (0 when not selected).
    double tintAlpha() const;
    // A thumbnail decode is running for this tile.
    bool thumbnailPending() const { return bool(pending_); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void requestThumbnail(double w, double h);
    void cancelRequest();
    void applyThumbnail(const QString& path, const QImage& image, const std::shared_ptr<std::atomic_bool>& request);
    bool isDark() const;

    ThumbnailCache* cache_ = nullptr;
    QUrl url_;
    QString type_ = QStringLiteral("image");
    QString iconName_;
    QColor background_;
    QImage image_;
    QPixmap scaled_; // image_ drawn at the tile's size, made once per size
    bool showsWhole_ = false;
    bool selected_ = false;
    bool focused_ = false;
    int item_ = -1;
    // Look computed by updateLook().
    double borderWidth_ = 1;
    QColor borderColor_;
    QColor innerBorderColor_;
    double innerBorderWidth_ = 0;
    QColor fill_;      // the tile's own fill (list rows)
    QColor innerFill_; // the inner frame's fill (picture tiles)
    QColor textColor_;
    // The running decode; set to true to drop its result.
    std::shared_ptr<std::atomic_bool> pending_;
};
