/*
 * Draws a text as a bitmap on a layer and swaps in the view's shared live editor while the text is
 * typed or resized. Layout happens in points from the object's size, style, colour and wrap width;
 * the resulting image then sets the rectangle in image coordinates, whose top edge stays fixed
 * because y grows upward. Mouse and key handling move a state value, and redraw arranges the box,
 * pointer, bitmap and knobs from it. Beginning an edit must fill the editor before measuring it;
 * ending one reads the editor back before rendering and recording the undo step.
 */
#include "document/ObjText.h"

#include "analysis/Contrast.h"
#include "analysis/PixelMagic.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "document/Document.h"
#include "document/Encode.h"
#include "document/OTHelper.h"
#include "document/ObjectHandlers.h"
#include "document/ObjectRegistry.h"
#include "document/TextEditorView.h"
#include "render/Transaction.h"

#include <QDateTime>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

// The threshold is warning, so the debug message in getRect stays silent unless this category is
// enabled.
Q_LOGGING_CATEGORY(lcObjText, "glimra.objtext", QtWarningMsg)

namespace {

double roundAway(double v) {
    return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
}

// Wall-clock seconds with a fraction of milliseconds; mouseUp subtracts two of them to tell a
// click from a drag.
double now() {
    return QDateTime::currentMSecsSinceEpoch() / 1000.0;
}

const QColor kHoverBlue = QColor::fromRgbF(0, 0.495f, 0.85f, 1);

// An invalid colour is reported and handed back unchanged, so callers still get an invalid colour
// rather than a made-up one.
QColor withAlpha(QColor c, double alpha) {
    if (!c.isValid()) {
        Telemetry::shared().oops("transparentColor(clr:alpha:)", "Can't get color's components");
        return c;
    }
    c.setAlphaF(float(alpha));
    return c;
}

// The paragraphs of a text laid out at a fixed line height and wrap width, lines placed from the top.
struct Laid {
    std::vector<std::unique_ptr<QTextLayout>> layouts;
    // Extent of the lines in the font's units, without insets. Both values stay 0 for an empty
    // text, which renderImage takes as nothing to draw.
    double width = 0;
    double height = 0;
};

Laid layOut(const QString& content, const QFont& font, double lineHeight, double avail) {
    Laid out;
    if (content.isEmpty()) return out;
    QTextOption option;
    // A word wider than the wrap width is broken inside; with plain word wrapping it would run out
    // of the box.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    // y runs on across paragraphs, so line positions are relative to the whole text and the
    // layouts can be drawn at one common origin.
    double y = 0, widest = 0;
    for (const QString& para : content.split('\n')) {
        auto layout = std::make_unique<QTextLayout>(para, font);
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(avail);
            // The glyphs sit in the middle of their fixed-height line.
            line.setPosition(QPointF(0, y + (lineHeight - line.height()) / 2));
            widest = std::max(widest, line.naturalTextWidth());
            y += lineHeight;
        }
        layout->endLayout();
        out.layouts.push_back(std::move(layout));
    }
    // Rounded down to whole units: a widest line of 93.7 counts as 93.
    out.width = std::floor(widest);
    out.height = std::floor(y);
    return out;
}

// Whether the font database knows a family, asked once per name.
bool familyExists(const QString& family) {
    // Answers are kept for the life of the process, negative ones too: a font installed after the
    // first question is not noticed until a restart.
    static QHash<QString, bool> known;
    auto it = known.find(family);
    if (it == known.end()) it = known.insert(family, QFontDatabase::hasFamily(family));
    return *it;
}

} // namespace

