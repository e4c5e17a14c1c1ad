/*
 * Connects a root layer to a painter or an image, flipping y on the way. A change in the tree
 * calls the repaint handler once, and render() rearms it.
 */
#include "render/LayerHost.h"

#include "render/LayerRenderer.h"
#include "render/Transaction.h"

#include <QPainter>

#include <cmath>

LayerHost::LayerHost() : root_(Layer::create()) {
    root_->host_ = this;
}

LayerHost::~LayerHost() {
    // Others may still hold the root through its shared pointer, so it must not keep pointing at
    // this host.
    root_->host_ = nullptr;
}

void LayerHost::setSize(const QSizeF& points) {
    size_ = points;
    Transaction t;
    t.setDisableActions(true);
    root_->setFrame(QRectF(QPointF(0, 0), points));
}

void LayerHost::setRepaintHandler(std::function<void()> handler) {
    handler_ = std::move(handler);
}

void LayerHost::layerChanged() {
    if (needsRepaint_) return;
    needsRepaint_ = true;
    if (handler_) handler_();
}

void LayerHost::render(QPainter& painter, const QRectF& exposed) {
    // Cleared before painting, so a change made while painting requests another repaint.
    needsRepaint_ = false;
    const QRectF area =
        exposed.isEmpty() ? QRectF(QPointF(0, 0), size_) : exposed & QRectF(QPointF(0, 0), size_);
    if (area.isEmpty()) return;
    painter.save();
    painter.setClipRect(area, Qt::IntersectClip);
    // The flip applies first, then the painter's own transform: with height 100, y = 10 becomes
    // 90.
    const QTransform toDevice = QTransform(1, 0, 0, -1, 0, size_.height()) * painter.deviceTransform();
    const QRectF clip = painter.deviceTransform().mapRect(area);
    LayerRenderer(true).renderSublayer(painter, *root_, toDevice, clip);
    painter.restore();
}

QImage LayerHost::renderToImage(qreal dpr) const {
    if (!(dpr > 0)) dpr = 1;
    // Rounds partial pixels up, 10.3 to 11, while the small tolerance keeps a product like
    // 21.0000001 at 21.
    const QSize px(int(std::ceil(size_.width() * dpr - 1e-6)), int(std::ceil(size_.height() * dpr - 1e-6)));
    QImage image(px, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return image;
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        const QTransform toDevice(dpr, 0, 0, -dpr, 0, px.height());
        LayerRenderer(true).renderSublayer(p, *root_, toDevice, QRectF(QPointF(0, 0), QSizeF(px)));
    }
    // Set after painting because toDevice already scales by dpr.
    image.setDevicePixelRatio(dpr);
    return image;
}
