/*
 * Computes, draws and edits a magnifier: a source area on the screenshot, a lens enlarging it, and
 * a connector line between them. A redraw lets ObjOval build the source outline first, then
 * derives the lens rectangle from it, lays out the sublayers and picks the lens contents. Those
 * contents are either the plain cut, scaled by the layer and clipped by a mask, or the enlarged
 * picture baked by prepareForCompile. LensKey decides which one is current, and it reads the layer
 * geometry, so it is meaningful once a redraw has set that. Mouse drags change the source, the
 * lens offsets or the factor, and the next redraw turns them into layers.
 */
#include "document/ObjMagnifier.h"

#include "analysis/PixelMagic.h"
#include "core/Telemetry.h"
#include "document/Document.h"
#include "document/Encode.h"
#include "document/ObjectHandlers.h"
#include "document/ObjectRegistry.h"

#include <QJsonDocument>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

const QColor kHoverBlue = QColor::fromRgbF(0, 0.495f, 0.85f, 1);

double roundAway(double v) {
    return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
}

// The finite test comes first because std::clamp would pass NaN through. Infinity also ends at the
// minimum, not the maximum.
double clampFactor(double f) {
    if (!std::isfinite(f)) return ObjMagnifier::kMinFactor;
    return std::clamp(f, ObjMagnifier::kMinFactor, ObjMagnifier::kMaxFactor);
}

} // namespace

ObjMagnifier::ObjMagnifier(ObjectHandlers* parent, const LayerPtr& canvas, const LayerPtr& controls)
    : ObjOval(ObjectKind::Magnifier, parent, canvas, controls), lmagnifier(Layer::create()),
      lmagmask(ShapeLayer::create()), lmagborder(ShapeLayer::create()), lmagline(ShapeLayer::create()) {
    // The ObjOval constructor has just loaded this from the preferences, so it is overwritten
    // here: a magnifier's outline is plain whatever the user chose for ovals.
    handdrawn = false;
    // The line goes in before the lens and the border after it. The line starts at the lens
    // centre, so the lens has to cover its inner part.
    layer->addSublayer(lmagline);
    lmagline->setFillColor(Qt::transparent);
    lmagnifier->setMasksToBounds(true);
    lmagmask->setFillColor(Qt::black);
    lmagnifier->setMask(lmagmask);
    lmagnifier->setMagnificationFilter(Layer::Filter::Nearest);
    lmagnifier->setMinificationFilter(Layer::Filter::Nearest);
    layer->addSublayer(lmagnifier);
    lmagborder->setFillColor(Qt::transparent);
    layer->addSublayer(lmagborder);
    // This knob has to stay last: redraw places it through knobs.back(), while ObjOval::placeKnobs
    // positions no more than the first eight.
    knobs.push_back(std::make_unique<Knob>(lcontrol, ObjectState::lensFactor()));
}

void ObjMagnifier::registerType() {
    ObjectRegistry::registerType(ObjectKind::Magnifier,
                                 [](ObjectHandlers* parent, const LayerPtr& layer, const LayerPtr& controls) {
                                     return std::make_unique<ObjMagnifier>(parent, layer, controls);
                                 });
}

// The centre is the source centre plus the offsets times the source size; absolute sizes keep the
// lens upright while a drag has made rect negative. For a source of 100 x 50 at the origin with
// factor 3 and offsets 2.2 and -1.4, the centre is (270, -45) and the lens starts at (120, -120),
// 300 x 150 in size.
Rect ObjMagnifier::computeLensRect() const {
    const double W = std::fabs(rect.width), H = std::fabs(rect.height);
    const double cx = rect.x1 + rect.width / 2 + lensX * W, cy = rect.y1 + rect.height / 2 + lensY * H;
    // Whole-pixel origin, so each screenshot pixel lands on exactly factor x factor pixels.
    return Rect(roundAway(cx - factor * W / 2), roundAway(cy - factor * H / 2), factor * W, factor * H);
}

// The union of source and lens. The connector runs between their centres, so it lies inside too.
// The lens part is as old as the last redraw or shift.
Rect ObjMagnifier::boundingRect() const {
    const Rect s = rect.normalized();
    const double x1 = std::min(s.x1, lensRect.x1), y1 = std::min(s.y1, lensRect.y1);
    const double x2 = std::max(s.x1 + s.width, lensRect.x1 + lensRect.width);
    const double y2 = std::max(s.y1 + s.height, lensRect.y1 + lensRect.height);
    return Rect(x1, y1, x2 - x1, y2 - y1);
}

