/*
 * Paints a tree of layers through a QPainter, using either their presentation or their model
 * values. Control recurses: renderPlaced resolves a layer's values and its transform to device
 * pixels, drawLayer chooses a route, and drawParts paints the pieces and calls renderPlaced for
 * the sublayers. Layers that must act as one picture take drawGroup, and those flagged for
 * rasterizing may take drawRasterized; both run the same drawing code on an image and then
 * composite it. Extent and opaque-area calculations bound those images and leave out hidden paint.
 * Finished bitmaps stay in a LayerCache per layer and are reused while the layer's generation and
 * the geometry match.
 */
#include "render/LayerRenderer.h"

#include "render/BandedDraw.h"
#include "render/Bands.h"
#include "render/Layer.h"
#include "render/PatternBlend.h"

#include <QPaintDevice>
#include <QPainterPath>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <typeinfo>
#include <vector>

// The painter a pass draws into, and how to turn a device transform into the painter's world transform
// (the painter may scale by its device's pixel ratio underneath).
struct LayerRenderer::Target {
    QPainter* painter;
    // Undoes whatever the painter applies after its world transform. At a pixel ratio of 2 this
    // scales by 0.5, so a device transform that scales by 2 becomes an identity world transform.
    QTransform deviceToWorld;

    void setDeviceTransform(const QTransform& toDevice) const {
        painter->setWorldTransform(toDevice * deviceToWorld);
    }
};

// The values a pass draws of one layer: presentation or model.
struct LayerRenderer::State {
    // Only the values held here can differ between the two passes. Corner radius, border width,
    // shadow radius and the like are read straight from the layer in both.
    QRectF bounds;
    QPointF position;
    QTransform transform;
    qreal opacity;
    QColor background, border, shadow;
};

namespace {

constexpr qreal kEps = 1e-6;
// A rasterized layer needing a larger bitmap than this makes drawRasterized return false, and
// drawLayer then paints it directly.
constexpr qint64 kMaxRasterPixels = 4096LL * 4096LL;
// Groups up to this size are drawn whole, clip or not, so that panning reuses them.
constexpr qreal kMaxKeptPixels = 640.0 * 640.0;
// A layer partly under an opaque one is clipped around it only when that saves this much: a clip with a
// hole costs more than it saves over a small one.
constexpr qint64 kLeastClippedPixels = 256 * 256;

bool visibleColor(const QColor& c) {
    // The validity test is needed because a default-constructed QColor is invalid yet reports an
    // alpha of 255.
    return c.isValid() && c.alpha() > 0;
}

QPainter::CompositionMode compositionFor(Layer::BlendMode mode) {
    switch (mode) {
    case Layer::BlendMode::Multiply:
        return QPainter::CompositionMode_Multiply;
    case Layer::BlendMode::Screen:
        return QPainter::CompositionMode_Screen;
    case Layer::BlendMode::Overlay:
        return QPainter::CompositionMode_Overlay;
    case Layer::BlendMode::Normal:
        break;
    }
    return QPainter::CompositionMode_SourceOver;
}

QPainterPath roundedRectPath(const QRectF& r, qreal radius) {
    QPainterPath path;
    // Limits the radius to half the shorter side, so a 100 by 20 rectangle asked for radius 30
    // gets 10.
    radius = std::min({radius, r.width() / 2, r.height() / 2});
    if (radius > 0)
        path.addRoundedRect(r, radius, radius);
    else
        path.addRect(r);
    return path;
}

// The band of width w inside r, following the corner radius.
QPainterPath borderPath(const QRectF& r, qreal radius, qreal w) {
    // From here on the two sides of the border would meet or cross, so the whole shape is filled
    // instead of a ring.
    if (2 * w >= std::min(r.width(), r.height())) return roundedRectPath(r, radius);
    QPainterPath path = roundedRectPath(r, radius);
    // The inner outline's radius shrinks by the border width to keep the band even: radius 10 with
    // width 4 gives 6 inside. Odd-even filling then leaves the inner shape empty.
    path.addPath(roundedRectPath(r.adjusted(w, w, -w, -w), std::max<qreal>(0, radius - w)));
    path.setFillRule(Qt::OddEvenFill);
    return path;
}

qreal linearScale(const QTransform& t) {
    // The square root of the area factor, so rotation and translation don't count. A transform
    // stretching by 2 across and 8 down gives 4.
    return std::sqrt(std::abs(t.m11() * t.m22() - t.m12() * t.m21()));
}

qint64 pixelCount(const QRect& r) {
    // Widened before multiplying, so large rectangles can't overflow an int.
    return qint64(r.width()) * r.height();
}

// The whole pixels inside r: partly covered edge pixels let what is below show.
QRect insidePixels(const QRectF& r) {
    // QRect's corner constructor includes the bottom right pixel, hence the -1. A span from 0.5 to
    // 10.5 gives pixels 1 to 9. The 1e-6 keeps rounding noise from losing a pixel when an edge
    // lies on a pixel boundary.
    const QRect inside(QPoint(int(std::ceil(r.left() - 1e-6)), int(std::ceil(r.top() - 1e-6))),
                       QPoint(int(std::floor(r.right() + 1e-6)) - 1, int(std::floor(r.bottom() + 1e-6)) - 1));
    return inside.isValid() ? inside : QRect();
}

bool isAxisAligned(const QTransform& t) {
    return std::abs(t.m12()) < kEps && std::abs(t.m21()) < kEps;
}

// Every pixel's alpha at 255, read in a few row bands (a 4K screenshot is 33 MB).
bool allOpaque(const QImage& image) {
    // Other formats count as not opaque. That answer costs only some extra drawing, since callers
    // use a true result to leave out what lies below.
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_ARGB32)
        return false;
    using Block = quint32 __attribute__((vector_size(16)));
    constexpr Block alpha = {0xff000000u, 0xff000000u, 0xff000000u, 0xff000000u};
    const int w = image.width();
    const uchar* bits = image.constBits();
    const qsizetype stride = image.bytesPerLine();
    std::atomic<bool> opaque{true};
    // One thread per million pixels, from 1 to 4: a 3840 × 2160 image has about 8.3 million and
    // gets 4.
    const int threads = int(std::clamp<qint64>(qint64(w) * image.height() / 1000000, 1, 4));
    inBands(image.height(), threads, [&](int from, int to) {
        // Once one band finds a transparent pixel, the others stop at their next row. Relaxed
        // order is enough because the flag guards no other data.
        for (int y = from; y < to && opaque.load(std::memory_order_relaxed); ++y) {
            const auto* row = reinterpret_cast<const quint32*>(bits + y * stride);
            Block all = alpha;
            int x = 0;
            for (; x + 4 <= w; x += 4) {
                Block b;
                // Copied rather than read through a Block pointer, because a row plus x need not
                // have the alignment a vector load expects.
                std::memcpy(&b, row + x, sizeof b);
                all &= b;
            }
            quint32 rest = 0xff000000u;
            for (; x < w; ++x)
                rest &= row[x];
            // Pixels are combined with AND, so the alpha byte stays 255 only if it was 255
            // throughout the row: 255 & 254 is 254 and clears the flag.
            if ((all[0] & all[1] & all[2] & all[3] & rest & 0xff000000u) != 0xff000000u)
                opaque.store(false, std::memory_order_relaxed);
        }
    });
    return opaque;
}

