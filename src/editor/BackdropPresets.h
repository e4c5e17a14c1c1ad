#pragma once
// The backgrounds the backdrop panel offers as swatches: seventeen gradients (the last one the user's own
// two-colour gradient) and thirteen solid colours (the last one the user's own colour). Each preset is
// what Backdrop::applyPreset reads; the swatch grids add a "tag" to each once they are built.
#include <QJsonObject>
#include <QList>

namespace BackdropPresets {

QList<QJsonObject> gradTemplates();
QList<QJsonObject> solidTemplates();

} // namespace BackdropPresets