// The stored lens rectangle is moved at once, by the negated offsets, so hit tests and bounds hold
// before the next redraw recomputes it.
void ObjMagnifier::shift(double dx, double dy) {
    ObjOval::shift(dx, dy);
    lensRect.x1 -= dx;
    lensRect.y1 -= dy;
}

QRect ObjMagnifier::sourceCut() const {
    const Document& d = doc();
    if (rect.width == 0 || rect.height == 0 || !d.imgSource || d.imgSource->isNull()) return QRect();
    const Rect s = rect.normalized();
    // Object coordinates run upward, image rows downward, so the cut starts at the source's top
    // edge. With an image height of 600, y1 = 100, height 50 and no crop offset, the first row is
    // 600 - 150 = 450.
    double x = s.x1 + d.crop.x1, y = d.source.height - (s.y1 + s.height) + d.crop.y1;
    double w = s.width, h = s.height;
    // A part hanging over the left or top edge is taken off the size as well as the origin; moving
    // the origin alone would slide the cut over other pixels. The right and bottom edges are
    // handled by the intersection below.
    if (x < 0) w += x, x = 0;
    if (y < 0) h += y, y = 0;
    return QRect(int(std::floor(x)), int(std::floor(y)), int(std::round(w)), int(std::round(h)))
        .intersected(d.imgSource->rect());
}

std::optional<QImage> ObjMagnifier::sourceImage() const {
    const QRect cut = sourceCut();
    if (cut.isEmpty()) return std::nullopt;
    QImage pic = doc().imgSource->copy(cut);
    // Without this a ratio copied from the screenshot would make the cut report a smaller logical
    // size than its pixel count.
    pic.setDevicePixelRatio(1);
    return pic;
}

// Intersects the line between the centres with the sampled outline that ObjOval::redraw leaves in
// segments, so it has to run after that call. The first crossing found is returned. When the lens
// centre lies inside the outline there may be none.
std::optional<QPointF> ObjMagnifier::connectorPoint() const {
    if (segments.size() < 2) return std::nullopt;
    const QPointF g(rect.x1 + rect.width / 2, rect.y1 + rect.height / 2);
    const QPointF d = QPointF(lensRect.x1 + lensRect.width / 2, lensRect.y1 + lensRect.height / 2) - g;
    for (size_t i = 0; i + 1 < segments.size(); ++i) {
        const QPointF A = segments[i].pos(), B = segments[i + 1].pos();
        const QPointF e = B - A;
        // Solves g + t * d = A + s * e with cross products; zero means parallel lines or
        // coinciding centres. For g = (0, 0), d = (10, 0), A = (5, -1) and e = (0, 2), m is 20 and
        // both t and s are 0.5, giving (5, 0). Limits of 0 to 1 on both keep the hit between the
        // centres and on this piece of outline.
        const double m = d.x() * e.y() - d.y() * e.x();
        if (m == 0) continue;
        const QPointF u = A - g;
        const double t = (u.x() * e.y() - u.y() * e.x()) / m;
        const double s = (u.x() * d.y() - u.y() * d.x()) / m;
        if (t >= 0 && t <= 1 && s >= 0 && s <= 1) return g + t * d;
    }
    return std::nullopt;
}

