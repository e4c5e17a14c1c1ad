/*
 * Converts capture modes to text names and back by searching one shared table.
 */
#include "capture/CaptureMode.h"

#include <array>
#include <utility>

namespace {

// A new mode needs a row here and a larger array size; without the row, captureModeName returns an
// empty string.
const std::array<std::pair<CaptureMode, const char*>, 7> kNames = {{
    {CaptureMode::Window, "window"},
    {CaptureMode::Fullscreen, "fullscreen"},
    {CaptureMode::Delayed, "delayed"},
    {CaptureMode::Interactive, "interactive"},
    {CaptureMode::InteractiveRepeat, "interactive-repeat"},
    {CaptureMode::InteractiveWindow, "interactive-window"},
    {CaptureMode::Scrolling, "scrolling"},
}};

} // namespace

QString captureModeName(CaptureMode mode) {
    for (const auto& [m, name] : kNames)
        if (m == mode) return QString::fromLatin1(name);
    return QString();
}

std::optional<CaptureMode> captureModeFromName(const QString& name) {
    // The comparison is exact and case-sensitive: "window" matches, "Window" gives nullopt.
    for (const auto& [m, text] : kNames)
        if (name == QLatin1String(text)) return m;
    return std::nullopt;
}
