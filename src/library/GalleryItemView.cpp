/*
 * Draws one gallery tile and loads its picture in the background. setUrl() ends the earlier
 * request, then shows a list row, a large enough cached image, or the base colour while
 * requestThumbnail() has the file decoded. The result comes back through applyThumbnail(), which
 * stores it in the cache and passes it to setThumbnail() only if the tile still waits for that
 * request. Selection, focus and palette changes go through updateLook(), which computes the
 * colours and widths that paintEvent() later reads. type_ must be set before updateLook() runs,
 * because rows and picture tiles look different.
 */
#include "library/GalleryItemView.h"

#include "analysis/OKLCH.h"
#include "core/Trace.h"
#include "library/ThumbnailCache.h"
#include "platform/Dispatch.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>

namespace {

// Decodes a file straight at the wanted size (never larger than the file itself): for JPEG the decoder
// scales while it reads, so a large screenshot costs little more than its thumbnail.
QImage decodeThumbnail(const QString& path, const QSize& wanted, QString* error) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid() && wanted.width() > 0 && wanted.height() > 0 &&
        (wanted.width() < full.width() || wanted.height() < full.height())) {
        // The larger ratio makes the result cover the wanted size; the smaller one would leave a
        // side short. A 4000 × 2000 file wanted at 400 × 400 gives 0.2 and is read at 800 × 400.
        // The cap of 1 applies when the file is too small in one direction.
        const double s = std::min(1.0, std::max(double(wanted.width()) / full.width(),
                                                double(wanted.height()) / full.height()));
        reader.setScaledSize(QSize(std::max(1, int(std::lround(full.width() * s))),
                                   std::max(1, int(std::lround(full.height() * s)))));
    }
    QImage image = reader.read();
    if (image.isNull()) *error = reader.errorString();
    return image;
}

} // namespace

GalleryItemView::GalleryItemView(QWidget* parent) : QWidget(parent) {
    // The grid takes the clicks: it owns the selection.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    borderColor_ = QColor::fromRgbF(0, 0, 0, 0.2);
    updateLook();
}

GalleryItemView::~GalleryItemView() {
    cancelRequest();
}

void GalleryItemView::setThumbnailCache(ThumbnailCache* cache) {
    cache_ = cache;
}

void GalleryItemView::cancelRequest() {
    // The flag is set before the tile lets go of it: the background job holds its own reference
    // and sees the change there.
    if (pending_) pending_->store(true);
    pending_.reset();
}

void GalleryItemView::setUrl(const QUrl& url, const QColor& clr, double w, double h, const QString& type) {
    // Comes first, so that a decode for the previous file can't deliver into the tile once url_
    // has changed.
    cancelRequest();
    url_ = url;
    type_ = type;
    background_ = clr;
    if (type_ == QLatin1String("text")) {
        image_ = QImage();
        scaled_ = QPixmap();
        iconName_ = QFileInfo(url.path()).suffix().toLower() == QLatin1String("png")
                        ? QStringLiteral("20-lib-file-png")
                        : QStringLiteral("20-lib-file-jpeg");
        updateLook();
        update();
        return;
    }
    iconName_.clear();
    updateLook();
    const QString path = url.toLocalFile();
    if (cache_) {
        if (const std::optional<QImage> cached = cache_->object(path);
            cached && cached->width() / w > 0.6 && cached->height() / h > 0.6) {
            setThumbnail(*cached, clr);
            return;
        }
    }
    // Removes the previous file's picture at once; otherwise a recycled tile would show it until
    // the decode ends, or for good if the decode fails.
    setThumbnail(QImage(), clr);
    requestThumbnail(w, h);
}

