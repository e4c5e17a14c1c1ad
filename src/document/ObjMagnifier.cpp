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

double clampFactor(double f) {
    if (!std::isfinite(f)) return ObjMagnifier::kMinFactor;
    return std::clamp(f, ObjMagnifier::kMinFactor, ObjMagnifier::kMaxFactor);
}

} // namespace

ObjMagnifier::ObjMagnifier(ObjectHandlers* parent, const LayerPtr& canvas, const LayerPtr& controls)
    : ObjOval("ObjMagnifier", parent, canvas, controls), lmagnifier(Layer::create()),
      lmagmask(ShapeLayer::create()), lmagborder(ShapeLayer::create()), lmagline(ShapeLayer::create()) {
    handdrawn = false;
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
    knobs.push_back(std::make_unique<Knob>(lcontrol, ObjectState::lensFactor()));
}

void ObjMagnifier::registerType() {
    ObjectRegistry::registerType("ObjMagnifier",
                                 [](ObjectHandlers* parent, const LayerPtr& layer, const LayerPtr& controls) {
                                     return std::make_unique<ObjMagnifier>(parent, layer, controls);
                                 });
}

Rect ObjMagnifier::computeLensRect() const {
    const double W = std::fabs(rect.width), H = std::fabs(rect.height);
    const double cx = rect.x1 + rect.width / 2 + lensX * W, cy = rect.y1 + rect.height / 2 + lensY * H;
    // Whole-pixel origin, so each screenshot pixel lands on exactly factor x factor pixels.
    return Rect(roundAway(cx - factor * W / 2), roundAway(cy - factor * H / 2), factor * W, factor * H);
}

Rect ObjMagnifier::boundingRect() const {
    const Rect s = rect.normalized();
    const double x1 = std::min(s.x1, lensRect.x1), y1 = std::min(s.y1, lensRect.y1);
    const double x2 = std::max(s.x1 + s.width, lensRect.x1 + lensRect.width);
    const double y2 = std::max(s.y1 + s.height, lensRect.y1 + lensRect.height);
    return Rect(x1, y1, x2 - x1, y2 - y1);
}

void ObjMagnifier::shift(double dx, double dy) {
    ObjOval::shift(dx, dy);
    lensRect.x1 -= dx;
    lensRect.y1 -= dy;
}

std::optional<QImage> ObjMagnifier::sourceImage() const {
    const Document& d = doc();
    if (rect.width == 0 || rect.height == 0 || !d.imgSource || d.imgSource->isNull()) return std::nullopt;
    const Rect s = rect.normalized();
    double x = s.x1 + d.crop.x1, y = d.source.height - (s.y1 + s.height) + d.crop.y1;
    double w = s.width, h = s.height;
    if (x < 0) w += x, x = 0;
    if (y < 0) h += y, y = 0;
    const QRect cut = QRect(int(std::floor(x)), int(std::floor(y)), int(std::round(w)), int(std::round(h)))
                          .intersected(d.imgSource->rect());
    if (cut.isEmpty()) return std::nullopt;
    QImage pic = d.imgSource->copy(cut);
    pic.setDevicePixelRatio(1);
    return pic;
}

