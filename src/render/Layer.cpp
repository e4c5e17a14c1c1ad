/*
 * Keeps a tree of layers with their properties and running animations, and reports changes up to
 * the host that shows them. A layer hangs under one owner at a time, a superlayer or the layer it
 * masks; the owner holds it by shared pointer and it points back with a raw one, which attaching,
 * detaching and destruction keep in step. Changes climb these back pointers, raising generation
 * counts, and the root tells its LayerHost. Properties hold their final (model) value, while
 * animations_ gives the value in between, read against the LayerAnimator clock. Drawing is handed
 * to LayerRenderer.
 */
#include "render/Layer.h"

#include "render/LayerAnimator.h"
#include "render/LayerHost.h"
#include "render/LayerRenderer.h"
#include "render/Transaction.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// One key per property, so a new implicit animation replaces the running one of the same property
// and leaves the others alone.
QString implicitKey(LayerProperty property) {
    return QStringLiteral("implicit:%1").arg(int(property));
}

// Opaque images blit fastest as RGB32 (no blending); others become premultiplied, the raster engine's
// own format. Converted once, when set, so that no frame converts.
QImage paintableImage(const QImage& image) {
    const QImage::Format want =
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    return image.format() == want ? image : image.convertToFormat(want);
}

} // namespace

Layer::BlendMode Layer::blendModeFromName(const QString& name) {
    if (name == QLatin1String("multiplyBlendMode")) return BlendMode::Multiply;
    if (name == QLatin1String("screenBlendMode")) return BlendMode::Screen;
    if (name == QLatin1String("overlayBlendMode")) return BlendMode::Overlay;
    return BlendMode::Normal;
}

Layer::Layer() = default;

Layer::~Layer() {
    // addAnimation() gave the animator a raw pointer to this layer, so it must be withdrawn here.
    // Sublayers and mask can outlive this layer through other references; their back pointers are
    // cleared so that they do not dangle.
    if (!animations_.empty()) LayerAnimator::shared().untrack(this);
    for (const auto& sub : sublayers_)
        sub->superlayer_ = nullptr;
    if (mask_) mask_->maskOwner_ = nullptr;
}

// --- Tree ---

LayerHost* Layer::host() const {
    // Climbs through superlayers and mask owners alike to the root, whose host_ is the one that
    // counts. Null when the root has no host.
    const Layer* l = this;
    while (true) {
        if (l->superlayer_)
            l = l->superlayer_;
        else if (l->maskOwner_)
            l = l->maskOwner_;
        else
            break;
    }
    return l->host_;
}

void Layer::addSublayer(const LayerPtr& layer) {
    attachSublayer(layer, -1);
}

void Layer::insertSublayer(const LayerPtr& layer, int index) {
    attachSublayer(layer, index);
}

// The index is worked out for the list as it will be once the layer has been detached. With A, B,
// C, moving A below C finds C at 2, but C drops to 1 when A leaves, so A goes in at 1: B, A, C. An
// unknown sibling puts the layer at the start of the list.
void Layer::insertSublayerBelow(const LayerPtr& layer, const Layer* sibling) {
    auto it = std::find_if(sublayers_.begin(), sublayers_.end(),
                           [&](const LayerPtr& l) { return l.get() == sibling; });
    if (it == sublayers_.end()) return attachSublayer(layer, 0);
    const int index = int(it - sublayers_.begin());
    // Moving a layer that sits before the sibling shifts the sibling down by one.
    const bool before =
        layer->superlayer_ == this &&
        std::find_if(sublayers_.begin(), it, [&](const LayerPtr& l) { return l == layer; }) != it;
    attachSublayer(layer, before ? index - 1 : index);
}

void Layer::insertSublayerAbove(const LayerPtr& layer, const Layer* sibling) {
    auto it = std::find_if(sublayers_.begin(), sublayers_.end(),
                           [&](const LayerPtr& l) { return l.get() == sibling; });
    if (it == sublayers_.end()) return attachSublayer(layer, -1);
    const int index = int(it - sublayers_.begin());
    // As above, a layer already before the sibling shifts it down when it leaves, so the sibling's
    // old index is then the place just after it. With A, B, C, moving A above C inserts at 2: B,
    // C, A.
    const bool before =
        layer->superlayer_ == this &&
        std::find_if(sublayers_.begin(), it, [&](const LayerPtr& l) { return l == layer; }) != it;
    attachSublayer(layer, before ? index : index + 1);
}

