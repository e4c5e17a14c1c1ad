#pragma once
// Screens and their pixels on X11: RandR monitors, root-window images (MIT-SHM when the server is local),
// the pointer and the XFixes cursor image. On X11 a point is one root-window pixel, so every screen
// reports a scale of 1.
#include "platform/ScreenGrabber.h"

class X11ScreenGrabber : public ScreenGrabber {
public:
    bool available() override;
    QList<ScreenInfo> screens() override;
    QImage grabRect(const QRect& global) override;
    std::optional<QPoint> pointer() override;
    std::optional<CursorImage> cursorImage() override;
    // Root coordinates of the first screen's top left.
    QPoint rootOrigin() override;
    // The shared-memory segment every grab reuses, sized for the whole desktop, its pages made on a worker
    // and written once by the server; this process maps them only while grabs come, unless forGrabSoon.
    // With segment, one the program's other process made: attached here, never written before a grab.
    void prepareGrabs(bool forGrabSoon = false, int segment = -1) override;
    int shareGrabSegment() override;
    void lendGrabSegment(bool lent) override;
    void releaseGrabMemory() override;
};
