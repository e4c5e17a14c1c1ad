/*
 * Rebuilds a layer tree through public getters and setters. deepCopy() turns implicit actions off,
 * then copyTree() recurses: makeOfKind() creates the matching class with its own fields, the
 * common fields follow, then the mask and the sublayers. A layer that cannot be copied makes the
 * whole result null, so a caller never gets a partial tree.
 */
#include "render/LayerCopy.h"

#include "render/GradientLayer.h"
#include "render/ShapeLayer.h"
#include "render/TextLayer.h"
#include "render/Transaction.h"

#include <typeinfo>

namespace {

// Compares the exact dynamic type, which a dynamic_cast would not: a class derived from ShapeLayer
// gives nullptr instead of a plain ShapeLayer that has lost its extra state. A new layer kind
// needs a branch here, and a new field of a known kind needs a line in its branch.
LayerPtr makeOfKind(const Layer& l) {
    const std::type_info& t = typeid(l);
    if (t == typeid(Layer)) return Layer::create();
    if (t == typeid(ShapeLayer)) {
        const auto& s = static_cast<const ShapeLayer&>(l);
        auto c = ShapeLayer::create();
        c->setPath(s.path());
        c->setFillColor(s.fillColor());
        c->setFillRule(s.fillRule());
        c->setStrokeColor(s.strokeColor());
        c->setLineWidth(s.lineWidth());
        c->setLineCap(s.lineCap());
        c->setLineJoin(s.lineJoin());
        c->setMiterLimit(s.miterLimit());
        c->setLineDashPattern(s.lineDashPattern());
        c->setLineDashPhase(s.lineDashPhase());
        return c;
    }
    if (t == typeid(TextLayer)) {
        const auto& s = static_cast<const TextLayer&>(l);
        auto c = TextLayer::create();
        c->setString(s.string());
        c->setFont(s.font());
        c->setFontSize(s.fontSize());
        c->setForegroundColor(s.foregroundColor());
        c->setAlignmentMode(s.alignmentMode());
        c->setWrapped(s.isWrapped());
        c->setTruncationMode(s.truncationMode());
        return c;
    }
    if (t == typeid(GradientLayer)) {
        const auto& s = static_cast<const GradientLayer&>(l);
        auto c = GradientLayer::create();
        c->setColors(s.colors());
        c->setLocations(s.locations());
        c->setType(s.type());
        c->setStartPoint(s.startPoint());
        c->setEndPoint(s.endPoint());
        return c;
    }
    return nullptr;
}

LayerPtr copyTree(const Layer& l) {
    LayerPtr c = makeOfKind(l);
    if (!c) return nullptr;
    c->setAnchorPoint(l.anchorPoint());
    // Bounds, position and transform are copied separately because frame() is only the bounding
    // box of the transformed bounds: a 100 x 100 layer turned by 45 degrees has a frame about 141
    // wide, from which its bounds could not be recovered.
    c->setBounds(l.bounds());
    c->setPosition(l.position());
    c->setTransform(l.transform());
    c->setZPosition(l.zPosition());
    c->setHidden(l.isHidden());
    c->setOpacity(l.opacity());
    c->setBackgroundColor(l.backgroundColor());
    c->setBackgroundPattern(l.backgroundPattern());
    c->setBorderWidth(l.borderWidth());
    c->setBorderColor(l.borderColor());
    c->setCornerRadius(l.cornerRadius());
    c->setMasksToBounds(l.masksToBounds());
    c->setShadowColor(l.shadowColor());
    c->setShadowOpacity(l.shadowOpacity());
    c->setShadowOffset(l.shadowOffset());
    c->setShadowRadius(l.shadowRadius());
    c->setCompositingFilter(l.compositingFilter());
    c->setContents(l.contents());
    c->setContentsScale(l.contentsScale());
    c->setContentsGravity(l.contentsGravity());
    c->setMagnificationFilter(l.magnificationFilter());
    c->setMinificationFilter(l.minificationFilter());
    c->setShouldRasterize(l.shouldRasterize());
    c->setRasterizationScale(l.rasterizationScale());
    // The mask is held apart from the sublayers, so the loop below would miss it.
    if (const LayerPtr m = l.mask()) {
        LayerPtr mc = copyTree(*m);
        if (!mc) return nullptr;
        c->setMask(mc);
    }
    // Appending in the source order keeps the painting order of sublayers with equal zPosition.
    for (const LayerPtr& sub : l.sublayers()) {
        LayerPtr sc = copyTree(*sub);
        if (!sc) return nullptr;
        c->addSublayer(sc);
    }
    return c;
}

} // namespace

LayerPtr LayerCopy::deepCopy(const Layer& layer) {
    // Must outlive the copyTree() call, since the setters consult the current Transaction.
    Transaction t;
    t.setDisableActions(true);
    return copyTree(layer);
}