// A negative or too large index appends. The index applies after the layer has left its old owner,
// which matters when it moves within this same list.
void Layer::attachSublayer(const LayerPtr& layer, int index) {
    if (!layer || layer.get() == this) return;
    for (const Layer* a = this; a; a = a->superlayer_ ? a->superlayer_ : a->maskOwner_)
        if (a == layer.get()) return; // would make a cycle
    // The argument may refer to the very list element that detaching erases, so a copy holds the
    // layer through the move.
    const LayerPtr keep = layer;
    keep->detachFromOwner();
    keep->superlayer_ = this;
    // In its new place the layer has not been drawn yet; until it is, property changes apply
    // without an implicit animation (see isShown()).
    keep->clearPresentedBelow();
    if (index < 0 || index > int(sublayers_.size()))
        sublayers_.push_back(keep);
    else
        sublayers_.insert(sublayers_.begin() + index, keep);
    orderDirty_ = true;
    changed();
}

void Layer::detachFromOwner() {
    if (superlayer_) {
        Layer* parent = superlayer_;
        superlayer_ = nullptr;
        auto& subs = parent->sublayers_;
        auto it = std::find_if(subs.begin(), subs.end(), [&](const LayerPtr& l) { return l.get() == this; });
        if (it != subs.end()) {
            const LayerPtr keep = *it; // the parent may hold the last reference
            subs.erase(it);
            parent->orderDirty_ = true;
            // Reported from the parent, since this layer's own back pointer is already cleared and
            // changed() called here would not reach the tree it left.
            parent->changed();
        }
    } else if (maskOwner_) {
        Layer* owner = maskOwner_;
        maskOwner_ = nullptr;
        const LayerPtr keep = owner->mask_;
        owner->mask_.reset();
        owner->changed();
    }
}

void Layer::removeFromSuperlayer() {
    const LayerPtr keep = weak_from_this().lock(); // the owner may hold the last reference
    detachFromOwner();
}

void Layer::removeAllSublayers() {
    if (sublayers_.empty()) return;
    // The moved list keeps the layers alive while their back pointers are cleared, and releases
    // them after the change has been reported.
    const std::vector<LayerPtr> old = std::move(sublayers_);
    sublayers_.clear();
    for (const auto& l : old)
        l->superlayer_ = nullptr;
    orderDirty_ = true;
    changed();
}

void Layer::markPresented() const {
    presented_ = true;
}

void Layer::clearPresentedBelow() {
    presented_ = false;
    for (const auto& l : sublayers_)
        l->clearPresentedBelow();
    if (mask_) mask_->clearPresentedBelow();
}

// Being in a hosted tree is not enough: markPresented() must also have run since the layer was
// last attached.
bool Layer::isShown() const {
    return presented_ && host() != nullptr;
}

// --- Geometry ---

QTransform Layer::transformToSuperlayer() const {
    // The anchor point is moved to the origin, so the transform turns and scales about it, and
    // then to position_. With bounds 100 by 40 at the origin, anchor (0.5, 0.5), position (200,
    // 100) and no transform, the corner (0, 0) lands at (150, 80).
    const QPointF a(bounds_.x() + anchorPoint_.x() * bounds_.width(),
                    bounds_.y() + anchorPoint_.y() * bounds_.height());
    return QTransform::fromTranslate(-a.x(), -a.y()) * transform_ *
           QTransform::fromTranslate(position_.x(), position_.y());
}

QRectF Layer::frame() const {
    return transformToSuperlayer().mapRect(bounds_);
}

// Keeps the bounds' origin and leaves the transform out of account, so frame() gives the same
// rectangle back when the transform is the identity. With anchor (0.5, 0.5), a frame at (10, 20)
// sized 100 by 40 gives position (60, 40).
void Layer::setFrame(const QRectF& f) {
    const QRectF r = f.normalized();
    setBounds(QRectF(bounds_.topLeft(), r.size()));
    setPosition(QPointF(r.x() + anchorPoint_.x() * r.width(), r.y() + anchorPoint_.y() * r.height()));
}

