/*
 * Judges by the active window colour's HSL lightness, so losing focus changes nothing; exactly 0.5
 * counts as light.
 */
#include "platform/Appearance.h"

#include <QApplication>
#include <QWidget>

namespace Appearance {

bool isDark(const QPalette& palette) {
    return palette.color(QPalette::Active, QPalette::Window).lightnessF() < 0.5;
}

bool isDark(const QWidget* widget) {
    return isDark(widget ? widget->palette() : QApplication::palette());
}

} // namespace Appearance
