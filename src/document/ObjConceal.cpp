/*
 * Hides a rectangle of the screenshot under a bitmap that is either pixelated or erased, over the
 * whole area or over the recognised text alone. Changes to the area, size or mode end in
 * reconceal(), which renders the fill and hands it to postReconceal() for display in a sublayer.
 * The text modes first cover everything, then recognise text on a background thread and come back
 * through recognitionDone() on the GUI thread to render again with the boxes found. A generation
 * counter in a shared token drops outdated results. redraw() handles only the border, frame and
 * knobs, and reads the sublayer's hidden flag to tell whether a fill is showing.
 */
#include "document/ObjConceal.h"

#include "core/Reporter.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "core/TimingProbes.h"
#include "document/ConcealFill.h"
#include "document/Document.h"
#include "document/Encode.h"
#include "document/ObjectHandlers.h"
#include "document/ObjectRegistry.h"
#include "platform/Dispatch.h"
#include "platform/TextRecognizer.h"
#include "render/Transaction.h"

#include <QJsonDocument>

#include <cmath>

namespace {

// Rounds halves away from zero, so both signs behave alike: 2.5 gives 3 and -2.5 gives -3, where a
// plain floor(v + 0.5) would turn -2.5 into -2.
double roundAway(double v) {
    return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
}

const QColor kHoverBlue = QColor::fromRgbF(0, 0.495f, 0.85f, 1);

// The recogniser's languages and level for the setting "primaryOCRLang": Chinese and Cantonese read at
// the accurate level, every other language with English at the fast one.
TextRecognizer::Options recognitionOptions(double dpr) {
    const QString primary = Settings::shared().primaryOCRLang();
    TextRecognizer::Options o;
    QStringList codes{"en-US"};
    if (primary != "en-US") {
        // Matched by substring, so a regional or script variant of the code also lands here, and
        // both scripts are then requested whichever variant was set.
        if (primary.contains("zh")) {
            codes = {"zh-Hans", "zh-Hant", "en-US"};
            o.level = TextRecognizer::Level::Accurate;
        } else if (primary.contains("yue")) {
            codes = {"yue-Hans", "yue-Hant", "en-US"};
            o.level = TextRecognizer::Level::Accurate;
        } else {
            codes = {primary, "en-US"};
        }
    }
    o.languages = TextRecognizer::languagesFor(codes);
    // Rounded up, so a fractional scale never lowers the limit: at dpr 1.25 the product 7.5
    // becomes 8.
    o.minTextHeight = int(std::ceil(6 * dpr));
    return o;
}

} // namespace

ObjConceal::ObjConceal(ObjectHandlers* parent, const LayerPtr& canvas, const LayerPtr& controls)
    : ProtoObject(ObjectKind::Conceal, parent), lbitmap(Layer::create()) {
    // Without a parent there is no view to ask, so a scale of 1 stands in.
    const double dpr = parent ? view().dpr() : 1;
    layer->setBorderWidth(dpr);
    layer->setBorderColor(QColor::fromRgbF(1, 1, 1, 1));
    layer->setBackgroundColor(QColor::fromRgbF(0, 0, 0, 0.1f));
    // Hidden means "no fill to show": redraw() then draws the placeholder border and tint, and
    // mouseUp() knows that it has to render.
    lbitmap->setHidden(true);
    lbitmap->setAnchorPoint(QPointF(0, 0));
    layer->addSublayer(lbitmap);
    addRectKnobs();
    attach(canvas, controls);
}

void ObjConceal::registerType() {
    ObjectRegistry::registerType(ObjectKind::Conceal,
                                 [](ObjectHandlers* parent, const LayerPtr& layer, const LayerPtr& controls) {
                                     return std::make_unique<ObjConceal>(parent, layer, controls);
                                 });
}

