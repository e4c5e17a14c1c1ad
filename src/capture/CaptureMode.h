#pragma once
// The capture commands by what the user asked for. The names ("interactive-window") are what deep links,
// telemetry and a screenshot's metadata say.
#include <QString>

#include <optional>

enum class CaptureMode {
    Window,
    Fullscreen,
    Delayed,
    Interactive,
    InteractiveRepeat,
    InteractiveWindow,
    Scrolling
};

QString captureModeName(CaptureMode mode);
std::optional<CaptureMode> captureModeFromName(const QString& name);
