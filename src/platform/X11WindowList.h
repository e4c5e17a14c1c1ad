#pragma once
// The window list on X11: EWMH clients (_NET_CLIENT_LIST_STACKING) by the frames that hold them, plus
// override-redirect windows, front to back; the active window from _NET_ACTIVE_WINDOW; window images
// from the screen under the frame.
#include "platform/WindowList.h"

class X11ScreenGrabber;

class X11WindowList : public WindowList {
public:
    explicit X11WindowList(X11ScreenGrabber& screens);
    QList<WindowInfo> windowList() override;
    quint32 activeWindow() override;
    QImage grabWindow(quint32 number) override;

private:
    X11ScreenGrabber& screens_;
};
