#pragma once
// Paints a layer tree with QPainter. Offscreen buffers are used only where a layer must be composited as
// one (group opacity over several parts, masks, shadows, blend modes over sublayers, rounded clips,
// rasterising); hidden layers and layers outside the visible rectangle are skipped. Internal to the
// layer classes: use Layer::render(), Layer::renderToImage() or LayerHost.
#include "render/Layer.h"

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QTransform>

#include <vector>

// Per-layer buffers kept between frames.
struct LayerCache {
    // Result of the last offscreen group, reusable while nothing changed and only whole pixels moved.
    QImage group;
    QImage shadow;
    QImage mask;
    QPoint groupOffset, shadowOffset; // device position minus the whole-pixel part of the translation
    quint64 groupGeneration = 0;
    bool groupPresentation = false;
    bool groupComplete = false;
    QTransform groupLinear;
    QPointF groupFraction;
    // Halved copies of the contents image (level 1, 2, ...) for drawing it much smaller.
    std::vector<QImage> mips;
    qint64 mipSource = 0;
    // Scale and turn of the layer on the last frame: drawings are kept only once that holds still.
    QTransform lastLinear;
    // Whether the contents image with this key is opaque throughout.
    qint64 opaqueSource = 0;
    bool opaque = false;
    // The rasterised bitmap of a layer that asks for it.
    QImage raster;
    QRect rasterRect;
    quint64 rasterGeneration = 0;
    qreal rasterScale = 0;
    bool rasterPresentation = false;
};

class LayerRenderer {
public:
    // presentation: draw animated values (screen) rather than model values (export).
    explicit LayerRenderer(bool presentation) : presentation_(presentation) {}

    // Draws `layer` in its own space; the painter's transform maps that space (y-up) to the device.
    void renderInPainter(QPainter& painter, const Layer& layer);
    // Draws `layer` in its own space mapped by `toDevice` (to device pixels), within device rect `clip`.
    void renderLayerContents(QPainter& painter, const Layer& layer, const QTransform& toDevice,
                             const QRectF& clip);
    // Draws `layer` placed in its superlayer's space, which `parentToDevice` maps to device pixels.
    void renderSublayer(QPainter& painter, const Layer& layer, const QTransform& parentToDevice,
                        const QRectF& clip);

    // Where a layer's contents image goes within bounds, by its gravity.
    static QRectF contentsRect(const Layer& layer, const QRectF& bounds);
    // Draws the contents image upright with the layer's filters; the painter maps the layer's space.
    static void drawContentsImage(QPainter& painter, const Layer& layer, const QRectF& bounds);

    struct Target;
    struct State;

private:
    void renderPlaced(Target& target, const Layer& layer, const QTransform& parentToDevice,
                      const QRectF& clip, qreal inheritedOpacity);
    void drawLayer(Target& target, const Layer& layer, const State& s, const QTransform& toDevice,
                   const QRectF& clip, qreal opacity, bool allowRaster = true);
    void drawParts(Target& target, const Layer& layer, const State& s, const QTransform& toDevice,
                   QRectF clip, qreal opacity, QPainter::CompositionMode mode, const QRectF* maskClip);
    void drawGroup(Target& target, const Layer& layer, const State& s, const QTransform& toDevice,
                   const QRectF& clip, qreal opacity, const QRectF* maskClip, bool keepWhole);
    bool drawRasterized(Target& target, const Layer& layer, const State& s, const QTransform& toDevice,
                        const QRectF& clip, qreal opacity);
    QRectF partsExtent(const Layer& layer, const State& s, const QTransform& toDevice,
                       const QRectF* maskClip) const;
    QRectF fullExtent(const Layer& layer, const QTransform& parentToDevice) const;
    // Device pixels that a layer covers with opaque paint for sure (one rectangle, maybe empty).
    QRect opaqueRect(const Layer& layer, const QTransform& parentToDevice) const;
    // Whether every pixel of the layer's contents image is opaque.
    static bool opaqueContents(const Layer& layer);
    QRectF ownExtentWithShadow(const Layer& layer, const State& s, const QTransform& toDevice) const;
    State resolve(const Layer& layer) const;
    // Blend mode to composite a layer with: a layer being rasterised blends later, as a bitmap.
    Layer::BlendMode blendOf(const Layer& layer) const;
    static LayerCache& cacheOf(const Layer& layer);

    bool presentation_;
    const Layer* rasterizing_ = nullptr;
};
