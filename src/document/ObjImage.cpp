/*
 * Shows a picture as a rectangle over the screenshot and cuts matching frames from both for a GIF.
 * The pixels live in the document's objectImages under imageHash: setImage() and dump() put them
 * there, and load() looks them up again from the hash in the record. redraw() passes the picture
 * and the current rect to the layer, and mouseDrag() corrects rect after the base class has
 * resized it. Width and height may be negative, hence the normalized() and fabs() calls where a
 * real box is needed.
 */
#include "document/ObjImage.h"

#include "analysis/PixelMagic.h"
#include "core/Reporter.h"
#include "core/Telemetry.h"
#include "document/Document.h"
#include "document/Encode.h"
#include "document/ObjectHandlers.h"
#include "document/ObjectRegistry.h"

#include <QJsonDocument>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace {

double roundAway(double v) {
    return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
}

} // namespace

ObjImage::ObjImage(ObjectHandlers* parent, const LayerPtr& canvas, const LayerPtr& controls)
    : ObjRectangleBasic(ObjectKind::Image, parent, canvas, controls) {
    widths = {0, 1, 2, 3, 4, 6, 8, 11, 15, 21};
    backgroundAlpha = 1.0;
}

void ObjImage::registerType() {
    // The static initialiser runs once, so later calls register nothing again.
    static const bool once = [] {
        ObjectRegistry::registerType(
            ObjectKind::Image, [](ObjectHandlers* parent, const LayerPtr& layer, const LayerPtr& controls) {
                return std::make_unique<ObjImage>(parent, layer, controls);
            });
        return true;
    }();
    (void)once;
}

void ObjImage::setImage(const QImage& img) {
    picture = img;
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    // Drawn from the system's random source, so that two pictures do not end up under one key in
    // the store.
    for (int i = 0; i < 24; ++i)
        imageHash += QChar(digits[QRandomGenerator::system()->bounded(36)]);
    // In the store at once, so a record taken before the first snapshot still finds it.
    doc().objectImages.insert(imageHash, img);
    const CanvasView& f = view();
    const Rect area = f.area();
    const QPointF c = f.viewToImage(QPointF(area.x1 + area.width / 2, area.y1 + area.height / 2));
    const double W = img.width(), H = img.height();
    // From the view's centre to the picture's corner, on whole pixels: centre (400, 300) and a 200
    // by 100 picture give (300, 250).
    double x = roundAway(c.x() - W / 2), y = roundAway(c.y() - H / 2);
    // A picture as large as the screenshot starts near its edge instead of centred far beyond it.
    const Rect& crop = doc().crop;
    // Each axis is tested on its own. A crop 800 wide gives x = 100, one 120 wide gives 60.
    if (crop.width <= W) x = std::min(crop.width / 2, 100.0);
    if (crop.height <= H) y = std::min(crop.height / 2, 100.0);
    rect = Rect(x, y, W, H);
    select();
    redraw();
}

void ObjImage::redraw() {
    // Has to come first: the frame, radius, filters and opacity set below must win over whatever
    // the base sets.
    ObjRectangleBasic::redraw();
    if (rect.width == 0 && rect.height == 0) return;
    const double dpr = view().dpr();
    layer->setFrame(QRectF(rect.x1, rect.y1, rect.width, rect.height).normalized());
    // At most a quarter of either side, so small pictures keep their shape. A 200 by 40 box with
    // width 3 at dpr 2 gives min(50, 10, 12) = 10; width 0 gives square corners.
    layer->setCornerRadius(
        std::min({std::fabs(rect.width) / 4, std::fabs(rect.height) / 4, 2 * presetWidth() * dpr}));
    layer->setMasksToBounds(true);
    // Smoothed only when drawn narrower than its own pixels; at full size or enlarged, the nearest
    // filter keeps pixel edges sharp.
    const bool reduced = picture && picture->width() > int(std::fabs(rect.width));
    const Layer::Filter filter = reduced ? Layer::Filter::Linear : Layer::Filter::Nearest;
    layer->setMagnificationFilter(filter);
    layer->setMinificationFilter(filter);
    layer->setOpacity(backgroundAlpha);
    // Under every other annotation, whose depths count up from 1.
    layer->setZPosition(-30);
    if (picture) layer->setContents(*picture);
    // Keeps the highlight visible even when the chosen border is thinner or 0.
    if (state == ObjectState::Highlighted) layer->setBorderWidth(std::max(layer->borderWidth(), 2 * dpr));
}

std::optional<ObjectState> ObjImage::handleName(double x, double y) const {
    // A running resize keeps its handle, even when the pointer crosses the picture's inside.
    if (state == ObjectState::Resize) return state;
    const QPointF q = view().viewToImage(QPointF(x, y));
    // Tested before the base's handles, so a point strictly inside always moves the picture; only
    // the edge and beyond are left to the base.
    if (q.x() > rect.minX() && q.x() < rect.maxX() && q.y() > rect.minY() && q.y() < rect.maxY())
        return ObjectState(ObjectState::Move);
    return ObjRectangleBasic::handleName(x, y);
}