void ensureBuffer(QImage& image, const QSize& size) {
    // A shared image is replaced rather than filled, because fill() would first copy pixels that
    // are about to be overwritten.
    if (image.size() != size || image.format() != QImage::Format_ARGB32_Premultiplied || !image.isDetached())
        image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
}

// Three box passes approximate a Gaussian of the given sigma.
void boxSizes(double sigma, int out[3]) {
    // Finds two neighbouring odd widths and how many passes use the smaller, so that the combined
    // variance comes close to sigma squared. For sigma 2, ideal is 4.12, wl becomes 3 and wu 5;
    // mIdeal is 1.5, m rounds to 2, and the passes are 3, 3 and 5 wide. Odd widths keep the box
    // centred on a pixel.
    const double ideal = std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0);
    int wl = int(std::floor(ideal));
    if (wl % 2 == 0) --wl;
    const int wu = wl + 2;
    const double mIdeal = (12.0 * sigma * sigma - 3.0 * wl * wl - 12.0 * wl - 9.0) / (-4.0 * wl - 4.0);
    const int m = int(std::round(mIdeal));
    for (int i = 0; i < 3; ++i)
        out[i] = std::max(1, i < m ? wl : wu);
}

// Blurs n samples spaced stride apart with a running sum, so the cost doesn't grow with the
// radius. Samples past either end count as 0, which fades the edges. src and dst must be different
// buffers, since samples behind the current one are still read from src.
void boxBlurLine(const quint8* src, quint8* dst, int n, int stride, int radius) {
    // The copy is still needed: shadowOf alternates between two buffers and expects the result in
    // dst.
    if (radius <= 0) {
        for (int i = 0; i < n; ++i)
            dst[i * stride] = src[i * stride];
        return;
    }
    const int width = 2 * radius + 1;
    int sum = 0;
    auto at = [&](int i) -> int { return (i < 0 || i >= n) ? 0 : src[i * stride]; };
    for (int i = -radius; i <= radius; ++i)
        sum += at(i);
    for (int i = 0; i < n; ++i) {
        // Adding half the width rounds to nearest: a sum of 13 over 5 samples is stored as 3, not
        // 2.
        dst[i * stride] = quint8((sum + width / 2) / width);
        // Moves the window one step on: the sample entering on the right is added and the one
        // leaving on the left is taken off.
        sum += at(i + radius + 1) - at(i - radius);
    }
}

// The shadow of a premultiplied image: its alpha, blurred, tinted with color.
QImage shadowOf(const QImage& source, double sigma, const QColor& color) {
    const int w = source.width(), h = source.height();
    std::vector<quint8> a(size_t(w) * h), b(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        quint8* out = a.data() + size_t(y) * w;
        for (int x = 0; x < w; ++x)
            out[x] = quint8(qAlpha(row[x]));
    }
    // Smaller sigmas leave the alpha unblurred.
    if (sigma >= 0.3) {
        int boxes[3];
        boxSizes(sigma, boxes);
        std::vector<quint8> line(std::max(w, h));
        for (int pass = 0; pass < 3; ++pass) {
            const int r = (boxes[pass] - 1) / 2;
            // Rows go from a to b and columns from b back to a, so after each pass the result is
            // in a, where the tinting below reads it.
            for (int y = 0; y < h; ++y)
                boxBlurLine(a.data() + size_t(y) * w, b.data() + size_t(y) * w, w, 1, r);
            for (int x = 0; x < w; ++x)
                boxBlurLine(b.data() + x, a.data() + x, h, w, r);
        }
    }
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    const QColor c = color.toRgb();
    const int ca = c.alpha();
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        const quint8* in = a.data() + size_t(y) * w;
        for (int x = 0; x < w; ++x) {
            // Scales the blurred coverage by the colour's own alpha. The channels are then
            // multiplied by that product, as the premultiplied format requires no channel to
            // exceed its alpha.
            const int alpha = (in[x] * ca + 127) / 255;
            row[x] = qRgba((c.red() * alpha + 127) / 255, (c.green() * alpha + 127) / 255,
                           (c.blue() * alpha + 127) / 255, alpha);
        }
    }
    return out;
}

QTransform placement(const LayerRenderer::State& s, const QPointF& anchor) {
    // The anchor is a fraction of the bounds. It is moved to the origin, transformed there, then
    // moved to the position. With bounds 100 × 50 at the origin, anchor (0.5, 0.5), position (200,
    // 100) and no transform, the corner (0, 0) lands on (150, 75).
    const QPointF a(s.bounds.x() + anchor.x() * s.bounds.width(),
                    s.bounds.y() + anchor.y() * s.bounds.height());
    return QTransform::fromTranslate(-a.x(), -a.y()) * s.transform *
           QTransform::fromTranslate(s.position.x(), s.position.y());
}

