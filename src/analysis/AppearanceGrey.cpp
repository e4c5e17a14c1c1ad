/*
 * Turns the appearance into pure white or black, leaving the strength to alpha.
 */
#include "analysis/AppearanceGrey.h"

#include "platform/Appearance.h"

QColor appearanceGrey(const QWidget* appearance, double alpha) {
    const double v = Appearance::isDark(appearance) ? 1.0 : 0.0;
    return QColor::fromRgbF(float(v), float(v), float(v), float(alpha));
}
