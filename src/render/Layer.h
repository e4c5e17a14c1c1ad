#pragma once
// A node of the retained layer tree, painted with QPainter.
//
// Coordinates are y-up: a layer's own space has its origin at the bottom left of its bounds (plus
// bounds.origin), and a layer is placed in its superlayer's space by position, anchorPoint and transform,
// as frame = position - anchorPoint * bounds.size when the transform is the identity. The tree is flipped
// once, where a LayerHost puts its root on a widget or where renderToImage() writes an image; contents
// images, patterns and text are shown upright.
//
// Painting order of one layer: shadow, background, content (contents image, or the subclass's path, text
// or gradient), sublayers by ascending zPosition (equal z keeps insertion order), border (inside the
// bounds, on top). Opacity, masks and blend modes act on the layer and its sublayers as one group.
//
// Changing an animatable property of a layer that a host has already shown starts an implicit animation
// of Transaction::animationDuration() (0.15 s unless a Transaction says otherwise), unless the current
// Transaction disables actions. Layers that were never shown change at once.
//
// Layers live in std::shared_ptr (LayerPtr); a superlayer holds its sublayers, a layer holds its mask.
// Main thread only.
#include "render/LayerAnimation.h"

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTransform>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class Layer;
class LayerHost;
class LayerRenderer;
struct LayerCache;
using LayerPtr = std::shared_ptr<Layer>;

class Layer : public std::enable_shared_from_this<Layer> {
public:
    enum class Filter { Nearest, Linear };
    enum class BlendMode { Normal, Multiply, Screen, Overlay };
    // How a contents image fills the bounds.
    enum class Gravity { Resize, ResizeAspect, ResizeAspectFill, Center };

    static LayerPtr create() { return std::make_shared<Layer>(); }
    // "multiplyBlendMode", "screenBlendMode", "overlayBlendMode"; anything else is Normal.
    static BlendMode blendModeFromName(const QString& name);

    Layer();
    virtual ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    // --- Tree ---
    Layer* superlayer() const { return superlayer_; }
    const std::vector<LayerPtr>& sublayers() const { return sublayers_; }
    // Adding a layer that has a superlayer moves it.
    void addSublayer(const LayerPtr& layer);
    void insertSublayer(const LayerPtr& layer, int index);
    void insertSublayerBelow(const LayerPtr& layer, const Layer* sibling);
    void insertSublayerAbove(const LayerPtr& layer, const Layer* sibling);
    void removeFromSuperlayer();
    void removeAllSublayers();
    // The host that shows this layer's tree, if any.
    LayerHost* host() const;

    // --- Geometry (y-up, in the superlayer's space) ---
    QRectF frame() const; // bounding box of the transformed bounds
    void setFrame(const QRectF& frame);
    QRectF bounds() const { return bounds_; }
    void setBounds(const QRectF& bounds);
    QPointF position() const { return position_; }
    void setPosition(const QPointF& position);
    QPointF anchorPoint() const { return anchorPoint_; } // unit coordinates of the bounds; (0.5, 0.5)
    void setAnchorPoint(const QPointF& anchor);
    // Applied about the anchor point.
    QTransform transform() const { return transform_; }
    void setTransform(const QTransform& transform);
    qreal zPosition() const { return zPosition_; }
    void setZPosition(qreal z);

    // Maps this layer's space into its superlayer's (model values).
    QTransform transformToSuperlayer() const;
    // Maps a point of this layer's space into the space of `other` (both in one tree); nullptr means the
    // space of this tree's root's superlayer (a host's view space, y-up).
    QPointF convertPoint(const QPointF& point, const Layer* other) const;