// Half the size, each pixel the mean of a 2 × 2 block (premultiplied or opaque pixels alike).
QImage halved(const QImage& src) {
    const int w = src.width(), h = src.height();
    // Odd sizes round up and the last row or column is averaged with itself: a width of 5 gives 3,
    // and the third pixel reads column 4 twice. Pixels are read as 32-bit words of four 8-bit
    // channels, so the source must have such a format.
    const int hw = (w + 1) / 2, hh = (h + 1) / 2;
    QImage out(hw, hh, src.format());
    for (int y = 0; y < hh; ++y) {
        const quint32* r0 = reinterpret_cast<const quint32*>(src.constScanLine(std::min(2 * y, h - 1)));
        const quint32* r1 = reinterpret_cast<const quint32*>(src.constScanLine(std::min(2 * y + 1, h - 1)));
        quint32* o = reinterpret_cast<quint32*>(out.scanLine(y));
        for (int x = 0; x < hw; ++x) {
            const int x0 = 2 * x, x1 = std::min(2 * x + 1, w - 1);
            const quint32 a = r0[x0], b = r0[x1], c = r1[x0], d = r1[x1];
            // Adds two channels at a time, each in its own 16-bit half. Four values of 255 plus
            // the rounding 2 make 1022, so nothing carries into the neighbouring channel.
            const quint32 lo = (a & 0x00FF00FF) + (b & 0x00FF00FF) + (c & 0x00FF00FF) + (d & 0x00FF00FF);
            const quint32 hi = ((a >> 8) & 0x00FF00FF) + ((b >> 8) & 0x00FF00FF) + ((c >> 8) & 0x00FF00FF) +
                               ((d >> 8) & 0x00FF00FF);
            o[x] = (((lo + 0x00020002) >> 2) & 0x00FF00FF) | ((((hi + 0x00020002) >> 2) & 0x00FF00FF) << 8);
        }
    }
    return out;
}

bool fractionEqual(const QPointF& a, const QPointF& b) {
    return std::abs(a.x() - b.x()) < 1e-4 && std::abs(a.y() - b.y()) < 1e-4;
}

bool linearEqual(const QTransform& a, const QTransform& b) {
    // Translation is deliberately not compared, so a layer that only moves keeps its cached
    // bitmaps.
    return std::abs(a.m11() - b.m11()) < 1e-9 && std::abs(a.m12() - b.m12()) < 1e-9 &&
           std::abs(a.m21() - b.m21()) < 1e-9 && std::abs(a.m22() - b.m22()) < 1e-9;
}

} // namespace

// --- Entry points ---

void LayerRenderer::renderInPainter(QPainter& painter, const Layer& layer) {
    // The clip handed down is in device pixels: the bounds of the painter's own clip if it has
    // one, otherwise the device's area scaled by its pixel ratio.
    const QTransform toDevice = painter.deviceTransform();
    QRectF clip;
    if (painter.hasClipping()) {
        clip = toDevice.mapRect(painter.clipBoundingRect());
    } else if (QPaintDevice* dev = painter.device()) {
        const qreal dpr = dev->devicePixelRatioF();
        clip = QRectF(0, 0, dev->width() * dpr, dev->height() * dpr);
    }
    renderLayerContents(painter, layer, toDevice, clip);
}

void LayerRenderer::renderLayerContents(QPainter& painter, const Layer& layer, const QTransform& toDevice,
                                        const QRectF& clip) {
    // Here toDevice already maps the layer's own coordinates, so its position, anchor and
    // transform aren't applied, though its opacity is. renderSublayer takes the parent's mapping
    // instead and places the layer itself.
    if (layer.hidden_) return;
    painter.save();
    Target target{&painter, painter.deviceTransform().inverted() * painter.worldTransform()};
    painter.setRenderHint(QPainter::Antialiasing, true);
    const State s = resolve(layer);
    if (s.opacity > 0) drawLayer(target, layer, s, toDevice, clip, s.opacity);
    painter.restore();
}

void LayerRenderer::renderSublayer(QPainter& painter, const Layer& layer, const QTransform& parentToDevice,
                                   const QRectF& clip) {
    painter.save();
    Target target{&painter, painter.deviceTransform().inverted() * painter.worldTransform()};
    painter.setRenderHint(QPainter::Antialiasing, true);
    renderPlaced(target, layer, parentToDevice, clip, 1.0);
    painter.restore();
}

// --- Resolution of values ---

LayerRenderer::State LayerRenderer::resolve(const Layer& l) const {
    // Clamping the opacity lets the rest of the code rely on 0 to 1, for instance when it treats 1
    // or more as fully opaque.
    const bool p = presentation_;
    return State{l.valueFor(LayerProperty::Bounds, l.bounds_, p),
                 l.valueFor(LayerProperty::Position, l.position_, p),
                 l.valueFor(LayerProperty::Transform, l.transform_, p),
                 std::clamp<qreal>(l.valueFor(LayerProperty::Opacity, l.opacity_, p), 0.0, 1.0),
                 l.valueFor(LayerProperty::BackgroundColor, l.backgroundColor_, p),
                 l.valueFor(LayerProperty::BorderColor, l.borderColor_, p),
                 l.valueFor(LayerProperty::ShadowColor, l.shadowColor_, p)};
}

namespace {

// Rebuilds the sorted list only when dirty is set. The list holds raw pointers into subs, so a
// change to the sublayers or to a z position must set the flag before the next draw.
const std::vector<Layer*>& drawOrderOf(std::vector<Layer*>& order, bool& dirty,
                                       const std::vector<LayerPtr>& subs) {
    if (dirty) {
        order.clear();
        order.reserve(subs.size());
        for (const auto& s : subs)
            order.push_back(s.get());
        // Stability keeps layers of equal z in the order they were added: z values 0, 5, 0 draw as
        // first, third, second.
        std::stable_sort(order.begin(), order.end(),
                         [](const Layer* a, const Layer* b) { return a->zPosition() < b->zPosition(); });
        dirty = false;
    }
    return order;
}

} // namespace

// --- Layer passes ---

void LayerRenderer::renderPlaced(Target& target, const Layer& layer, const QTransform& parentToDevice,
                                 const QRectF& clip, qreal inheritedOpacity) {
    if (layer.hidden_) return;
    const State s = resolve(layer);
    // Opacity handed down multiplies: 0.5 within 0.5 draws at 0.25. drawGroup passes 1 to its
    // contents and applies the product when compositing.
    const qreal opacity = s.opacity * inheritedOpacity;
    if (opacity <= 0) return;
    const QTransform toDevice = placement(s, layer.anchorPoint_) * parentToDevice;
    drawLayer(target, layer, s, toDevice, clip, opacity);
}