void Layer::setBounds(const QRectF& bounds) {
    setAnimatable(LayerProperty::Bounds, bounds_, bounds);
}
void Layer::setPosition(const QPointF& position) {
    setAnimatable(LayerProperty::Position, position_, position);
}

void Layer::setAnchorPoint(const QPointF& anchor) {
    setField(anchorPoint_, anchor, Change::Placement);
}

void Layer::setTransform(const QTransform& transform) {
    setAnimatable(LayerProperty::Transform, transform_, transform);
}

void Layer::setZPosition(qreal z) {
    if (z == zPosition_) return;
    zPosition_ = z;
    // The z position orders this layer among its siblings, so it is the parent's order that goes
    // stale.
    if (superlayer_) superlayer_->orderDirty_ = true;
    placementChanged();
}

QPointF Layer::convertPoint(const QPointF& point, const Layer* other) const {
    // Up to the space above the root, then down into `other`.
    QPointF p = point;
    for (const Layer* l = this; l; l = l->superlayer_)
        p = l->transformToSuperlayer().map(p);
    if (!other) return p;
    // Builds the map from other's space up to the space above its root, nearest layer first, and
    // then inverts it. The two layers need a common root for the result to be meaningful; the
    // climb follows superlayers and ends at a mask.
    QTransform down;
    for (const Layer* l = other; l; l = l->superlayer_)
        down = down * l->transformToSuperlayer();
    return down.inverted().map(p);
}

// --- Appearance ---

void Layer::setHidden(bool hidden) {
    setField(hidden_, hidden, Change::Placement);
}

void Layer::setOpacity(qreal opacity) {
    setAnimatable(LayerProperty::Opacity, opacity_, std::clamp<qreal>(opacity, 0.0, 1.0));
}

void Layer::setBackgroundColor(const QColor& color) {
    setAnimatable(LayerProperty::BackgroundColor, backgroundColor_, color);
}

void Layer::setBackgroundPattern(const QImage& tile) {
    if (tile.isNull() && backgroundPattern_.isNull()) return;
    backgroundPattern_ = tile.isNull() ? QImage() : paintableImage(tile);
    changed();
}

void Layer::setBorderWidth(qreal width) {
    width = std::max<qreal>(0.0, width);
    setField(borderWidth_, width);
}

void Layer::setBorderColor(const QColor& color) {
    setAnimatable(LayerProperty::BorderColor, borderColor_, color);
}

void Layer::setCornerRadius(qreal radius) {
    radius = std::max<qreal>(0.0, radius);
    setField(cornerRadius_, radius);
}

void Layer::setMasksToBounds(bool masks) {
    setField(masksToBounds_, masks);
}

void Layer::setMask(const LayerPtr& mask) {
    if (mask == mask_) return;
    if (mask) {
        // A mask that is this layer or one of its owners would close a loop, and the climbs to the
        // root would not end; such a call changes nothing.
        for (const Layer* a = this; a; a = a->superlayer_ ? a->superlayer_ : a->maskOwner_)
            if (a == mask.get()) return;
        mask->detachFromOwner();
    }
    // The old mask may be held elsewhere, and must not report its changes to this layer any more.
    if (mask_) mask_->maskOwner_ = nullptr;
    mask_ = mask;
    if (mask_) {
        mask_->maskOwner_ = this;
        mask_->clearPresentedBelow();
    }
    changed();
}

void Layer::setShadowColor(const QColor& color) {
    setAnimatable(LayerProperty::ShadowColor, shadowColor_, color);
}

void Layer::setShadowOpacity(qreal opacity) {
    opacity = std::clamp<qreal>(opacity, 0.0, 1.0);
    setField(shadowOpacity_, opacity);
}

void Layer::setShadowOffset(const QPointF& offset) {
    setField(shadowOffset_, offset);
}

void Layer::setShadowRadius(qreal radius) {
    radius = std::max<qreal>(0.0, radius);
    setField(shadowRadius_, radius);
}

