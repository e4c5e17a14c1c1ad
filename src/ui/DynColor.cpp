/*
 * Builds colours as closures that hold at most an alpha and read the palette or appearance when
 * resolved, so a theme change shows at the next resolve. Without a widget, the palette colours
 * come from the application.
 */
#include "ui/DynColor.h"

#include "analysis/AppearanceGrey.h"

#include <QApplication>
#include <QWidget>

namespace {

QPalette paletteOf(const QWidget* w) {
    return w ? w->palette() : QApplication::palette();
}

} // namespace

DynColor DynColor::grey(double alpha) {
    return DynColor([alpha](const QWidget* w) { return appearanceGrey(w, alpha); });
}

DynColor DynColor::text(double alpha) {
    return DynColor([alpha](const QWidget* w) {
        // The Active group keeps the colour from changing when the window loses focus.
        QColor c = paletteOf(w).color(QPalette::Active, QPalette::WindowText);
        c.setAlphaF(float(alpha));
        return c;
    });
}

DynColor DynColor::windowBackground(double alpha) {
    return DynColor([alpha](const QWidget* w) {
        QColor c = paletteOf(w).color(QPalette::Active, QPalette::Window);
        c.setAlphaF(float(alpha));
        return c;
    });
}

DynColor DynColor::accent() {
    return DynColor(
        [](const QWidget* w) { return paletteOf(w).color(QPalette::Active, QPalette::Highlight); });
}