void ObjImage::mouseDrag(const CanvasEvent& event, double x, double y, int button) {
    ProtoObject::mouseDrag(event, x, y, button);
    const double r = picture && picture->height() > 0 ? double(picture->width()) / picture->height() : 1;
    using E = ObjectState::Edge;
    if (r == 0 || !state.isResizeOf({E::TR, E::BL, E::TL, E::BR})) return;
    const double w = rect.width, h = rect.height;
    // The side that is too short grows to fit the ratio. With r = 2, a box of 150 by 100 becomes
    // 200 wide; for a left handle x1 moves by −50, so the right edge stays put.
    if (w < r * h) {
        const double P = roundAway(r * h);
        if (state.isResizeOf({E::BL, E::TL})) rect.x1 += w - P;
        rect.width = P;
    } else {
        const double P = roundAway(w / r);
        // y1 is the lower edge, so a bottom handle shifts it by the same amount to hold the top
        // edge still.
        if (state.isResizeOf({E::BL, E::BR})) rect.y1 += h - P;
        rect.height = P;
    }
}

void ObjImage::keyDown(const KeyEvt& key) {
    ObjRectangleBasic::keyDown(key);
    if (key.code == 5) saveGIF();
    if (parent) view().syncSelectedObjectUI();
}

std::optional<QString> ObjImage::getProperty(const QString& name) const {
    if (name == "transparency") return QString(backgroundAlpha == 1 ? "false" : "true");
    return ObjRectangleBasic::getProperty(name);
}

void ObjImage::setProperty(const QString& name, const QString& value) {
    if (name == "transparency") {
        backgroundAlpha = value == "true" ? 0.5 : 1.0;
        return;
    }
    if (name == "saveGIF") {
        saveGIF();
        return;
    }
    ObjRectangleBasic::setProperty(name, value);
}

std::optional<std::pair<QImage, QImage>> ObjImage::gifFrames() const {
    const Document& d = doc();
    if (!picture || picture->isNull() || !d.imgPrecompiled) return std::nullopt;
    const Rect box = rect.normalized();
    const double Hs = d.imgPrecompiled->height();
    const Rect& src = d.source;
    // The image's rectangle with rows from the screenshot's top, on the screenshot.
    const QRectF R =
        QRectF(box.x1, Hs - box.y1 - box.height, box.width, box.height)
            .intersected(QRectF(src.minX(), src.minY(), std::fabs(src.width), std::fabs(src.height)));
    if (R.width() <= 0 || R.height() <= 0) return std::nullopt;
    const double W = picture->width(), H = picture->height();
    const double left = box.x1, bottom = box.y1;
    // Columns and rows of the picture that lie left of or below the screenshot; negative when it
    // starts inside, which the max() calls turn into 0. A 200-pixel picture shown 100 wide at x =
    // −50 gives c0 = 100, so its first 100 columns are cut.
    const double c0 = roundAway(-left * W / box.width), r0 = roundAway(-bottom * H / box.height);
    const double S = src.maxY();
    // Counted from the picture's bottom row, whereas copy() counts from the top, hence H - top
    // below.
    const double top = std::min(roundAway((S - bottom) * H / box.height), H);
    const double right = std::min(roundAway((R.x() + R.width() - left) * W / box.width), W);
    const double fx = std::max(c0, 0.0);
    const QImage first =
        picture->copy(QRect(int(fx), int(H - top), int(right - fx), int(top - std::max(r0, 0.0))));
    const QImage second = d.imgPrecompiled->copy(R.toRect());
    if (first.isNull() || second.isNull()) return std::nullopt;
    return std::make_pair(first, second);
}

void ObjImage::saveGIF() {
    // Must precede gifFrames(), which divides by the box's width and height.
    if (rect.width * rect.height == 0) {
        Telemetry::shared().oops("saveGIF()", QString("Zero pixels selected: (%1, %2, %3, %4)")
                                                  .arg(rect.x1)
                                                  .arg(rect.y1)
                                                  .arg(rect.width)
                                                  .arg(rect.height));
        return;
    }
    const auto frames = gifFrames();
    if (!frames) {
        Q_EMIT Reporter::shared().alertRequested(
            "The images should overlap",
            "To create GIF with two frames, position overlay image on top of the original screenshot.");
        return;
    }
    if (!saveGIFHook) {
        Telemetry::shared().oops("saveGIF()", "No GIF writer");
        return;
    }
    saveGIFHook(frames->first, frames->second);
}

QString ObjImage::dump() const {
    QJsonObject o = baseRecord();
    o.insert("showBackground", showBackground);
    o.insert("showBorder", showBorder);
    o.insert("backgroundAlpha", backgroundAlpha);
    o.insert("imageHash", imageHash);
    // Even a const dump writes to the store, so the hash in a record and the pixels stay in step;
    // without a picture the entry is removed.
    if (picture)
        doc().objectImages.insert(imageHash, *picture);
    else
        doc().objectImages.remove(imageHash);
    return encode(o);
}

bool ObjImage::load(const QString& json) {
    const QJsonObject o = QJsonDocument::fromJson(json.toUtf8()).object();
    // Checked before the base loads, so a record without a hash changes nothing.
    if (!o.value("imageHash").isString()) return false;
    if (!ObjRectangleBasic::load(json)) return false;
    imageHash = o.value("imageHash").toString();
    const auto found = doc().objectImages.constFind(imageHash);
    picture = found == doc().objectImages.constEnd() ? std::nullopt : std::optional<QImage>(*found);
    // A hash the store does not know still loads, but without a picture. redraw() sets contents
    // only when there is one, so the old pixels must be cleared here.
    if (!picture) layer->setContents(QImage());
    return true;
}
