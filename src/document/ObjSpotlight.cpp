#include "document/ObjSpotlight.h"

#include "document/ObjectHandlers.h"
#include "document/ObjectRegistry.h"

#include <algorithm>

ObjSpotlight::ObjSpotlight(ObjectHandlers* parent, const LayerPtr& canvas, const LayerPtr& controls)
    : ObjOval(ObjectKind::Spotlight, parent, canvas, controls) {
    wantsSpotlight = true;
    handdrawn = false;
    shape = loadPref("shape", "rect");
    // Every new or restored spotlight puts the stored darkness back on the shared curtain.
    bool ok = false;
    const double alpha = loadPref("transparency", "0.214").toDouble(&ok);
    setCurtainAlpha(ok ? alpha : kDefaultTransparency);
}

void ObjSpotlight::registerType() {
    ObjectRegistry::registerType(ObjectKind::Spotlight,
                                 [](ObjectHandlers* parent, const LayerPtr& layer, const LayerPtr& controls) {
                                     return std::make_unique<ObjSpotlight>(parent, layer, controls);
                                 });
}

double ObjSpotlight::presetWidth() const {
    return spotlightWidths[std::clamp(size, 0, int(spotlightWidths.size()) - 1)];
}

void ObjSpotlight::setCurtainAlpha(double alpha) {
    // A stored text out of range still gives a colour.
    if (parent)
        parent->layers.lcurtain->setFillColor(QColor::fromRgbF(0, 0, 0, float(std::clamp(alpha, 0.0, 1.0))));
}

void ObjSpotlight::dblClick() {
    shape = shape == "oval" ? "rect" : "oval";
    savePref("shape", shape);
    requestRepaint(1);
}

void ObjSpotlight::keyDown(const KeyEvt& key) {
    const Rect before = rect;
    ObjOval::keyDown(key);
    if (rect.width <= 0 && rect.height <= 0) rect = before;
    // B and F have no lasting effect: a spotlight is an outline over a hole in the curtain.
    showBorder = true;
    showBackground = false;
    static const QList<int> digits = {18, 19, 20, 21, 22, 23, 25, 26, 28, 29,
                                      82, 83, 84, 85, 86, 87, 88, 89, 91, 92};
    if (key.command() || !digits.contains(key.code)) return;
    const std::optional<int> d = parseInt(key.chars.value_or("0"));
    if (!d || *d < 1) return;
    const double alpha = *d / 14.0;
    setCurtainAlpha(alpha);
    savePref("transparency", QString::number(alpha, 'g', QLocale::FloatingPointShortest));
}

std::optional<QString> ObjSpotlight::getProperty(const QString& name) const {
    if (name == "shape") return shape;
    return ObjOval::getProperty(name);
}

void ObjSpotlight::setProperty(const QString& name, const QString& value) {
    if (name == "shape") {
        shape = value == "rect" ? "rect" : "oval";
        savePref("shape", shape);
        return;
    }
    ObjOval::setProperty(name, value);
    if (name != "fill") return;
    // The fill codes cannot make a spotlight hand-drawn or filled.
    handdrawn = false;
    showBackground = false;
    showBorder = true;
    pathStamp.clear();
}
