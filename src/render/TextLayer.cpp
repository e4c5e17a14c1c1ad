/*
 * Measures and paints a plain string whose font size is counted in units of the layer's space.
 * Both paths take their font from resolvedFont: preferredFrameSize for a fixed reference device,
 * drawContent for the device being painted, so that measured and drawn sizes agree. Wrapping is
 * left to Qt, while unwrapped lines are elided here one by one; the measured size takes no account
 * of truncation.
 */
#include "render/TextLayer.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace {

// Layout happens on a 72 dpi reference so that one font point is one unit of the layer's space.
QPaintDevice& referenceDevice() {
    // Made on the first call and kept for the life of the process, so the returned reference stays
    // valid.
    static QImage* device = [] {
        auto* img = new QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        // 2835 dots per metre × 0.0254 is 72.009, which Qt reports as 72 dpi.
        img->setDotsPerMeterX(2835);
        img->setDotsPerMeterY(2835);
        return img;
    }();
    return *device;
}

int alignmentFlags(TextLayer::Alignment a) {
    switch (a) {
    case TextLayer::Alignment::Right:
        return Qt::AlignRight;
    case TextLayer::Alignment::Center:
        return Qt::AlignHCenter;
    case TextLayer::Alignment::Justified:
        return Qt::AlignJustify;
    case TextLayer::Alignment::Left:
        return Qt::AlignLeft;
    // Natural ends up with the same flag as Left; the string's direction is not examined.
    case TextLayer::Alignment::Natural:
        break;
    }
    return Qt::AlignLeft;
}

Qt::TextElideMode elideMode(TextLayer::Truncation t) {
    switch (t) {
    case TextLayer::Truncation::Start:
        return Qt::ElideLeft;
    case TextLayer::Truncation::Middle:
        return Qt::ElideMiddle;
    case TextLayer::Truncation::End:
        return Qt::ElideRight;
    case TextLayer::Truncation::None:
        break;
    }
    return Qt::ElideNone;
}

} // namespace

TextLayer::TextLayer() = default;

void TextLayer::setString(const QString& text) {
    setField(string_, text);
}

void TextLayer::setFont(const QFont& font) {
    setField(font_, font);
}

void TextLayer::setFontSize(qreal size) {
    // Zero or negative sizes are ignored and the old one stays, as QFont needs a positive point
    // size.
    if (size > 0) setField(fontSize_, size);
}

void TextLayer::setForegroundColor(const QColor& color) {
    setAnimatable(LayerProperty::ForegroundColor, foregroundColor_, color);
}

void TextLayer::setAlignmentMode(Alignment alignment) {
    setField(alignment_, alignment);
}

void TextLayer::setWrapped(bool wrapped) {
    setField(wrapped_, wrapped);
}

void TextLayer::setTruncationMode(Truncation mode) {
    setField(truncation_, mode);
}

QFont TextLayer::resolvedFont(qreal deviceDpi) const {
    QFont f = font_;
    // Qt scales points by dpi / 72, and this cancels it: size 36 at 96 dpi gives 27 points, which
    // are 36 pixels again. A dpi of 0 or less counts as 72.
    f.setPointSizeF(fontSize_ * 72.0 / (deviceDpi > 0 ? deviceDpi : 72.0));
    return f;
}

AnimationValue TextLayer::modelValue(LayerProperty property) const {
    if (property == LayerProperty::ForegroundColor) return foregroundColor_;
    return Layer::modelValue(property);
}

QSizeF TextLayer::preferredFrameSize() const {
    if (string_.isEmpty()) return QSizeF(0, 0);
    QPaintDevice& dev = referenceDevice();
    const QFontMetricsF fm(resolvedFont(dev.logicalDpiY()), &dev);
    // 1e6 stands for no limit, also for wrapped text whose bounds have no width yet.
    const qreal width = wrapped_ && bounds().width() > 0 ? bounds().width() : 1e6;
    const int flags = alignmentFlags(alignment_) | (wrapped_ ? Qt::TextWordWrap : 0);
    const QRectF r = fm.boundingRect(QRectF(0, 0, width, 1e6), flags, string_);
    // Rounded up so that a frame of this size is not a fraction too small: 40.2 becomes 41.
    return QSizeF(std::ceil(r.width()), std::ceil(r.height()));
}

bool TextLayer::hasContent() const {
    return !string_.isEmpty();
}

void TextLayer::drawContent(QPainter& painter, const DrawContext& context) const {
    const QRectF b = context.bounds;
    if (string_.isEmpty() || b.isEmpty()) return;
    const QColor color = valueFor(LayerProperty::ForegroundColor, foregroundColor_, context.presentation);
    if (!color.isValid() || color.alpha() == 0) return;
    QPaintDevice* dev = painter.device();
    const QFont font = resolvedFont(dev ? dev->logicalDpiY() : 72);

    // The early returns all come before this, so each save meets its restore and the caller's
    // transform, font and pen come back.
    painter.save();
    // Text runs down from the top of the bounds: draw in a y-down space whose origin is the top-left.
    painter.setWorldTransform(QTransform(1, 0, 0, -1, 0, b.y() + b.height()) * painter.worldTransform());
    painter.setFont(font);
    painter.setPen(color);
    // y starts at 0 because the transform already puts 0 on the top edge: with b.y() 10 and height
    // 20, 0 maps to 30 and 20 to 10.
    const QRectF box(b.x(), 0, b.width(), b.height());
    const int align = alignmentFlags(alignment_) | Qt::AlignTop;
    if (wrapped_ || truncation_ == Truncation::None) {
        painter.drawText(box, align | (wrapped_ ? Qt::TextWordWrap : 0), string_);
    } else {
        const QFontMetricsF fm(font, dev);
        // elidedText treats its input as one line, so each line is shortened to the bounds' width
        // separately and then joined again.
        QStringList lines = string_.split(QLatin1Char('\n'));
        for (QString& line : lines)
            line = fm.elidedText(line, elideMode(truncation_), b.width());
        painter.drawText(box, align, lines.join(QLatin1Char('\n')));
    }
    painter.restore();
}