// Exact inverse of code(). An unknown or empty string gives nullopt, which setProperty() ignores
// and load() rejects.
std::optional<ObjConceal::FillMode> ObjConceal::fillModeFromCode(const QString& code) {
    if (code == "pixelate") return FillMode::Pixelate;
    if (code == "pixelate-text") return FillMode::PixelateText;
    if (code == "erase") return FillMode::Erase;
    if (code == "erase-text") return FillMode::EraseText;
    return std::nullopt;
}

QString ObjConceal::code(FillMode mode) {
    switch (mode) {
    case FillMode::Pixelate:
        return "pixelate";
    case FillMode::PixelateText:
        return "pixelate-text";
    case FillMode::Erase:
        return "erase";
    case FillMode::EraseText:
        return "erase-text";
    }
    return "pixelate";
}

void ObjConceal::normalize() {
    rect = rect.normalized();
}

// --- Rendering ---------------------------------------------------------------------------------------------

QImage ObjConceal::areaImage() {
    // Cuts the pixels under the area out of the source image for the recogniser. The result is a
    // null image when there is no source or nothing of the area remains after clipping at the left
    // and top.
    normalize();
    if (rect.width <= 0 || rect.height <= 0 || !doc().imgSource) return QImage();
    const Document& d = doc();
    // The rect's y runs up from the bottom while image rows count down from the top, so the top
    // row comes from the rect's upper edge. With a source height of 100, y1 = 10, height 20 and no
    // crop offset, top is 100 - 30 = 70.
    double left = rect.x1 + d.crop.x1, top = d.source.height - (rect.y1 + rect.height) + d.crop.y1;
    double w = rect.width, h = rect.height;
    // The size must shrink before the origin is reset: left = -5 with w = 50 gives w = 45 and left
    // = 0. The other order would add 0 and keep the full width.
    if (left < 0) w += left, left = 0;
    if (top < 0) h += top, top = 0;
    if (w <= 0 || h <= 0) return QImage();
    return d.imgSource->copy(QRect(int(left), int(top), int(w), int(h)));
}

// Builds the fill without touching the layers. The caller must have checked that imgSource exists,
// since it is dereferenced here. When wholeArea is true the boxes are ignored; when it is false,
// an empty list leaves the bitmap just as emptyBitmap() made it.
QImage ObjConceal::render(bool wholeArea, const QList<QRectF>& boxes) const {
    QImage bitmap = ConcealFill::emptyBitmap(rect);
    if (bitmap.isNull()) return bitmap;
    const QImage& shot = *doc().imgSource;
    const ConcealFill::Source source{PixelMagic::PixelView::of(shot, shot.constBits(), shot.bytesPerLine()),
                                     doc().crop};
    const bool pixelate = fillMode == FillMode::Pixelate || fillMode == FillMode::PixelateText;
    const double dpr = view().dpr();
    const auto fill = [&](const Rect& r, QPointF offset) {
        if (pixelate)
            ConcealFill::pixelate(bitmap, source, r, offset, size, dpr);
        else
            ConcealFill::eraseFill(bitmap, source, r, offset);
    };
    if (wholeArea) {
        fill(rect, QPointF(0, 0));
    } else {
        for (const QRectF& box : boxes) {
            const auto placed =
                ConcealFill::textBoxFill(Rect(box.x(), box.y(), box.width(), box.height()), rect);
            fill(placed.rect, placed.offset);
        }
    }
    return bitmap;
}