ObjText::ObjText(ObjectHandlers* parent, const LayerPtr& canvas, const LayerPtr& controls)
    : ProtoObject(ObjectKind::Text, parent), lbox(Layer::create()), lpointer(ShapeLayer::create()),
      ltshot(Layer::create()) {
    layer->addSublayer(lbox);
    layer->addSublayer(lpointer);
    layer->addSublayer(ltshot);
    const double dpr = parent ? view().dpr() : 1;
    layer->setShadowColor(Qt::black);
    layer->setShadowOffset(QPointF(0, -10 * dpr));
    layer->setShadowRadius(10 * dpr);
    layer->setShadowOpacity(0.08);
    lpointer->setShouldRasterize(true);
    lpointer->setMagnificationFilter(Layer::Filter::Nearest);
    lbox->setHidden(true);
    // A distance of 0 means no pointer is pulled out. The preference is written by mouseUp after a
    // pointer drag, so a new text starts the way the last pointer was left.
    if (loadPref("pointerPresent", "true") != "true") {
        pPerc = 0.5;
        pDist = 0;
        pSide = "t";
    }
    if (parseInt(loadPref("style", "0")) == 1) {
        style = Style::Goofy;
        nobg = true;
    }
    // The order is fixed: redraw addresses the knobs by index, 0 for the pointer tip, 1 for the
    // left edge and 2 for the right edge.
    knobs.push_back(std::make_unique<Knob>(lcontrol, ObjectState::point(1)));
    knobs.push_back(std::make_unique<Knob>(lcontrol, ObjectState::resize(ObjectState::Edge::L)));
    knobs.push_back(std::make_unique<Knob>(lcontrol, ObjectState::resize(ObjectState::Edge::R)));
    // The starting wrap width, insets included, in points: a font size of 24 would give 8 * 24 +
    // 188 = 380.
    maxWidth = 8 * fontSize() + 188;
    // One shot per start: the two schedule methods below differ just in whether a running
    // countdown is kept or restarted.
    tmrRender_.setSingleShot(true);
    tmrRender_.setInterval(200);
    QObject::connect(&tmrRender_, &QTimer::timeout, [this] { rerenderIfTransparent(); });
    attach(canvas, controls);
    layer->setMagnificationFilter(Layer::Filter::Nearest);
}

ObjText::~ObjText() = default;

void ObjText::registerType() {
    ObjectRegistry::registerType(ObjectKind::Text,
                                 [](ObjectHandlers* parent, const LayerPtr& layer, const LayerPtr& controls) {
                                     return std::make_unique<ObjText>(parent, layer, controls);
                                 });
}

// --- Metrics ---------------------------------------------------------------------------------------------

double ObjText::fontSize() const {
    // The size is an index into the table, clamped so that a value out of range picks the nearest
    // end instead of reading past it.
    return fontsizes[std::clamp(size, 0, int(fontsizes.size()) - 1)];
}

// x is the inset at the left and right, y at the top and bottom. With a background they grow in
// steps with the text length: 100 characters at font size 20 use the factor 1.5, giving 12.51 and
// 7.5, rounded to 13 and 8. The length is that of the stored text, not of the draft in the editor,
// so the insets hold still while typing and may step when endEditing stores the result.
QPointF ObjText::textInsets() const {
    const double fs = fontSize();
    if (nobg) return {roundAway(0.03 * fs + 4), roundAway(0.11 * fs)};
    const qsizetype n = text.size();
    const double m = n <= 40 ? 1.0 : n <= 80 ? 1.25 : n <= 120 ? 1.5 : n <= 160 ? 1.75 : 2.0;
    return {roundAway(0.417 * m * fs), roundAway(0.25 * m * fs)};
}

// Must match the pixel size chosen in font(), where the Goofy face is 1.2 times larger. At font
// size 20 the result is 32 for Goofy (31.776 rounded) and 23 otherwise.
double ObjText::lineHeight() const {
    const double fs = fontSize();
    return roundAway(style == Style::Goofy ? 1.2 * fs * 1.324 : 1.15 * fs);
}