void GalleryItemView::requestThumbnail(double w, double h) {
    const QString path = url_.toLocalFile();
    if (path.isEmpty()) return;
    // A new flag for each request serves two purposes: its value says "cancelled", and its address
    // identifies the request when the result arrives.
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    pending_ = cancelled;
    const QSize wanted(std::max(1, int(std::lround(w))), std::max(1, int(std::lround(h))));
    QPointer<GalleryItemView> self(this);
    Dispatch::background(
        [self, path, wanted, cancelled] {
            // Cancelling saves the work only before decoding starts. A decode already under way
            // runs to its end, and its image can still go into the cache.
            if (cancelled->load()) return;
            QString error;
            QImage image = decodeThumbnail(path, wanted, &error);
            Dispatch::main([self, path, image = std::move(image), error, cancelled] {
                if (image.isNull()) {
                    qCDebug(lcTrace) << "gallery thumbnail of" << path << "failed:" << error;
                    // The tile may already wait for a newer request, so a failure clears pending_
                    // only when it is still this one. The base colour stays visible.
                    if (self && self->pending_ == cancelled) self->pending_.reset();
                    return;
                }
                if (self) self->applyThumbnail(path, image, cancelled);
            });
        },
        Dispatch::Priority::UserInitiated);
}

void GalleryItemView::applyThumbnail(const QString& path, const QImage& image,
                                     const std::shared_ptr<std::atomic_bool>& request) {
    // Stored before the staleness check, so that a finished decode is of use even if the tile has
    // moved on to another file.
    if (cache_) cache_->insert(path, image);
    // Only the request this tile still waits for may show its picture: a recycled tile shows another file.
    if (request != pending_ || request->load() || url_.toLocalFile() != path) return;
    pending_.reset();
    setThumbnail(image, background_);
}

void GalleryItemView::setThumbnail(const QImage& image, const QColor& background) {
    image_ = image;
    background_ = background;
    scaled_ = QPixmap();
    showsWhole_ = false;
    if (!image.isNull() && image.height() > 0) {
        const double ratio = double(image.width()) / image.height();
        // Filling a tile with such a strip would crop away nearly all of it. An image of 1200 ×
        // 200 has ratio 6 and is shown whole; 1000 × 200 is exactly 5 and still fills the tile.
        showsWhole_ = ratio > 5 || ratio < 0.2;
    }
    update();
}

// The selection, URL and type keep their values here; they change only through setSelected() and
// setUrl().
void GalleryItemView::prepareForReuse() {
    cancelRequest();
    image_ = QImage();
    scaled_ = QPixmap();
    showsWhole_ = false;
    focused_ = false;
    updateLook();
}

void GalleryItemView::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    updateLook();
}

void GalleryItemView::setFocusedTile(bool focused) {
    if (focused_ == focused) return;
    focused_ = focused;
    updateLook();
}

bool GalleryItemView::isDark() const {
    return palette().color(QPalette::Window).lightnessF() < 0.5;
}

double GalleryItemView::tintAlpha() const {
    if (!selected_) return 0;
    // Must stay the same formula as the tint in updateLook(), which paints with it. A focused tile
    // in dark mode gets 0.25 × 1.75 = 0.4375, an unfocused one in light mode 0.15.
    return (focused_ ? 0.25 : 0.15) * (isDark() ? 1.75 : 1.0);
}

void GalleryItemView::updateLook() {
    const bool dark = isDark();
    const double tint = (focused_ ? 0.25 : 0.15) * (dark ? 1.75 : 1.0);
    const QColor label = palette().color(QPalette::WindowText);
    const QColor controlBackground = palette().color(QPalette::Base);
    QColor accent = palette().color(QPalette::Highlight);
    if (dark) accent = OKLCH::shifted(accent, 0.05, 0.03);
    QColor tinted = accent;
    tinted.setAlphaF(float(tint));
    const bool text = type_ == QLatin1String("text");
    borderWidth_ = text ? 0 : 0.5;
    textColor_ = label;
    if (selected_) {
        borderWidth_ = 2;
        borderColor_ = accent;
        innerBorderWidth_ = 1;
        innerBorderColor_ = controlBackground;
        innerFill_ = tinted;
        fill_ = Qt::transparent;
        // A selected row carries the tint in fill_, over its whole area, with a thin border. A
        // picture tile carries it in innerFill_, inside the accent border, since its own area is
        // covered by the image.
        if (text) {
            borderWidth_ = 0.5;
            borderColor_ = controlBackground;
            fill_ = tinted;
        }
    } else {
        borderColor_ = dark ? QColor::fromRgbF(1, 1, 1, 0.4) : QColor::fromRgbF(0, 0, 0, 0.4);
        fill_ = Qt::transparent;
        innerBorderWidth_ = 0;
        innerFill_ = Qt::transparent;
    }
    update();
}

