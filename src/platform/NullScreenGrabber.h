#pragma once
// The screen grabber of a session the program cannot read (offscreen, or a display server without a
// backend yet): no screens, no pixels, no pointer.
#include "platform/ScreenGrabber.h"

class NullScreenGrabber : public ScreenGrabber {
public:
    bool available() override { return false; }
    QList<ScreenInfo> screens() override { return {}; }
    QImage grabRect(const QRect&) override { return {}; }
    std::optional<QPoint> pointer() override { return std::nullopt; }
    std::optional<CursorImage> cursorImage() override { return std::nullopt; }
    QPoint rootOrigin() override { return {}; }
};