    // --- Appearance ---
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    qreal opacity() const { return opacity_; }
    void setOpacity(qreal opacity);
    QColor backgroundColor() const { return backgroundColor_; } // invalid or alpha 0: none
    void setBackgroundColor(const QColor& color);
    // A tiled background (one image pixel per point, from the bounds' bottom-left); replaces the colour
    // while set. A null image removes it.
    QImage backgroundPattern() const { return backgroundPattern_; }
    void setBackgroundPattern(const QImage& tile);
    qreal borderWidth() const { return borderWidth_; }
    void setBorderWidth(qreal width);
    QColor borderColor() const { return borderColor_; } // opaque black
    void setBorderColor(const QColor& color);
    qreal cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(qreal radius);
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool masks);
    // The mask's alpha clips this layer and its sublayers; its frame is in this layer's space.
    LayerPtr mask() const { return mask_; }
    void setMask(const LayerPtr& mask);
    QColor shadowColor() const { return shadowColor_; } // opaque black
    void setShadowColor(const QColor& color);
    qreal shadowOpacity() const { return shadowOpacity_; } // 0: no shadow
    void setShadowOpacity(qreal opacity);
    QPointF shadowOffset() const { return shadowOffset_; } // (0, -3), y-up: below
    void setShadowOffset(const QPointF& offset);
    qreal shadowRadius() const { return shadowRadius_; } // blur radius, 3
    void setShadowRadius(qreal radius);
    BlendMode compositingFilter() const { return blendMode_; }
    void setCompositingFilter(BlendMode mode);

    // --- Contents image ---
    QImage contents() const { return contents_; }
    // Converted once here to the format painting prefers, so frames never convert it.
    void setContents(const QImage& image);
    qreal contentsScale() const { return contentsScale_; } // image pixels per point (Gravity::Center)
    void setContentsScale(qreal scale);
    Gravity contentsGravity() const { return gravity_; }
    void setContentsGravity(Gravity gravity);
    Filter magnificationFilter() const { return magnification_; } // Linear
    void setMagnificationFilter(Filter filter);
    Filter minificationFilter() const { return minification_; } // Linear
    void setMinificationFilter(Filter filter);

    // Caches the layer with its sublayers as a bitmap of rasterizationScale pixels per point of its own
    // space, drawn with the layer's filters, until something in it changes.
    bool shouldRasterize() const { return rasterize_; }
    void setShouldRasterize(bool rasterize);
    qreal rasterizationScale() const { return rasterizationScale_; }
    void setRasterizationScale(qreal scale);

    // --- Animations ---
    // Adds or replaces the animation under key; "from"/"to" left empty mean the value on screen and the
    // model value. The animation is removed when it ends.
    void addAnimation(const LayerAnimation& animation, const QString& key);
    void removeAnimation(const QString& key);
    void removeAllAnimations();
    QStringList animationKeys() const;
    bool hasAnimations() const { return !animations_.empty(); }
    // The value on screen now: the model value blended by the running animations of that property.
    AnimationValue presentationValue(LayerProperty property) const;

    // --- Rendering ---
    // Draws this layer and its sublayers in the layer's own space (its position and transform are not
    // applied) with model values, as export needs. The painter's transform maps that space to the device
    // and is y-up (see renderToImage for a ready one).
    void render(QPainter& painter) const;
    // An image of size * dpr pixels (Format_ARGB32_Premultiplied, transparent, devicePixelRatio dpr) on
    // which this layer's space point `origin` (in points, from the image's bottom-left) is the origin.
    QImage renderToImage(const QSizeF& size, qreal dpr, const QPointF& origin = QPointF()) const;

    // Bumped whenever this layer or anything below it changes (caches compare it).
    quint64 generation() const { return generation_; }

