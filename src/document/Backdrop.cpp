/*
 * Holds the backdrop's layers together with the configuration behind them, and works out how far
 * the canvas must grow around the image. The constructor builds the layer tree and connects the
 * background's signals, so a picture that becomes ready later triggers setup, saving, an undo
 * record or a repaint. Configurations travel as JSON: stored ones must be complete to be accepted,
 * while presets are merged into the current state. Padding is computed from plain rectangles and
 * then handed to the view.
 */
#include "document/Backdrop.h"

#include "core/Settings.h"
#include "document/Document.h"
#include "document/Encode.h"

#include <QLoggingCategory>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcBackdrop, "glimra.backdrop", QtWarningMsg)

qint64 Backdrop::Config::randomSeed() {
    // The upper bound is exclusive, so a fresh seed fits the qint32 that the constructor narrows
    // it to.
    return QRandomGenerator::global()->bounded(qint64(32000000));
}

Backdrop::Config::Config() : seed(randomSeed()) {}

Backdrop::Backdrop(Document& doc)
    : lbackdrop(Layer::create()), lgradient(GradientLayer::create()), lnoise(Layer::create()),
      lshadowGroup(Layer::create()), doc_(doc) {
    lbackdrop->setContentsGravity(Layer::Gravity::ResizeAspectFill);
    lbackdrop->setMagnificationFilter(Layer::Filter::Linear);
    lbackdrop->addSublayer(lgradient);

    grainSeed_ = qint32(c.seed);
    lnoise->setCompositingFilter(Layer::BlendMode::Overlay);
    lnoise->setOpacity(0.14);
    lnoise->setMagnificationFilter(Layer::Filter::Nearest);
    lbackdrop->addSublayer(lnoise);

    lshadowGroup->setMagnificationFilter(Layer::Filter::Nearest);
    lbackdrop->addSublayer(lshadowGroup);
    for (LayerPtr& strip : lshadowStrips) {
        strip = Layer::create();
        strip->setContentsGravity(Layer::Gravity::Resize);
        strip->setMagnificationFilter(Layer::Filter::Nearest);
        strip->setMinificationFilter(Layer::Filter::Nearest);
        lshadowGroup->addSublayer(strip);
    }

    // A picture that arrives later (a file read, a blur) comes back through these.
    QObject::connect(&background, &BackdropBackground::setupRequested, [this] { setup(false); });
    // These connections name no receiver object, so they last as long as background does unless
    // disconnected; the captured this must stay valid for that time.
    QObject::connect(&background, &BackdropBackground::saveRequested, [this] { saveConfig(); });
    QObject::connect(&background, &BackdropBackground::undoRecordRequested, [this] { doc_.undo.record(""); });
    QObject::connect(&background, &BackdropBackground::contentsChanged, [this] { doc_.view().repaintNow(false); });
}

double Backdrop::scale() const {
    return doc_.view().dpr();
}

// The keys must match those in apply, because fromJson refuses an object that lacks one. meshType
// is the exception and is written only when set.
QJsonObject Backdrop::Config::toJson() const {
    QJsonObject o{{"name", name},
                  {"mode", mode},
                  {"colors", colors},
                  {"stops", stops},
                  {"gradStart", gradStart},
                  {"gradEnd", gradEnd},
                  {"gradType", gradType},
                  {"noise", noise},
                  {"padding", padding},
                  {"inset", inset},
                  {"innerRadius", innerRadius},
                  {"outerRadius", outerRadius},
                  {"ratio", ratio},
                  {"minWidth", minWidth},
                  {"seed", seed},
                  {"shadowIntensity", shadowIntensity},
                  {"isOn", isOn},
                  {"filepath", filepath},
                  {"blur", blur}};
    if (meshType) o.insert("meshType", *meshType);
    return o;
}