void Layer::setCompositingFilter(BlendMode mode) {
    setField(blendMode_, mode);
}

// --- Contents ---

void Layer::setContents(const QImage& image) {
    if (image.isNull()) {
        if (contents_.isNull()) return;
        contents_ = QImage();
    } else {
        // Pixels are not compared: setting a non-null image counts as a change even when it equals
        // the present one.
        contents_ = paintableImage(image);
    }
    changed();
}

void Layer::setContentsScale(qreal scale) {
    // Zero, negative and NaN scales are ignored and the old one stays.
    if (scale > 0) setField(contentsScale_, scale);
}

void Layer::setContentsGravity(Gravity gravity) {
    setField(gravity_, gravity);
}

void Layer::setMagnificationFilter(Filter filter) {
    setField(magnification_, filter);
}

void Layer::setMinificationFilter(Filter filter) {
    setField(minification_, filter);
}

void Layer::setShouldRasterize(bool rasterize) {
    setField(rasterize_, rasterize);
}

void Layer::setRasterizationScale(qreal scale) {
    if (scale > 0) setField(rasterizationScale_, scale);
}

// --- Change tracking ---

void Layer::changed() {
    Layer* l = this;
    while (true) {
        // Each owner up to the root gets a new generation too, so a change deep in the tree shows
        // in the number of every layer above it. The host is told once, at the root.
        ++l->generation_;
        if (l->superlayer_)
            l = l->superlayer_;
        else if (l->maskOwner_)
            l = l->maskOwner_;
        else
            break;
    }
    if (l->host_) l->host_->layerChanged();
}

void Layer::placementChanged() {
    // Where a layer sits does not alter its own content, so its generation stays and the count
    // rises from its owner upwards. A root has no owner and tells the host directly.
    if (Layer* above = superlayer_ ? superlayer_ : maskOwner_)
        above->changed();
    else if (host_)
        host_->layerChanged();
}

// --- Animations ---

AnimationValue Layer::modelValue(LayerProperty property) const {
    switch (property) {
    case LayerProperty::Bounds:
        return bounds_;
    case LayerProperty::Position:
        return position_;
    case LayerProperty::Opacity:
        return opacity_;
    case LayerProperty::Transform:
        return transform_;
    case LayerProperty::BackgroundColor:
        return backgroundColor_;
    case LayerProperty::BorderColor:
        return borderColor_;
    case LayerProperty::ShadowColor:
        return shadowColor_;
    default:
        return std::monostate();
    }
}

void Layer::beginImplicitAnimation(LayerProperty property, const AnimationValue& oldModel) {
    const QString key = implicitKey(property);
    if (Transaction::actionsDisabled() || Transaction::animationDuration() <= 0 || !isShown()) {
        // The change shows at once, also over an implicit animation still running.
        removeAnimation(key);
        return;
    }
    LayerAnimation a;
    a.property = property;
    // Starts from what is on screen now, so a change made halfway through an animation goes on
    // without a jump. The running animation may have no end value and aim at the model, hence the
    // old model value is passed in. The new animation's own end is left unset and follows the
    // model.
    a.from = presentationValueOf(property, oldModel);
    a.duration = Transaction::animationDuration();
    a.timing = Transaction::timingFunction();
    addAnimation(a, key);
}

void Layer::addAnimation(const LayerAnimation& animation, const QString& key) {
    LayerAnimation a = animation;
    // Without a start value the animation begins at the value shown when it is added, not at the
    // one shown when a delay ends.
    if (std::holds_alternative<std::monostate>(a.from))
        a.from = presentationValueOf(a.property, modelValue(a.property));
    auto& animator = LayerAnimator::shared();
    a.beginTime = animator.now() + std::max(0.0, a.beginDelay);
    Transaction::noteAnimationEnd(a.beginTime + a.duration);
    auto it =
        std::find_if(animations_.begin(), animations_.end(), [&](const auto& e) { return e.first == key; });
    // Erased and appended rather than overwritten: the later entry wins in presentationValueOf(),
    // so a replaced animation moves to the front in precedence.
    if (it != animations_.end()) animations_.erase(it);
    animations_.emplace_back(key, a);
    animator.track(this);
    changed();
}