protected:
    // What a subclass draws as content; the painter's transform maps this layer's space to the device.
    struct DrawContext {
        bool presentation = false; // animated values rather than model values
        QRectF bounds;             // the bounds in effect
        QRectF deviceClip;         // device rectangle that is visible, for culling
    };
    virtual bool hasContent() const;
    // The part of this layer's space that drawContent() may touch.
    virtual QRectF contentExtent(const DrawContext& context) const;
    virtual void drawContent(QPainter& painter, const DrawContext& context) const;
    // Whether the screen keeps this layer's drawing as a bitmap between frames while only its place
    // changes by whole pixels: content that is costly to draw again (strokes, text).
    virtual bool cachesDrawing() const { return false; }

    // Marks the layer changed: caches above it drop and the host is told to repaint.
    void changed();
    // Marks a change of where or how strongly the layer shows (position, transform, opacity, order,
    // hidden), which leaves its own drawing as it was: only what lies above it is drawn anew.
    void placementChanged();
    // What a new value of a field changes: the layer's drawing, or only where and how strongly it shows.
    enum class Change { Drawing, Placement };
    // Sets a field that does not animate and marks the change; false when it held the value already.
    template <class T> bool setField(T& field, const T& value, Change change = Change::Drawing) {
        if (field == value) return false;
        field = value;
        if (change == Change::Placement)
            placementChanged();
        else
            changed();
        return true;
    }
    // Sets an animatable field, starting an implicit animation when actions allow it.
    template <class T> void setAnimatable(LayerProperty property, T& field, const T& value) {
        if (field == value) return;
        beginImplicitAnimation(property, AnimationValue(field));
        const bool placement = property == LayerProperty::Position || property == LayerProperty::Transform ||
                               property == LayerProperty::Opacity;
        setField(field, value, placement ? Change::Placement : Change::Drawing);
    }
    void beginImplicitAnimation(LayerProperty property, const AnimationValue& oldModel);
    // The value to draw for a property: presentation when asked for and animating, else the model value.
    template <class T> T valueFor(LayerProperty property, const T& model, bool presentation) const {
        if (!presentation || animations_.empty()) return model;
        const AnimationValue v = presentationValueOf(property, AnimationValue(model));
        if (auto* p = std::get_if<T>(&v)) return *p;
        return model;
    }
    AnimationValue presentationValueOf(LayerProperty property, const AnimationValue& model) const;
    virtual AnimationValue modelValue(LayerProperty property) const;

private:
    friend class LayerHost;
    friend class LayerRenderer;
    friend class LayerAnimator;

    void attachSublayer(const LayerPtr& layer, int index);
    void detachFromOwner();
    void markPresented() const;
    void clearPresentedBelow();
    bool isShown() const; // in a hosted tree and drawn at least once since it entered it
    // Drops finished animations; true while some still run.
    bool advanceAnimations(double now);

    Layer* superlayer_ = nullptr;
    Layer* maskOwner_ = nullptr;
    LayerHost* host_ = nullptr; // set on a host's root only
    std::vector<LayerPtr> sublayers_;

    QRectF bounds_;
    QPointF position_;
    QPointF anchorPoint_{0.5, 0.5};
    QTransform transform_;
    qreal zPosition_ = 0;
    bool hidden_ = false;
    qreal opacity_ = 1;
    QColor backgroundColor_;
    QImage backgroundPattern_;
    qreal borderWidth_ = 0;
    QColor borderColor_{0, 0, 0};
    qreal cornerRadius_ = 0;
    bool masksToBounds_ = false;
    LayerPtr mask_;
    QColor shadowColor_{0, 0, 0};
    qreal shadowOpacity_ = 0;
    QPointF shadowOffset_{0, -3};
    qreal shadowRadius_ = 3;
    BlendMode blendMode_ = BlendMode::Normal;
    QImage contents_;
    qreal contentsScale_ = 1;
    Gravity gravity_ = Gravity::Resize;
    Filter magnification_ = Filter::Linear;
    Filter minification_ = Filter::Linear;
    bool rasterize_ = false;
    qreal rasterizationScale_ = 1;

    std::vector<std::pair<QString, LayerAnimation>> animations_;
    quint64 generation_ = 1;
    mutable bool presented_ = false;
    mutable bool orderDirty_ = true;
    mutable std::vector<Layer*> drawOrder_;
    mutable std::unique_ptr<LayerCache> cache_;
};