void ObjMagnifier::redraw() {
    if (rect.width == 0 && rect.height == 0) {
        layer->setHidden(true);
        lcontrol->setHidden(true);
        return;
    }
    // Keys handled by ObjOval and loaded records can change these flags, so they are forced again
    // before the outline is drawn.
    showBorder = true;
    showBackground = false;
    factor = clampFactor(factor);
    ObjOval::redraw();
    const double dpr = view().dpr();
    // Comes after ObjOval::redraw, which has refreshed segments and the layer frame that the steps
    // below read.
    lensRect = computeLensRect();
    // The sublayers live in the outline layer's space, whose origin is its frame's corner.
    const QPointF o = layer->frame().topLeft();
    const QRectF lens(lensRect.x1 - o.x(), lensRect.y1 - o.y(), lensRect.width, lensRect.height);
    const QPainterPath lensPath =
        FreehandHelper::chainPath(outlinePoints(Rect(0, 0, lens.width(), lens.height())));
    lmagnifier->setFrame(lens);
    lmagmask->setFrame(QRectF(0, 0, lens.width(), lens.height()));
    lmagmask->setPath(lensPath);
    const QColor stroke = state == ObjectState::Highlighted ? kHoverBlue : color;
    const double lw = presetWidth() * dpr;
    lmagborder->setFrame(lens);
    lmagborder->setPath(lensPath);
    lmagborder->setStrokeColor(stroke);
    lmagborder->setLineWidth(lw);
    if (const std::optional<QPointF> p = connectorPoint()) {
        QPainterPath line;
        line.moveTo(lens.center());
        line.lineTo(*p - o);
        lmagline->setFrame(QRectF(0, 0, layer->frame().width(), layer->frame().height()));
        lmagline->setPath(line);
    }
    lmagline->setStrokeColor(stroke);
    lmagline->setLineWidth(lw);
    // The enlarged picture of the last compile serves the canvas too while nothing it shows changed;
    // otherwise the plain cut, magnified by the layer and clipped by the mask.
    const std::optional<LensKey> key = lensKey();
    if (key && lensPictureKey_ && *key == *lensPictureKey_) {
        if (lmagnifier->contents().cacheKey() != lensPicture_.cacheKey())
            lmagnifier->setContents(lensPicture_);
        // The baked picture already has the outline in its alpha. Clearing plainKey_ makes a later
        // return to the plain cut set the contents again.
        lmagmask->setHidden(true);
        plainKey_.reset();
    } else {
        // Only the screenshot and the cut are filled in, so a new factor or outline does not copy
        // the pixels again. Without a source the default key clears the lens once.
        LensKey plain;
        if (key) {
            plain.shot = key->shot;
            plain.cut = key->cut;
        }
        if (!plainKey_ || !(*plainKey_ == plain)) {
            lmagnifier->setContents(sourceImage().value_or(QImage()));
            plainKey_ = plain;
        }
        lmagmask->setHidden(false);
    }
    const QPointF handle =
        view().imageToView(QPointF(lensRect.x1 + lensRect.width, lensRect.y1 + lensRect.height / 2));
    knobs.back()->place(handle.x() / dpr, handle.y() / dpr, dpr);
}

// Knobs win over the areas, and the source wins over the lens where they overlap. Both areas count
// as hit across their whole rectangle, not just near the outline.
std::optional<ObjectState> ObjMagnifier::handleName(double x, double y) const {
    const CanvasView& f = view();
    const double dpr = f.dpr();
    if (state == ObjectState::Selected || state == ObjectState::Move || state == ObjectState::Resize ||
        state == ObjectState::Point)
        for (const auto& k : knobs)
            if (k->shown && k->hits(x, y, dpr)) return k->handle;
    const QPointF q = f.viewToImage(QPointF(x, y));
    // Five points on screen plus half the stroke and a margin, in image pixels. At dpr 2, zoom 1
    // and a preset width of 4 this is 10 + 6 = 16.
    const double T = 5 * dpr / f.zoom() + (presetWidth() / 2 + 1) * dpr;
    const auto inside = [&](const Rect& r) {
        return q.x() > r.x1 - T && q.x() < r.x1 + r.width + T && q.y() > r.y1 - T &&
               q.y() < r.y1 + r.height + T;
    };
    if (inside(rect.normalized())) return ObjectState(ObjectState::Move);
    if (inside(lensRect)) return ObjectState::moveLens();
    return std::nullopt;
}

void ObjMagnifier::mouseDown(const CanvasEvent& event, double x, double y, int button) {
    // The container makes a newly picked object "move"; over the lens that means the lens alone.
    const bool picked = state == ObjectState::Move;
    ObjOval::mouseDown(event, x, y, button);
    if (picked && handleName(x, y) == ObjectState::moveLens()) state = ObjectState::moveLens();
    // The lens as it stood at the press; mouseDrag adds the pointer's total travel to it, so
    // rounding does not build up over a drag.
    mdlr = lensRect;
}