// A mask that is an opaque, unrounded rectangle clips like masksToBounds; no buffer needed.
static bool maskIsPlainRect(const Layer& mask, QRectF* rectOut) {
    // Rejects whatever could give the mask a hole, a soft edge, paint outside its rectangle or
    // less than full alpha. rectOut is written only when the result is true.
    if (mask.isHidden() || !mask.sublayers().empty() || !mask.contents().isNull() ||
        !mask.backgroundPattern().isNull() || mask.cornerRadius() > 0 || mask.shadowOpacity() > 0 ||
        mask.opacity() < 1 || mask.mask())
        return false;
    const QColor bg = mask.backgroundColor();
    if (!bg.isValid() || bg.alpha() != 255) return false;
    // A rotated or skewed mask can't be described by an upright rectangle in the parent's
    // coordinates.
    const QTransform t = mask.transformToSuperlayer();
    if (std::abs(t.m12()) > kEps || std::abs(t.m21()) > kEps) return false;
    // Any border or subclass content lies inside the bounds and is opaque-masked the same way.
    *rectOut = mask.frame();
    return true;
}

void LayerRenderer::drawLayer(Target& target, const Layer& layer, const State& s, const QTransform& toDevice,
                              const QRectF& clip, qreal opacity, bool allowRaster) {
    if (clip.isEmpty()) return;
    if (presentation_) layer.markPresented();
    // Skipping here is right only for layers that clip to their bounds; otherwise sublayers or
    // content may reach into view from outside them.
    if (layer.masksToBounds_ && !toDevice.mapRect(s.bounds).intersects(clip)) return;

    // drawRasterized calls back with allowRaster false; without that, filling the bitmap would ask
    // for the bitmap again.
    if (allowRaster && layer.rasterize_) {
        // The bitmap matters when it is magnified (hard pixels, as the layer's filter says). Shrunk on
        // screen it would only look softer than drawing at the device's resolution, which the screen
        // keeps between frames anyway.
        const bool magnified = linearScale(toDevice) >= layer.rasterizationScale_ * (1 - 1e-3);
        // A false result means the bitmap would be too large, and drawing goes on below as for an
        // ordinary layer.
        if ((magnified || !presentation_) && drawRasterized(target, layer, s, toDevice, clip, opacity))
            return;
    }

    QRectF maskRect;
    const QRectF* maskClip = nullptr;
    bool needGroup = false;
    if (layer.mask_ && !layer.mask_->hidden_) {
        // The device transform must be axis-aligned as well, because drawParts turns the mask into
        // an upright device rectangle to narrow its clip.
        if (maskIsPlainRect(*layer.mask_, &maskRect) && isAxisAligned(toDevice))
            maskClip = &maskRect;
        else
            needGroup = true;
    }

    int visibleSubs = 0;
    for (const auto& sub : layer.sublayers_)
        if (!sub->hidden_) ++visibleSubs;
    const bool hasBackground = visibleColor(s.background) || !layer.backgroundPattern_.isNull();
    const bool hasBorder = layer.borderWidth_ > 0 && visibleColor(s.border);
    const bool hasContent = layer.hasContent();
    const int parts = int(hasBackground) + int(hasBorder) + int(hasContent) + visibleSubs;
    if (parts == 0) return;

    // A shadow lies mostly outside the bounds, so a layer that clips to them has none.
    const bool shadow = layer.shadowOpacity_ > 0 && visibleColor(s.shadow) && !layer.masksToBounds_;
    if (shadow) needGroup = true;
    // Fading overlapping parts one by one would let the lower show through the upper: two parts at
    // 0.5 cover 0.75 where they overlap. A single part can take the opacity directly.
    if (opacity < 1 && parts > 1) needGroup = true;
    const Layer::BlendMode blend = blendOf(layer);
    // Drawn separately, the parts would blend with each other and not just with what is below the
    // layer.
    if (blend != Layer::BlendMode::Normal && (parts > 1 || visibleSubs > 0)) needGroup = true;
    // Clipping in drawParts is rectangular, so round corners over content or sublayers are cut in
    // a buffer. Background and border already follow the radius by themselves.
    if (layer.masksToBounds_ && layer.cornerRadius_ > 0 && (hasContent || visibleSubs > 0)) needGroup = true;

    // Costly leaf content on screen is drawn once into a bitmap that later frames move, once its scale
    // holds still (while a zoom animates, every frame has a new scale and draws directly).
    bool keepWhole = false;
    if (presentation_ && !rasterizing_) { // inside a kept bitmap nothing needs keeping twice
        LayerCache& cache = cacheOf(layer);
        // The first frame at a new scale only records it and draws directly; a second frame at the
        // same scale may build the kept bitmap.
        keepWhole = linearEqual(cache.lastLinear, toDevice);
        cache.lastLinear = toDevice;
    }
    if (keepWhole && !needGroup && visibleSubs == 0 && hasContent && layer.cachesDrawing()) {
        const QRectF ext = partsExtent(layer, s, toDevice, maskClip);
        needGroup = ext.width() * ext.height() <= kMaxKeptPixels;
    }
    if (needGroup)
        drawGroup(target, layer, s, toDevice, clip, opacity, maskClip, keepWhole);
    else
        drawParts(target, layer, s, toDevice, clip, opacity, compositionFor(blend), maskClip);
}