std::optional<QPointF> ObjMagnifier::connectorPoint() const {
    if (segments.size() < 2) return std::nullopt;
    const QPointF g(rect.x1 + rect.width / 2, rect.y1 + rect.height / 2);
    const QPointF d = QPointF(lensRect.x1 + lensRect.width / 2, lensRect.y1 + lensRect.height / 2) - g;
    for (size_t i = 0; i + 1 < segments.size(); ++i) {
        const QPointF A = segments[i].pos(), B = segments[i + 1].pos();
        const QPointF e = B - A;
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
    showBorder = true;
    showBackground = false;
    factor = clampFactor(factor);
    ObjOval::redraw();
    const double dpr = view().dpr();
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
    const QString stamp = QString("%1 %2 %3 %4").arg(rect.x1).arg(rect.y1).arg(rect.width).arg(rect.height);
    if (stamp != rectStamp || (bakedFactor_ && *bakedFactor_ != factor)) {
        rectStamp = stamp;
        bakedFactor_.reset();
        lmagmask->setHidden(false);
        lmagnifier->setContents(sourceImage().value_or(QImage()));
    }
    const QPointF handle =
        view().imageToView(QPointF(lensRect.x1 + lensRect.width, lensRect.y1 + lensRect.height / 2));
    knobs.back()->place(handle.x() / dpr, handle.y() / dpr, dpr);
}

std::optional<ObjectState> ObjMagnifier::handleName(double x, double y) const {
    const CanvasView& f = view();
    const double dpr = f.dpr();
    if (state == ObjectState::Selected || state == ObjectState::Move || state == ObjectState::Resize ||
        state == ObjectState::Point)
        for (const auto& k : knobs)
            if (k->shown && k->hits(x, y, dpr)) return k->handle;
    const QPointF q = f.viewToImage(QPointF(x, y));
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
    mdlr = lensRect;
}

void ObjMagnifier::mouseDrag(const CanvasEvent& event, double x, double y, int button) {
    ObjOval::mouseDrag(event, x, y, button);
    const QPointF q = view().viewToImage(QPointF(x, y));
    using E = ObjectState::Edge;
    if (state == ObjectState::Creating) {
        const double w = rect.width, h = rect.height;
        if (std::fabs(w) <= std::fabs(h))
            rect.width = w > 0 ? std::fabs(h) : -std::fabs(h);
        else
            rect.height = h > 0 ? std::fabs(w) : -std::fabs(w);
    } else if (state.isResizeOf({E::TL, E::TR, E::BL, E::BR}) && mouseDownRect.height != 0) {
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
    const double W = std::fabs(rect.width), H = std::fabs(rect.height);
    if (state == ObjectState::moveLens() && W > 0 && H > 0) {
        const QPointF c(rect.x1 + rect.width / 2, rect.y1 + rect.height / 2);
        const double ox = mdlr.x1 + q.x() - mdsx, oy = mdlr.y1 + q.y() - mdsy;
        lensX = (ox + mdlr.width / 2 - c.x()) / W;
        lensY = (oy + mdlr.height / 2 - c.y()) / H;
        Telemetry::shared().eventDedup(
            "edit", {{"editType", "move-lens"}, {"object", typeName()}, {"method", "mouse"}});
    } else if (state == ObjectState::lensFactor() && W > 0) {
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

void ObjMagnifier::prepareForCompile() {
    const std::optional<QImage> pic = sourceImage();
    if (!pic) return;
    // A whole factor: every pixel becomes a block, exactly as the canvas shows it.
    const int f = int(factor);
    const QImage big =
        pic->scaled(pic->width() * f, pic->height() * f, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // The lens outline goes into the picture's alpha, so the export draws it without a mask group.
    QImage baked(big.size(), QImage::Format_ARGB32_Premultiplied);
    baked.fill(Qt::transparent);
    {
        QPainter p(&baked);
        const QRectF lens = lmagnifier->bounds();
        QTransform toPicture;
        // The path is y-up in the lens's space; the picture's rows run from the top.
        toPicture.translate(0, big.height());
        toPicture.scale(lens.width() > 0 ? big.width() / lens.width() : 1,
                        lens.height() > 0 ? -big.height() / lens.height() : -1);
        p.setClipPath(toPicture.map(lmagmask->path()));
        p.drawImage(0, 0, big);
    }
    lmagnifier->setContents(baked);
    lmagmask->setHidden(true);
    bakedFactor_ = factor;
}

std::optional<QString> ObjMagnifier::getProperty(const QString& name) const {
    if (name == "shape") return shape;
    return ObjOval::getProperty(name);
}

void ObjMagnifier::setProperty(const QString& name, const QString& value) {
    if (name == "shape") {
        shape = value == "rect" ? "rect" : "oval";
        savePref("shape", shape);
        return;
    }
    ObjOval::setProperty(name, value);
}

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
    lensX = o.value("lensX").toDouble();
    lensY = o.value("lensY").toDouble();
    factor = clampFactor(o.value("factor").toDouble());
    if (ObjOval::load(json)) return true;
    lensX = oldX, lensY = oldY, factor = oldFactor;
    return false;
}