// Entry point for every new fill. The area is first pushed into the image and given a size of at
// least 1 by 1, because the rendering and the cut for the recogniser both use the adjusted rect.
void ObjConceal::reconceal() {
    // A rect of zero width and height has not been drawn out yet, so there is nothing to hide.
    if (rect.width == 0 && rect.height == 0) return;
    if (!parent) return;
    keepInsideImage();
    if (rect.width <= 0) rect.width = 1;
    if (rect.height <= 0) rect.height = 1;
    if (!doc().imgPrecompiled || !doc().imgSource) return;
    if (int(rect.width) <= 0 || int(rect.height) <= 0) {
        Telemetry::shared().oops("reconceal()", "Can't create context");
        return;
    }
    timerStart("reconceal");
    // Each new render outdates any recognition still running, also when the mode has changed to
    // one without text. If a job started as generation 5 finishes after this has become 6, its
    // boxes are dropped.
    const quint64 generation = ++render_->generation;
    if (!isTextOnly(fillMode)) {
        pending_ = false;
        postReconceal(render(true, {}));
        timerEnd("reconceal");
        return;
    }
    const QImage area = areaImage();
    if (area.isNull()) return;
    // The whole area stays hidden until the text boxes are known.
    pending_ = true;
    // Remembered so that recognitionDone() can tell whether the boxes still belong to the current
    // area; a drag changes rect without raising the generation.
    requestedRect_ = rect;
    postReconceal(render(true, {}));
    const TextRecognizer::Options options = recognitionOptions(view().dpr());
    // Held weakly, so a running job does not keep the token alive after the object has gone. The
    // job itself works on captured copies and never touches the object from the background thread.
    const std::weak_ptr<RenderToken> token = render_;
    Dispatch::background(
        [area, options, token, generation] {
            // An empty optional means that recognition failed, while an empty list means that it
            // ran and found no text. The two are kept apart all the way to recognitionDone().
            const auto found = TextRecognizer::textBoxes(area, options);
            std::optional<QList<QRectF>> boxes;
            if (found) {
                boxes.emplace();
                // Recognised boxes count rows from the top of the cut; the area's y runs up from its bottom.
                for (const TextRecognizer::TextBox& t : *found)
                    boxes->append(QRectF(t.box.x(), area.height() - (t.box.y() + t.box.height()),
                                         t.box.width(), t.box.height()));
            }
            // The object lives on the GUI thread: the result goes back there and finds it through the token,
            // which dies with the object.
            Dispatch::main([token, generation, boxes] {
                const auto alive = token.lock();
                if (alive && alive->generation == generation) alive->object->recognitionDone(boxes);
            });
        },
        Dispatch::Priority::UserInitiated);
}

// Second half of a text-only reconceal(), run on the GUI thread and only for the latest
// generation. It replaces the temporary whole-area fill with one limited to the boxes.
void ObjConceal::recognitionDone(const std::optional<QList<QRectF>>& boxes) {
    pending_ = false;
    // Boxes of another area (moved by a crop, or in the middle of a drag) are not this one's: the whole
    // area stays hidden until its next render.
    if (rect != requestedRect_) return;
    if (!boxes) {
        // The whole-area fill stays: it hides everything.
        Telemetry::shared().oops("textRects(cgImage:onReady:)",
                                 "Unable to perform the OCR requests: the recogniser could not start.");
        Q_EMIT Reporter::shared().noticeRequested("Text not recognised", "The whole area is hidden instead.",
                                                  true, 5);
        timerEnd("reconceal");
        return;
    }
    textBoxes_ = *boxes;
    postReconceal(render(false, textBoxes_));
    timerEnd("reconceal");
}

// Puts a finished bitmap on screen. A null bitmap is reported and leaves the sublayer as it was,
// so an earlier fill stays in place.
void ObjConceal::postReconceal(const QImage& bitmap) {
    if (bitmap.isNull()) {
        Telemetry::shared().oops("postReconceal(ctx:)", "Can't create an image out of the context");
        return;
    }
    {
        Transaction t;
        t.setDisableActions(true);
        lbitmap->setContents(bitmap);
        lbitmap->setShouldRasterize(true);
        lbitmap->setMagnificationFilter(Layer::Filter::Nearest);
        // The frame is relative to the object's own layer, hence the origin of 0, 0; redraw()
        // positions that outer layer.
        lbitmap->setFrame(QRectF(0, 0, std::fabs(rect.width), std::fabs(rect.height)));
        // From here on redraw() takes its branch for a filled area and drops the placeholder
        // border and tint.
        lbitmap->setHidden(false);
        layer->setBorderWidth(0);
    }
    requestRepaint(1);
    view().repaintNow(false);
}

// --- Drawing and handles -------------------------------------------------------------------------------