void LayerRenderer::drawParts(Target& target, const Layer& layer, const State& s, const QTransform& toDevice,
                              QRectF clip, qreal opacity, QPainter::CompositionMode mode,
                              const QRectF* maskClip) {
    QPainter& p = *target.painter;
    bool saved = false;
    // Called before each piece because sublayers, content and restore() leave other painter state
    // behind.
    auto prepare = [&] {
        target.setDeviceTransform(toDevice);
        p.setOpacity(opacity);
        p.setCompositionMode(mode);
    };
    if (maskClip) {
        p.save();
        saved = true;
        target.setDeviceTransform(toDevice);
        p.setClipRect(*maskClip, Qt::IntersectClip);
        clip &= toDevice.mapRect(*maskClip);
        // The save above has to be undone on this early exit too.
        if (clip.isEmpty()) return p.restore();
    }

    const QRectF b = s.bounds;
    // Concerns the layer's own bounds only. Content and sublayers may reach beyond them and have
    // their own tests.
    const bool onScreen = toDevice.mapRect(b).intersects(clip);
    const bool background = onScreen && (!layer.backgroundPattern_.isNull() || visibleColor(s.background));
    const bool backgroundUnder = background && mode == QPainter::CompositionMode_SourceOver;
    const std::vector<Layer*> noSublayers;
    const std::vector<Layer*>& order =
        layer.sublayers_.empty() ? noSublayers
                                 : drawOrderOf(layer.drawOrder_, layer.orderDirty_, layer.sublayers_);
    // What each sublayer covers with opaque paint, in drawing order: the background and the sublayers
    // before it need not be drawn there.
    std::vector<QRect> opaque;
    // Below full opacity nothing painted here hides what is under it, so the list stays empty.
    // Otherwise it has one entry per sublayer, at the same index as in order.
    if (opacity >= 1 && (backgroundUnder || order.size() > 1)) {
        opaque.reserve(order.size());
        for (const Layer* sub : order)
            opaque.push_back(opaqueRect(*sub, toDevice));
    }
    // The background is left out where an opaque sublayer (the screenshot on the canvas) paints over it.
    QRect under;
    if (backgroundUnder && !opaque.empty()) {
        QRectF drawn = clip;
        // A clipping layer shows its sublayers only inside its bounds, so they can't stand in for
        // the background beyond them.
        if (layer.masksToBounds_) drawn &= toDevice.mapRect(b);
        const QRect within = insidePixels(drawn);
        for (const QRect& own : opaque)
            if (pixelCount(own & within) > pixelCount(under)) under = own & within;
        // An overlap of 300 × 200 is 60,000 pixels, below the limit of 65,536, so the background
        // is then painted whole.
        if (pixelCount(under) < kLeastClippedPixels) under = QRect();
    }
    if (!under.isEmpty()) {
        p.save();
        // The region is in device pixels, so the transform has to be reset before it is set as the
        // clip.
        target.setDeviceTransform(QTransform());
        p.setClipRegion(QRegion(toDevice.mapRect(b).toAlignedRect()) - under, Qt::IntersectClip);
    }
    if (onScreen && !layer.backgroundPattern_.isNull()) {
        prepare();
        // Layer coordinates run upwards and the pattern's rows run downwards, so y is negated.
        // Tiling starts at the origin of the bounds.
        const QTransform patternToLayer(1, 0, 0, -1, b.x(), b.y());
        // PatternBlend is tried only for square-cornered Overlay patterns. If it returns false,
        // the ordinary brush fill does the work.
        if (mode != QPainter::CompositionMode_Overlay || layer.cornerRadius_ > 0 ||
            !PatternBlend::overlay(p, layer.backgroundPattern_, patternToLayer, b, clip)) {
            QBrush brush(layer.backgroundPattern_);
            brush.setTransform(patternToLayer);
            p.setRenderHint(QPainter::SmoothPixmapTransform, false);
            p.fillPath(roundedRectPath(b, layer.cornerRadius_), brush);
        }
    } else if (onScreen && visibleColor(s.background)) {
        prepare();
        if (layer.cornerRadius_ > 0)
            p.fillPath(roundedRectPath(b, layer.cornerRadius_), s.background);
        else
            p.fillRect(b, s.background);
    }
    // Must come before the sublayers are drawn, as the hole in the clip lies just where one of
    // them paints.
    if (!under.isEmpty()) p.restore();

    QRectF inner = clip;
    if (layer.masksToBounds_) {
        if (!saved) {
            p.save();
            saved = true;
        }
        target.setDeviceTransform(toDevice);
        // This clip stays in force until the last restore, so it holds for content, sublayers and
        // border even though the transform changes in between.
        p.setClipRect(b, Qt::IntersectClip);
        inner &= toDevice.mapRect(b);
    }
    if (!inner.isEmpty()) {
        if (layer.hasContent()) {
            Layer::DrawContext ctx{presentation_, b, inner};
            if (toDevice.mapRect(layer.contentExtent(ctx)).intersects(inner)) {
                prepare();
                layer.drawContent(p, ctx);
            }
        }
        if (!order.empty()) {
            // A sublayer wholly under an opaque later sibling is left out, and one partly under it (the
            // checkerboard around the screenshot) is drawn only where it shows.
            // cover[i]: the largest opaque rectangle of the sublayers above the i-th.
            std::vector<QRect> cover;
            if (order.size() > 1 && !opaque.empty()) {
                cover.resize(order.size());
                // Runs from the top sublayer down, carrying the larger rectangle along. For opaque
                // areas of 100, 50 and 80 pixels, cover[1] and cover[0] both become the one of 80;
                // the last entry stays empty as nothing lies above it.
                for (size_t i = order.size() - 1; i > 0; --i) {
                    const QRect& own = opaque[i];
                    cover[i - 1] =
                        i < order.size() - 1 && pixelCount(cover[i]) > pixelCount(own) ? cover[i] : own;
                }
            }
            const QRect drawn = insidePixels(inner);
            for (size_t i = 0; i < order.size(); ++i) {
                const QRect above = cover.empty() ? QRect() : cover[i];
                // Includes the sublayer's shadow and descendants and is rounded outwards, so a
                // sublayer is skipped only if all it could touch is covered.
                const QRect extent =
                    above.isEmpty() ? QRect() : (fullExtent(*order[i], toDevice) & inner).toAlignedRect();
                if (!above.isEmpty() && above.contains(extent)) continue;
                // Later siblings paint only within what is drawn.
                const QRect over = above & drawn;
                // Drawn without a special clip when the two don't meet or the covered area is too
                // small to repay the cost.
                if (!extent.intersects(over) || pixelCount(over) < kLeastClippedPixels) {
                    renderPlaced(target, *order[i], toDevice, inner, opacity);
                    continue;
                }
                p.save();
                target.setDeviceTransform(QTransform());
                p.setClipRegion(QRegion(extent) - over, Qt::IntersectClip);
                renderPlaced(target, *order[i], toDevice, inner, opacity);
                p.restore();
            }
        }
    }

    // The border comes last and so lies over content and sublayers.
    if (onScreen && layer.borderWidth_ > 0 && visibleColor(s.border)) {
        prepare();
        p.fillPath(borderPath(b, layer.cornerRadius_, layer.borderWidth_), s.border);
    }
    if (saved) p.restore();
}

