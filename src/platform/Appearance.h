#pragma once
// Light or dark look, decided in one place for every control: a widget is dark when the window colour of
// its palette is dark. Widgets follow their own palette, so a test or a window can switch one subtree.
#include <QPalette>

class QWidget;

namespace Appearance {

bool isDark(const QPalette& palette);
// The widget's palette; without a widget, the application's.
bool isDark(const QWidget* widget);

} // namespace Appearance