void ObjConceal::redraw() {
    if (rect.width == 0 && rect.height == 0) {
        layer->setHidden(true);
        lcontrol->setHidden(true);
        return;
    }
    const CanvasView& v = view();
    const double dpr = v.dpr(), zoom = v.zoom();
    if (state == ObjectState::Highlighted) {
        // Widths here are in image units, which the zoom scales up, so dividing by it keeps the
        // border equally thick on screen: at dpr 2 and zoom 4 a width of 1 shows as 4.
        layer->setBorderWidth(2 * dpr / zoom);
        layer->setBorderColor(kHoverBlue);
        layer->setShouldRasterize(false);
    } else if (lbitmap->isHidden()) {
        layer->setBorderColor(QColor::fromRgbF(1, 1, 1, 1));
        layer->setBorderWidth(dpr / zoom);
        layer->setBackgroundColor(QColor::fromRgbF(0, 0, 0, 0.1f));
    } else {
        layer->setBorderColor(QColor::fromRgbF(1, 1, 1, 0));
        layer->setBorderWidth(0);
        layer->setBackgroundColor(Qt::transparent);
    }
    // A normalised copy, since rect itself may have a negative width or height in the middle of a
    // drag and must keep it until mouseUp().
    const Rect r = rect.normalized();
    layer->setFrame(QRectF(r.x1, r.y1, r.width, r.height));
    layer->setZPosition(-50);
    if (state == ObjectState::Selected) {
        QPointF o = v.imageToView(QPointF(rect.x1, rect.y1));
        double W = rect.width * zoom, H = rect.height * zoom;
        // The origin moves by the negative extent before the sign is flipped: o.x = 100 with W =
        // -40 becomes 60 and 40.
        if (W < 0) o.rx() += W, W = -W;
        if (H < 0) o.ry() += H, H = -H;
        // The knobs sit 6 * dpr outside the area. Rounding comes before the division by dpr, so
        // positions snap to steps of 1/dpr: o.x = 101 at dpr 2 gives 89, then 44.5.
        const double L = roundAway(o.x() - 6 * dpr) / dpr, B = roundAway(o.y() - 6 * dpr) / dpr;
        const double R = roundAway(o.x() + W + 6 * dpr) / dpr, T = roundAway(o.y() + H + 6 * dpr) / dpr;
        const double MX = L + (R - L) / 2, MY = B + (T - B) / 2;
        // The i-th position goes to the i-th knob, so this order has to match the one in which the
        // knobs were added: four corners, then the middles of the left, top, right and bottom
        // edges.
        const QPointF at[8] = {{L, B}, {L, T}, {R, B}, {R, T}, {L, MY}, {MX, T}, {R, MY}, {MX, B}};
        for (size_t i = 0; i < knobs.size() && i < 8; ++i)
            knobs[i]->place(at[i].x(), at[i].y(), dpr);
    }
    layer->setHidden(false);
    lcontrol->setHidden(state != ObjectState::Selected);
}

std::optional<ObjectState> ObjConceal::handleName(double x, double y) const {
    // Knobs are tested first and in view coordinates, so they win over the body where they overlap
    // it. The body test below uses image coordinates and excludes the edges themselves.
    if (state == ObjectState::Selected || state == ObjectState::Move || state == ObjectState::Resize)
        for (const auto& k : knobs)
            if (k->hits(x, y, view().dpr())) return k->handle;
    const QPointF p = view().viewToImage(QPointF(x, y));
    if (p.x() > rect.minX() && p.x() < rect.maxX() && p.y() > rect.minY() && p.y() < rect.maxY())
        return ObjectState(ObjectState::Move);
    return std::nullopt;
}

// --- Input ---------------------------------------------------------------------------------------------

void ObjConceal::escEvent() {
    // Acts only on an object in use: the area is put in order and rendered before the selection is
    // dropped.
    if (state == ObjectState::Unselected) return;
    normalize();
    reconceal();
    requestRepaint(1);
    if (parent) parent->deselectAll();
}

