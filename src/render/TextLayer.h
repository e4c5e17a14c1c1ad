#pragma once
// A layer that draws a plain string from the top of its bounds.
#include "render/Layer.h"

#include <QFont>

class TextLayer : public Layer {
public:
    enum class Alignment { Natural, Left, Right, Center, Justified };
    enum class Truncation { None, Start, End, Middle };

    static std::shared_ptr<TextLayer> create() { return std::make_shared<TextLayer>(); }

    TextLayer();

    QString string() const { return string_; }
    void setString(const QString& text);
    // The family, weight and style; the size comes from fontSize().
    QFont font() const { return font_; }
    void setFont(const QFont& font);
    qreal fontSize() const { return fontSize_; } // points of this layer's space; 36
    void setFontSize(qreal size);
    QColor foregroundColor() const { return foregroundColor_; } // opaque white
    void setForegroundColor(const QColor& color);
    Alignment alignmentMode() const { return alignment_; }
    void setAlignmentMode(Alignment alignment);
    // Wrapped text breaks at words to the bounds' width; unwrapped text breaks only at line feeds.
    bool isWrapped() const { return wrapped_; }
    void setWrapped(bool wrapped);
    // Unwrapped lines longer than the bounds are elided this way.
    Truncation truncationMode() const { return truncation_; }
    void setTruncationMode(Truncation mode);

    // The size the text needs (unwrapped, or wrapped to the current bounds' width).
    QSizeF preferredFrameSize() const;
    // The font as drawn: fontSize() points of this layer's space on a device of the given dpi.
    QFont resolvedFont(qreal deviceDpi = 72) const;

protected:
    bool hasContent() const override;
    bool cachesDrawing() const override { return true; }
    void drawContent(QPainter& painter, const DrawContext& context) const override;
    AnimationValue modelValue(LayerProperty property) const override;

private:
    QString string_;
    QFont font_;
    qreal fontSize_ = 36;
    QColor foregroundColor_{255, 255, 255};
    Alignment alignment_ = Alignment::Natural;
    bool wrapped_ = false;
    Truncation truncation_ = Truncation::None;
};