void ObjMagnifier::mouseDrag(const CanvasEvent& event, double x, double y, int button) {
    ObjOval::mouseDrag(event, x, y, button);
    const QPointF q = view().viewToImage(QPointF(x, y));
    using E = ObjectState::Edge;
    // A new source is made square by growing the shorter side, keeping its direction: -30 x 50
    // becomes -50 x 50.
    if (state == ObjectState::Creating) {
        const double w = rect.width, h = rect.height;
        if (std::fabs(w) <= std::fabs(h))
            rect.width = w > 0 ? std::fabs(h) : -std::fabs(h);
        else
            rect.height = h > 0 ? std::fabs(w) : -std::fabs(w);
    } else if (state.isResizeOf({E::TL, E::TR, E::BL, E::BR}) && mouseDownRect.height != 0) {
        // Corner drags keep the proportions from the press, growing whichever side falls short.
        // With a ratio of 2, 100 x 30 becomes 100 x 50 and 40 x 30 becomes 60 x 30. For bottom or
        // left handles the origin moves by the difference, so the opposite edge stays put.
        const double r = std::fabs(mouseDownRect.width / mouseDownRect.height);
        const double w = rect.width, h = rect.height;
        if (r > 0 && r * h <= w) {
            const double P = roundAway(w / r);
            if (state.isResizeOf({E::BL, E::BR})) rect.y1 += h - P;
            rect.height = P;
        } else if (r > 0) {
            const double P = roundAway(r * h);
            if (state.isResizeOf({E::BL, E::TL})) rect.x1 += w - P;
            rect.width = P;
        }
    }
    if (state == ObjectState::Move) {
        keepInsideImage();
    } else if (state == ObjectState::Creating) {
        const Rect& s = doc().source;
        // A creation whose press was not strictly inside the image gets a fixed square of 20
        // points instead, 40 pixels at dpr 2.
        if (mdsx > s.minX() && mdsx < s.maxX() && mdsy > s.minY() && mdsy < s.maxY()) {
            trimToImage();
        } else {
            const double dpr = view().dpr();
            rect.width = 20 * dpr;
            rect.height = 20 * dpr;
            keepInsideImage();
        }
    } else {
        trimToImage();
    }
    // Measured after the corrections above, since the offsets and the factor are relative to the
    // final source size. A zero size would divide by zero, hence the tests below.
    const double W = std::fabs(rect.width), H = std::fabs(rect.height);
    if (state == ObjectState::moveLens() && W > 0 && H > 0) {
        const QPointF c(rect.x1 + rect.width / 2, rect.y1 + rect.height / 2);
        const double ox = mdlr.x1 + q.x() - mdsx, oy = mdlr.y1 + q.y() - mdsy;
        // Inverts computeLensRect. With a source 100 wide centred at 50 and a lens 300 wide
        // pressed at x1 = 120, a drag of 10 puts the centre at 280 and lensX at 2.3.
        lensX = (ox + mdlr.width / 2 - c.x()) / W;
        lensY = (oy + mdlr.height / 2 - c.y()) / H;
        Telemetry::shared().eventDedup(
            "edit", {{"editType", "move-lens"}, {"object", typeName()}, {"method", "mouse"}});
    } else if (state == ObjectState::lensFactor() && W > 0) {
        // The knob sits on the lens's right edge, half of factor * W from its centre. With W =
        // 100, a pointer 150 from the centre gives 3 and one 175 away gives 3.5, rounded to 4.
        // Left of the centre the value is negative and clamps to the minimum.
        factor = clampFactor(roundAway(2 * (q.x() - (lensRect.x1 + lensRect.width / 2)) / W));
        Telemetry::shared().eventDedup(
            "edit",
            {{"editType", "factor"}, {"value", int(factor)}, {"object", typeName()}, {"method", "mouse"}});
    }
    requestRepaint(1);
}

void ObjMagnifier::keyDown(const KeyEvt& key) {
    ObjOval::keyDown(key);
    keepInsideImage();
    requestRepaint(1);
}

// An empty cut gives no key, which also covers a missing screenshot, so the dereference below is
// reached only with an image present.
std::optional<ObjMagnifier::LensKey> ObjMagnifier::lensKey() const {
    const QRect cut = sourceCut();
    if (cut.isEmpty()) return std::nullopt;
    return LensKey{doc().imgSource->cacheKey(), cut, int(factor), lmagnifier->bounds().size(),
                   lmagmask->path()};
}