void ObjConceal::translate(double dx, double dy) {
    ProtoObject::translate(dx, dy);
    reconceal();
}

void ObjConceal::mouseDrag(const CanvasEvent& event, double x, double y, int button) {
    // The base class updates rect first; the code below then corrects the result to fit the image.
    // Nothing is rendered during the drag, as mouseUp() does that once at the end.
    ProtoObject::mouseDrag(event, x, y, button);
    // A drag step that has not moved anything yet (a click's own pointer motion) keeps the mosaic.
    if (state != ObjectState::Creating && rect != mouseDownRect) lbitmap->setHidden(true);
    if (state == ObjectState::Move) {
        keepInsideImage();
    } else if (state == ObjectState::Creating) {
        const Rect& s = doc().source;
        if (mdsx > s.minX() && mdsx < s.maxX() && mdsy > s.minY() && mdsy < s.maxY()) {
            trimToImage();
        } else {
            // Begun on the canvas margin: a small area, pushed into the image.
            const double most = 20 * view().dpr();
            // Caps the size at 20 * dpr, so at dpr 2 a width of 300 becomes 40 while one of 25
            // stays.
            rect.width = std::min(rect.width, most);
            rect.height = std::min(rect.height, most);
            keepInsideImage();
        }
    } else {
        trimToImage();
    }
}

void ObjConceal::mouseUp() {
    normalize();
    select();
    requestRepaint(1);
    // Compared after normalize(), so corners dragged past each other do not count as negative
    // sizes. A drag that returns to its starting rect also gets here, but with the fill hidden,
    // and is therefore rendered again.
    if (rect == mouseDownRect) {
        // A click that changed nothing keeps the mosaic.
        if (lbitmap->isHidden()) reconceal();
    } else {
        reconceal();
    }
}

void ObjConceal::keyDown(const KeyEvt& key) {
    // Kept as a fallback: if the key leaves both width and height at zero or below, the former
    // area is restored.
    const Rect saved = rect;
    ProtoObject::keyDown(key);
    if (rect.width <= 0 && rect.height <= 0) rect = saved;
    // Only these codes cause a new render; other keys leave the fill as it is.
    if (key.code >= 123 && key.code <= 126) reconceal();
}

void ObjConceal::changeSize(double by) {
    ProtoObject::changeSize(by);
    reconceal();
}

// --- Options and record --------------------------------------------------------------------------------

std::optional<QString> ObjConceal::getProperty(const QString& name) const {
    if (name == "concealType") return code(fillMode);
    return ProtoObject::getProperty(name);
}

void ObjConceal::setProperty(const QString& name, const QString& value) {
    if (name == "concealType") {
        // Only the four modes: anything else would render nothing and leave the area readable.
        if (const auto mode = fillModeFromCode(value)) fillMode = *mode;
    } else {
        ProtoObject::setProperty(name, value);
    }
    // Runs after any property, including an unknown mode that was ignored, so the fill always
    // reflects the values now stored.
    reconceal();
}

QString ObjConceal::dump() const {
    // The mode is written as its text code, the form that load() reads back through
    // fillModeFromCode().
    return encode(QJsonObject{{"rect", rect.toJson()}, {"size", size}, {"fillMode", code(fillMode)}});
}

bool ObjConceal::load(const QString& json) {
    const QJsonObject o = QJsonDocument::fromJson(json.toUtf8()).object();
    const auto r = Rect::fromJson(o.value("rect"));
    const QJsonValue s = o.value("size");
    const auto mode = fillModeFromCode(o.value("fillMode").toString());
    // Everything is checked before the first assignment, so a rejected record leaves the object
    // unchanged. The size must be a whole number: 3.0 passes and 3.5 fails. Malformed JSON gives
    // an empty object and fails here too.
    if (!r || !s.isDouble() || s.toDouble() != std::floor(s.toDouble()) || !mode) return false;
    rect = *r;
    size = int(s.toDouble());
    fillMode = *mode;
    reconceal();
    return true;
}
