#pragma once
// The RandR monitors of the server in root coordinates, the primary first; empty when it has none.
#include "platform/ScreenGrabber.h"

typedef struct _XDisplay Display;

class X11Monitors {
public:
    static QList<ScreenInfo> get(Display* d);
};