namespace {

// JSON numbers arrive as doubles, so 3.0 passes as an integer and 3.5 does not.
bool isIntegral(const QJsonValue& v) {
    if (!v.isDouble()) return false;
    const double d = v.toDouble();
    return std::isfinite(d) && d == std::floor(d);
}

// Sets the fields the object holds with the right kind; reports whether every required key was there.
bool apply(Backdrop::Config& c, const QJsonObject& o) {
    // A missing or wrongly typed key leaves its field untouched and reading goes on. Nothing is
    // rolled back, so a caller that needs all or nothing must work on a scratch object, as
    // fromJson does.
    bool complete = true;
    const auto text = [&](const char* key, QString& field) {
        if (o.value(key).isString())
            field = o.value(key).toString();
        else
            complete = false;
    };
    const auto number = [&](const char* key, double& field) {
        if (o.value(key).isDouble())
            field = o.value(key).toDouble();
        else
            complete = false;
    };
    const auto integer = [&](const char* key, qint64& field) {
        if (isIntegral(o.value(key)))
            field = qint64(o.value(key).toDouble());
        else
            complete = false;
    };
    text("name", c.name);
    text("mode", c.mode);
    text("colors", c.colors);
    text("stops", c.stops);
    text("gradStart", c.gradStart);
    text("gradEnd", c.gradEnd);
    text("gradType", c.gradType);
    number("noise", c.noise);
    number("padding", c.padding);
    number("inset", c.inset);
    number("innerRadius", c.innerRadius);
    number("outerRadius", c.outerRadius);
    number("ratio", c.ratio);
    number("minWidth", c.minWidth);
    integer("seed", c.seed);
    number("shadowIntensity", c.shadowIntensity);
    integer("isOn", c.isOn);
    text("filepath", c.filepath);
    number("blur", c.blur);
    return complete;
}

} // namespace

std::optional<Backdrop::Config> Backdrop::Config::fromJson(const QJsonObject& o) {
    Config c;
    if (!apply(c, o)) return std::nullopt;
    // An absent meshType is fine, but one present with another type, null included, rejects the
    // whole object.
    if (o.contains("meshType")) {
        if (!o.value("meshType").isString()) return std::nullopt;
        c.meshType = o.value("meshType").toString();
    }
    return c;
}

void Backdrop::applyPreset(const QJsonObject& preset) {
    // Read before apply, since the preset may itself switch the backdrop on.
    const bool wasOn = c.isOn == 1;
    apply(c, preset);
    if (preset.value("meshType").isString())
        c.meshType = preset.value("meshType").toString();
    else
        c.meshType.reset();
    // Coming from the off state, these three values replace whatever the preset held. An inset of
    // -1 means no margin in updateCanvasPaddings unless objects stick out of the image.
    if (!wasOn) {
        c.inset = -1;
        c.ratio = 0;
        c.minWidth = 0;
    }
    if (c.mode == "image" && !c.filepath.isEmpty() && c.isOn == 1) background.setImage(c.filepath);
}

void Backdrop::updateCanvasPaddings() {
    const bool expandable = Settings::shared().expandableCanvas();
    updateCanvasPaddings(doc_.source, doc_.objects.objectsBounds(), scale(), expandable);
    // The paddings must be updated first, so that the view is resized with the new values in
    // place.
    if (expandable) doc_.view().canvasResized(doc_.canvasFrameWithBackdrop());
}

void Backdrop::updateCanvasPaddings(const Rect& image, const Rect& b, double scale, bool expandable) {
    if (!expandable) {
        padCT = padCB = padCL = padCR = 0;
        return;
    }
    // Rectangles may have negative sizes: x1 = 50 with width -30 spans 20 to 50. Top is the larger
    // y because y points up.
    const auto left = [](const Rect& r) { return std::min(r.x1, r.x1 + r.width); };
    const auto right = [](const Rect& r) { return std::max(r.x1, r.x1 + r.width); };
    const auto bottom = [](const Rect& r) { return std::min(r.y1, r.y1 + r.height); };
    const auto top = [](const Rect& r) { return std::max(r.y1, r.y1 + r.height); };
    const bool sticksOut =
        left(b) < left(image) || bottom(b) < bottom(image) || right(b) > right(image) || top(b) > top(image);
    double margin = c.inset * scale;
    // For example, inset -1 at scale 2 gives -2, which becomes 40 when objects stick out and 0
    // otherwise. With objects reaching x = 130 and the image ending at 100, padCR is then 70,
    // unless canvasLimitH times the scale is lower.
    if (sticksOut && margin < 0) margin = 20 * scale;
    margin = std::max(0.0, margin);
    padCR = std::min(right(b) + margin - right(image), canvasLimitH * scale);
    padCT = std::min(top(b) + margin - top(image), canvasLimitV * scale);
    padCL = std::min(left(image) + margin - left(b), canvasLimitH * scale);
    padCB = std::min(bottom(image) + margin - bottom(b), canvasLimitV * scale);
}

void Backdrop::saveConfig() {
    // Saving while off is logged but not refused; the configuration is written either way.
    if (c.isOn != 1) qCDebug(lcBackdrop) << "the backdrop is off, yet its configuration is saved";
    Settings::shared().setBdrConfig(encode(c.toJson()));
}
