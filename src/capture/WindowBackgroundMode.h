#pragma once
// What becomes of the transparent shadow margin of a window image (setting windowShadow).
#include <QString>

enum class WindowBackgroundMode { transparent = 0, trimmed = 1, wallpaper = 2, solid = 3 };

// The case index of a setting text; 4 for any other text (the caller decides what 4 means).
int windowBackgroundCase(const QString& text);
// The index as a mode, with the caller's choice for 4.
WindowBackgroundMode windowBackgroundMode(int index, WindowBackgroundMode unrecognised);