void Layer::removeAnimation(const QString& key) {
    auto it =
        std::find_if(animations_.begin(), animations_.end(), [&](const auto& e) { return e.first == key; });
    // An unknown key causes no redraw; beginImplicitAnimation() counts on this when it removes a
    // key that may not be there.
    if (it == animations_.end()) return;
    animations_.erase(it);
    if (animations_.empty()) LayerAnimator::shared().untrack(this);
    changed();
}

void Layer::removeAllAnimations() {
    if (animations_.empty()) return;
    animations_.clear();
    LayerAnimator::shared().untrack(this);
    changed();
}

QStringList Layer::animationKeys() const {
    QStringList keys;
    for (const auto& e : animations_)
        keys << e.first;
    return keys;
}

AnimationValue Layer::presentationValue(LayerProperty property) const {
    return presentationValueOf(property, modelValue(property));
}

AnimationValue Layer::presentationValueOf(LayerProperty property, const AnimationValue& model) const {
    if (animations_.empty()) return model;
    const double now = LayerAnimator::shared().now();
    AnimationValue value = model;
    // Animations of one property are not summed: the last one in the list that has begun gives the
    // value. Before its begin time an animation has no effect and the model shows.
    for (const auto& [key, a] : animations_) {
        if (a.property != property || now < a.beginTime) continue;
        // Begun at 10 with duration 2, at 10.5 t is 0.25. A zero duration goes straight to the end
        // value; a finished animation holds there until advanceAnimations() drops it.
        const double t = a.duration > 0 ? std::clamp((now - a.beginTime) / a.duration, 0.0, 1.0) : 1.0;
        const AnimationValue& to = std::holds_alternative<std::monostate>(a.to) ? model : a.to;
        value = interpolateAnimationValue(a.from, to, a.timing.valueAt(t));
    }
    return value;
}

bool Layer::advanceAnimations(double now) {
    // Drops finished animations and returns whether some remain. It neither reports a change nor
    // untracks the layer; both are left to the caller.
    std::erase_if(animations_, [&](const auto& e) { return now >= e.second.beginTime + e.second.duration; });
    return !animations_.empty();
}

// --- Rendering ---

bool Layer::hasContent() const {
    return !contents_.isNull();
}

QRectF Layer::contentExtent(const DrawContext& context) const {
    // Subclasses without a contents image draw within their bounds.
    return contents_.isNull() ? context.bounds : LayerRenderer::contentsRect(*this, context.bounds);
}

void Layer::drawContent(QPainter& painter, const DrawContext& context) const {
    LayerRenderer::drawContentsImage(painter, *this, context.bounds);
}

void Layer::render(QPainter& painter) const {
    LayerRenderer(false).renderInPainter(painter, *this);
}

QImage Layer::renderToImage(const QSizeF& size, qreal dpr, const QPointF& origin) const {
    // Written as a negation so that NaN also falls back to 1.
    if (!(dpr > 0)) dpr = 1;
    // The small subtraction absorbs rounding noise: 100 × 1.1 comes out slightly above 110 in
    // floating point and would otherwise take 111 pixels.
    const QSize px(std::max(0, int(std::ceil(size.width() * dpr - 1e-6))),
                   std::max(0, int(std::ceil(size.height() * dpr - 1e-6))));
    QImage image(px, QImage::Format_ARGB32_Premultiplied);
    // A size with no width or height gives a null image, on which a painter could not begin.
    if (image.isNull()) return image;
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is altered and returned.
        QPainter p(&image);
        // Layers are y-up and image rows run down, so y is negated and measured from the image's
        // height. For 100 by 50 at dpr 2 with a zero origin, (10, 5) lands on pixel (20, 90). The
        // origin says where the layer's zero point falls, from the bottom left.
        const QTransform toDevice(dpr, 0, 0, -dpr, origin.x() * dpr, px.height() - origin.y() * dpr);
        LayerRenderer(false).renderLayerContents(p, *this, toDevice, QRectF(QPointF(0, 0), QSizeF(px)));
    }
    // Set after drawing: a painter on an image that already has the ratio would scale by it a
    // second time.
    image.setDevicePixelRatio(dpr);
    return image;
}
