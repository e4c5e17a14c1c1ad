#pragma once
// Puts a layer tree on a widget: owns the root layer, flips the y-up tree into the widget's y-down
// space and tells its owner when the tree needs painting again.
//
//   host.setSize(widget->size());
//   host.setRepaintHandler([w] { w->update(); });
//   void paintEvent(QPaintEvent* e) { QPainter p(this); host.render(p, e->rect()); }
#include "render/Layer.h"

#include <functional>

class LayerHost {
public:
    LayerHost();
    ~LayerHost();
    LayerHost(const LayerHost&) = delete;
    LayerHost& operator=(const LayerHost&) = delete;

    // The backing layer of the view: frame (0, 0, size), y-up.
    const LayerPtr& rootLayer() const { return root_; }
    void setSize(const QSizeF& points);
    QSizeF size() const { return size_; }

    // Called once when the tree changes after a render (changes in between are folded into that one call).
    void setRepaintHandler(std::function<void()> handler);
    bool needsRepaint() const { return needsRepaint_; }

    // Paints the tree as it is on screen now (animations included). The painter is in widget points,
    // y down; `exposed` (widget points) limits the work, empty means everything.
    void render(QPainter& painter, const QRectF& exposed = QRectF());
    // The same picture as an image of size() * dpr pixels (Format_ARGB32_Premultiplied).
    QImage renderToImage(qreal dpr) const;

private:
    friend class Layer;
    void layerChanged();

    LayerPtr root_;
    QSizeF size_;
    std::function<void()> handler_;
    bool needsRepaint_ = true;
};
