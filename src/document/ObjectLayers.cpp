/*
 * Builds the layer tree once and then lays it out again from the document's current state.
 * layoutAll() redraws the objects, maps image coordinates to view points, fits mask and canvas to
 * the padded frame, and sets the brush tip and the spotlight curtain. Only the layers carry over
 * from one pass to the next, so it can run after any change of zoom, pan or objects.
 */
#include "document/ObjectLayers.h"

#include "document/Document.h"
#include "document/ObjHighlighter.h"

#include <QPainterPath>

#include <algorithm>

namespace {

QColor curtainColor() {
    return QColor::fromRgbF(0, 0, 0, 0.214f);
}

QRectF toQRect(const Rect& r) {
    return QRectF(r.x1, r.y1, r.width, r.height);
}

} // namespace

ObjectLayers::ObjectLayers(Document& doc)
    : layer(Layer::create()), lcurtain(ShapeLayer::create()), lcontrol(Layer::create()),
      lplaceholder(ShapeLayer::create()), lcanvas(Layer::create()), doc_(doc) {
    // The objects layer has no size of its own: its transform alone maps image coordinates to view points.
    layer->setAnchorPoint(QPointF(0, 0));
    auto mask = Layer::create();
    mask->setBackgroundColor(Qt::black);
    // The crop is only the starting size; layoutAll() replaces it with the padded canvas frame.
    mask->setFrame(toQRect(doc.crop));
    layer->setMask(mask);

    lcurtain->setFillColor(curtainColor());
    lcurtain->setFillRule(ShapeLayer::FillRule::EvenOdd);

    lplaceholder->setHidden(true);
    lplaceholder->setFillColor(Qt::transparent);
    lplaceholder->setLineWidth(1);
    lplaceholder->setStrokeColor(QColor::fromRgbF(0, 0, 0, 0.4f));
    auto inner = ShapeLayer::create();
    inner->setFillColor(Qt::transparent);
    inner->setLineWidth(1);
    inner->setStrokeColor(QColor::fromRgbF(1, 1, 1, 0.4f));
    // layoutAll() finds this white ring as the first sublayer, so nothing may be added to
    // lplaceholder before it.
    lplaceholder->addSublayer(inner);
    lcontrol->addSublayer(lplaceholder);

    // Far below the depths a click hands out, which start at 1, so sortLayersByZ() puts the canvas
    // under raised objects.
    lcanvas->setZPosition(-200);
    layer->addSublayer(lcanvas);
}

void ObjectLayers::resetCurtainColor() {
    lcurtain->setFillColor(curtainColor());
}

void ObjectLayers::layoutAll() {
    for (const auto& o : doc_.objects.objects)
        o->redraw();

    const CanvasView& f = doc_.view();
    const double zoom = f.zoom(), dpr = f.dpr();
    // Scaling comes first, then the pan. At zoom 2, dpr 2 and bx 100, image x 30 lands at 30 * 1 +
    // 50 = 80 view points.
    layer->setTransform(QTransform::fromScale(zoom / dpr, zoom / dpr) *
                        QTransform::fromTranslate(f.bx() / dpr, f.by() / dpr));

    const Backdrop& backdrop = doc_.backdrop;
    const QRectF canvas = toQRect(doc_.canvasFrameWithCanvasPaddings());
    const double radius = backdrop.innerRadiusEffective();
    if (layer->mask()) {
        layer->mask()->setFrame(canvas);
        layer->mask()->setCornerRadius(radius);
    }
    lcanvas->setFrame(canvas);
    lcanvas->setMasksToBounds(true);
    lcanvas->setCornerRadius(radius);
    // The ring around the screenshot that holds annotations sticking out takes the screenshot's border
    // colour, with or without the backdrop.
    lcanvas->setBackgroundColor(doc_.backdrop.bestCanvasColor());

    lcanvas->setBorderColor(QColor::fromRgbF(0, 0, 0, 0.08f));
    // The width is in image units and gets scaled with the layer, so 1 / zoom stays one device
    // pixel: at zoom 4 and dpr 2, 0.25 * 2 is half a point.
    lcanvas->setBorderWidth(backdrop.c.isOn == 1 ? 0 : 1 / zoom);

    // The highlighter's brush tip follows the pointer while its tool is armed.
    const bool brush = doc_.objects.armedKind() == ObjectKind::Highlighter;
    lplaceholder->setHidden(!brush);
    if (brush) {
        const auto& subs = lplaceholder->sublayers();
        auto* ring = subs.empty() ? nullptr : dynamic_cast<ShapeLayer*>(subs.front().get());
        ObjHighlighter::setCursorShape(*lplaceholder, ring, doc_.objects.mouse.pointer / dpr, zoom);
    }

    QPainterPath holes;
    bool anySpotlight = false;
    for (const auto& o : doc_.objects.objects) {
        if (!o->wantsSpotlight) continue;
        // Set before the path is asked for, so a spotlight without a path still brings up the
        // curtain, just without a hole.
        anySpotlight = true;
        // United, not added: where two spotlights overlap the curtain stays open.
        if (const auto path = o->spotlightPath()) holes = holes.united(*path);
    }
    if (!anySpotlight) {
        lcurtain->setHidden(true);
        return;
    }
    QPainterPath outer;
    outer.addRoundedRect(canvas, radius, radius);
    lcurtain->setPath(outer.subtracted(holes));
    lcurtain->setHidden(false);
}

void ObjectLayers::sortLayersByZ() {
    // Works on a copy because removing and adding layers changes the parent's own list during the
    // loop. Layers of equal depth keep their present order.
    std::vector<LayerPtr> subs = layer->sublayers();
    std::stable_sort(subs.begin(), subs.end(),
                     [](const LayerPtr& a, const LayerPtr& b) { return a->zPosition() < b->zPosition(); });
    for (const LayerPtr& sub : subs) {
        sub->removeFromSuperlayer();
        layer->addSublayer(sub);
    }
}