// Bounds in device pixels of what drawParts could paint, regardless of any clip. The layer's own
// shadow and buffered mask are left out; those of its sublayers are included through fullExtent.
QRectF LayerRenderer::partsExtent(const Layer& layer, const State& s, const QTransform& toDevice,
                                  const QRectF* maskClip) const {
    QRectF r;
    const bool hasBackground = visibleColor(s.background) || !layer.backgroundPattern_.isNull();
    if (hasBackground || (layer.borderWidth_ > 0 && visibleColor(s.border))) r |= toDevice.mapRect(s.bounds);
    if (layer.hasContent()) {
        Layer::DrawContext ctx{presentation_, s.bounds, QRectF()};
        r |= toDevice.mapRect(layer.contentExtent(ctx));
    }
    for (const auto& sub : layer.sublayers_)
        r |= fullExtent(*sub, toDevice);
    if (layer.masksToBounds_) r &= toDevice.mapRect(s.bounds);
    if (maskClip) r &= toDevice.mapRect(*maskClip);
    return r;
}

QRectF LayerRenderer::ownExtentWithShadow(const Layer& layer, const State& s,
                                          const QTransform& toDevice) const {
    QRectF r = partsExtent(layer, s, toDevice, nullptr);
    if (layer.mask_ && !layer.mask_->hidden_) r &= fullExtent(*layer.mask_, toDevice);
    if (!r.isEmpty() && layer.shadowOpacity_ > 0 && !layer.masksToBounds_ && visibleColor(s.shadow)) {
        // Subtracting the mapped origin removes the translation and leaves the offset as a plain
        // vector.
        const QPointF d = toDevice.map(layer.shadowOffset_) - toDevice.map(QPointF(0, 0));
        // Matches drawGroup, where sigma is half the scaled radius and the margin is 3 sigma:
        // radius 10 at scale 2 gives sigma 10 and a margin of 31 both ways.
        const qreal pad = std::ceil(1.5 * layer.shadowRadius_ * linearScale(toDevice)) + 1;
        r |= r.translated(d).adjusted(-pad, -pad, pad, pad);
    }
    return r;
}

// Callers leave out paint below the result, so it must not exceed what is truly covered. Blending,
// partial opacity, rotation or a mask that isn't a plain rectangle gives an empty result.
// Otherwise the largest single candidate is taken, since a union of rectangles need not be a
// rectangle.
QRect LayerRenderer::opaqueRect(const Layer& layer, const QTransform& parentToDevice) const {
    if (layer.hidden_ || layer.blendMode_ != Layer::BlendMode::Normal) return QRect();
    QRectF maskRect;
    if (layer.mask_ && !layer.mask_->hidden_ && !maskIsPlainRect(*layer.mask_, &maskRect)) return QRect();
    const State s = resolve(layer);
    if (s.opacity < 1) return QRect();
    const QTransform toDevice = placement(s, layer.anchorPoint_) * parentToDevice;
    if (!isAxisAligned(toDevice)) return QRect();
    QRectF best;
    auto take = [&](const QRectF& r) {
        if (r.width() * r.height() > best.width() * best.height()) best = r;
    };
    const bool plainCorners = layer.cornerRadius_ <= 0;
    if (plainCorners && s.background.isValid() && s.background.alpha() == 255 &&
        layer.backgroundPattern_.isNull())
        take(toDevice.mapRect(s.bounds));
    // With Resize gravity the image fills the bounds exactly. The exact type is required because a
    // subclass may draw something other than its contents image.
    if (plainCorners && !layer.contents_.isNull() && layer.gravity_ == Layer::Gravity::Resize &&
        typeid(layer) == typeid(Layer) && opaqueContents(layer))
        take(toDevice.mapRect(s.bounds));
    for (const auto& sub : layer.sublayers_)
        take(QRectF(opaqueRect(*sub, toDevice)));
    if (layer.masksToBounds_) best &= toDevice.mapRect(s.bounds);
    if (layer.mask_ && !layer.mask_->hidden_) best &= toDevice.mapRect(maskRect);
    if (best.isEmpty()) return QRect();
    return insidePixels(best);
}

QRectF LayerRenderer::fullExtent(const Layer& layer, const QTransform& parentToDevice) const {
    if (layer.hidden_) return QRectF();
    const State s = resolve(layer);
    if (s.opacity <= 0) return QRectF();
    return ownExtentWithShadow(layer, s, placement(s, layer.anchorPoint_) * parentToDevice);
}