void GalleryItemView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The pixmap fits the old size only; the next paint makes a new one from image_.
    scaled_ = QPixmap();
}

void GalleryItemView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Light and dark follow the palette.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) updateLook();
}

void GalleryItemView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    const bool text = type_ == QLatin1String("text");
    QPainterPath outline;
    outline.addRoundedRect(bounds, 6, 6);
    if (text) {
        if (fill_.alpha() > 0) p.fillPath(outline, fill_);
        // The file icon: a page with a folded corner and the format under it.
        const QRectF page(4, (height() - 18) / 2.0, 14, 18);
        QPainterPath sheet;
        sheet.moveTo(page.topLeft());
        sheet.lineTo(page.right() - 4, page.top());
        sheet.lineTo(page.right(), page.top() + 4);
        sheet.lineTo(page.bottomRight());
        sheet.lineTo(page.bottomLeft());
        sheet.closeSubpath();
        p.fillPath(sheet, palette().color(QPalette::Base));
        p.setPen(QPen(textColor_, 1));
        p.drawPath(sheet);
        QFont small = font();
        small.setPixelSize(5);
        small.setBold(true);
        p.setFont(small);
        p.drawText(page.adjusted(0, 6, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                   iconName_.endsWith(QLatin1String("png")) ? QStringLiteral("PNG") : QStringLiteral("JPG"));
        // Back to the widget's font, since the file name below is shortened with that font's
        // metrics.
        p.setFont(font());
        p.setPen(textColor_);
        // The name starts right of the page icon, which ends at x = 18. In a row 200 wide the text
        // is shortened to 172 and so ends by x = 197.
        const QRect textRect(25, 0, std::max(0, width() - 24), height());
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                   fontMetrics().elidedText(url_.fileName(), Qt::ElideMiddle, textRect.width() - 4));
    } else {
        p.save();
        p.setClipPath(outline);
        p.fillRect(bounds, background_.isValid() ? background_ : QColor(Qt::gray));
        if (!image_.isNull()) {
            const qreal dpr = devicePixelRatioF();
            const QSize device = (QSizeF(size()) * dpr).toSize();
            if (scaled_.isNull() || scaled_.size() != device) {
                // Worked out in device pixels, so the picture stays sharp on scaled screens. A 400
                // × 200 image in a 100 × 100 tile at scale 2 has device size 200 × 200 and, when
                // filling, becomes 400 × 200.
                const QSize fitted = image_.size().scaled(
                    device, showsWhole_ ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
                scaled_ = QPixmap::fromImage(image_.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
                scaled_.setDevicePixelRatio(dpr);
            }
            const QSizeF shown = QSizeF(scaled_.size()) / dpr;
            // Centring gives a negative offset on the side that overflows: a picture shown at 200
            // × 100 in a 100 × 100 tile starts at x = -50, and the clip path cuts both ends
            // evenly.
            p.drawPixmap(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), scaled_);
        }
        p.restore();
        const QRectF inner = bounds.adjusted(2, 2, -2, -2);
        QPainterPath gap;
        gap.addRoundedRect(inner, 4, 4);
        if (innerFill_.alpha() > 0) p.fillPath(gap, innerFill_);
        if (innerBorderWidth_ > 0) {
            p.setPen(QPen(innerBorderColor_, innerBorderWidth_));
            p.drawPath(gap);
        }
    }
    if (borderWidth_ > 0) {
        // A stroke is centred on its path, so insetting by half the width keeps it inside the
        // widget. The 2-wide selection border covers 0 to 2 and, being drawn last, hides the outer
        // half of the inner border, which runs from 1.5 to 2.5.
        const double half = borderWidth_ / 2;
        QPainterPath ring;
        ring.addRoundedRect(bounds.adjusted(half, half, -half, -half), 6, 6);
        p.setPen(QPen(borderColor_, borderWidth_));
        p.setBrush(Qt::NoBrush);
        p.drawPath(ring);
    }
}