void ObjMagnifier::bakeLens(const LensKey& key) {
    // Dropped first and set again on the last line, so an early return leaves no key and the
    // callers do not use a half-made picture.
    lensPictureKey_.reset();
    const QImage& shot = *doc().imgSource;
    // A whole factor: every pixel becomes a block, exactly as the canvas shows it.
    const int f = key.factor;
    const QSize size(key.cut.width() * f, key.cut.height() * f);
    // The layer lets go of the last picture so that its buffer is written in place, not copied.
    if (lmagnifier->contents().cacheKey() == lensPicture_.cacheKey()) lmagnifier->setContents(QImage());
    if (lensPicture_.size() != size || lensPicture_.format() != QImage::Format_ARGB32_Premultiplied ||
        !lensPicture_.isDetached())
        lensPicture_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
    if (lensPicture_.isNull()) return;
    lensPicture_.fill(Qt::transparent);

    // The blocks are copied from the screenshot's own rows; other pixel sizes read a converted cut.
    QImage converted;
    const QImage* src = &shot;
    QPoint from = key.cut.topLeft();
    // The loops below move pixels as 32-bit words. Other depths are converted, and since that copy
    // holds the cut alone, reading starts at its origin.
    if (shot.depth() != 32) {
        converted = shot.copy(key.cut).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        src = &converted;
        from = QPoint(0, 0);
    }
    {
        // The inner scope ends the painter before the picture is marked as valid and handed on.
        QPainter p(&lensPicture_);
        const QRectF lens(QPointF(0, 0), key.lens);
        QTransform toPicture;
        // The path is y-up in the lens's space; the picture's rows run from the top.
        toPicture.translate(0, size.height());
        // Points are scaled before they are moved, so y = 0 lands on the bottom edge and the
        // lens's full height on row 0. The scale also absorbs rounding: a source 50.4 high at
        // factor 3 has a lens of 151.2 but a picture of 150 rows.
        toPicture.scale(lens.width() > 0 ? size.width() / lens.width() : 1,
                        lens.height() > 0 ? -size.height() / lens.height() : -1);
        // The outline goes into the picture's alpha (a hard edge), so the export draws it without a mask
        // group.
        p.setClipPath(toPicture.map(key.outline));
        // Enlarged a band of rows at a time, small enough to stay in the cache, and drawn through the clip.
        const int rows = std::max(1, 65536 / std::max(1, size.width() * f));
        QImage band(size.width(), rows * f, src->format());
        if (band.isNull()) return;
        for (int sy = 0; sy < key.cut.height(); sy += rows) {
            const int n = std::min(rows, key.cut.height() - sy);
            // A source row is widened once, pixel x filling f places from x * f, and that finished
            // row is then copied f - 1 times below itself.
            for (int i = 0; i < n; ++i) {
                const auto* in =
                    reinterpret_cast<const quint32*>(src->constScanLine(from.y() + sy + i)) + from.x();
                auto* first = reinterpret_cast<quint32*>(band.scanLine(i * f));
                for (int x = 0; x < key.cut.width(); ++x)
                    std::fill_n(first + x * f, f, in[x]);
                for (int k = 1; k < f; ++k)
                    std::copy_n(first, size.width(), reinterpret_cast<quint32*>(band.scanLine(i * f + k)));
            }
            // The last band may be partly filled; the source rectangle leaves out rows remaining
            // from the band before.
            p.drawImage(QPoint(0, sy * f), band, QRect(0, 0, size.width(), n * f));
        }
    }
    lensPictureKey_ = key;
}

// Works from the geometry of the last redraw. When baking fails for lack of memory there is no
// key, and the mask stays as it was.
void ObjMagnifier::prepareForCompile() {
    const std::optional<LensKey> key = lensKey();
    if (!key) return;
    // A compile after no change of the source, the factor, the outline or the screenshot reuses the picture.
    if (!lensPictureKey_ || !(*lensPictureKey_ == *key)) bakeLens(*key);
    if (!lensPictureKey_) return;
    lmagnifier->setContents(lensPicture_);
    lmagmask->setHidden(true);
    plainKey_.reset();
}

std::optional<QString> ObjMagnifier::getProperty(const QString& name) const {
    if (name == "shape") return shape;
    return ObjOval::getProperty(name);
}

void ObjMagnifier::setProperty(const QString& name, const QString& value) {
    if (name == "shape") {
        // Anything but "rect" falls back to "oval". The shape is part of ObjOval's path stamp, so
        // the next redraw rebuilds the outline.
        shape = value == "rect" ? "rect" : "oval";
        savePref("shape", shape);
        return;
    }
    ObjOval::setProperty(name, value);
}

// The oval's own four fields are repeated here because load hands the same text to ObjOval::load,
// which rejects a record without them.
QString ObjMagnifier::dump() const {
    QJsonObject o = baseRecord();
    o.insert("showBackground", showBackground);
    o.insert("showBorder", showBorder);
    o.insert("backgroundAlpha", backgroundAlpha);
    o.insert("shape", shape);
    o.insert("lensX", lensX);
    o.insert("lensY", lensY);
    o.insert("factor", factor);
    return encode(o);
}

bool ObjMagnifier::load(const QString& json) {
    const QJsonObject o = QJsonDocument::fromJson(json.toUtf8()).object();
    if (!o.value("lensX").isDouble() || !o.value("lensY").isDouble() || !o.value("factor").isDouble())
        return false;
    const double oldX = lensX, oldY = lensY, oldFactor = factor;
    // Set before the base load, because that ends in a virtual redraw that already needs them. If
    // it refuses the record, the old values come back.
    lensX = o.value("lensX").toDouble();
    lensY = o.value("lensY").toDouble();
    factor = clampFactor(o.value("factor").toDouble());
    if (ObjOval::load(json)) return true;
    lensX = oldX, lensY = oldY, factor = oldFactor;
    return false;
}