void LayerRenderer::drawGroup(Target& target, const Layer& layer, const State& s, const QTransform& toDevice,
                              const QRectF& clip, qreal opacity, const QRectF* maskClip, bool keepWhole) {
    LayerCache& cache = cacheOf(layer);
    const bool shadow = layer.shadowOpacity_ > 0 && visibleColor(s.shadow) && !layer.masksToBounds_;

    QPointF d; // shadow offset in device pixels
    qreal sigma = 0;
    int pad = 0;
    if (shadow) {
        d = toDevice.map(layer.shadowOffset_) - toDevice.map(QPointF(0, 0));
        // Half the shadow radius, measured in device pixels, serves as the blur's sigma.
        sigma = layer.shadowRadius_ * linearScale(toDevice) / 2.0;
        pad = int(std::ceil(3.0 * sigma)) + 1;
    }
    const QPoint shift(qRound(d.x()), qRound(d.y()));

    // Splits the translation so that bitmaps can follow whole-pixel moves. At 12.3 the parts are
    // 12 and 0.3; moving to 15.3 reuses the bitmap, moving to 15.5 redraws it. floor keeps the
    // fraction positive: -0.25 becomes -1 and 0.75.
    const QPointF whole(std::floor(toDevice.dx()), std::floor(toDevice.dy()));
    const QPointF fraction(toDevice.dx() - whole.x(), toDevice.dy() - whole.y());
    const QPoint wholeI(int(whole.x()), int(whole.y()));

    QPainter& p = *target.painter;
    // Opacity and blend mode are applied only here, never inside the kept bitmap. The shadow goes
    // first so that the group covers it.
    auto composite = [&] {
        target.setDeviceTransform(QTransform());
        p.setOpacity(opacity);
        p.setCompositionMode(compositionFor(blendOf(layer)));
        if (shadow && !cache.shadow.isNull()) p.drawImage(cache.shadowOffset + wholeI, cache.shadow);
        p.drawImage(cache.groupOffset + wholeI, cache.group);
    };

    // Same picture, moved by whole pixels: draw what was kept.
    if (cache.groupComplete && cache.groupGeneration == layer.generation_ &&
        cache.groupPresentation == presentation_ && linearEqual(cache.groupLinear, toDevice) &&
        fractionEqual(cache.groupFraction, fraction) && !cache.group.isNull()) {
        composite();
        return;
    }

    QRectF content = partsExtent(layer, s, toDevice, maskClip);
    if (layer.mask_ && !layer.mask_->hidden_ && !maskClip) content &= fullExtent(*layer.mask_, toDevice);
    if (content.isEmpty()) return;
    content.adjust(-1, -1, 1, 1); // antialiased edges
    QRectF reach = content;
    if (shadow) reach |= content.translated(d).adjusted(-pad, -pad, pad, pad);
    if (!reach.intersects(clip)) return; // nothing of it on screen
    // Content outside the clip still counts when its shadow falls inside it.
    QRectF need = clip;
    // Shifts the clip back by the shadow offset and widens it by the blur. With an offset of 5
    // pixels down, content 5 pixels above the clip still casts a shadow into it.
    if (shadow) need |= clip.translated(-d).adjusted(-pad, -pad, pad, pad);
    if (keepWhole && content.width() * content.height() <= kMaxKeptPixels) need = content;
    const QRectF used = content & need;
    if (used.isEmpty()) return;
    // The margin gives the blur room to fade out; without it the shadow would be cut off at the
    // bitmap's edge.
    const QRect area = used.toAlignedRect().adjusted(-pad, -pad, pad, pad);

    ensureBuffer(cache.group, area.size());
    {
        // This painter lives in its own block because it has to finish before shadowOf and
        // composite read the image.
        QPainter bp(&cache.group);
        bp.setRenderHint(QPainter::Antialiasing, true);
        Target inner{&bp, QTransform()};
        const QTransform local = toDevice * QTransform::fromTranslate(-area.x(), -area.y());
        const QRectF innerClip = used.translated(-area.x(), -area.y());
        // Full opacity and plain painting here, as composite applies the layer's own afterwards.
        drawParts(inner, layer, s, local, innerClip, 1.0, QPainter::CompositionMode_SourceOver, maskClip);
        if (layer.masksToBounds_ && layer.cornerRadius_ > 0) {
            // Erase everything outside the rounded bounds (a filled shape only touches what it covers).
            inner.setDeviceTransform(local);
            bp.setOpacity(1);
            bp.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            QPainterPath outside;
            // The rectangle covers the whole buffer in layer coordinates and includes the bounds.
            // Together with the rounded shape, odd-even filling leaves that shape as the hole, so
            // DestinationOut erases only around it.
            outside.addRect(local.inverted().mapRect(QRectF(QPointF(0, 0), QSizeF(area.size()))) | s.bounds);
            outside.addPath(roundedRectPath(s.bounds, layer.cornerRadius_));
            outside.setFillRule(Qt::OddEvenFill);
            bp.fillPath(outside, Qt::black);
        }
        // The mask is drawn like a sublayer into a buffer of the same size. DestinationIn then
        // multiplies the group's alpha by the mask's, which also clears pixels the mask doesn't
        // touch.
        if (layer.mask_ && !layer.mask_->hidden_ && !maskClip) {
            ensureBuffer(cache.mask, area.size());
            {
                QPainter mp(&cache.mask);
                mp.setRenderHint(QPainter::Antialiasing, true);
                Target maskTarget{&mp, QTransform()};
                // The mask's own opacity counts as part of its alpha.
                renderPlaced(maskTarget, *layer.mask_, local, innerClip, 1.0);
            }
            bp.setWorldTransform(QTransform());
            bp.setOpacity(1);
            bp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            bp.drawImage(0, 0, cache.mask);
        }
    }
    if (shadow) {
        QColor c = s.shadow.toRgb();
        c.setAlphaF(float(c.alphaF() * layer.shadowOpacity_));
        // Taken after the corners and the mask have been cut, so the shadow follows the outline
        // that is really visible.
        cache.shadow = shadowOf(cache.group, sigma, c);
        cache.shadowOffset = area.topLeft() + shift - wholeI;
    } else {
        cache.shadow = QImage();
    }
    // Stored relative to the whole-pixel translation, so composite finds the right place by adding
    // the current one.
    cache.groupOffset = area.topLeft() - wholeI;
    cache.groupGeneration = layer.generation_;
    cache.groupPresentation = presentation_;
    cache.groupLinear = toDevice;
    cache.groupFraction = fraction;
    // False when the clip cut something off; the next draw then builds the group anew.
    cache.groupComplete = used == content;
    composite();
}

// Returns true when the layer is dealt with, including when there is nothing to show, and false
// only when the bitmap would be too large.
bool LayerRenderer::drawRasterized(Target& target, const Layer& layer, const State& s,
                                   const QTransform& toDevice, const QRectF& clip, qreal opacity) {
    LayerCache& cache = cacheOf(layer);
    const qreal scale = layer.rasterizationScale_;
    // Raster pixels: the layer's own space at `scale`, flipped so the bitmap is upright.
    const QTransform toRaster0(scale, 0, 0, -scale, 0, 0);
    if (cache.rasterGeneration != layer.generation_ || cache.rasterScale != scale ||
        cache.rasterPresentation != presentation_ || cache.raster.isNull()) {
        const QRectF ext = ownExtentWithShadow(layer, s, toRaster0);
        if (ext.isEmpty()) return true;
        const QRect area = ext.toAlignedRect().adjusted(-1, -1, 1, 1);
        if (qint64(area.width()) * area.height() > kMaxRasterPixels) return false;
        ensureBuffer(cache.raster, area.size());
        {
            QPainter rp(&cache.raster);
            rp.setRenderHint(QPainter::Antialiasing, true);
            Target raster{&rp, QTransform()};
            const QTransform local = toRaster0 * QTransform::fromTranslate(-area.x(), -area.y());
            // Opacity and blend mode apply when the bitmap is composited, not inside it.
            const Layer* outer = rasterizing_;
            rasterizing_ = &layer;
            drawLayer(raster, layer, s, local, QRectF(QPointF(0, 0), QSizeF(area.size())), 1.0, false);
            rasterizing_ = outer;
        }
        cache.rasterRect = area;
        cache.rasterGeneration = layer.generation_;
        cache.rasterScale = scale;
        cache.rasterPresentation = presentation_;
    }
    // Built from the stored rectangle, since a reused bitmap skips the block that calculates it.
    const QTransform toRaster =
        toRaster0 * QTransform::fromTranslate(-cache.rasterRect.x(), -cache.rasterRect.y());
    const QTransform rasterToDevice = toRaster.inverted() * toDevice;
    if (!rasterToDevice.mapRect(QRectF(QPointF(0, 0), QSizeF(cache.raster.size()))).intersects(clip))
        return true;
    QPainter& p = *target.painter;
    const qreal k = linearScale(rasterToDevice);
    // Within 0.1% of actual size, Nearest copies the pixels without softening them, whatever
    // filters the layer asks for.
    const Layer::Filter filter = k > 1 + 1e-3   ? layer.magnification_
                                 : k < 1 - 1e-3 ? layer.minification_
                                                : Layer::Filter::Nearest;
    target.setDeviceTransform(rasterToDevice);
    p.setOpacity(opacity);
    p.setCompositionMode(compositionFor(layer.blendMode_));
    p.setRenderHint(QPainter::SmoothPixmapTransform, filter == Layer::Filter::Linear);
    p.drawImage(QPointF(0, 0), cache.raster);
    return true;
}