QFont ObjText::font() const {
    const double fs = fontSize();
    // A light fill gets black letters from textColor, a dark one white letters; the white ones are
    // set a little heavier.
    const bool light = PixelMagic::luminance(color) > 0.6;
    QFont f;
    const QString typeface = Settings::shared().getString("typeface", "");
    if (!typeface.isEmpty() && familyExists(typeface)) f = QFont(typeface);
    f.setPixelSize(int(roundAway(fs)));
    f.setWeight(light ? QFont::Normal : QFont::Medium);
    // Replaces the font built so far, the user's typeface included. If the family is not installed
    // the text keeps the plain font at its normal size, though lineHeight still uses the Goofy
    // spacing.
    if (style == Style::Goofy && familyExists(goofyFamily)) {
        f = QFont(goofyFamily);
        f.setBold(true);
        f.setPixelSize(int(roundAway(1.2 * fs)));
    }
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// Without a background the object's colour goes to the letters themselves. With one it fills the
// box, and the letters turn black or white depending on its luminance.
QColor ObjText::textColor() const {
    if (nobg) return color.isValid() ? color : QColor(Qt::black);
    return PixelMagic::luminance(color) > 0.6 ? QColor(Qt::black) : QColor(Qt::white);
}

// Size in points with insets. It has to lay out with the same font, line height and wrap width as
// renderImage, or the box would jump when editing ends. The floor of 1 keeps the wrap width
// positive when the insets use up maxWidth.
QSizeF ObjText::boxSize(const QString& content) const {
    const QPointF in = textInsets();
    const Laid laid = layOut(content, font(), lineHeight(), std::max(maxWidth - 2 * in.x(), 1.0));
    return {2 * in.x() + laid.width, 2 * in.y() + laid.height};
}

QImage ObjText::renderImage(const QString& content, double scale, const QColor& bg) const {
    const QPointF in = textInsets();
    const QFont f = font();
    const Laid laid = layOut(content, f, lineHeight(), std::max(maxWidth - 2 * in.x(), 1.0));
    // A null image tells preRender that there is nothing to show; it then leaves the rectangle as
    // it was.
    if (laid.width <= 0 || laid.height <= 0) return {};
    const double bw = 2 * in.x() + laid.width, bh = 2 * in.y() + laid.height;
    // Rounded up so that the last partial pixel is not cut off: a box 101 points wide at scale 1.5
    // needs 151.5 and gets 152 pixels.
    const int iw = int(std::ceil(scale * bw)), ih = int(std::ceil(scale * bh));
    if (iw < 1 || ih < 1) return {};
    QImage img(iw, ih, QImage::Format_ARGB32_Premultiplied);
    if (img.isNull()) return {};
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    p.scale(scale, scale);
    if (!nobg && color.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        const double r = 0.25 * fontSize();
        p.drawRoundedRect(QRectF(0, 0, bw, bh), r, r);
    }
    // A fully transparent bg is the caller's way of asking for no halo.
    if (nobg && bg.alpha() > 0) {
        // The halo: an outline of the colour beneath around every glyph.
        QColor halo = bg.isValid() ? bg : QColor(Qt::white);
        halo.setAlphaF(0.8f);
        QTextCharFormat outline;
        outline.setTextOutline(QPen(halo, 0.1 * f.pixelSize(), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // This pass paints the outline alone. The letters follow on top and cover the half of the
        // stroke that falls inside the glyphs.
        outline.setForeground(Qt::transparent);
        for (const auto& layout : laid.layouts) {
            QTextLayout::FormatRange range{0, int(layout->text().size()), outline};
            layout->draw(&p, in, {range});
        }
    }
    p.setPen(textColor());
    for (const auto& layout : laid.layouts)
        layout->draw(&p, in);
    return img;
}

// Finds the halo colour for a text without background. Transparent, meaning no halo, comes back
// for texts over 999 characters, while the curtain is showing, without pixel data, or when the
// colour beneath is so close to the text colour (contrast ratio 1.3 or less) that a halo would
// blend with the letters.
QColor ObjText::backgroundBeneath() const {
    if (!parent || text.size() > 999) return Qt::transparent;
    if (!parent->layers.lcurtain->isHidden()) return Qt::transparent;
    Document& d = doc();
    d.ensurePixelData();
    // Held until detectBG has finished, since the view built below reads the document's pixel
    // buffer directly.
    std::lock_guard<std::mutex> lock(d.lockImageData);
    if (!d.imgSource || !d.pixels) return Qt::transparent;
    const auto shot = PixelMagic::PixelView::of(*d.imgSource, d.pixels, d.bytesPerRow);
    const QColor bg = PixelMagic::detectBG(shot, d.crop, rect, 400);
    if (bg.alpha() == 0 || Contrast::contrastRatio(bg, color) <= 1.3) return Qt::transparent;
    return bg;
}

// --- Rendering -------------------------------------------------------------------------------------------

void ObjText::preRender() {
    // After a resize the editor is still on screen although the state is not Editing; it has to go
    // before the bitmap takes its place.
    TextEditorView* ed = editorView();
    if (ed && textMode == TextMode::Editor && state != ObjectState::Editing) ed->hide();
    const double dpr = parent ? view().dpr() : 1;
    // Not below 1, so that a low display ratio does not make the bitmap coarser. The rectangle is
    // scaled back below: at dpr 0.5 an image 100 pixels wide covers 50 image pixels.
    const double scale = std::max(dpr, 1.0);
    const QImage img = renderImage(text, scale, nobg ? backgroundBeneath() : QColor(Qt::transparent));
    Transaction t;
    t.setDisableActions(true);
    textMode = TextMode::Layer;
    ++renderCount;
    if (img.isNull()) {
        ltshot->setContents(QImage());
        return;
    }
    // The top edge stays and the box grows downward. With y1 100 and height 40 the top is 140; a
    // new height of 60 moves y1 to 80.
    const double top = rect.y1 + rect.height;
    rect.width = img.width() / scale * dpr;
    rect.height = img.height() / scale * dpr;
    rect.y1 = top - rect.height;
    ltshot->setContents(img);
    ltshot->setContentsScale(scale);
    ltshot->setMagnificationFilter(Layer::Filter::Nearest);
    ltshot->setShouldRasterize(true);
    ltshot->setFrame(QRectF(rect.x1, rect.y1, rect.width, rect.height));
    ltshot->setHidden(false);
    lpointer->setHidden(nobg);
}

// For a text without background, whose halo depends on what lies beneath it. A running timer is
// left alone, so a long move refreshes the halo about every 200 ms. The callers use this for texts
// of up to 50 characters.
void ObjText::scheduleRerenderThrottled() {
    if (textMode == TextMode::Editor || !nobg) {
        tmrRender_.stop();
        return;
    }
    if (tmrRender_.isActive()) return;
    tmrRender_.start();
}

// Restarts the countdown on each call, so a longer text is rendered once the movement has paused
// for 200 ms.
void ObjText::scheduleRerenderDebounced() {
    tmrRender_.stop();
    if (textMode == TextMode::Editor || !nobg) return;
    tmrRender_.start();
}

void ObjText::rerenderIfTransparent() {
    // Checked again because editing may have begun or a background been switched on since the
    // timer was started.
    if (textMode == TextMode::Editor || !nobg) return;
    preRender();
    requestRepaint(1);
}

// Applies a changed look to whichever form is showing: the live editor is placed anew, the bitmap
// is rendered anew.
void ObjText::restyle() {
    if (textMode == TextMode::Editor) {
        placeEditor();
        requestRepaint(1);
    } else {
        preRender();
    }
}

// --- The live view ---------------------------------------------------------------------------------------

TextEditorView* ObjText::editorView() const {
    return parent ? doc().view().textEditor() : nullptr;
}

// Typing changes the editor and not draft_, so the editor is asked first. The draft answers when
// there is no parent and thus no view.
QString ObjText::editorText() const {
    if (TextEditorView* ed = editorView()) return ed->text();
    return draft_;
}

void ObjText::setEditorText(const QString& t) {
    draft_ = t;
    if (TextEditorView* ed = editorView()) ed->setText(t);
}

void ObjText::showEditor() {
    setEditorText(text);
    // Has to precede placeEditor, which does nothing in layer mode.
    textMode = TextMode::Editor;
    Transaction t;
    t.setDisableActions(true);
    ltshot->setHidden(true);
    lpointer->setHidden(true);
    placeEditor();
}

// Carries the rectangle and look over to the live view. The editor is anchored at its top left
// corner, which is y1 + height here, and takes its size in points, hence the division by dpr.
void ObjText::placeEditor() {
    TextEditorView* ed = editorView();
    if (!ed || textMode != TextMode::Editor) return;
    const CanvasView& v = view();
    const double dpr = v.dpr();
    const QPointF in = textInsets();
    TextEditorView::Look look;
    look.font = font();
    look.textColor = textColor();
    look.background = nobg ? QColor(Qt::transparent) : color;
    look.lineHeight = lineHeight();
    look.cornerRadius = 0.25 * fontSize();
    look.insetH = in.x();
    look.insetV = in.y();
    ed->place(v.imageToView(QPointF(rect.x1, rect.y1 + rect.height)),
              QSizeF(rect.width / dpr, rect.height / dpr), v.zoom(), look);
}

// The order matters: getRect measures the editor's text, and does so in the Editing state alone,
// so the state is set and the editor filled first. The second placeEditor then applies the
// measured size.
void ObjText::beginEditing() {
    state = ObjectState::Editing;
    showEditor();
    rect = getRect();
    placeEditor();
    if (parent) parent->syncToolWithActive();
    if (TextEditorView* ed = editorView()) ed->setEditing(true);
    requestRepaint(1);
}

void ObjText::appendText(const QString& more) {
    if (state != ObjectState::Editing) return;
    // Trimming drops the joining space when the editor was empty, and the cut to maxLength comes
    // last so that the limit holds for the joined text.
    setEditorText((editorText() + " " + more).trimmed().left(maxLength));
    rect = getRect();
    placeEditor();
    requestRepaint(1);
}

void ObjText::requestEndEditing() {
    endEditing();
}

// Commits the typed text. The state leaves Editing before preRender, which would otherwise keep
// the editor on screen, and the undo step is recorded after the new text and rectangle are in
// place.
void ObjText::endEditing() {
    const QString typed = editorText();
    state = ObjectState::Selected;
    if (!typed.isEmpty() && parent) parent->syncToolWithActive();
    text = typed;
    draft_ = typed;
    preRender();
    if (TextEditorView* ed = editorView()) {
        ed->discardUndo();
        ed->setEditing(false);
        ed->hide();
    }
    textMode = TextMode::Layer;
    if (!text.isEmpty()) {
        const QVariantMap common{{"object", "ObjText"},
                                 {"width", rect.width},
                                 {"height", rect.height},
                                 {"length", int(text.size())}};
        QVariantMap data = common;
        // The first text committed counts as drawing the object, later ones as edits.
        if (!initialized) {
            initialized = true;
            data.insert("color", PixelMagic::hexString(color));
            Telemetry::shared().event("draw", data);
        } else {
            data.insert("editType", "text");
            Telemetry::shared().event("edit", data);
        }
    }
    requestRepaint(1);
    if (!parent) return;
    doc().updateCanvasPaddings();
    doc().undo.record("Text edit");
    // Clicking away deselects through the container, which drops the empty text itself.
    if (text.isEmpty() && !unselecting_) parent->deselectAll();
}

// --- Base operations -------------------------------------------------------------------------------------

bool ObjText::isEmpty() const {
    // A text being edited counts as filled even before the first character is typed.
    if (state == ObjectState::Editing) return false;
    return text.isEmpty();
}

// Outside editing this is the stored rectangle. While editing, the box is measured in points from
// the typed text, scaled by dpr and hung from the old top edge, so it grows downward with each
// added line.
Rect ObjText::getRect() const {
    if (state == ObjectState::Creating) qCDebug(lcObjText) << "text box asked for before it was placed";
    if (state != ObjectState::Editing) return rect;
    const double dpr = parent ? view().dpr() : 1;
    const QString typed = editorText();
    QSizeF box = boxSize(typed);
    const QPointF in = textInsets();
    // An empty line still shows the caret's line.
    if (typed.isEmpty() || typed.endsWith('\n')) box.setHeight(box.height() + lineHeight());
    // An empty text has no measured width, so two points are left between the insets.
    if (typed.isEmpty()) box.setWidth(2 * in.x() + 2);
    Rect r = rect;
    const double top = r.y1 + r.height;
    r.width = box.width() * dpr;
    r.height = box.height() * dpr;
    r.y1 = top - r.height;
    return r;
}

void ObjText::remove() {
    if (state == ObjectState::Editing)
        if (TextEditorView* ed = editorView()) ed->hide();
    // A pending timer would otherwise still render the removed text.
    tmrRender_.stop();
    ProtoObject::remove();
}

// Brings the layers in line with the state: the box is a translucent preview while resizing, a
// blue surround when highlighted and hidden otherwise. Actions are disabled so that changes appear
// at once.
void ObjText::redraw() {
    const double fs = fontSize();
    const double dpr = parent ? view().dpr() : 1;
    const double zoom = parent ? view().zoom() : 1;
    Transaction t;
    t.setDisableActions(true);
    if (state != ObjectState::Editing && text.isEmpty()) {
        layer->setHidden(true);
        lcontrol->setHidden(true);
        return;
    }
    // Follows the typing: each repaint during an edit measures the box again before the layers are
    // placed.
    if (state == ObjectState::Editing) rect = getRect();

    if (state == ObjectState::Resize) {
        lbox->setHidden(false);
        lbox->setCornerRadius(fs * dpr * 0.25);
        lbox->setBackgroundColor(withAlpha(color, 0.3));
        lbox->setBorderWidth(0);
        lbox->setFrame(QRectF(rect.x1, rect.y1, rect.width, rect.height));
    } else if (state == ObjectState::Highlighted) {
        lbox->setHidden(false);
        lbox->setCornerRadius(fs * dpr * 0.25 + 1);
        QRectF frame(rect.x1 - 2, rect.y1 - 2, rect.width + 4, rect.height + 4);
        if (nobg) {
            lbox->setBorderColor(kHoverBlue);
            lbox->setBackgroundColor(Qt::transparent);
            lbox->setBorderWidth(2 * dpr);
            frame.setHeight(frame.height() - (style == Style::Goofy ? 0.01 : 0.1) * fs * dpr);
        } else {
            lbox->setBackgroundColor(kHoverBlue);
            lbox->setBorderWidth(0);
        }
        lbox->setFrame(frame);
    } else {
        lbox->setHidden(true);
    }

    lpointer->setFillColor(color);
    knobs[0]->shown = !nobg;
    lpointer->setHidden(nobg || state == ObjectState::Resize || textMode == TextMode::Editor);
    lpointer->setStrokeColor(kHoverBlue);
    lpointer->setLineWidth(state == ObjectState::Highlighted ? 2 : 0);
    // A pointer that is pulled in shows nothing special unless the text is selected; then the else
    // branch draws a hint 12 units long.
    if (pDist != 0 || state != ObjectState::Selected) {
        lpointer->setPath(state == ObjectState::Editing
                              ? QPainterPath()
                              : OTHelper::bubblePath(pSide, sharpTip, rect, pPerc, pDist, fs, dpr));
    } else {
        // A faint hint of the pointer that can be pulled out.
        lpointer->setFillColor(withAlpha(color, 0.3));
        lpointer->setPath(OTHelper::bubblePath(pSide, sharpTip, rect, pPerc, 12, fs, dpr));
    }
    ltshot->setFrame(QRectF(rect.x1, rect.y1, rect.width, rect.height));
    placeEditor();

    if (state == ObjectState::Selected && parent) {
        const CanvasView& v = view();
        const QPointF o = v.imageToView(QPointF(rect.x1, rect.y1));
        // Knobs live in view coordinates divided by dpr, so the rectangle is converted before they
        // are placed 6 units outside its left and right edges.
        QRectF box(o.x() / dpr, o.y() / dpr, rect.width * zoom / dpr, rect.height * zoom / dpr);
        box = box.normalized();
        knobs[1]->place(roundAway(box.x() - 6), box.y() + box.height() / 2, dpr);
        knobs[2]->place(roundAway(box.x() + box.width() + 6), box.y() + box.height() / 2, dpr);
        // With the pointer pulled in, the knob sits beyond the tip of the hint. Dividing by the
        // zoom keeps that gap the same on screen: 22 units from the edge at zoom 1, 32 at zoom
        // 0.5.
        const double d = pDist != 0 ? pDist : 12 + 10 / zoom;
        QPointF tip;
        if (pSide == "t")
            tip = {rect.x1 + rect.width * pPerc, rect.y1 + rect.height + d};
        else if (pSide == "b")
            tip = {rect.x1 + rect.width * pPerc, rect.y1 - d};
        else if (pSide == "r")
            tip = {rect.x1 + rect.width + d, rect.y1 + rect.height * pPerc};
        else
            tip = {rect.x1 - d, rect.y1 + rect.height * pPerc};
        const QPointF tv = v.imageToView(tip);
        knobs[0]->place(tv.x() / dpr, tv.y() / dpr, dpr);
    }
    layer->setHidden(false);
    lcontrol->setHidden(state != ObjectState::Selected);
}

void ObjText::select() {
    state = ObjectState::Selected;
    if (parent) parent->syncToolWithActive();
    requestRepaint(1);
}

void ObjText::unselect() {
    if (state == ObjectState::Editing) {
        // Tells endEditing that a deselection is already under way, so that an empty text does not
        // start another one.
        unselecting_ = true;
        requestEndEditing();
        unselecting_ = false;
    }
    ProtoObject::unselect();
}

void ObjText::escEvent() {
    if (state == ObjectState::Editing)
        requestEndEditing();
    else if (parent)
        parent->deselectAll();
}

QString ObjText::getCursor(double x, double y) const {
    if (state == ObjectState::Editing || state == ObjectState::Creating) return "ibeam";
    if (state == ObjectState::Move) return "move";
    const std::optional<ObjectState> h = handleName(x, y);
    if (!h) return "default";
    if (*h == ObjectState::Point) return "point";
    return h->name();
}

// Places a new text or decides what the coming drag will do. The press point and rectangle are
// kept because mouseDrag works from them.
void ObjText::mouseDown(const CanvasEvent& event, double x, double y, int) {
    const QPointF p = view().viewToImage(QPointF(x, y));
    mdsx = p.x();
    mdsy = p.y();
    mouseDownRect = rect;
    if (state == ObjectState::Creating) {
        const double fs = fontSize(), dpr = view().dpr();
        rect.x1 = std::floor(p.x());
        // Centres a provisional box on the click: at font size 20, dpr 2 and a click at y 300 the
        // top is 336, the height 72 and y1 264. beginEditing then measures the real size and keeps
        // the left and top edges.
        const double top = std::ceil(p.y() + 0.9 * fs * dpr);
        rect.height = roundAway(1.8 * fs * dpr);
        rect.y1 = top - rect.height;
        rect.width = 100 * dpr;
        // Below 100 % the canvas goes to 100 % with the clicked point kept under the pointer.
        if (view().zoom() < 1) view().zoomToActualSize(QPointF(x, y), p);
        beginEditing();
        return;
    }
    if (state != ObjectState::Selected) return;
    // Command-click toggles the background and leaves the state Selected, so a drag that follows
    // moves nothing.
    if (event.command()) {
        nobg = !nobg;
        restyle();
        Telemetry::shared().event("edit",
                                  {{"editType", "transparency"}, {"object", typeName()}, {"value", nobg}});
        return;
    }
    mouseDownTime = now();
    state = handleName(x, y).value_or(ObjectState(ObjectState::Selected));
    // Resizing goes through the live editor so that the text wraps anew during the drag; mouseUp
    // turns it back into a bitmap.
    if (state == ObjectState::Resize) showEditor();
    // Starts the pull at the length of the hint that redraw has been showing.
    if (state == ObjectState::Point && pDist == 0) pDist = 12;
}

void ObjText::mouseDrag(const CanvasEvent& event, double x, double y, int) {
    if (state == ObjectState::Move || state == ObjectState::Resize || state == ObjectState::Point) {
        const QPointF p = view().viewToImage(QPointF(x, y));
        double dx = roundAway(p.x() - mdsx), dy = roundAway(p.y() - mdsy);
        // Each event applies the whole distance since the press to the original rectangle, so
        // rounding errors do not add up.
        rect = mouseDownRect;
        const double dpr = view().dpr();
        // Shift keeps the larger of the two movements; when they are equal the vertical one wins.
        if (state == ObjectState::Move && event.shift()) {
            if (std::fabs(dy) < std::fabs(dx))
                dy = 0;
            else
                dx = 0;
        }
        if (state == ObjectState::Move) {
            rect.x1 += dx;
            rect.y1 += dy;
            if (text.size() <= 50)
                scheduleRerenderThrottled();
            else
                scheduleRerenderDebounced();
        } else if (state == ObjectState::Resize) {
            if (state.isResizeOf({ObjectState::Edge::L})) {
                rect.x1 += dx;
                rect.width -= dx;
            } else {
                rect.width += dx;
            }
            // The wrap width is kept in points with one to spare and a minimum of 40: a rectangle
            // of 300 at dpr 2 gives 151, one of 60 gives 31 and so 40.
            maxWidth = std::max(rect.width / dpr + 1, 40.0);
            placeEditor();
        } else {
            const OTHelper::Pointer ptr = OTHelper::pointerFromDrag(rect, p);
            pSide = ptr.side;
            pPerc = ptr.perc;
            pDist = ptr.dist;
        }
    }
    requestRepaint(1);
}

void ObjText::mouseUp() {
    if (state == ObjectState::Resize && textMode == TextMode::Editor) preRender();
    // A press shorter than 0.2 s that moved less than 10 in total is taken as a click: the small
    // shift is undone and editing begins.
    if (state == ObjectState::Move && now() - mouseDownTime < 0.2 &&
        std::fabs(rect.x1 - mouseDownRect.x1) + std::fabs(rect.y1 - mouseDownRect.y1) < 10) {
        rect = mouseDownRect;
        beginEditing();
    }
    if (state == ObjectState::Point) {
        Telemetry::shared().preset("edit", {{"editType", "point-pointer"},
                                            {"object", "ObjText"},
                                            {"pPerc", pPerc},
                                            {"pDist", pDist},
                                            {"pSide", pSide}});
        savePref("pointerPresent", pDist > 0 ? "true" : "false");
    }
    // When the click above has opened the editor, its state must survive; otherwise the drag ends
    // in Selected.
    if (state != ObjectState::Editing) {
        state = ObjectState::Selected;
        if (parent) parent->syncToolWithActive();
    }
    requestRepaint(1);
}

void ObjText::keyDown(const KeyEvt& key) {
    if (key.code == 53) {
        if (state == ObjectState::Editing)
            requestEndEditing();
        else if (parent)
            parent->deselectAll();
        return;
    }
    if (state != ObjectState::Selected) return;
    const double dpr = view().dpr();
    // One image pixel or one point per key press, ten times that with Shift: at dpr 2 in points, 2
    // and 20.
    double s = Settings::shared().realPixels() ? 1 : dpr;
    if (key.shift()) s *= 10;
    if (!key.command()) {
        switch (key.code) {
        case 123:
            rect.x1 -= s;
            break;
        case 124:
            rect.x1 += s;
            break;
        case 125:
            rect.y1 -= s;
            break;
        case 126:
            rect.y1 += s;
            break;
        default:
            return;
        }
        if (text.size() <= 50)
            scheduleRerenderThrottled();
        else
            scheduleRerenderDebounced();
        return;
    }
    if (key.code == 123) {
        // Narrowing starts from the width actually shown. A short text may be far narrower than
        // maxWidth, and reducing that would have no visible effect for many presses.
        maxWidth = std::max(rect.width / dpr - s, 40.0);
    } else if (key.code == 124) {
        maxWidth = std::max(maxWidth + s, 40.0);
    } else {
        return;
    }
    preRender();
}

void ObjText::keyUp(const KeyEvt& key) {
    if ((key.code == 36 || key.code == 76) && state == ObjectState::Selected) beginEditing();
}

void ObjText::changeSize(double by) {
    const double old = fontSize();
    ProtoObject::changeSize(by);
    // Scales the wrap width with the font so that lines break in about the same places: going from
    // font size 20 to 30 turns 348 into 522.
    maxWidth = maxWidth * fontSize() / old;
    restyle();
}

std::optional<QString> ObjText::getProperty(const QString& name) const {
    if (name == "style") return style == Style::Goofy ? "1" : "0";
    if (name == "size") return QString::number(size);
    if (name == "color") return PixelMagic::hexString(color);
    return std::nullopt;
}

void ObjText::setProperty(const QString& name, const QString& value) {
    // A text still being created takes a word, so that the change shows.
    if (state == ObjectState::Editing && editorText().isEmpty()) setEditorText("Hello");
    if (name == "size") {
        const double old = fontSize();
        // Text that is not a number counts as size 1; numbers out of range go to the nearest end
        // of the table.
        size = std::clamp(parseInt(value).value_or(1), 0, int(fontsizes.size()) - 1);
        savePref("size", QString::number(size));
        maxWidth = maxWidth * fontSize() / old;
    } else if (name == "style") {
        const bool goofy = parseInt(value) == 1;
        style = goofy ? Style::Goofy : Style::Pointy;
        // Choosing a style also resets the background, overriding an earlier Command-click.
        nobg = goofy;
        savePref("style", goofy ? "1" : "0");
    } else {
        ProtoObject::setProperty(name, value);
    }
    // Measured before restyle, because placeEditor takes its size from rect.
    if (state == ObjectState::Editing) rect = getRect();
    restyle();
}

// load insists on the keys added here with these JSON types, so a change to either method needs
// the same change in the other.
QString ObjText::dump() const {
    QJsonObject o = baseRecord();
    o.insert("nobg", nobg);
    o.insert("style", int(style));
    // While editing, the record holds what is typed so far.
    o.insert("text", state == ObjectState::Editing ? editorText() : text);
    o.insert("maxWidth", maxWidth);
    o.insert("pPerc", pPerc);
    o.insert("pDist", pDist);
    o.insert("pSide", pSide);
    return encode(o);
}

// Returns false without changing the object when a field is absent or has the wrong type; the
// checks come before the first assignment.
bool ObjText::load(const QString& json) {
    const QJsonObject o = QJsonDocument::fromJson(json.toUtf8()).object();
    const auto has = [&o](const char* key, QJsonValue::Type type) { return o.value(key).type() == type; };
    if (!has("nobg", QJsonValue::Bool) || !has("style", QJsonValue::Double) ||
        !has("text", QJsonValue::String) || !has("maxWidth", QJsonValue::Double) ||
        !has("pPerc", QJsonValue::Double) || !has("pDist", QJsonValue::Double) ||
        !has("pSide", QJsonValue::String))
        return false;
    // loadBaseRecord may fail after it has set some of these, so they are put back by hand.
    const Rect before = rect;
    const int sizeBefore = size;
    const QColor colorBefore = color;
    if (!loadBaseRecord(o)) {
        rect = before;
        size = sizeBefore;
        color = colorBefore;
        return false;
    }
    size = std::clamp(size, 0, int(fontsizes.size()) - 1);
    nobg = o.value("nobg").toBool();
    style = o.value("style").toInt() == 1 ? Style::Goofy : Style::Pointy;
    text = o.value("text").toString();
    draft_ = text;
    maxWidth = o.value("maxWidth").toDouble();
    pPerc = o.value("pPerc").toDouble();
    pDist = o.value("pDist").toDouble();
    pSide = o.value("pSide").toString();
    // A restored text already has its place; left in Creating, the next mouse press would move it
    // and open the editor.
    if (state == ObjectState::Creating) state = ObjectState::Unselected;
    // Fits the rectangle to the text as rendered here, keeping the left and top edges from the
    // record.
    preRender();
    return true;
}
