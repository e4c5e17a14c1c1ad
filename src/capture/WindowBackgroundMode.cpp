/*
 * Maps a setting text to a case index and an index to a mode; the list order must match the enum
 * values, so "wallpaper" gives 2 in both.
 */
#include "capture/WindowBackgroundMode.h"

#include <QStringList>

int windowBackgroundCase(const QString& text) {
    static const QStringList names = {QStringLiteral("transparent"), QStringLiteral("trimmed"),
                                      QStringLiteral("wallpaper"), QStringLiteral("solid")};
    const qsizetype index = names.indexOf(text);
    return index < 0 ? 4 : int(index);
}

WindowBackgroundMode windowBackgroundMode(int index, WindowBackgroundMode unrecognised) {
    if (index < 0 || index > 3) return unrecognised;
    return WindowBackgroundMode(index);
}