// --- Contents images ---

QRectF LayerRenderer::contentsRect(const Layer& layer, const QRectF& b) {
    const QImage& img = layer.contents_;
    if (img.isNull() || b.isEmpty()) return QRectF();
    // contentsScale_ is image pixels per layer unit: 200 pixels at scale 2 take up 100 units.
    const qreal iw = img.width() / layer.contentsScale_, ih = img.height() / layer.contentsScale_;
    switch (layer.gravity_) {
    case Layer::Gravity::Resize:
        return b;
    case Layer::Gravity::Center:
        return QRectF(b.center().x() - iw / 2, b.center().y() - ih / 2, iw, ih);
    case Layer::Gravity::ResizeAspect:
    case Layer::Gravity::ResizeAspectFill: {
        const qreal sx = b.width() / iw, sy = b.height() / ih;
        // The smaller factor fits the image inside the bounds, the larger covers them. A 200 × 100
        // image in 100 × 100 bounds becomes 100 × 50 when fitted, or 200 × 100 when filling, which
        // overflows the sides.
        const qreal k = layer.gravity_ == Layer::Gravity::ResizeAspect ? std::min(sx, sy) : std::max(sx, sy);
        return QRectF(b.center().x() - iw * k / 2, b.center().y() - ih * k / 2, iw * k, ih * k);
    }
    }
    return b;
}

void LayerRenderer::drawContentsImage(QPainter& p, const Layer& layer, const QRectF& bounds) {
    const QImage& img = layer.contents_;
    const QRectF target = contentsRect(layer, bounds);
    if (img.isNull() || target.isEmpty()) return;
    const QTransform device = p.deviceTransform();
    // Device pixels per image pixel, taken from the width. It decides between the magnification
    // and the minification filter.
    const qreal k = linearScale(device) * target.width() / img.width();
    const Layer::Filter filter = k > 1 + 1e-3   ? layer.magnification_
                                 : k < 1 - 1e-3 ? layer.minification_
                                                : Layer::Filter::Nearest;
    const bool rotated = std::abs(device.m12()) > kEps || std::abs(device.m21()) > kEps;
    // Shrunk to half or less, a smooth draw reads from a halved copy: as sharp, and far less to read.
    const QImage* source = &img;
    if (filter == Layer::Filter::Linear && k <= 0.5) {
        LayerCache& cache = cacheOf(layer);
        // The key changes when the image is replaced or written to, which makes the halved copies
        // stale.
        if (cache.mipSource != img.cacheKey()) {
            cache.mips.clear();
            cache.mipSource = img.cacheKey();
        }
        int level = 0;
        // Counts halvings until more than half the size remains to be scaled: at k = 0.2 it goes
        // 0.4, then 0.8, so level 2 is used, a quarter-size copy drawn at 0.8.
        for (qreal kk = k; kk <= 0.5 && level < 8; kk *= 2)
            ++level;
        // Adds just the missing levels, each made from the one before, and stops when a side is
        // under 2 pixels. The index below is limited to the levels that exist.
        while (int(cache.mips.size()) < level) {
            const QImage& from = cache.mips.empty() ? img : cache.mips.back();
            if (from.width() < 2 || from.height() < 2) break;
            cache.mips.push_back(halved(from));
        }
        if (!cache.mips.empty()) source = &cache.mips[std::min<size_t>(level, cache.mips.size()) - 1];
    }
    p.save();
    // Rotated images are smoothed even under a Nearest filter.
    p.setRenderHint(QPainter::SmoothPixmapTransform, filter == Layer::Filter::Linear || rotated);
    // m22 is negative for an upright layer, because layer coordinates run upwards and device
    // coordinates downwards.
    if (!rotated && device.m11() > 0 && device.m22() < 0) {
        // The usual case: an upright image on an axis-aligned layer. Drawing in device pixels keeps the
        // raster engine on its plain (scaled) blit.
        const QRectF dr = device.mapRect(target);
        p.setWorldTransform(device.inverted() * p.worldTransform());
        if (!BandedDraw::drawImage(p, dr, *source)) p.drawImage(dr, *source);
    } else {
        // Mirrors y about the middle of the target so the image isn't drawn upside down: in a
        // target from 10 to 30, y = 10 goes to 30 and the rectangle as a whole stays in place.
        p.setWorldTransform(QTransform(1, 0, 0, -1, 0, target.top() + target.bottom()) * p.worldTransform());
        p.drawImage(target, *source);
    }
    p.restore();
}

bool LayerRenderer::opaqueContents(const Layer& layer) {
    const QImage& img = layer.contents_;
    if (!img.hasAlphaChannel()) return true;
    // Read once per picture: a write to the image gives it a new key.
    LayerCache& cache = cacheOf(layer);
    if (cache.opaqueSource != img.cacheKey()) {
        cache.opaqueSource = img.cacheKey();
        cache.opaque = allOpaque(img);
    }
    return cache.opaque;
}

LayerCache& LayerRenderer::cacheOf(const Layer& layer) {
    // Created on first use, even through a const layer, and owned by the layer. The reference is
    // valid only as long as the layer keeps this cache.
    if (!layer.cache_) layer.cache_ = std::make_unique<LayerCache>();
    return *layer.cache_;
}

Layer::BlendMode LayerRenderer::blendOf(const Layer& layer) const {
    // While a layer is drawn into its own bitmap its mode counts as Normal, as drawRasterized
    // applies it when compositing and it would otherwise act twice. Its sublayers keep their
    // modes.
    return &layer == rasterizing_ ? Layer::BlendMode::Normal : layer.blendMode_;
}
